-- Run by ardour_smoke.sh inside ardour7-lua: records a short take on Ardour's dummy engine, puts the plug-in on
-- the track and bounces the take plus its echo tail through it, the way "Bounce (with processing)" does.
-- The recorded take itself, in the session's audio files, is the dry reference.
-- Arguments: session folder, output folder, plug-in VST3 class id, the folder of these scripts.

dofile(arg[4] .. "/ardour_common.lua")

local rate = 48000
local take_seconds = 1.0
-- Long enough for the first repeats at the default tempo-synced delay to land after the take.
local tail_samples = math.floor(2.5 * rate)

-- The dummy engine's capture ports play a sweep; recording it gives the track a real region on disk.
start_dummy_engine("Sine Sweep", rate)
local session, track = new_echo_session("smoke", rate)
local region = record_take(session, track, take_seconds)
local region_start = region:position():samples()
local region_length = region:length():samples()
local take_offset = region:start():samples()
local take_file = region:source(0):to_filesource():path()
if region_length < rate / 4 then fail("recorded region is only " .. region_length .. " samples long") end

local proc = insert_plugin(session, track, "VST3")
local function set_parameter(name, value)
	local n = control_of(proc, name).n
	ARDOUR.LuaAPI.set_processor_param(proc, n, value)
	local now = ARDOUR.LuaAPI.get_processor_param(proc, n)
	if math.abs(now - value) > 1e-4 then fail(name .. " reads back " .. now .. " after setting " .. value) end
end

-- Ardour hands VST3 parameters over normalised to 0..1.
set_parameter("MIX", 1.0)
set_parameter("FEEDBACK", 0.5)

local wet_files = bounce(track, region_start, region_start + region_length + tail_samples)

local info = io.open(out_dir .. "/take.txt", "w")
info:write(string.format("%d\n%d\n%d\n%s\n%s\n", rate, take_offset, region_length, take_file,
	table.concat(wet_files, "\n")))
info:close()

session, track, region, proc = nil, nil, nil, nil
finish("SMOKE-OK region " .. region_length .. " samples")
