-- Shared by the Ardour test scripts: loaded with dofile, it reads the arguments every script gets
-- (session folder, output folder, plug-in VST3 class id) and gives them fail(), which also writes
-- the reason to a file: if Ardour crashes while tearing down, buffered output is lost.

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
