/*
 * Holds the map view's queued settings as small objects, one per kind of request, each with a
 * pending flag and a stored value guarded by a mutex. A set method stores the value, raises the
 * flag and asks the view to render; process later calls take, which hands over the value and
 * lowers the flag in one locked step, and then works on its local copy. Requests are not queued
 * up: a newer set replaces what is still waiting, except that map mode keeps an earlier force flag
 * and textures are replaced per type. Calls into the view and the listener happen with the mutex
 * released.
 */
#include "map_modules/business/map_business_object.h"

#include <string.h>

#include <utility>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/messages/map_message.h"

namespace veld {

namespace {

constexpr char kBusinessObjectTag[] = "maps";
constexpr char kBusinessObjectMsgTag[] = "msg";

// Render request reasons of the set operations.
constexpr int32_t kBusinessReasonRefresh = 2007;
// The classes below only hand these codes to RequireMapRender; nothing here branches on them.
constexpr int32_t kBusinessReasonDynamicSky = 2061;
constexpr int32_t kBusinessReasonInternalTexture = 2062;
constexpr int32_t kBusinessReasonCustomPath = 2063;
constexpr int32_t kBusinessReason3DFilter = 2064;
constexpr int32_t kBusinessReasonLanguage = 2065;
constexpr int32_t kBusinessReasonMapModeState = 2006;

// A copy of `length` bytes with a zero byte after them; empty for no bytes.
std::vector<uint8_t> BusinessCopyTable(const uint8_t* bytes, int32_t length) {
  // The result is one byte longer than the input, so callers must keep the real length separately:
  // the bytes 7, 8, 9 with length 3 become 7, 8, 9, 0 with size 4. A null pointer or a length of
  // zero or less gives an empty vector, which callers read as "no table".
  std::vector<uint8_t> copy;
  if (bytes == nullptr || length <= 0) return copy;
  copy.resize(static_cast<size_t>(length) + 1);
  memcpy(copy.data(), bytes, static_cast<size_t>(length));
  copy[static_cast<size_t>(length)] = 0;
  return copy;
}

}  // namespace

// The answer is a snapshot that another thread may change as soon as the lock is released. The
// take methods therefore test the flag again under their own lock.
bool MapBusinessObject::isPending() {
  qtk::AutoLock lock(&m_mutex);
  return m_pending != 0;
}

// A null view is accepted: the request then stays stored and pending, and simply no render is
// asked for.
void MapBusinessObject::requireRender(IMapView* view, int32_t reason) {
  if (view != nullptr) view->RequireMapRender(reason);
}

// The fallback of -1 lets the set methods log even when they are given no view.
int32_t MapBusinessObject::engineIdOf(IMapView* view) { return view != nullptr ? view->getEngineId() : -1; }

// --- 0: refresh -------------------------------------------------------------

void Business_RefreshRequest::set(IMapView* view) {
  {
    // The inner block ends the lock before the render request, so the view's code never runs while
    // this mutex is held. The other set methods follow the same pattern.
    qtk::AutoLock lock(&m_mutex);
    m_pending = 1;
  }
  requireRender(view, kBusinessReasonRefresh);
}

// Reads and clears the flag under one lock, so two calls to set before a take lead to a single
// refresh, and a set that arrives afterwards is kept for the next round.
bool Business_RefreshRequest::take() {
  qtk::AutoLock lock(&m_mutex);
  const bool pending = m_pending != 0;
  m_pending = 0;
  return pending;
}

void Business_RefreshRequest::process(IMapView* view) {
  // The view is tested first and the short circuit skips take when it is null, so the request
  // stays pending. The other process methods rely on the same order.
  if (view == nullptr || !take()) return;
  // The base map reloads through the view's message consumer, which is not
  // part of this build; the request ends here.
  VELD_LOGI(kBusinessObjectTag, "[this=%p][engineid=%d]MAP_BUSINESSDATA_REFRESH_BASEMAP", this, engineIdOf(view));
}

// --- 1: dynamic sky ---------------------------------------------------------

void Business_SetDynamicSky::set(IMapView* view, const MsgDataDynamicSky& sky) {
  {
    qtk::AutoLock lock(&m_mutex);
    m_value = sky;
    m_pending = 1;
  }
  VELD_LOGI(kBusinessObjectTag, "[this=%p][engineid=%d]MAP_BUSINESSDATA_SET_DYNAMIC_SKY, isOn=%d, bMakeCubeMap=%d",
            this, engineIdOf(view), sky.isOn, sky.bMakeCubeMap);
  requireRender(view, kBusinessReasonDynamicSky);
}

bool Business_SetDynamicSky::take(MsgDataDynamicSky* out) {
  qtk::AutoLock lock(&m_mutex);
  // With nothing pending, out is left untouched, so callers must check the result before using it.
  if (m_pending == 0) return false;
  if (out != nullptr) *out = m_value;
  // The old value stays in m_value, which is harmless because it is read only while the flag is up
  // and set overwrites it before raising the flag.
  m_pending = 0;
  return true;
}

void Business_SetDynamicSky::process(IMapView* view) {
  MsgDataDynamicSky sky;
  if (view == nullptr || !take(&sky)) return;
  VELD_LOGI(
      kBusinessObjectTag,
      "[this=%p][engineid=%d]MAP_BUSINESSDATA_SET_DYNAMIC_SKY, isOn=%d, bMakeCubeMap=%d, sunDirection=%f,%f,%f,%f ",
      this, engineIdOf(view), sky.isOn, sky.bMakeCubeMap, sky.sunDirection[0], sky.sunDirection[1], sky.sunDirection[2],
      sky.sunDirection[3]);
}

// --- 2: custom style path ---------------------------------------------------

bool Business_SetCustomPath::set(IMapView* view, const CustomStylePath& path) {
  // A rejected path leaves an earlier pending one in place and asks for no render. A path of
  // exactly kCustomStylePathMax characters is still accepted.
  if (path.path.empty() || path.path.size() > kCustomStylePathMax) return false;
  {
    qtk::AutoLock lock(&m_mutex);
    m_value = path;
    m_pending = 1;
  }
  VELD_LOGI(kBusinessObjectTag, "[this=%p][engineid=%d]MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH, path=%s", this,
            engineIdOf(view), path.path.c_str());
  requireRender(view, kBusinessReasonCustomPath);
  return true;
}

bool Business_SetCustomPath::take(CustomStylePath* out) {
  qtk::AutoLock lock(&m_mutex);
  if (m_pending == 0) return false;
  if (out != nullptr) *out = std::move(m_value);
  // A moved-from string has an unspecified content, so it is emptied explicitly; this also drops
  // the path when the caller passed no out.
  m_value.path.clear();
  m_pending = 0;
  return true;
}

void Business_SetCustomPath::process(IMapView* view) {
  CustomStylePath path;
  if (view == nullptr || !take(&path)) return;
  VELD_LOGI(kBusinessObjectTag, "[this=%p][engineid=%d]MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH, path=%s", this,
            engineIdOf(view), path.path.c_str());
  view->setCustomStylePath(path.path);
}

// --- 3: map mode state ------------------------------------------------------

void Business_SetMapModeState::set(IMapView* view, const SetMapModeState& value, IMapBusinessDataObserver* listener) {
  // Holds the merged flag for the log below, which runs after the lock is released and so must not
  // read m_value.
  uint8_t force = 0;
  {
    qtk::AutoLock lock(&m_mutex);
    // A force request that has not been applied yet must survive a newer set without force. With a
    // pending force of 1 and a new value of 0 the result is 1; with nothing pending the new value
    // alone decides. Any nonzero input is stored as 1.
    const uint8_t pendingForce = m_pending != 0 ? m_value.force : 0;
    m_value = value;
    m_value.force = static_cast<uint8_t>((pendingForce | value.force) != 0 ? 1 : 0);
    force = m_value.force;
    // Only the newest listener is kept; one belonging to a replaced request is never called. The
    // pointer is not owned here, so the listener must stay alive until process has called it or
    // another set has replaced it.
    m_listener = listener;
    m_pending = 1;
  }
  VELD_LOGI(
      kBusinessObjectTag,
      "[this=%p][engineid=%d]MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE, mode=%d, state=%d, time=%d, force=%d, listener=%p",
      this, engineIdOf(view), value.state.mapMode, value.state.mapState, value.state.mapTime, force,
      static_cast<void*>(listener));
  requireRender(view, kBusinessReasonMapModeState);
}

bool Business_SetMapModeState::take(SetMapModeState* out, IMapBusinessDataObserver** listener) {
  qtk::AutoLock lock(&m_mutex);
  if (m_pending == 0) return false;
  if (out != nullptr) *out = m_value;
  if (listener != nullptr) *listener = m_listener;
  // Resetting the value and the listener together with the flag ends the request completely, so
  // neither the old force nor the old listener can reach a later one.
  m_value = SetMapModeState();
  m_listener = nullptr;
  m_pending = 0;
  return true;
}

void Business_SetMapModeState::process(IMapView* view) {
  SetMapModeState value;
  IMapBusinessDataObserver* listener = nullptr;
  if (view == nullptr || !take(&value, &listener)) return;
  const int32_t engineId = engineIdOf(view);
  VELD_LOGI(
      kBusinessObjectTag,
      "[this=%p][engineid=%d]MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE, mode=%d, state=%d, time=%d, force=%d",
      this, engineId, value.state.mapMode, value.state.mapState, value.state.mapTime, value.force);
  // The view receives the mode and state first and the full record, including the merged force,
  // second. The listener comes last, so it is told only after both view calls have returned.
  view->onMapStateChanged(value.state.mapMode, value.state.mapState);
  view->onMapModeStateSet(value);
  if (listener != nullptr) {
    VELD_LOGI(kBusinessObjectMsgTag,
              "[this=%p][engineid=%d]on MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE BusinessDataObserver begin",
              this, engineId);
    // Runs on the thread that called process, with the mutex free, so the listener may call set on
    // this object again; that request waits for the next process.
    listener->onBusinessData(0, 0, 0);
    VELD_LOGI(kBusinessObjectMsgTag,
              "[this=%p][engineid=%d]on MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE BusinessDataObserver end", this,
              engineId);
  }
}

// --- 4: 3D filter -----------------------------------------------------------

void Business_Set3DFilter::set(IMapView* view, const MsgData3DFilter& filter) {
  // The request is built in a local first, so the table copies are made without holding the lock.
  // Copying also means the caller may release its buffers once set returns.
  Pending3DFilter value;
  value.isOn = filter.isOn;
  value.dayLUT = BusinessCopyTable(filter.bufferDayLUT, filter.bufferDayLUTLen);
  // The length follows the copy and not the caller's claim: a null buffer with a stated length of
  // 64 is stored as length 0. For a real table it excludes the added zero byte.
  value.dayLUTLen = value.dayLUT.empty() ? 0 : filter.bufferDayLUTLen;
  value.nightLUT = BusinessCopyTable(filter.bufferNightLUT, filter.bufferNightLUTLen);
  value.nightLUTLen = value.nightLUT.empty() ? 0 : filter.bufferNightLUTLen;
  value.colors = filter.colors;
  value.maxColors = filter.maxColors;
  value.imageWidth = filter.imageWidth;
  value.imageHeight = filter.imageHeight;
  {
    qtk::AutoLock lock(&m_mutex);
    // The tables of an earlier request that was not applied are freed here.
    m_value = std::move(value);
    m_pending = 1;
  }
  VELD_LOGI(
      kBusinessObjectTag,
      "[this=%p][engineid=%d]MAP_BUSINESSDATA_SET_3DFILTER, bufferDayLUT=%p, bufferDayLUTLen=%d, bufferNightLUT=%p, "
      "bufferNightLUTLen=%d,isOn=%d, colors=%d, maxcolors=%d, imageWidth=%d, imageHeight=%d",
      this, engineIdOf(view), static_cast<const void*>(filter.bufferDayLUT), filter.bufferDayLUTLen,
      static_cast<const void*>(filter.bufferNightLUT), filter.bufferNightLUTLen, filter.isOn, filter.colors,
      filter.maxColors, filter.imageWidth, filter.imageHeight);
  requireRender(view, kBusinessReason3DFilter);
}

bool Business_Set3DFilter::take(Pending3DFilter* out) {
  qtk::AutoLock lock(&m_mutex);
  if (m_pending == 0) return false;
  if (out != nullptr) *out = std::move(m_value);
  // The move hands the table storage to the caller without copying it. This reset then clears the
  // plain fields, and frees the tables if no out was given.
  m_value = Pending3DFilter();
  m_pending = 0;
  return true;
}

void Business_Set3DFilter::process(IMapView* view) {
  Pending3DFilter value;
  if (view == nullptr || !take(&value)) return;
  VELD_LOGI(
      kBusinessObjectTag,
      "[this=%p][engineid=%d]MAP_BUSINESSDATA_SET_3DFILTER, bufferDayLUT=%p, bufferDayLUTLen=%d, bufferNightLUT=%p, "
      "bufferNightLUTLen=%d,isOn=%d, colors=%d, maxcolors=%d, imageWidth=%d, imageHeight=%d",
      this, engineIdOf(view), static_cast<const void*>(value.dayLUT.data()), value.dayLUTLen,
      static_cast<const void*>(value.nightLUT.data()), value.nightLUTLen, value.isOn, value.colors, value.maxColors,
      value.imageWidth, value.imageHeight);
  MsgData3DFilter record;
  record.isOn = value.isOn;
  // The record borrows its pointers from the local value, so they are valid only until process
  // returns. A missing table is passed as null with length 0.
  record.bufferDayLUT = value.dayLUT.empty() ? nullptr : value.dayLUT.data();
  record.bufferDayLUTLen = value.dayLUTLen;
  record.bufferNightLUT = value.nightLUT.empty() ? nullptr : value.nightLUT.data();
  record.bufferNightLUTLen = value.nightLUTLen;
  record.colors = value.colors;
  record.maxColors = value.maxColors;
  record.imageWidth = value.imageWidth;
  record.imageHeight = value.imageHeight;
  view->set3DFilter(value.isOn != 0, record);
  // Each colour table that came with the request goes to the view as an
  // internal texture of its own (its length, without the trailing zero).
  const struct {
    int32_t type;
    const std::vector<uint8_t>& bytes;
    int32_t length;
  } tables[] = {{kInternalTextureDayLUT, value.dayLUT, value.dayLUTLen},
                {kInternalTextureNightLUT, value.nightLUT, value.nightLUTLen}};
  for (const auto& table : tables) {
    // A request with only a 64-byte day table makes one call, with length 64 although the vector
    // holds 65 bytes; the night entry is skipped here.
    if (table.bytes.empty() || table.length <= 0) continue;
    view->setInternalTexture(table.type, std::string(), table.bytes.data(), static_cast<size_t>(table.length), false);
  }
  // The copies are freed with `value`.
}

// --- 5: language ------------------------------------------------------------

void Business_SetLanguage::set(IMapView* view, const MsgDataLanguage& language) {
  {
    qtk::AutoLock lock(&m_mutex);
    m_value = language;
    m_pending = 1;
  }
  requireRender(view, kBusinessReasonLanguage);
}

bool Business_SetLanguage::take(MsgDataLanguage* out) {
  qtk::AutoLock lock(&m_mutex);
  if (m_pending == 0) return false;
  if (out != nullptr) *out = m_value;
  m_pending = 0;
  return true;
}

void Business_SetLanguage::process(IMapView* view) {
  MsgDataLanguage language;
  if (view == nullptr || !take(&language)) return;
  view->InitLanguage(language.language, language.value);
}

// --- 7: internal textures ---------------------------------------------------

void Business_SetInternalTexture::set(IMapView* view, const MsgDataInternalTexture& texture) {
  const bool hasBytes = texture.buffer != nullptr && texture.bufferLen > 0;
  {
    qtk::AutoLock lock(&m_mutex);
    // The old entry for this type goes in either case, so a call without bytes withdraws a waiting
    // texture of that type, while other types stay queued.
    m_textures.erase(texture.type);
    if (hasBytes) {
      InternalTextureRecord& record = m_textures[texture.type];
      record.name = texture.name;
      record.type = texture.type;
      record.flag = texture.flag;
      record.bytes.assign(texture.buffer, texture.buffer + texture.bufferLen);
      m_pending = 1;
    } else if (m_textures.empty()) {
      // Withdrawing the last waiting texture also cancels the request; if other types remain, the
      // flag stays up for them.
      m_pending = 0;
    }
  }
  // A withdrawal affects only what is still queued, so it needs no render and does not reach the
  // view.
  if (!hasBytes) return;
  requireRender(view, kBusinessReasonInternalTexture);
  VELD_LOGI(kBusinessObjectTag,
            "[this=%p][engineid=%d]MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, buffer=%p, bufferLen=%zu, type=%d, name=%s",
            this, engineIdOf(view), static_cast<const void*>(texture.buffer), texture.bufferLen, texture.type,
            texture.name.c_str());
}

bool Business_SetInternalTexture::take(std::vector<InternalTextureRecord>* out) {
  qtk::AutoLock lock(&m_mutex);
  if (m_pending == 0) return false;
  if (out != nullptr) {
    out->clear();
    for (auto& entry : m_textures) out->push_back(std::move(entry.second));
  }
  // The loop leaves moved-from records behind, and they must go before the next set. Without an
  // out, this line discards the textures themselves.
  m_textures.clear();
  m_pending = 0;
  return true;
}

void Business_SetInternalTexture::process(IMapView* view) {
  std::vector<InternalTextureRecord> textures;
  if (view == nullptr || !take(&textures)) return;
  for (const InternalTextureRecord& texture : textures) {
    VELD_LOGI(kBusinessObjectTag, "[this=%p][engineid=%d]internal texture type=%d, name=%s, bufferLen=%zu", this,
              engineIdOf(view), texture.type, texture.name.c_str(), texture.bytes.size());
    view->setInternalTexture(texture.type, texture.name, texture.bytes.data(), texture.bytes.size(), texture.flag != 0);
  }
  // The records are freed here.
}

std::unique_ptr<MapBusinessObject> CreateMapBusinessObject(int32_t index) {
  switch (index) {
    case kBusinessRefreshRequest:
      return std::make_unique<Business_RefreshRequest>();
    case kBusinessDynamicSky:
      return std::make_unique<Business_SetDynamicSky>();
    case kBusinessCustomPath:
      return std::make_unique<Business_SetCustomPath>();
    case kBusinessMapModeState:
      return std::make_unique<Business_SetMapModeState>();
    case kBusiness3DFilter:
      return std::make_unique<Business_Set3DFilter>();
    case kBusinessLanguage:
      return std::make_unique<Business_SetLanguage>();
    case kBusinessInternalTexture:
      return std::make_unique<Business_SetInternalTexture>();
    default:
      // An index without a case gives null, so the result must be checked before use. Otherwise
      // the caller owns a new object with nothing shared between instances.
      return nullptr;
  }
}

}  // namespace veld
