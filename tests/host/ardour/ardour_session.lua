-- Builds and inspects the Ardour sessions of the real-host test; run by ardour7-lua on the Dummy backend.
--   template  <dir> <name> <channels> <samples>   adds track "speech" and bounces it empty, which makes Ardour
--                                                  write the source file(s) and whole-file region "input" that
--                                                  the test later fills with its own audio
--   configure <dir> <name> <plugin> <param> <value> <snapshot>
--                                                  puts "input" on the track at 0, makes the track strict I/O,
--                                                  inserts the plug-in first, saves the plain session, then sets
--                                                  parameter <param> (its VST3 title) to the normalised <value>
--                                                  and saves that as <snapshot>
--   render    <dir> <snapshot> <param> <out>       reopens a snapshot, prints the insert's state and bounces
--                                                  the track through the insert into source file(s) <out>
-- Every report line starts with "@@" so that the test can tell it from Ardour's own chatter.

io.stdout:setvbuf ("no")

local function report (...)
    print ("@@ " .. table.concat ({ ... }, " "))
end

local function fail (msg)
    report ("error", msg)
    close_session ()
    os.exit (1)
end

local mode = arg[1]
local dir, name = arg[2], arg[3]

if AudioEngine:set_backend ("None (Dummy)", "", "") == nil then
    report ("error", "no Dummy backend (hide-dummy-backend must be 0)")
    os.exit (1)
end

-- for "render", name is the snapshot to open
if load_session (dir, name) == nil then
    report ("error", "cannot load " .. name)
    os.exit (1)
end

local function findInsert (route)
    for i = 0, 32 do
        local proc = route:nth_plugin (i)
        if proc:isnil () then break end
        local pi = proc:to_insert ()
        if not pi:isnil () and pi:type () == ARDOUR.PluginType.VST3 then return proc, pi end
    end
    return nil, nil
end

local function paramIndex (plugin, title)
    for i = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_label (i) == title then return i end
    end
    return -1
end

if mode == "template" then
    local channels = tonumber (arg[4])
    local samples = tonumber (arg[5])
    local tl = Session:new_audio_track (channels, channels, nil, 1, "speech",
                                        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    local track = tl:front ()
    -- the bounce stops at the track's output (a nil end point crashed Ardour 7.3)
    local region = track:bounce_range (0, samples, ARDOUR.InterThreadInfo (), track:main_outs (), false, "input", "input")
    if region:isnil () then fail ("bounce failed") end
    report ("template", region:name (), region:length ():samples ())
    Session:save_state ("", false, false, false, false, false)

elseif mode == "configure" then
    local pluginName, paramTitle, value, snapshot = arg[4], arg[5], tonumber (arg[6]), arg[7]
    local route = Session:route_by_name ("speech")
    if route:isnil () then fail ("no track") end
    local track = route:to_track ()

    local whole = nil
    for _, r in ARDOUR.RegionFactory.regions ():iter () do
        if r:name () == "input" then whole = r end
    end
    if whole == nil then fail ("no region 'input'") end
    -- A whole-file region never goes on a playlist itself: place a copy of it. Ardour extends the
    -- session range (what "render" bounces) only for regions added under one of its own operation
    -- names, such as "create region".
    local playlist = track:playlist ()
    Session:begin_reversible_command ("create region")
    playlist:to_stateful ():clear_changes ()
    local copy = ARDOUR.RegionFactory.clone_region (whole, true, false)
    -- a region fades in and out over 64 samples by default; the test wants the file as it is
    local audio = copy:to_audioregion ()
    audio:set_fade_in_active (false)
    audio:set_fade_out_active (false)
    playlist:add_region (copy, Temporal.timepos_t (0), 1, false)
    Session:add_stateful_diff_command (playlist:to_statefuldestructible ())
    Session:commit_reversible_command (nil)
    local range = Session:locations ():session_range_location ()
    if range == nil then fail ("no session range") end
    report ("range", range:start ():samples (), range:_end ():samples ())

    -- Lua-made tracks are not strict I/O unless asked
    route:set_strict_io (true)
    local proc = ARDOUR.LuaAPI.new_plugin (Session, pluginName, ARDOUR.PluginType.VST3, "")
    if proc:isnil () then fail ("plug-in not found: " .. pluginName) end
    if route:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot insert plug-in") end
    local pi = proc:to_insert ()
    report ("insert", "inputs", pi:input_streams ():n_audio (), "outputs", pi:output_streams ():n_audio (),
            "strict", tostring (route:strict_io ()))
    Session:save_state ("", false, false, false, false, false)

    local index = paramIndex (pi:plugin (0), paramTitle)
    if index < 0 then fail ("no parameter " .. paramTitle) end
    ARDOUR.LuaAPI.set_processor_param (proc, index, value)
    local got = ARDOUR.LuaAPI.get_processor_param (proc, index, true)
    report ("param", paramTitle, index, value, tostring (got))
    Session:save_state (snapshot, false, false, false, false, false)

elseif mode == "render" then
    -- reopened from disk: the parameter printed and the audio bounced are what the saved session restored
    local paramTitle, outName = arg[4], arg[5]
    local route = Session:route_by_name ("speech")
    if route:isnil () then fail ("no track") end
    local proc, pi = findInsert (route)
    if proc == nil then fail ("no VST3 insert after reopening") end
    local plugin = pi:plugin (0)
    local index = paramIndex (plugin, paramTitle)
    if index < 0 then fail ("no parameter " .. paramTitle) end
    report ("reopened", plugin:name (), "strict", tostring (route:strict_io ()),
            "inputs", pi:input_streams ():n_audio (), "outputs", pi:output_streams ():n_audio (),
            "latency", proc:signal_latency (),
            "param", tostring ((ARDOUR.LuaAPI.get_processor_param (proc, index, true))))

    local range = Session:locations ():session_range_location ()
    if range == nil then fail ("no session range") end
    -- A bounce runs the range through the track up to and including the insert, starting the plug-in's
    -- stream at the range's first sample; it skips the insert's latency at the start and feeds silence
    -- for it at the end. (ardour7-export frames the stream differently, see run_ardour_test.py.)
    local region = route:to_track ():bounce_range (range:start ():samples (), range:_end ():samples (),
                                                   ARDOUR.InterThreadInfo (), proc, true, outName, outName)
    if region:isnil () then fail ("bounce failed") end
    report ("rendered", outName, region:length ():samples ())
else
    report ("error", "unknown mode " .. tostring (mode))
    os.exit (1)
end

close_session ()
