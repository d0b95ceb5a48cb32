-- Run by ardour_restore.sh inside ardour7-lua: a session with the plug-in on a track, the factory
-- preset "Tape Echo" chosen from Ardour's preset list and three settings changed after it, saved,
-- closed and opened again. Every changed setting must come back as it was saved.
-- Arguments: session folder, output folder, plug-in VST3 class id, the folder of these scripts.

dofile(arg[4] .. "/ardour_common.lua")

start_dummy_engine("Silence", 48000)
local session, track = new_echo_session("restore", 48000)
local proc = insert_plugin(session, track, "VST3")

-- The engine runs the plug-in meanwhile: what Ardour reads back is what the plug-in reported.
local function read(proc, name)
	return ARDOUR.LuaAPI.get_processor_param(proc, control_of(proc, name).n)
end

local plugin = proc:to_insert():plugin(0)
local preset = plugin:preset_by_label("Tape Echo")
if not preset then fail("Ardour lists no preset \"Tape Echo\"") end
plugin:load_preset(preset)
sleep(0.5)

-- Normalised values, as Ardour hands VST3 parameters over; each far from Tape Echo's own.
local edits = { DELAY = 0.1, FEEDBACK = 0.5, WOW = 0.5 }
for name, value in pairs(edits) do
	if math.abs(read(proc, name) - value) < 0.05 then fail(name .. " is already near the edit before it") end
	ARDOUR.LuaAPI.set_processor_param(proc, control_of(proc, name).n, value)
end
sleep(0.5)
local saved = {}
for name, _ in pairs(edits) do saved[name] = read(proc, name) end

save_session()
session, track, proc, plugin, preset = nil, nil, nil, nil, nil
proc = reopen("restore")

local out = io.open(out_dir .. "/values.txt", "w")
local lost = nil
for name, value in pairs(saved) do
	local now = read(proc, name)
	out:write(string.format("%s saved %.4f reopened %.4f\n", name, value, now))
	if math.abs(now - value) > 0.002 then lost = lost or (name .. " was " .. value .. " when saved, " .. now .. " when reopened") end
end
out:close()
if lost then fail(lost) end

proc = nil
finish("RESTORE-OK")
