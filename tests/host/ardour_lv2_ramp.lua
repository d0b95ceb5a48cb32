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

start_dummy_engine("Silence", rate)
local session, track = new_echo_session("ramp", rate)
local region = record_take(session, track, take_seconds + 0.5)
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

local proc = insert_plugin(session, track, "LV2")

for name, value in pairs({ SYNC = 0, MIX = 100, FEEDBACK = 0, DELAY = 100, ["EQ ON"] = 0 }) do
	ARDOUR.LuaAPI.set_processor_param(proc, control_of(proc, name).n, value)
end

local function draw(name, points)
	local ac = automation_of(proc, control_of(proc, name).port)
	if not ac then fail("Ardour has no automation lane for " .. name) end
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

local wet_files = bounce(track, region_start, region_start + region_length + tail_samples)

local info = io.open(out_dir .. "/take.txt", "w")
info:write(string.format("%d\n%d\n%s\n", rate, region_length, table.concat(wet_files, "\n")))
info:close()

session, track, region, proc = nil, nil, nil, nil
finish("RAMP-DONE")
