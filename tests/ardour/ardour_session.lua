-- Drives a headless Ardour session (dummy backend) for the host tests. Arguments:
--   describe SESSION REPORT PLUGIN...
--     adds each VST plug-in to a stereo track and writes what Ardour makes of it into REPORT, one
--     tab-separated line per fact: "plugin", name, maker, category, instances; "param", name,
--     index, label, toggled, automatable, lower, upper; "preset", name, number, label.
--   export-dry SESSION FOLDER FRAMES
--     a new session with a stereo track playing the test signal, saved, then exported as
--     FOLDER/dry.wav (32-bit float, FRAMES frames from the start).
--   export-wet SESSION FOLDER PLUGIN FRAMES [INDEX POSITION=VALUE...]
--     that session again with PLUGIN after the signal (with INDEX, its parameter INDEX automated
--     through the points given), exported as FOLDER/wet.wav.
local mode, session_dir = arg[1], arg[2]

local function fail (text)
	print ("ardour_session: " .. text)
	os.exit (1)
end

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
if mode == "export-wet" then
	if not load_session (session_dir, "hosttest") then
		fail ("cannot load the session in " .. session_dir)
	end
elseif not create_session (session_dir, "hosttest", 48000) then
	fail ("cannot create a session in " .. session_dir)
end

-- Exports the session from its start as 32-bit float WAV: FOLDER/FILE.wav. One export per
-- process, and its object is never freed (the script ends with os.exit): Ardour 7.3 frees export
-- objects badly (double frees, seen at a second export and when the interpreter closes).
kept_exports = {}
local function export (folder, file, frames)
	local e = Session:simple_export ()
	kept_exports[#kept_exports + 1] = e
	e:set_name (file)
	e:set_folder (folder)
	e:set_range (0, frames)
	if not e:set_preset ("6b0c1a52-6c0e-4d57-9a51-5e1d2f6f0a02") then
		fail ("the export preset is missing")
	end
	if not e:run_export () then
		fail ("the export of " .. file .. " failed")
	end
	print ("exported " .. file)
end

local function new_track (name)
	local tracks = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	return tracks:front ()
end

local function add_plugin (track, name, position)
	local proc = ARDOUR.LuaAPI.new_plugin (Session, name, ARDOUR.PluginType.LXVST, "")
	if proc:isnil () then
		fail ("Ardour does not know the plug-in " .. name)
	end
	track:add_processor_by_index (proc, position, nil, true)
	return proc
end

local function parameter_control (proc, index)
	return proc:to_automatable ():automation_control (
		Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), false)
end

if mode == "describe" then
	local report = io.open (arg[3], "w")
	for i = 4, #arg do
		local name = arg[i]
		local proc = add_plugin (new_track (name), name, 0)
		local insert = proc:to_insert ()
		local plugin = insert:plugin (0)
		local info = plugin:get_info ()
		report:write (table.concat ({ "plugin", name, plugin:maker (), info.category, insert:get_count () }, "\t"), "\n")
		for p = 0, plugin:parameter_count () - 1 do
			local control = parameter_control (proc, p)
			-- A parameter Ardour may not automate keeps refusing the Play state.
			control:set_automation_state (ARDOUR.AutoState.Play)
			local automatable = control:automation_state () == ARDOUR.AutoState.Play
			control:set_automation_state (ARDOUR.AutoState.Off)
			local desc = control:desc ()
			report:write (table.concat ({ "param", name, p, plugin:parameter_label (p), tostring (desc.toggled),
				tostring (automatable), desc.lower, desc.upper }, "\t"), "\n")
		end
		local number = 0
		for preset in info:get_presets (false):iter () do
			report:write (table.concat ({ "preset", name, number, preset.label }, "\t"), "\n")
			number = number + 1
		end
	end
	report:close ()
elseif mode == "export-dry" then
	local folder, frames = arg[3], tonumber (arg[4])
	local track = new_track ("signal")
	local signal = ARDOUR.LuaAPI.new_luaproc (Session, "KS Test Signal")
	if signal:isnil () then
		fail ("the test signal script is missing")
	end
	track:add_processor_by_index (signal, 0, nil, true)
	Session:save_state ("", false, false, false, false, false)
	export (folder, "dry", frames)
elseif mode == "export-wet" then
	local folder, name, frames = arg[3], arg[4], tonumber (arg[5])
	local track = Session:route_by_name ("signal")
	if track:isnil () then
		fail ("the session has no signal track")
	end
	local proc = add_plugin (track, name, 1)
	if arg[6] then
		local control = parameter_control (proc, tonumber (arg[6]))
		local list = control:alist ()
		for i = 7, #arg do
			local at, value = arg[i]:match ("^(%d+)=([%d.]+)$")
			list:add (Temporal.timepos_t (tonumber (at)), tonumber (value), false, true)
		end
		control:set_automation_state (ARDOUR.AutoState.Play)
	end
	print ("instances=" .. proc:to_insert ():get_count ())
	export (folder, "wet", frames)
else
	fail ("unknown mode " .. tostring (mode))
end
close_session ()
os.exit (0)
