-- Shared by the Ardour test scripts: loaded with dofile, it reads the arguments every script gets
-- (session folder, output folder, plug-in id: a VST3 class id or an LV2 URI) and gives them fail(),
-- which also writes the reason to a file (if Ardour crashes while tearing down, buffered output is
-- lost), and the set-up they share: the dummy engine, a session with the track "Echo", the plug-in
-- on it, a recorded take, a bounce, a reopening, and the plug-in's controls by their labels.

session_dir, out_dir, plugin_id = arg[1], arg[2], arg[3]
assert(session_dir and out_dir and plugin_id, "usage: SCRIPT SESSION_DIR OUT_DIR PLUGIN_ID TESTS_DIR")

function fail(message)
	local file = io.open(out_dir .. "/failure.txt", "w")
	if file then
		file:write(message, "\n")
		file:close()
	end
	error("TEST-FAIL " .. message, 0)
end

function wait_until(condition, seconds, what)
	local deadline = ARDOUR.LuaAPI.monotonic_time() + seconds * 1e6
	while not condition() do
		if ARDOUR.LuaAPI.monotonic_time() > deadline then fail("timed out waiting for " .. what) end
		sleep(0.05)
	end
end

-- Ardour's dummy engine, which release builds list only when asked (ardour_env.sh asks), playing
-- DEVICE ("Silence", "Sine Sweep", ...) into its capture ports.
function start_dummy_engine(device, rate)
	local backend = AudioEngine:set_backend("None (Dummy)", "", "")
	if not backend or backend:isnil() then fail("Ardour's dummy audio backend is not available") end
	backend:set_device_name(device)
	AudioEngine:set_sample_rate(rate)
	AudioEngine:set_buffer_size(1024)
	if AudioEngine:start(false) ~= 0 then fail("the dummy audio engine did not start") end
end

-- A new session NAME in the session folder with one mono track "Echo": the session and the track.
function new_echo_session(name, rate)
	local session = create_session(session_dir, name, rate)
	if not session then fail("could not create a session in " .. session_dir) end
	local tracks = session:new_audio_track(1, 2, nil, 1, "Echo", -1, ARDOUR.TrackMode.Normal, true)
	if tracks:size() ~= 1 then fail("could not add an audio track") end
	return session, tracks:front()
end

-- The plug-in (KIND "VST3" or "LV2") first on the track.
function insert_plugin(session, track, kind)
	local proc = ARDOUR.LuaAPI.new_plugin(session, plugin_id, ARDOUR.PluginType[kind], "")
	if proc:isnil() then fail("Ardour could not instantiate " .. kind .. " plug-in " .. plugin_id) end
	if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("Ardour refused to insert the plug-in") end
	return proc
end

-- Records SECONDS of what the engine plays into the track: the take's region.
function record_take(session, track, seconds)
	track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
	session:maybe_enable_record(false)
	session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
	wait_until(function() return session:transport_rolling() end, 5, "the transport to roll")
	sleep(seconds)
	session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_until(function() return session:transport_stopped() end, 5, "the transport to stop")
	session:disable_record(false, false)
	track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
	wait_until(function() return track:playlist():n_regions() > 0 end, 5, "the recorded region")
	for region in track:playlist():region_list():iter() do return region end
end

-- Renders the track from FROM to TO samples through its plug-ins, offline in this thread, the way
-- "Bounce (with processing)" does: the bounced files, a channel each. (Ardour 7.3's export path
-- corrupts the heap of ardour7-lua now and then, with or without a plug-in on the track.)
function bounce(track, from, to)
	local bounced = track:bounce_range(from, to, ARDOUR.InterThreadInfo(), track:main_outs(), false, "wet", false)
	if bounced:isnil() then fail("Ardour could not bounce the track through the plug-in") end
	local files = {}
	for c = 0, bounced:to_audioregion():n_channels() - 1 do
		files[#files + 1] = bounced:source(c):to_filesource():path()
	end
	return files
end

function save_session()
	Session:save_state("", false, false, false, false, false)
end

-- Lua must let go of every session object before the session goes, or they are destroyed after
-- it: the callers drop theirs before these.
function end_session()
	collectgarbage()
	close_session()
end

-- The session NAME closed and opened again: the plug-in on its track.
function reopen(name)
	end_session()
	if not load_session(session_dir, name) then fail("could not open the session again") end
	sleep(1.0)
	local proc = Session:route_by_name("Echo"):nth_plugin(0)
	if proc:isnil() then fail("the reopened session has no plug-in on the track") end
	return proc
end

-- The session closed for good, and the shell told that the script got there.
function finish(message)
	end_session()
	io.open(out_dir .. "/done.txt", "w"):close()
	print(message)
end

-- A table of "symbol value [display name]" lines (lv2_defaults.txt, a preset's values): the values
-- and the display names by symbol.
function read_values(path)
	local values, names = {}, {}
	for line in io.lines(path) do
		local symbol, value, display = line:match("^(%S+)%s+(%S+)%s*(.*)$")
		if symbol and not symbol:match("^#") then
			values[symbol] = tonumber(value)
			names[symbol] = display
		end
	end
	return values, names
end

-- The plug-in's input controls by the label Ardour shows, in capitals (an LV2 port's lv2:name, a
-- VST3 parameter's title): Ardour's parameter number n (what get/set_processor_param take) and
-- the port behind it (LV2 port index; a lane is its "parameter-PORT").
function input_controls(proc)
	local plugin = proc:to_insert():plugin(0)
	local by_label = {}
	for n = 0, plugin:parameter_count() - 1 do
		local port = plugin:nth_parameter(n, false)
		if plugin:parameter_is_input(port) then by_label[plugin:parameter_label(port):upper()] = { n = n, port = port } end
	end
	return by_label
end

-- Looked up by label, so a reordered parameter list does not silently set the wrong control.
function control_of(proc, label)
	local control = input_controls(proc)[label]
	if not control then fail("Ardour shows no control named " .. label) end
	return control
end

-- The automation control behind a port: nil where Ardour has none (a control that is not
-- automatable has no lane).
function automation_of(proc, port)
	local ac = proc:to_automatable():automation_control(
		Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, port), false)
	if ac:isnil() then return nil end
	return ac
end
