-- Renders a stereo float WAV through one of our plug-ins in a headless
-- Ardour session (ardour7-lua), once per line of a values file, two ways:
-- the session export of the master bus with only that case's track
-- connected, and the track's own bounce.
--
--   ardour7-lua ardour_render.lua WORK INPUT RATE LEAD_IN FRAMES VALUES TYPE PLUGIN
--
-- WORK is an empty folder; the session is made in WORK/session. INPUT has
-- FRAMES frames at RATE Hz; it is placed LEAD_IN frames into the session,
-- and both renders cover the lead-in and the file. VALUES holds one case a
-- line, the plug-in's eight parameters in order as Ardour takes them (an
-- LV2 control's value; a VST 3 parameter's plain value). TYPE is Ardour's
-- plug-in type (LV2, VST3) and PLUGIN the plug-in's URI or unique id there.
-- Writes WORK/export/case<N>.wav and prints, for every case:
--   control <N> <index> <label> <value>   each parameter as the session holds it
--   bounced <N> <left file> <right file>  the bounce, one mono file a channel
-- Ardour must find the plug-in (LV2_PATH; for VST 3 also its scan cache);
-- any failure ends in a Lua error, which makes the exit status 1.

local work, input = arg[1], arg[2]
local rate, leadIn, frames = math.tointeger(tonumber(arg[3])), math.tointeger(tonumber(arg[4])), math.tointeger(tonumber(arg[5]))
assert(work and input and rate and leadIn and frames and arg[6] and arg[7] and arg[8],
       "usage: WORK INPUT RATE LEAD_IN FRAMES VALUES TYPE PLUGIN")

local pluginType, pluginId = ARDOUR.PluginType[arg[7]], arg[8]
assert(pluginType, "no plug-in type " .. arg[7])
local sessionDir, snapshot = work .. "/session", "render"

local cases = {}
for line in io.lines(arg[6]) do
  local values = {}
  for word in line:gmatch("%S+") do values[#values + 1] = assert(tonumber(word), "bad value " .. word) end
  if #values > 0 then
    assert(#values == 8, "eight values a line")
    cases[#cases + 1] = values
  end
end
assert(#cases > 0, "no cases")

local function readAll(path)
  local f = assert(io.open(path, "rb"))
  local text = f:read("a")
  f:close()
  return text
end

local function writeAll(path, text)
  local f = assert(io.open(path, "wb"))
  f:write(text)
  f:close()
end

-- A preset for Ardour's own "BWAV 32float Export" format: 32-bit float WAV
-- at the session's rate, no dither, no normalising, no added or trimmed
-- silence. Ardour reads presets from the user's configuration folder (the
-- caller points it at WORK).
local formatId, presetId = "20b4ab09-6452-4cb3-bd66-b921cdbd2942", "3f1c9a52-6b0e-4d7a-9c41-5e2d8b7a0c12"
local exportConfig = ARDOUR.user_config_directory(-1) .. "/export"
os.execute("mkdir -p '" .. exportConfig .. "'")
writeAll(exportConfig .. "/float-wav.preset", [[
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="]] .. presetId .. [[" name="Float WAV">
  <ExportFormat id="]] .. formatId .. [["/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
]])

-- 1. A session at the file's rate, one stereo track a case with the plug-in
-- and its values, saved so that loading it instantiates each plug-in with
-- its values already in force at its first run.
assert(create_session(sessionDir, snapshot, rate), "cannot create the session")
for n, values in ipairs(cases) do
  local track = Session:new_audio_track(2, 2, nil, 1, "case" .. n, ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, false):front()
  assert(track and not track:isnil(), "cannot add a track")
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, pluginId, pluginType, "")
  assert(not plugin:isnil(), "Ardour does not find the " .. arg[7] .. " plug-in " .. pluginId)
  for i = 1, 8 do
    assert(ARDOUR.LuaAPI.set_processor_param(plugin, i - 1, values[i]), "cannot set parameter " .. (i - 1))
  end
  assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot add the plug-in")
end
-- A VST 3 plug-in's saved state is its processor's, and the processor hears
-- of the values only in its next run: without runs first the session would
-- save (and on loading restore over the values) the defaults. A few blocks
-- of the engine's running time carry the values there.
local engine, block = Session:engine(), Session:get_block_size()
local ran = engine:processed_samples()
while engine:processed_samples() < ran + 8 * block do ARDOUR.LuaAPI.usleep(10000) end
Session:save_state("", false, false, false, false, false)
close_session()

-- 2. The input file embedded as Ardour embeds a file it does not copy: two
-- sources reading its channels where it is, and a whole-file region. (This
-- Ardour's Lua has no import call outside its editor.) Region fades are off:
-- they would shape the first and last 64 samples.
local statePath = sessionDir .. "/" .. snapshot .. ".ardour"
local state = readAll(statePath)
local counter = math.tointeger(tonumber(state:match('id%-counter="(%d+)"')))
local left, right, wholeFile = counter + 1, counter + 2, counter + 3
local length = string.format("a%d@a0", frames * Temporal.superclock_ticks_per_second() // rate)
local function source(id, channel)
  return string.format('    <Source name="%s" type="audio" flags="" id="%d" natural-position="a0" channel="%d" origin="%s" gain="1"/>\n',
                       input, id, channel, input)
end
local region = string.format(
  '    <Region name="input" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="1" import="1"' ..
  ' external="1" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" valid-transients="0"' ..
  ' start="a0" length="%s" sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1"' ..
  ' layering-index="0" tags="" contents="0" envelope-active="0" default-fade-in="0" default-fade-out="0"' ..
  ' fade-in-active="0" fade-out-active="0" scale-amplitude="1" id="%d" type="audio" first-edit="nothing"' ..
  ' source-0="%d" source-1="%d" master-source-0="%d" master-source-1="%d" channels="2"/>\n',
  length, wholeFile, left, right, left, right)
local replaced
state, replaced = state:gsub("<Sources/>", function() return "<Sources>\n" .. source(left, 0) .. source(right, 1) .. "  </Sources>" end)
assert(replaced == 1, "no empty source list in the session file")
state, replaced = state:gsub("<Regions/>", function() return "<Regions>\n" .. region .. "  </Regions>" end)
assert(replaced == 1, "no empty region list in the session file")
state = state:gsub('id%-counter="%d+"', 'id-counter="' .. (wholeFile + 1) .. '"', 1)
writeAll(statePath, state)

-- 3. The session loaded again: the file on every track, LEAD_IN frames in.
assert(load_session(sessionDir, snapshot), "cannot load the session")
local whole = ARDOUR.RegionFactory.region_by_id(PBD.ID(tostring(wholeFile)))
assert(not whole:isnil(), "the session did not load the embedded file")
assert(whole:length():samples() == frames, "the embedded file has " .. whole:length():samples() .. " frames")

local tracks = {}
for n = 1, #cases do
  local track = Session:route_by_name("case" .. n):to_track()
  assert(not track:isnil(), "case " .. n .. " lost its track")
  track:input():disconnect_all(nil)
  local copy = ARDOUR.RegionFactory.clone_region(whole, true, false):to_audioregion()
  copy:set_fade_in_active(false)
  copy:set_fade_out_active(false)
  track:playlist():add_region(copy, Temporal.timepos_t(leadIn), 1, false)
  -- Straight through to the master bus: a bypassed panner copies channels.
  track:panner_shell():set_bypassed(true)
  tracks[n] = track

  local insert = track:nth_plugin(0):to_insert()
  assert(not insert:isnil(), "case " .. n .. " lost its plug-in")
  local plugin = insert:plugin(0)
  for i = 0, 7 do
    local parameter = plugin:nth_parameter(i, false)
    local value = ARDOUR.LuaAPI.get_processor_param(track:nth_plugin(0), i)
    print(string.format("control %d %d %s %.9g", n, i, (plugin:parameter_label(parameter):gsub(" ", "_")), value))
  end
end

local master = Session:master_out()
local function connectOnly(n)
  for m, track in ipairs(tracks) do
    track:output():disconnect_all(nil)
    if m == n then
      for c = 0, 1 do
        assert(track:output():connect(track:output():audio(c), master:input():audio(c):name(), nil) == 0,
               "cannot connect case " .. n .. " to the master bus")
      end
    end
  end
end

-- 4. Each case exported alone from the master bus (a sum with other tracks'
-- silence could turn a -0.0 into +0.0), then bounced from its own track.
for n, track in ipairs(tracks) do
  connectOnly(n)
  local export = Session:simple_export()
  assert(export:set_preset(presetId), "Ardour did not read the float export preset")
  export:set_name("case" .. n)
  export:set_folder(work .. "/export")
  export:set_range(0, leadIn + frames)
  assert(export:run_export(), "the export of case " .. n .. " failed")

  local bounced = track:bounce_range(0, leadIn + frames, ARDOUR.InterThreadInfo(), track:main_outs(), false,
                                     "bounce" .. n, false)
  assert(not bounced:isnil(), "the bounce of case " .. n .. " failed")
  local audio = bounced:to_audioregion()
  assert(audio:n_channels() == 2, "the bounce of case " .. n .. " is not stereo")
  print(string.format("bounced %d %s %s", n, audio:source(0):to_filesource():path(),
                      audio:source(1):to_filesource():path()))
end

close_session()
