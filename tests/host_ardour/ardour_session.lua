-- One phase of the Ardour host test, run by ardour7-lua (headless, dummy backend).
--   MODE=create  new session: a stereo track fed by the test signal, Tambrell after it;
--                list the parameters, set and read back SETTINGS, render, save.
--   MODE=reload  load that session (whose plug-in chunk the driver may have edited),
--                read SETTINGS back, restore them through an Ardour preset (the
--                plug-in's chunk) and read them back again, render, save again.
-- Each phase renders once, by playing the track through a tap (see render ()),
-- and prints "PHASE <mode> WRITTEN" once the render and the session are on disk.
-- Environment: SESS (session folder), SNAME (session name), PLUGIN (path of the
-- Tambrell.so that must be the one loaded), SETTINGS ("index=value ..."),
-- SECS (seconds to render), OUT (render folder), RENDER (name of the rendered
-- file, without ".wav").
io.stdout:setvbuf ("no")

local MODE = os.getenv ("MODE") or "create"
local SESS = assert (os.getenv ("SESS"), "SESS not set")
local SNAME = os.getenv ("SNAME") or "tambrell"
local PLUGIN = os.getenv ("PLUGIN") or ""
local SECS = tonumber (os.getenv ("SECS") or "10")
local OUT = os.getenv ("OUT") or (SESS .. "/renders")
local RATE = 48000
local TRACK = "Guitar"
local RENDER = os.getenv ("RENDER") or "render"
-- The dummy backend plays faster than real time; a loaded machine slows it.
local SPEED = "50x Speed"
-- Far beyond a healthy wait: only ends one that never ends.
local PATIENCE = 120
-- Words before the samples in the tap's shared memory (see test_tap.lua).
local TAP_HEAD = 8

-- Ardour forks helpers and its print() buffers: write and flush ourselves so no
-- line reaches the log twice.
local function say (text)
	io.stdout:write (text, "\n")
	io.stdout:flush ()
end

local function check (ok, what)
	if not ok then error ("FAIL: " .. what, 0) end
end

local function settings ()
	local list = {}
	for index, value in string.gmatch (os.getenv ("SETTINGS") or "", "(%d+)=([-%d.eE]+)") do
		list[#list + 1] = { index = tonumber (index), value = tonumber (value) }
	end
	check (#list > 0, "no SETTINGS given")
	return list
end

-- The names the plug-in publishes, by the rule of its parameter table.
local function expected_name (i)
	if i == 0 then return "Master IN Lvl" end
	if i == 1 then return "Master OUT Lvl" end
	if i == 2 then return "EQ Enable" end
	if i >= 3 and i <= 10 then return "EQ Band " .. (i - 2) end
	if i == 11 then return "Amp Model" end
	if i >= 13 and i <= 37 then return string.format ("Box%d - Param %d", (i - 13) // 5 + 1, (i - 13) % 5 + 1) end
	if i >= 39 and i <= 43 then return string.format ("Box %d Enable", i - 38) end
	return "unknown"
end

local function start_engine ()
	ARDOUR.config ():set_hide_dummy_backend (false)
	local be = AudioEngine:set_backend ("None (Dummy)", SPEED, "")
	check (be and not be:isnil (), "the dummy audio backend is not available")
	check (be:set_driver (SPEED) == 0, "the dummy audio backend does not offer " .. SPEED)
	be:set_device_name ("Silence")
	be:set_sample_rate (RATE)
	be:set_buffer_size (256)
end

local function processor_named (route, name)
	for i = 0, 16 do
		local p = route:nth_plugin (i)
		if p:isnil () then break end
		if p:name () == name then return p end
	end
	return nil
end

local function read_param (proc, i)
	local v = ARDOUR.LuaAPI.get_processor_param (proc, i, true)
	return v
end

-- Polls until done () holds; false once `seconds` have passed without it.
local function wait_for (done, seconds)
	local deadline = ARDOUR.LuaAPI.monotonic_time () + seconds * 1e6
	while not done () do
		if ARDOUR.LuaAPI.monotonic_time () > deadline then return done () end
		ARDOUR.LuaAPI.usleep (5000)
	end
	return true
end

-- Lets half a second of audio pass through the tap.
local function settle (shm)
	local from = shm:atomic_get_int (4)
	return wait_for (function () return (shm:atomic_get_int (4) - from) % 0x40000000 >= RATE // 2 end, PATIENCE)
end

-- A 32-bit float WAV (so a NaN survives) of what the tap kept, written under a
-- temporary name and renamed: a file by the final name is always complete.
local function write_wav (path, shm, frames, room)
	local f = assert (io.open (path .. ".part", "wb"))
	local bytes = frames * 8
	f:write ("RIFF", string.pack ("<I4", 36 + bytes), "WAVE",
		"fmt ", string.pack ("<I4I2I2I4I4I2I2", 16, 3, 2, RATE, RATE * 8, 8, 32),
		"data", string.pack ("<I4", bytes))
	local left = shm:to_float (TAP_HEAD):array ()
	local right = shm:to_float (TAP_HEAD + room):array ()
	local BLOCK = 1024
	local format = "<" .. string.rep ("f", 2 * BLOCK)
	local t = {}
	for at = 0, frames - 1, BLOCK do
		local n = math.min (BLOCK, frames - at)
		for i = 1, n do
			t[2 * i - 1] = left[at + i]
			t[2 * i] = right[at + i]
		end
		if n < BLOCK then format = "<" .. string.rep ("f", 2 * n) end
		f:write (string.pack (format, table.unpack (t, 1, 2 * n)))
	end
	assert (f:close ())
	assert (os.rename (path .. ".part", path))
end

-- Renders by playing: the transport rolls from the start on the dummy backend
-- while the tap after Tambrell keeps what the track played. Ardour's own export
-- corrupts its heap now and then (seen with Ardour's own Lua plug-ins alone),
-- and rolling also runs the plug-in the way a user hears it.
local function render (session, route, name)
	local tap = processor_named (route, "Tambrell Test Tap")
	check (tap, "the test tap is missing from the track")
	local shm = tap:to_insert ():plugin (0):to_luaproc ():shmem ()
	local frames = SECS * RATE
	local room = shm:atomic_get_int (3)
	check (frames <= room, string.format ("%d frames wanted, the tap holds %d", frames, room))
	-- Ardour resets its plug-ins before an export; so does this render, once
	-- the values just set or restored have reached the plug-in (some go through
	-- the engine's cycles), and the engine runs a while before the transport
	-- rolls: every render of one state starts alike.
	check (settle (shm), "the engine does not run")
	local plugin = processor_named (route, "Tambrell"):to_insert ()
	plugin:deactivate ()
	plugin:activate ()
	session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	check (wait_for (function () return not session:transport_rolling () and session:transport_sample () == 0 end,
		PATIENCE), "the transport did not stop at the start")
	check (settle (shm), "the engine does not run")
	shm:atomic_set_int (1, 0)
	shm:atomic_set_int (2, 0)
	shm:atomic_set_int (0, frames)
	local t0 = ARDOUR.LuaAPI.monotonic_time ()
	session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	local played = wait_for (function () return shm:atomic_get_int (1) >= frames end, PATIENCE)
	check (played, string.format ("the render of %s did not come back: %d of %d frames played in %d s", name,
		shm:atomic_get_int (1), frames, PATIENCE))
	session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	check (shm:atomic_get_int (2) == 0, "the transport skipped while " .. name .. " was played")
	write_wav (OUT .. "/" .. name .. ".wav", shm, frames, room)
	say (string.format ("PLAYED %s.wav: %g s in %.2f s", name, SECS, (ARDOUR.LuaAPI.monotonic_time () - t0) / 1e6))
end

-- The value Ardour's own control (its parameter views, automation) holds.
local function read_control (proc, i)
	local param = Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i)
	return proc:to_insert ():to_automatable ():automation_control (param, false):get_value ()
end

local function read_back (proc, list, what)
	for _, s in ipairs (list) do
		local v = read_param (proc, s.index)
		local c = read_control (proc, s.index)
		say (string.format ("%s %2d %-16s = %.6g, control %.6g (expected %.6g)", what, s.index,
			expected_name (s.index), v, c, s.value))
		check (math.abs (v - s.value) <= 1e-6, string.format ("parameter %d reads %g, expected %g", s.index, v, s.value))
		check (math.abs (c - s.value) <= 1e-6, string.format ("Ardour's control %d holds %g, expected %g", s.index, c, s.value))
	end
end

-- A restore made by the host itself: Ardour stores the plug-in's chunk as a
-- preset and hands it back through setChunk, after other values were set.
local function restore_through_preset (proc, list)
	local plug = proc:to_insert ():plugin (0)
	local saved = plug:save_preset ("Tambrell host restore")
	check (saved and saved.valid, "Ardour could not save a preset of the plug-in")
	for _, s in ipairs (list) do
		ARDOUR.LuaAPI.set_processor_param (proc, s.index, s.value < 0.5 and 0.875 or 0.125)
	end
	check (plug:load_preset (plug:preset_by_label ("Tambrell host restore")), "Ardour could not load its preset")
	read_back (proc, list, "PRESET")
end

local function save (session)
	check (session:save_state ("", false, false, false, false, false) == 0, "Ardour could not save the session")
end

local function create ()
	local session = create_session (SESS, SNAME, RATE)
	check (session, "could not create a session in " .. SESS)

	local found
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.type == ARDOUR.PluginType.LXVST and p.name == "Tambrell" then
			check (not found, "two Tambrell plug-ins in Ardour's list: " .. (found and found.path or "") .. ", " .. p.path)
			found = p
		end
	end
	check (found, "Tambrell is not among Ardour's Linux VST plug-ins (scanner cache empty?)")
	say (string.format ("FOUND %s by %s, VST id %s, %s", found.name, tostring (found.creator), found.unique_id, found.path))
	check (PLUGIN == "" or found.path == PLUGIN, "Ardour found " .. found.path .. " instead of " .. PLUGIN)

	local track = session:new_audio_track (2, 2, nil, 1, TRACK, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true):front ()
	check (track, "could not add a stereo track")
	local signal = ARDOUR.LuaAPI.new_luaproc (session, "Tambrell Test Signal")
	check (not signal:isnil (), "the test signal script was not found")
	check (track:add_processor_by_index (signal, 0, nil, true) == 0, "could not add the test signal")

	local proc = ARDOUR.LuaAPI.new_plugin (session, found.unique_id, ARDOUR.PluginType.LXVST, "")
	check (not proc:isnil (), "Ardour could not instantiate Tambrell")
	check (track:add_processor_by_index (proc, 1, nil, true) == 0, "could not add Tambrell to the track")
	local tap = ARDOUR.LuaAPI.new_luaproc (session, "Tambrell Test Tap")
	check (not tap:isnil (), "the test tap script was not found")
	check (track:add_processor_by_index (tap, 2, nil, true) == 0, "could not add the test tap")
	-- Adding a plug-in after a Lua processor leaves that one inactive.
	signal:to_insert ():activate ()
	tap:to_insert ():activate ()
	check (signal:active () and proc:active () and tap:active (), "a processor on the track is not active")

	local insert = proc:to_insert ()
	local plug = insert:plugin (0)
	say (string.format ("INSTANCE %s by %s: %d parameters, audio %d in / %d out, latency %d",
		plug:name (), plug:maker (), plug:parameter_count (), insert:natural_input_streams ():n_audio (),
		insert:natural_output_streams ():n_audio (), insert:signal_latency ()))
	check (plug:parameter_count () == 44, "the plug-in reports " .. plug:parameter_count () .. " parameters, not 44")
	check (insert:natural_input_streams ():n_audio () == 2 and insert:natural_output_streams ():n_audio () == 2,
		"the plug-in is not stereo in and out")

	for i = 0, plug:parameter_count () - 1 do
		local _, pd = plug:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
		local d = pd[2]
		local name = plug:parameter_label (i)
		say (string.format ("PARAM %2d %-16s range [%g .. %g] value %g", i, name, d.lower, d.upper, read_param (proc, i)))
		check (plug:parameter_is_control (i) and plug:parameter_is_input (i), "parameter " .. i .. " is not an input control")
		check (name == expected_name (i), string.format ("parameter %d is named \"%s\", expected \"%s\"", i, name, expected_name (i)))
		check (d.lower == 0 and d.upper == 1, "parameter " .. i .. " does not range over 0..1")
	end

	local list = settings ()
	for _, s in ipairs (list) do
		ARDOUR.LuaAPI.set_processor_param (proc, s.index, s.value)
	end
	read_back (proc, list, "SET")

	render (session, track, RENDER)
	save (session)
end

local function reload ()
	local session = load_session (SESS, SNAME)
	check (session, "could not load the saved session " .. SESS)
	local route = session:route_by_name (TRACK)
	check (not route:isnil (), "the track is missing after the reload")
	local proc = processor_named (route, "Tambrell")
	check (proc, "Tambrell is missing from the track after the reload")
	for _, name in ipairs ({ "Tambrell Test Signal", "Tambrell Test Tap" }) do
		local p = processor_named (route, name)
		check (p, name .. " is missing from the track after the reload")
		if not p:active () then p:to_insert ():activate () end
	end
	check (proc:active (), "Tambrell is not active after the reload")
	say (string.format ("RELOADED session %s: %s on track %s", SNAME, proc:name (), TRACK))
	read_back (proc, settings (), "RELOAD")
	restore_through_preset (proc, settings ())

	render (session, route, RENDER)
	save (session)
end

start_engine ()
if MODE == "create" then create () elseif MODE == "reload" then reload () else check (false, "unknown MODE " .. MODE) end
-- Everything the test reads is on disk: a crash from here on, in Ardour's
-- teardown, loses nothing.
say ("PHASE " .. MODE .. " WRITTEN")
-- Routes and processors still referenced from Lua when the session closes are
-- freed after it, inside Ardour's teardown, and corrupt its heap: drop them first.
collectgarbage ()
collectgarbage ()
close_session ()
say ("PHASE " .. MODE .. " DONE")
