-- Run by ardour_lv2_ramp.sh inside ardour7-lua: records a take of silence and writes two clicks
-- into its file (at 0.2 s and 3.0 s: the dummy engine's own impulse train has a period that
-- changes from run to run), puts the LV2 plug-in on the track (wet only, Sync off, no feedback, a
-- 100 ms delay, EQ off) and draws two lanes, in Play: DELAY held at 100 ms until 1.0 s into the
-- take, then a ramp to 400 ms at 1.5 s; FEEDBACK held at 0 until 1.0 s, then a ramp to 80 %.
-- Bounces the take plus a tail through it; ardour_lv2_ramp.sh measures each click's echoes.
-- Arguments: session folder, output folder, plug-in URI, the folder of these scripts.

dofile(arg[4] .. "/ardour_common.lua")

local rate = 48000
local take_seconds = 4.0
local clicks = { 0.2, 3.0 } -- seconds into the take
local ramp_from, ramp_to = 1.0, 1.5 -- seconds into the take
local tail_samples = 2 * rate

local function wait_until(condition, seconds, what)
	local deadline = ARDOUR.LuaAPI.monotonic_time() + seconds * 1e6
	while not condition() do
		if ARDOUR.LuaAPI.monotonic_time() > deadline then fail("timed out waiting for " .. what) end
		sleep(0.05)
	end
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend or backend:isnil() then fail("Ardour's dummy audio backend is not available") end
backend:set_device_name("Silence")
AudioEngine:set_sample_rate(rate)
AudioEngine:set_buffer_size(1024)
if AudioEngine:start(false) ~= 0 then fail("the dummy audio engine did not start") end

local session = create_session(session_dir, "ramp", rate)
if not session then fail("could not create a session in " .. session_dir) end
local tracks = session:new_audio_track(1, 2, nil, 1, "Echo", -1, ARDOUR.TrackMode.Normal, true)
if tracks:size() ~= 1 then fail("could not add an audio track") end
local track = tracks:front()

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
session:maybe_enable_record(false)
session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
wait_until(function() return session:transport_rolling() end, 5, "the transport to roll")
sleep(take_seconds + 0.5)
session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_until(function() return session:transport_stopped() end, 5, "the transport to stop")
session:disable_record(false, false)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
wait_until(function() return track:playlist():n_regions() > 0 end, 5, "the recorded region")

local region
for r in track:playlist():region_list():iter() do region = r break end
local region_start = region:position():samples()
local region_length = region:length():samples()
if region_length < take_seconds * rate then fail("recorded region is only " .. region_length .. " samples long") end
region_length = math.floor(take_seconds * rate)

-- The take's file as Ardour wrote it (a 32-bit float WAV); Ardour reads the region from it when bouncing.
local function write_clicks(path, first_frame)
	local file = io.open(path, "r+b")
	if not file then fail("cannot open the take's file " .. path) end
	local header = file:read(12)
	if header:sub(1, 4) ~= "RIFF" or header:sub(9, 12) ~= "WAVE" then fail(path .. " is not a WAV file") end
	while true do
		local chunk = file:read(8)
		if not chunk or #chunk < 8 then fail(path .. " has no data chunk") end
		local tag, size = chunk:sub(1, 4), string.unpack("<I4", chunk, 5)
		if tag == "fmt " then
			local format, channels = string.unpack("<I2I2", file:read(4))
			local bits = string.unpack("<I2", file:read(12), 11)
			if channels ~= 1 or bits ~= 32 then fail(path .. " is not a mono 32-bit file") end
			file:seek("cur", size - 16 + (size % 2))
		elseif tag == "data" then
			local data = file:seek()
			for _, seconds in ipairs(clicks) do
				file:seek("set", data + 4 * (first_frame + math.floor(seconds * rate)))
				file:write(string.pack("<f", 0.5))
			end
			break
		else
			file:seek("cur", size + (size % 2))
		end
	end
	file:close()
end
write_clicks(region:source(0):to_filesource():path(), region:start():samples())

local proc = ARDOUR.LuaAPI.new_plugin(session, plugin_id, ARDOUR.PluginType.LV2, "")
if proc:isnil() then fail("Ardour could not instantiate LV2 plug-in " .. plugin_id) end
if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("Ardour refused to insert the plug-in") end
local plugin = proc:to_insert():plugin(0)

local function control(name)
	for n = 0, plugin:parameter_count() - 1 do
		local port = plugin:nth_parameter(n, false)
		if plugin:parameter_is_input(port) and plugin:parameter_label(port) == name then return n, port end
	end
	fail("Ardour shows no control named " .. name)
end

for name, value in pairs({ SYNC = 0, MIX = 100, FEEDBACK = 0, DELAY = 100, ["EQ ON"] = 0 }) do
	ARDOUR.LuaAPI.set_processor_param(proc, control(name), value)
end

local function draw(name, points)
	local _, port = control(name)
	local ac = proc:to_automatable():automation_control(
		Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, port), false)
	if ac:isnil() then fail("Ardour has no automation lane for " .. name) end
	local list = ac:alist()
	for _, point in ipairs(points) do list:add(Temporal.timepos_t(point[1]), point[2], false, true) end
	ac:set_automation_state(ARDOUR.AutoState.Play)
end
local t1, t2 = region_start + math.floor(ramp_from * rate), region_start + math.floor(ramp_to * rate)
draw("DELAY", { { 0, 100 }, { t1, 100 }, { t2, 400 } })
draw("FEEDBACK", { { 0, 0 }, { t1, 0 }, { t2, 80 } })
-- Stopped, Ardour plays the lanes where the transport stands: at the start, as before any bounce,
-- so the plug-in starts the bounce settled on the values before the ramp.
session:request_locate(region_start, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
-- The engine runs the plug-in on silence meanwhile, so the settings above have settled.
sleep(1.0)

local bounced = track:bounce_range(region_start, region_start + region_length + tail_samples,
	ARDOUR.InterThreadInfo(), track:main_outs(), false, "wet", false)
if bounced:isnil() then fail("Ardour could not bounce the track through the plug-in") end
local wet_files = {}
for c = 0, bounced:to_audioregion():n_channels() - 1 do
	wet_files[#wet_files + 1] = bounced:source(c):to_filesource():path()
end

local info = io.open(out_dir .. "/take.txt", "w")
info:write(string.format("%d\n%d\n%s\n", rate, region_length, table.concat(wet_files, "\n")))
info:close()

tracks, track, region, bounced, proc, plugin, backend = nil, nil, nil, nil, nil, nil, nil
collectgarbage()
close_session()
io.open(out_dir .. "/done.txt", "w"):close()
print("RAMP-DONE")
