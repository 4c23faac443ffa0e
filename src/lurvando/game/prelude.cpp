/*
 * Supplies fixed pieces of Lua source that become part of a game's program: touch state, formula
 * helpers, event dispatch, cloning, physics and block actions. The pieces are tied together by Lua
 * locals, so they need one common scope and an order in which a local is declared before the
 * functions that use it. Placed too early, such a function would look up a global of that name
 * instead. A touch travels from a listener through recordTouch, which updates globalConstants, to
 * dispatchScreen, which runs the handlers registered for objects and their clones.
 */
#include "lurvando/game/prelude.h"

#include "lurvando/frame/storage/formulaTokens.h"

namespace lurvando::game::prelude {

// The size is learned by loading the picture as a display object, hiding it, reading width and
// height, and removing it again, so the caller gets two numbers and no object stays behind.
std::string_view imageProperties() {
    return R"LUA(local function getImageProperties(path, folder)
  local image = gfx.image(path, folder)
  image.isVisible = false
  local width, height = image.width, image.height
  image:remove()
  return width, height
end)LUA";
}

// The touch tables use two kinds of key: keysTouch maps "touch_" plus a running number to an event
// id, and the other three are indexed by that id. This local must stand before the formula
// functions and recordTouch, which share it.
std::string_view touchState() {
    return R"LUA(local globalConstants = {isTouch = false, touchX = 0, touchY = 0, touchId = 0, keysTouch = {}, touchsXId = {}, touchsYId = {}, isTouchsId = {}})LUA";
}

// A touch is looked up in two steps, number to event id, then id to coordinate; either step
// missing gives 0, as after the finger has lifted. Touches are counted with pairs because
// isTouchsId is keyed by ids, not by 1..n. The velocity functions answer 0 for an object without
// physicsReload before they ask it for a velocity.
const std::string& formulaFunctions() {
    // The formula functions are the token table's text, which the formula check runs too; what
    // follows it reads the running game (bodies, touches).
    static const std::string text = std::string(formulaFunctionsText()) + "\n" + R"LUA(local objectTranslate, objectRotate = gfx.stage.translate, gfx.stage.rotate
lurvandoFuns.getLinearVelocity = function(object, xOrY)
  if not object.physicsReload then return 0 end
  local vx, vy = object:getLinearVelocity()
  if xOrY == "x" then return vx end
  return vy
end
lurvandoFuns.getAngularVelocity = function(object)
  if not object.physicsReload then return 0 end
  return object.angularVelocity
end
globalConstants.getTouchXId = function(n)
  local id = globalConstants.keysTouch["touch_" .. n]
  if id == nil or globalConstants.touchsXId[id] == nil then return 0 end
  return globalConstants.touchsXId[id]
end
globalConstants.getTouchYId = function(n)
  local id = globalConstants.keysTouch["touch_" .. n]
  if id == nil or globalConstants.touchsYId[id] == nil then return 0 end
  return globalConstants.touchsYId[id]
end
lurvandoFuns.getIsTouchId = function(n)
  local id = globalConstants.keysTouch["touch_" .. n]
  return id ~= nil and globalConstants.isTouchsId[id] == true
end
lurvandoFuns.getCountTouch = function()
  local count = 0
  for _ in pairs(globalConstants.isTouchsId) do count = count + 1 end
  return count
end)LUA";
    // The joined text is static, built on the first call, so the returned reference stays valid
    // between calls.
    return text;
}

// dispatchHandlers copies the receivers and their clone lists before it runs a handler, because
// handlers may add or delete clones. Clones made meanwhile wait for the next event. A copied clone
// runs only if its idClone slot still holds it: with A, B, C, deleting B moves C to slot 2, so B
// fails the test and C passes. This relies on deleteClone renumbering everything behind the gap. A
// change of mainGroup ends the dispatch, so the old scene's remaining handlers do not run.
std::string_view runTables() {
    // loopCount passes 0 and -1 through, rounds 2.7 down to 2 and gives nil for 0.5 or -3.
    // displayPositionColor returns what the table holds at that moment, nil until a sample for
    // that key has arrived; the 4097th key starts a new table. makeClone enters the clone in the
    // list and numbers it before the start handlers run, so they can already delete it, and
    // deep-copies physicsTable so that body changes stay separate from the source. recordTouch
    // flips y: with mainGroup.y 640 and yScale 1, event.y 540 becomes 100.
    return R"LUA(local pcall, lengthChanged = pcall, lengthChanged
local function loopCount(count)
  if count ~= 0 and count ~= -1 then
    count = mathFloor(count)
    if count < 1 then return nil end
  end
  return count
end
local objects = {}
local events_touchBack, events_touchScreen, events_movedScreen, events_onTouchScreen = {}, {}, {}, {}
local mainGroup
playSounds = {}
local playingSounds = {}
local sampledColors, sampledCount = {}, 0
lurvandoFuns.displayPositionColor = function(x, y)
  local key = x .. "," .. y
  local px, py = mainGroup:localToContent(x, -y)
  gfx.sampleColor(px, py, function(r, g, b)
    if not r then return end
    if sampledColors[key] == nil then
      sampledCount = sampledCount + 1
      if sampledCount > 4096 then sampledColors, sampledCount = {}, 1 end
    end
    sampledColors[key] = rgbToHex({r * 255, g * 255, b * 255})
  end)
  return sampledColors[key]
end
local function dispatchHandlers(events, name, onlyKey, toObjects, toClones, ...)
  local scene = mainGroup
  local receivers = {}
  for key, object in pairs(objects) do
    if onlyKey == nil or key == onlyKey then
      local clones, copy = object.clones, {}
      for j = 1, #clones do copy[j] = clones[j] end
      receivers[#receivers + 1] = {key, object, copy}
    end
  end
  for r = 1, #receivers do
    local key, object, clones = receivers[r][1], receivers[r][2], receivers[r][3]
    local handlers = events[key]
    if handlers ~= nil and name ~= nil then handlers = handlers[name] end
    if handlers then
      for i = 1, #handlers do
        if toObjects then
          handlers[i](object, ...)
          if mainGroup ~= scene then return end
        end
        if toClones then
          local live = object.clones
          for j = 1, #clones do
            local clone = clones[j]
            if live[clone.idClone] == clone then
              handlers[i](clone, ...)
              if mainGroup ~= scene then return end
            end
          end
        end
      end
    end
  end
end
local function dispatchScreen(events, ...) return dispatchHandlers(events, nil, nil, true, true, ...) end
local function copyDeep(value, seen)
  if type(value) ~= "table" then return value end
  seen = seen or {}
  if seen[value] then return seen[value] end
  local copy = {}
  seen[value] = copy
  for k, v in pairs(value) do copy[k] = copyDeep(v, seen) end
  return copy
end
local function noBody() end
local function makeClone(source, world, withImage, touchListener, startHandlers)
  local clone
  if withImage and source.image_path then
    local made, picture = pcall(gfx.image, source.image_path, source.image_folder or "documents")
    if made then
      clone = picture
      clone.image_path, clone.image_folder = source.image_path, source.image_folder
    end
  end
  if not clone then clone = gfx.image("images/notVisible.png", "resource") end
  world:insert(clone)
  clone.x, clone.y = source.x, source.y
  clone:addTouchListener(touchListener)
  clone.xScale, clone.yScale, clone.alpha, clone.rotation = source.xScale, source.yScale, source.alpha, source.rotation
  clone.numberImage, clone.parent_obj = source.numberImage, source.parent_obj
  clone.width, clone.height = source.width, source.height
  clone.origWidth, clone.origHeight, clone.property_size = source.origWidth, source.origHeight, source.property_size
  clone.property_brightness, clone.property_color = source.property_brightness, source.property_color
  clone.isVisible = source.isVisible
  local clones = source.parent_obj.clones
  clones[#clones + 1] = clone
  clone.idClone = #clones
  clone.physicsReload = source.physicsReload or noBody
  clone.physicsType = source.physicsType or "static"
  clone.physicsTable = copyDeep(source.physicsTable) or {}
  clone.physicsReload(clone)
  for i = 1, #startHandlers do startHandlers[i](clone) end
end
local function deleteClone(clone)
  local parent = clone.parent_obj
  if parent == nil or parent == clone or parent.clones == nil then return end
  local clones = parent.clones
  for i = 1, #clones do
    if clones[i] == clone then
      table.remove(clones, i)
      for j = i, #clones do clones[j].idClone = j end
      clone:remove()
      return
    end
  end
end
local function recordTouch(event)
  local state = globalConstants
  local x = (event.x - mainGroup.x) / mainGroup.xScale
  local y = -(event.y - mainGroup.y) / mainGroup.yScale
  if event.phase == "began" then
    state.touchId = state.touchId + 1
    state.keysTouch["touch_" .. state.touchId] = event.id
    state.touchsXId[event.id], state.touchsYId[event.id], state.isTouchsId[event.id] = x, y, true
    state.isTouch, state.touchX, state.touchY = true, x, y
    return "began"
  elseif event.phase == "moved" then
    state.touchsXId[event.id], state.touchsYId[event.id] = x, y
    state.touchX, state.touchY = x, y
    return "moved"
  end
  state.touchsXId[event.id], state.touchsYId[event.id], state.isTouchsId[event.id] = nil, nil, nil
  if next(state.isTouchsId) == nil then
    state.keysTouch = {}
    state.isTouch = false
  end
  return "ended"
end
local function touchObjectBody(event, onTouch, onMoved, onEnded)
  local object = event.target
  local phase = recordTouch(event)
  if phase == "began" then
    input.setFocus(object, event.id)
    object.isTouch = true
    dispatchScreen(events_touchScreen)
    for i = 1, #onTouch do onTouch[i](object) end
  elseif phase == "moved" then
    dispatchScreen(events_movedScreen)
    for i = 1, #onMoved do onMoved[i](object) end
  else
    input.setFocus(nil, event.id)
    object.isTouch = false
    dispatchScreen(events_onTouchScreen)
    for i = 1, #onEnded do onEnded[i](object) end
  end
end
-- The object takes the touch whatever its handlers do: a failing bare block must not hand the
-- touch on to the screen's listener (whose handlers would run a second time). The error still
-- reaches the game's error report, one frame later.
local function touchObjectGame(event, onTouch, onMoved, onEnded)
  local ok, err = pcall(touchObjectBody, event, onTouch, onMoved, onEnded)
  if not ok then timer.new(0, function() error(err, 0) end) end
  return true
end)LUA";
}

// Registration is remembered by the identity of the onBegan table, so callers must pass the same
// table each time; a fresh one with equal contents would add another listener. With two pairs
// touching, the count goes 1, 2, and the first end leaves 1, so isTouchObject stays true. The
// other object's name is read during the event, before the delay, and is nil when it has no
// parent_obj.
std::string_view physicsFunctions() {
    // The listener counts the pairs its object touches, so isTouchObject holds while any lasts;
    // the heads run one frame later, each list once per listener however often addBody ran.
    return R"LUA(local function physicsRebuild(object)
  physics.addBody(object, object.physicsType, object.physicsTable)
end
local function physicsListen(object, onBegan, onEnded)
  local heard = object.physicsHeads
  if heard == nil then
    heard = {}
    object.physicsHeads = heard
  end
  if heard[onBegan] then return end
  heard[onBegan] = true
  object:addCollisionListener(function(event)
    local parent = event.other.parent_obj
    local name = parent and parent.nameObject
    local handlers
    if event.phase == "began" then
      object.physicsContacts = (object.physicsContacts or 0) + 1
      handlers = onBegan
    else
      object.physicsContacts = math.max((object.physicsContacts or 1) - 1, 0)
      handlers = onEnded
    end
    object.isTouchObject = object.physicsContacts > 0
    timer.new(0, function()
      for i = 1, #handlers do handlers[i](object, name) end
    end)
  end)
end)LUA";
}

// Sizes are percentages of the original size, not of the current one, so repeated edits do not
// compound: origWidth 200 at 50 gives 100, and editSize by 25 then gives 150. setAlpha takes
// transparency, so 30 becomes alpha 0.7 and anything above 100 gives 0. Brightness 100 means
// intensity 0 and 150 means 0.5; 250 is stored as 200, so the next edit starts from the limited
// value. glide turns seconds into milliseconds and negates y, as recordTouch does.
std::string_view blockFunctions() {
    return R"LUA(local function shownText(v)
  if v == true then return words[373] elseif v == false then return words[374] elseif type(v) == "table" then return encodeList(v) end
  return v
end
-- A body is rebuilt to the new size.
local function applySize(o)
  o.width = o.origWidth * o.property_size / 100
  o.height = o.origHeight * o.property_size / 100
  if o.physicsReload then o.physicsReload(o) end
end
local function setSize(o, v)
  o.property_size = v
  applySize(o)
end
local function editSize(o, v)
  o.property_size = o.property_size + v
  applySize(o)
end
local function setAlpha(o, v) o.alpha = mathMin(mathMax(100 - v, 0), 100) / 100 end
local function editAlpha(o, v) o.alpha = o.alpha - v / 100 end
-- A fresh effect, then the limited value: on a clone without a brightness value the sum of
-- editBrightness fails after the fresh effect.
local function brightness(o, value)
  o.property_brightness = mathMax(mathMin(value, 200), 0)
  o:setFilter("brightness", {intensity = o.property_brightness / 100 - 1})
end
local function setBrightness(o, value)
  o:setFilter("brightness", {})
  brightness(o, value)
end
local function editBrightness(o, value)
  o:setFilter("brightness", {})
  brightness(o, o.property_brightness + value)
end
-- The tint of the colour value; the display keeps each component within 0..1.
local function tint(o)
  local c = o.property_color
  o:setFillColor(lurvandoFuns.sin(c + 34) / 2 + 0.724, lurvandoFuns.cos(c + 56) / 2 + 0.724, lurvandoFuns.sin(c + 78) / 2 + 0.724)
end
local function setColor(o, v)
  o.property_color = v
  tint(o)
end
local function editColor(o, v)
  o.property_color = o.property_color + v
  tint(o)
end
local function glide(o, seconds, x, y) transition.to(o, {time = seconds * 1000, x = x, y = -y}) end)LUA";
}

// Handles touches that no object has taken. touchObjectBody records and dispatches its own touches
// to the same three event tables, so a touch reaching both paths would also raise touchId twice.
// State is recorded before dispatch so that handlers read the new position.
std::string_view screenTouch() {
    return R"LUA(local function touchScreenGame(event)
  local phase = recordTouch(event)
  if phase == "began" then
    dispatchScreen(events_touchScreen)
  elseif phase == "moved" then
    dispatchScreen(events_movedScreen)
  else
    dispatchScreen(events_onTouchScreen)
  end
end
local touchScreenGameId = input.addTouchListener(touchScreenGame))LUA";
}

// timer.new and timer.GameNew differ in argument order: GameNew takes the iterations before the
// listener. encodeList returns a single item as it is, with no type check; an empty list gives an
// empty string, and "a", "b" are joined by a line break. The raw literal keeps the backslash in
// "\n" for Lua to interpret.
std::string_view hostFunctions() {
    return R"LUA(timer.new = function(delay, listener, iterations) return timer.start(delay, listener, iterations) end
timer.GameNew = function(delay, iterations, listener) return timer.start(delay, listener, iterations) end
function encodeList(list)
  local count = #list
  if count == 1 then return list[1] end
  local parts = {}
  for i = 1, count do
    local value = list[i]
    local kind = type(value)
    if kind ~= "string" and kind ~= "number" then error("encodeList: text or number expected, got " .. kind, 2) end
    parts[i] = tostring(value)
  end
  return table.concat(parts, "\n")
end)LUA";
}

}  // namespace lurvando::game::prelude
