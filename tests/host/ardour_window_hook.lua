-- Loaded into Ardour's GUI by ardour_lv2_window.sh as a Lua callback hook (the kind Ardour's Script
-- Manager keeps in ui_scripts) on the GUI's 100 ms timer: the test's hands inside Ardour for what a
-- user would do with menus and buttons, while the edits themselves are made with real pointer
-- events in the plug-in's window. It takes one command at a time from the file "command" in its
-- folder, a number and the command ("last" in the status is the number of the last one taken):
--   lanes MODE LABEL...  the lanes of these plug-in controls in MODE (Write, Touch, ...)
--   roll, stop           the transport rolling from the start, stopped (Ardour merges a pass into
--                        the lanes then)
--   save, quit           Ardour's own Save and Quit actions (the status counts the saves)
--   mixer                the mixer window shown
-- and every tick writes what it sees to "status" ("key value" lines), for each watched control its
-- value, highest value since the roll, lane state and number of events as value.LABEL,
-- peak.LABEL, state.LABEL, events.LABEL.
-- Chunk argument: { folder = the folder of the command and status files, watch = the labels of the
-- controls to watch }; in labels here "_" stands for a space.

local args = ...
local folder = args.folder
local watched = {}
for label in args.watch:gmatch("%S+") do watched[#watched + 1] = label end
local last = "0"
local failure = nil
local saves = 0
-- The highest value each watched control had at a tick since the transport was last rolled: a
-- lane in Touch takes its value back once the knob is let go.
local peaks = {}

local function plugin_insert()
	if not Session then return nil end
	local route = Session:route_by_name("Echo")
	if route:isnil() then return nil end
	local proc = route:nth_plugin(0)
	if proc:isnil() then return nil end
	return proc
end

-- The automation control of the plug-in control Ardour labels so.
local function control(proc, label)
	local plugin = proc:to_insert():plugin(0)
	for n = 0, plugin:parameter_count() - 1 do
		local port = plugin:nth_parameter(n, false)
		if plugin:parameter_is_input(port) and plugin:parameter_label(port) == label then
			local ac = proc:to_automatable():automation_control(
				Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, port), false)
			if not ac:isnil() then return ac end
		end
	end
	return nil
end

local function run(words)
	local verb = table.remove(words, 1)
	if verb == "lanes" then
		local mode = ARDOUR.AutoState[table.remove(words, 1)]
		if not mode then return "no automation mode so named" end
		local proc = plugin_insert()
		if not proc then return "no plug-in on the track Echo" end
		for _, label in ipairs(words) do
			local ac = control(proc, (label:gsub("_", " ")))
			if not ac then return "no automation control " .. label end
			ac:set_automation_state(mode)
		end
	elseif verb == "roll" then
		peaks = {}
		Session:goto_start(false)
		Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
	elseif verb == "stop" then
		Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
	elseif verb == "save" then
		Editor:access_action("Common", "Save")
	elseif verb == "quit" then
		Editor:access_action("Common", "Quit")
	elseif verb == "mixer" then
		Editor:access_action("Common", "show-mixer")
	else
		return "unknown command " .. tostring(verb)
	end
	return nil
end

local function report()
	local lines = { "last " .. last }
	if failure then lines[#lines + 1] = "failure " .. failure end
	if Session then
		lines[#lines + 1] = "session 1"
		lines[#lines + 1] = "rolling " .. (Session:transport_rolling() and 1 or 0)
		lines[#lines + 1] = "saves " .. saves
		lines[#lines + 1] = "sample " .. Session:transport_sample()
		local proc = plugin_insert()
		if proc then lines[#lines + 1] = "plugin 1" end
		for _, label in ipairs(watched) do
			local ac = proc and control(proc, (label:gsub("_", " ")))
			if ac then
				peaks[label] = math.max(peaks[label] or ac:get_value(), ac:get_value())
				lines[#lines + 1] = string.format("value.%s %.6f", label, ac:get_value())
				lines[#lines + 1] = string.format("peak.%s %.6f", label, peaks[label])
				lines[#lines + 1] = "state." .. label .. " " .. ac:automation_state()
				lines[#lines + 1] = "events." .. label .. " " .. ac:alist():events():size()
			end
		end
	end
	local file = io.open(folder .. "/status.new", "w")
	if not file then return end
	file:write(table.concat(lines, "\n"), "\n")
	file:close()
	os.rename(folder .. "/status.new", folder .. "/status")
end

return function(signal, ref, ...)
	if signal == LuaSignal.StateSaved then saves = saves + 1 end
	if signal ~= LuaSignal.LuaTimerDS then return end
	local file = io.open(folder .. "/command", "r")
	if file then
		local command = file:read("l") or ""
		file:close()
		os.remove(folder .. "/command")
		local words = {}
		for word in command:gmatch("%S+") do words[#words + 1] = word end
		local number = table.remove(words, 1)
		local ok, result = pcall(run, words)
		if not ok then failure = command .. ": " .. tostring(result)
		elseif result then failure = command .. ": " .. result end
		last = number
	end
	local ok, err = pcall(report)
	if not ok then
		local file = io.open(folder .. "/status", "w")
		if file then
			file:write("last ", last, "\nfailure report: ", tostring(err), "\n")
			file:close()
		end
	end
end
