-- Run by ardour_smoke.sh inside ardour7-lua: records a short take on Ardour's dummy engine, puts the plug-in on
-- the track and bounces the take plus its echo tail through it, the way "Bounce (with processing)" does.
-- The recorded take itself, in the session's audio files, is the dry reference.
-- Arguments: session folder, output folder, plug-in VST3 class id, the folder of these scripts.

dofile(arg[4] .. "/ardour_common.lua")

local rate = 48000
local take_seconds = 1.0
-- Long enough for the first repeats at the default tempo-synced delay to land after the take.
local tail_samples = math.floor(2.5 * rate)

local function wait_until(condition, seconds, what)
	local deadline = ARDOUR.LuaAPI.monotonic_time() + seconds * 1e6
	while not condition() do
		if ARDOUR.LuaAPI.monotonic_time() > deadline then fail("timed out waiting for " .. what) end
		sleep(0.05)
	end
end

-- The dummy engine's capture ports play a sweep; recording it gives the track a real region on disk.
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend or backend:isnil() then fail("Ardour's dummy audio backend is not available") end
backend:set_device_name("Sine Sweep")
AudioEngine:set_sample_rate(rate)
AudioEngine:set_buffer_size(1024)
if AudioEngine:start(false) ~= 0 then fail("the dummy audio engine did not start") end

local session = create_session(session_dir, "smoke", rate)
if not session then fail("could not create a session in " .. session_dir) end

local tracks = session:new_audio_track(1, 2, nil, 1, "Echo", -1, ARDOUR.TrackMode.Normal, true)
if tracks:size() ~= 1 then fail("could not add an audio track") end
local track = tracks:front()

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
session:maybe_enable_record(false)
session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
wait_until(function() return session:transport_rolling() end, 5, "the transport to roll")
sleep(take_seconds)
session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_until(function() return session:transport_stopped() end, 5, "the transport to stop")
session:disable_record(false, false)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
wait_until(function() return track:playlist():n_regions() > 0 end, 5, "the recorded region")

local region
for r in track:playlist():region_list():iter() do region = r break end
local region_start = region:position():samples()
local region_length = region:length():samples()
local take_offset = region:start():samples()
local take_file = region:source(0):to_filesource():path()
if region_length < rate / 4 then fail("recorded region is only " .. region_length .. " samples long") end

local proc = ARDOUR.LuaAPI.new_plugin(session, plugin_id, ARDOUR.PluginType.VST3, "")
if proc:isnil() then fail("Ardour could not instantiate VST3 plug-in " .. plugin_id) end
if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("Ardour refused to insert the plug-in") end
local plugin = proc:to_insert():plugin(0)

-- Look parameters up by name so a reordered parameter list does not silently set the wrong control.
local function set_parameter(name, value)
	for i = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_is_input(i) and plugin:parameter_label(i):upper() == name then
			ARDOUR.LuaAPI.set_processor_param(proc, i, value)
			local now = ARDOUR.LuaAPI.get_processor_param(proc, i)
			if math.abs(now - value) > 1e-4 then fail(name .. " reads back " .. now .. " after setting " .. value) end
			return
		end
	end
	fail("plug-in has no parameter named " .. name)
end

-- Ardour hands VST3 parameters over normalised to 0..1.
set_parameter("MIX", 1.0)
set_parameter("FEEDBACK", 0.5)

-- Bouncing renders through the plug-in offline, in this thread. (Ardour 7.3's export
-- path corrupts the heap of ardour7-lua now and then, with or without a plug-in on the track.)
local bounced = track:bounce_range(region_start, region_start + region_length + tail_samples,
	ARDOUR.InterThreadInfo(), track:main_outs(), false, "wet", false)
if bounced:isnil() then fail("Ardour could not bounce the track through the plug-in") end
local wet_files = {}
for c = 0, bounced:to_audioregion():n_channels() - 1 do
	wet_files[#wet_files + 1] = bounced:source(c):to_filesource():path()
end

local info = io.open(out_dir .. "/take.txt", "w")
info:write(string.format("%d\n%d\n%d\n%s\n%s\n", rate, take_offset, region_length, take_file,
	table.concat(wet_files, "\n")))
info:close()

-- Lua must let go of every session object before the session goes, or they are destroyed after it.
tracks, track, region, bounced, proc, plugin, backend = nil, nil, nil, nil, nil, nil, nil
collectgarbage()
close_session()
io.open(out_dir .. "/done.txt", "w"):close()
print("SMOKE-OK region " .. region_length .. " samples")
