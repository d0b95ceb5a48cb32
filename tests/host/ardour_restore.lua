-- Run by ardour_restore.sh inside ardour7-lua: a session with the plug-in on a track, the factory
-- preset "Tape Echo" chosen from Ardour's preset list and three settings changed after it, saved,
-- closed and opened again. Every changed setting must come back as it was saved.
-- Arguments: session folder, output folder, plug-in VST3 class id, the folder of these scripts.

dofile(arg[4] .. "/ardour_common.lua")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend or backend:isnil() then fail("Ardour's dummy audio backend is not available") end
backend:set_device_name("Silence")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(1024)
if AudioEngine:start(false) ~= 0 then fail("the dummy audio engine did not start") end

if not create_session(session_dir, "restore", 48000) then fail("could not create a session") end
local tracks = Session:new_audio_track(1, 2, nil, 1, "Echo", -1, ARDOUR.TrackMode.Normal, true)
if tracks:size() ~= 1 then fail("could not add an audio track") end
local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, ARDOUR.PluginType.VST3, "")
if proc:isnil() then fail("Ardour could not instantiate VST3 plug-in " .. plugin_id) end
if tracks:front():add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("Ardour refused to insert the plug-in") end

local function index_of(plugin, name)
	for i = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_is_input(i) and plugin:parameter_label(i):upper() == name then return i end
	end
	fail("plug-in has no parameter named " .. name)
end

-- The engine runs the plug-in meanwhile: what Ardour reads back is what the plug-in reported.
local function read(proc, name)
	return ARDOUR.LuaAPI.get_processor_param(proc, index_of(proc:to_insert():plugin(0), name))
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
	ARDOUR.LuaAPI.set_processor_param(proc, index_of(plugin, name), value)
end
sleep(0.5)
local saved = {}
for name, _ in pairs(edits) do saved[name] = read(proc, name) end

Session:save_state("", false, false, false, false, false)
tracks, proc, plugin, preset = nil, nil, nil, nil
collectgarbage()
close_session()

if not load_session(session_dir, "restore") then fail("could not open the session again") end
sleep(1.0)
proc = Session:route_by_name("Echo"):nth_plugin(0)
if proc:isnil() then fail("the reopened session has no plug-in on the track") end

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
collectgarbage()
close_session()
io.open(out_dir .. "/done.txt", "w"):close()
print("RESTORE-OK")
