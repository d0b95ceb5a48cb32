-- Run by ardour_lv2.sh inside ardour7-lua: what Ardour reads of the LV2 plug-in's thirty parameters
-- through its plug-in controls, the values it shows, automates and saves:
--   1. a fresh instance: every default (lv2_defaults.txt);
--   2. the factory preset "Tape Echo" from Ardour's preset list, over a mix set before it: the
--      preset's values (its source file, handed over in out/preset.txt) and the user's mix;
--   3. three edits after it, the session saved, closed and opened again: the saved values;
--   4. every lane in Touch, then Latch, then Write, nothing touched, the transport rolling: no value
--      moves (Ardour writes what it reads into a lane in these modes).
-- Arguments: session folder, output folder, plug-in URI, the folder of these scripts.

dofile(arg[4] .. "/ardour_common.lua")

local function read_table(path, with_names)
	local values, names = {}, {}
	for line in io.lines(path) do
		local symbol, value, display = line:match("^(%S+)%s+(%S+)%s*(.*)$")
		if symbol and not symbol:match("^#") then
			values[symbol] = tonumber(value)
			if with_names then names[symbol] = display end
		end
	end
	return values, names
end

local defaults, display = read_table(arg[4] .. "/lv2_defaults.txt", true)
local symbols = {}
for symbol, _ in pairs(defaults) do symbols[#symbols + 1] = symbol end
table.sort(symbols)

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend or backend:isnil() then fail("Ardour's dummy audio backend is not available") end
backend:set_device_name("Silence")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(1024)
if AudioEngine:start(false) ~= 0 then fail("the dummy audio engine did not start") end

-- LV2 controls are ports: Ardour's parameter number n (what get/set_processor_param take) maps to a
-- port index, whose lv2:name is the display name.
local function controls(proc)
	local plugin = proc:to_insert():plugin(0)
	local by_name = {}
	for n = 0, plugin:parameter_count() - 1 do
		local port = plugin:nth_parameter(n, false)
		if plugin:parameter_is_input(port) then by_name[plugin:parameter_label(port)] = { n = n, port = port } end
	end
	local result = {}
	for _, symbol in ipairs(symbols) do result[symbol] = by_name[display[symbol]] end
	return result
end

local problems = {}
local function write_problems()
	local out = io.open(out_dir .. "/problems.txt", "w")
	for _, problem in ipairs(problems) do out:write(problem, "\n") end
	out:close()
end
local function check(what, proc, expected)
	local found = controls(proc)
	local log = io.open(out_dir .. "/values.txt", "a")
	for _, symbol in ipairs(symbols) do
		local want = expected[symbol]
		if not found[symbol] then
			problems[#problems + 1] = what .. ": Ardour shows no control named " .. display[symbol]
		elseif want then
			local got = ARDOUR.LuaAPI.get_processor_param(proc, found[symbol].n)
			log:write(string.format("%s: %s %.4f (expected %.4f)\n", what, symbol, got, want))
			if math.abs(got - want) > math.max(1e-4, math.abs(want) * 1e-5) then
				problems[#problems + 1] = string.format("%s: Ardour reads %s = %.4f, expected %.4f", what, symbol, got, want)
			end
		end
	end
	log:close()
end

local function set(proc, symbol, value)
	local control = controls(proc)[symbol]
	if not control then
		write_problems()
		fail("Ardour shows no control named " .. display[symbol] .. " to set")
	end
	ARDOUR.LuaAPI.set_processor_param(proc, control.n, value)
end

if not create_session(session_dir, "lv2", 48000) then fail("could not create a session") end
local tracks = Session:new_audio_track(1, 2, nil, 1, "Echo", -1, ARDOUR.TrackMode.Normal, true)
if tracks:size() ~= 1 then fail("could not add an audio track") end
local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, ARDOUR.PluginType.LV2, "")
if proc:isnil() then fail("Ardour could not instantiate LV2 plug-in " .. plugin_id) end
if tracks:front():add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("Ardour refused to insert the plug-in") end
-- The engine runs the plug-in meanwhile, so what is read is what holds after a few cycles.
sleep(0.5)
check("fresh instance", proc, defaults)

local expected = read_table(out_dir .. "/preset.txt", false)
set(proc, "Mix", 55)
expected.Mix = 55
local plugin = proc:to_insert():plugin(0)
local preset = plugin:preset_by_label("Tape Echo")
if not preset then fail("Ardour lists no preset \"Tape Echo\"") end
plugin:load_preset(preset)
sleep(0.5)
check("after the preset Tape Echo", proc, expected)

local edits = { Delay = 250, Feedback = 60, HighCut = 3000 }
for symbol, value in pairs(edits) do
	set(proc, symbol, value)
	expected[symbol] = value
end
sleep(0.5)
check("after three edits", proc, expected)

Session:save_state("", false, false, false, false, false)
tracks, proc, plugin, preset = nil, nil, nil, nil
collectgarbage()
close_session()

if not load_session(session_dir, "lv2") then fail("could not open the session again") end
sleep(1.0)
proc = Session:route_by_name("Echo"):nth_plugin(0)
if proc:isnil() then fail("the reopened session has no plug-in on the track") end
check("after saving and reopening", proc, expected)

local modes = { { "Touch", ARDOUR.AutoState.Touch }, { "Latch", ARDOUR.AutoState.Latch }, { "Write", ARDOUR.AutoState.Write } }
for _, mode in ipairs(modes) do
	for _, control in pairs(controls(proc)) do
		local ac = proc:to_automatable():automation_control(
			Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, control.port), false)
		-- Freeze is not automatable: Ardour has no lane for it.
		if not ac:isnil() then ac:set_automation_state(mode[2]) end
	end
	Session:goto_start(false)
	Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
	sleep(1.5)
	Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
	sleep(0.5)
	check("lanes in " .. mode[1] .. ", rolled untouched", proc, expected)
end

Session:save_state("", false, false, false, false, false)
proc = nil
collectgarbage()
close_session()

write_problems()
io.open(out_dir .. "/done.txt", "w"):close()
print("LV2-VALUES-DONE " .. #problems .. " problem(s)")
