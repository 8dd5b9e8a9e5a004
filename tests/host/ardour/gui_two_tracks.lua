-- For gui_editor_steps.py: adds a second mono track "other" to a session that has track "speech" and region
-- "input" (ardour_session.lua's "template"), puts a copy of "input" on both tracks, makes both strict I/O and
-- inserts the plug-in first on each (none when <plugin> is empty).
--   ardour7-lua gui_two_tracks.lua <dir> <name> <plugin>

io.stdout:setvbuf ("no")
local dir, name, pluginName = arg[1], arg[2], arg[3]

if AudioEngine:set_backend ("None (Dummy)", "", "") == nil then print ("@@ error no Dummy backend") os.exit (1) end
if load_session (dir, name) == nil then print ("@@ error cannot load " .. name) os.exit (1) end

local whole = nil
for _, r in ARDOUR.RegionFactory.regions ():iter () do
    if r:name () == "input" then whole = r end
end
if whole == nil then print ("@@ error no region 'input'") os.exit (1) end

local first = Session:route_by_name ("speech")
local tracks = Session:new_audio_track (1, 1, nil, 1, "other", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true)

for _, route in ipairs ({ first, tracks:front () }) do
    local playlist = route:to_track ():playlist ()
    -- only under one of Ardour's own operation names does a region extend the session range
    Session:begin_reversible_command ("create region")
    playlist:to_stateful ():clear_changes ()
    playlist:add_region (ARDOUR.RegionFactory.clone_region (whole, true, false), Temporal.timepos_t (0), 1, false)
    Session:add_stateful_diff_command (playlist:to_statefuldestructible ())
    Session:commit_reversible_command (nil)

    route:set_strict_io (true)
    if pluginName ~= "" then
        local proc = ARDOUR.LuaAPI.new_plugin (Session, pluginName, ARDOUR.PluginType.VST3, "")
        if proc:isnil () then print ("@@ error plug-in not found: " .. pluginName) os.exit (1) end
        route:add_processor_by_index (proc, 0, nil, true)
    end
end

print ("@@ ok")
Session:save_state ("", false, false, false, false, false)
close_session ()
