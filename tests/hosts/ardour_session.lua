-- Builds the test session for ardour_test.py in headless Ardour (ardour7-lua):
-- one stereo track with Orvalis inserted, a program loaded, one parameter
-- changed. Settings come
-- from the environment (ORVALIS_*), which the Python side sets. The audio
-- region, the session range and any automation are added to the saved session
-- file afterwards: the headless tool's
-- import helpers need the editor window.
local function env(name, default)
  local value = os.getenv(name)
  if value == nil or value == "" then return default end
  return value
end

local function fail(message)
  print("ERROR " .. message)
  io.stdout:flush()
  os.exit(1)
end

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_buffer_size(tonumber(env("ORVALIS_BLOCK", "1024")))
if AudioEngine:start(false) ~= 0 then fail("the dummy backend did not start") end
local session = create_session(env("ORVALIS_SESSION_DIR", nil), env("ORVALIS_SESSION_NAME", "orvalis"), 44100)
if not session then fail("create_session failed") end

local tracks = Session:new_audio_track(2, 2, nil, 1, "Orvalis test", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
if tracks:size() ~= 1 then fail("no track") end
local track = tracks:front()
-- Without a panner a stereo track's channels go to the bus unchanged; the
-- panner's gains are computed in float and need not be exactly 1 and 0.
track:panner_shell():set_bypassed(true)

local types = { LV2 = ARDOUR.PluginType.LV2, LXVST = ARDOUR.PluginType.LXVST }
local kind = env("ORVALIS_PLUGIN_TYPE", "LV2")
local proc = ARDOUR.LuaAPI.new_plugin(Session, env("ORVALIS_PLUGIN", ""), types[kind], "")
if proc:isnil() then fail("Ardour found no plug-in " .. env("ORVALIS_PLUGIN", "")) end
if not track:add_processor_by_index(proc, 0, nil, true) then fail("the plug-in could not be inserted") end
local insert = proc:to_insert()
local plugin = insert:plugin(0)

-- What Ardour shows the user: parameter names and the presets it offers.
local function trim(text) return (text:gsub("%s+$", "")) end
local controls = {}
for i = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_is_input(i) and plugin:parameter_is_control(i) then
    print("PARAM " .. i .. " " .. plugin:parameter_label(i))
    controls[trim(plugin:parameter_label(i))] = i
  end
end
for info in ARDOUR.LuaAPI.list_plugins():iter() do
  if info.unique_id == plugin:unique_id() then
    for preset in info:get_presets(false):iter() do print("PRESET " .. preset.uri .. " " .. preset.label) end
  end
end

local presetUri = env("ORVALIS_PRESET", nil)
if presetUri then
  local preset = plugin:preset_by_uri(presetUri)
  if not preset then fail("no preset " .. presetUri) end
  if not plugin:load_preset(preset) then fail("the preset " .. presetUri .. " did not load") end
end

-- ORVALIS_SET: "Name=value;Name=value...", parameters by the names Ardour
-- shows, in the plug-in's own units.
for name, value in env("ORVALIS_SET", ""):gmatch("([^;=]+)=([^;]+)") do
  if not controls[name] then fail("no parameter named " .. name) end
  local control = proc:to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, controls[name]), false)
  if control:isnil() then fail("no control for " .. name) end
  control:set_value(tonumber(value), PBD.GroupControlDisposition.NoGroup)
  print("SET " .. name .. " " .. control:get_value())
end

-- Positions in the session file are in superclock ticks: one second of
-- them, for the Python side to write the region and the automation.
print("SECOND " .. Temporal.timepos_t(44100):str())
Session:save_state("", false, false, false, false, false)
close_session()
print("SAVED")
io.stdout:flush()
