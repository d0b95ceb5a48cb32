-- Run by ardour_lv2_window.sh inside ardour7-lua: the session the GUI then opens, one track "Echo"
-- with the LV2 plug-in on it, everything at its default; out/ports.txt tells the shell, for the
-- controls it names, Ardour's label, the port index (Ardour's lanes are "parameter-INDEX"), the
-- LV2 symbol (what the saved plug-in state lists values by) and the default.
-- Arguments: session folder, output folder, plug-in URI, the folder of these scripts, then the
-- symbols of the controls wanted.

dofile(arg[4] .. "/ardour_common.lua")

start_dummy_engine("Silence", 48000)
local session, track = new_echo_session("window", 48000)
local proc = insert_plugin(session, track, "LV2")
-- The track's colour is the strip's: a grey one leaves the theme's red for plug-ins the only red
-- bar in the strip, where the test looks for the plug-in's entry.
track:presentation_info_ptr():set_color(0x808080ff)

local defaults, display = read_values(arg[4] .. "/lv2_defaults.txt")
local out = io.open(out_dir .. "/ports.txt", "w")
for i = 5, #arg do
	local symbol = arg[i]
	if not display[symbol] then fail("lv2_defaults.txt has no port " .. symbol) end
	local control = control_of(proc, display[symbol])
	out:write(string.format("%s %d %s %s\n", display[symbol]:gsub(" ", "_"), control.port, symbol, defaults[symbol]))
end
out:close()

save_session()
session, track, proc = nil, nil, nil
finish("WINDOW-SESSION-DONE")
