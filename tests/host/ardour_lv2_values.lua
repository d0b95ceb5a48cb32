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

local defaults, display = read_values(arg[4] .. "/lv2_defaults.txt")
local symbols = {}
for symbol, _ in pairs(defaults) do symbols[#symbols + 1] = symbol end
table.sort(symbols)

start_dummy_engine("Silence", 48000)

-- The controls by symbol, through the display names Ardour shows.
local function controls(proc)
	local by_label = input_controls(proc)
	local result = {}
	for _, symbol in ipairs(symbols) do result[symbol] = by_label[display[symbol]] end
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

local session, track = new_echo_session("lv2", 48000)
local proc = insert_plugin(session, track, "LV2")
-- The engine runs the plug-in meanwhile, so what is read is what holds after a few cycles.
sleep(0.5)
check("fresh instance", proc, defaults)

local expected = read_values(out_dir .. "/preset.txt")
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

save_session()
session, track, proc, plugin, preset = nil, nil, nil, nil, nil
proc = reopen("lv2")
check("after saving and reopening", proc, expected)

local modes = { { "Touch", ARDOUR.AutoState.Touch }, { "Latch", ARDOUR.AutoState.Latch }, { "Write", ARDOUR.AutoState.Write } }
for _, mode in ipairs(modes) do
	for _, control in pairs(controls(proc)) do
		local ac = automation_of(proc, control.port)
		-- Freeze is not automatable: Ardour has no lane for it.
		if ac then ac:set_automation_state(mode[2]) end
	end
	Session:goto_start(false)
	Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
	sleep(1.5)
	Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
	sleep(0.5)
	check("lanes in " .. mode[1] .. ", rolled untouched", proc, expected)
end

save_session()
proc = nil
write_problems()
finish("LV2-VALUES-DONE " .. #problems .. " problem(s)")
