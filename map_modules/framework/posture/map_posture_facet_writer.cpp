/*
 * Gives a host write two effects: a message queued for the view's posture, and the same change
 * made at once on the working copy, so that host reads see it before a frame has applied it.
 * Values limited at this level are limited before posting, so the message and the working copy get
 * the same number. Posting happens outside the writer's locked sections, and the working copy is
 * changed under the lock. setChangedSize and moveLonlatToViewPivot post nothing, while
 * setMapScreenAdapterParam also writes the view's posture directly.
 */
#include "map_modules/framework/posture/map_posture_facet_writer.h"

#include <stdint.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_functors.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/posture/map_posture_facet_copies.h"
#include "map_modules/framework/posture/map_posture_impl.h"

namespace veld {

namespace {

constexpr char kPostureFacetTag[] = "maps";
constexpr float kPostureFacetMinLevel = 3.0f;
constexpr float kPostureFacetMaxLevel = 20.0f;

// Bounds a level to 3 to 20: 25 becomes 20 and 1 becomes 3.
float PostureFacetClampLevel(float level) {
  return std::min(std::max(level, kPostureFacetMinLevel), kPostureFacetMaxLevel);
}

// Unused value slots stay 0 and the object stays null. The type alone tells the receiver how to
// read the slots, and a few setters fill the object word afterwards with a clone, a coordinate
// type or the adapter source.
MsgDataPosture PostureFacetMessage(int32_t type, double v0 = 0.0, double v1 = 0.0, double v2 = 0.0, double v3 = 0.0) {
  MsgDataPosture data;
  data.setter = type;
  data.values[0] = v0;
  data.values[1] = v1;
  data.values[2] = v2;
  data.values[3] = v3;
  data.object = nullptr;
  return data;
}

}  // namespace

// ---------------------------------------------------------------------------
// Posting

bool PostureFacetWriter::postPostureMessage(const MsgDataPosture& data) {
  // Returns false, with nothing queued, when the view, its builder, the message or the manager is
  // missing. Only updatePosture looks at the result, because it has a clone to release; the other
  // setters go on to change the working copy regardless.
  if (m_copies.view() == nullptr) return false;
  vitrel::SmartPtr<MapMessageBuilder> builder(m_copies.view()->getMessageBuilder());
  if (!builder) return false;
  std::unique_ptr<CMapPostureFuncMessage> message = builder->buildPostureFuncMessage(&data);
  if (message == nullptr) return false;
  vitrel::SmartPtr<CMapMessageManager> manager = GetMapMessageManager(m_copies.view());
  if (!manager) return false;
  // Ownership of the message passes to the manager here.
  manager->add(std::move(message));
  manager = nullptr;
  // Requested after the message is queued, so that the render it asks for can find the message
  // there.
  m_copies.view()->RequireMapRender(kPostureFacetRenderReason);
  return true;
}

// ---------------------------------------------------------------------------
// Writes

void PostureFacetWriter::updatePosture(const CMapPostureImpl* source) {
  // A null source changes nothing and posts nothing.
  if (source == nullptr) return;
  IMapPosture* snapshot = nullptr;
  {
    qtk::AutoLock lock(m_copies.lock());
    PostureFacetCopies::syncPosture(source, m_copies.working());
    // Cloned under the same lock as the sync, so the snapshot and the working copy come from one
    // locked step. The message needs its own object because it is handled later, when the source
    // may have changed.
    snapshot = source->clone();
  }
  MsgDataPosture data = PostureFacetMessage(MapViewPostureTypeUpdatePosture);
  // The message owns the clone; without a message it goes here.
  CMapPostureImpl* owned = static_cast<CMapPostureImpl*>(snapshot);
  data.object = owned;
  // Releasing only after a failed post matters: once the message is queued it owns the clone, and
  // a release here would drop a reference that is not ours.
  if (!postPostureMessage(data) && owned != nullptr) owned->Release();
}

void PostureFacetWriter::setChangedSize(int32_t width, int32_t height, float logicalScale) {
  if (m_copies.logOn()) {
    // The format prints with %f, so the integers must be converted to double.
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d][setChangedSize]: width=%f, height = %f", m_copies.facet(),
              m_copies.engineId(), static_cast<double>(width), static_cast<double>(height));
  }
  qtk::AutoLock lock(m_copies.lock());
  // Only the working copy takes the new size here; no message is posted.
  m_copies.working()->setChangedSize(width, height, logicalScale);
}

void PostureFacetWriter::moveLonlatToViewPivot(double longitude, double latitude, float pivotX, float pivotY) {
  if (m_copies.logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d][MapPostureOperator: moveLonlatToViewPivot]:lon = %f, lat = %f, pivotLeft:%f, "
              "pivotTop:%f, this = %p",
              m_copies.facet(), m_copies.engineId(), longitude, latitude, static_cast<double>(pivotX),
              static_cast<double>(pivotY), m_copies.facet());
  }
  qtk::AutoLock lock(m_copies.lock());
  // Like setChangedSize, this moves the working copy alone and posts nothing.
  m_copies.working()->moveLonlatToViewPivot(longitude, latitude, pivotX, pivotY);
}

bool PostureFacetWriter::setSkyHeight(float height) {
  // Posted before the working copy has judged the height, so a height it rejects is sent as well.
  // The returned value is the working copy's answer and says nothing about the posting.
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeWinSkyHight, height));
  qtk::AutoLock lock(m_copies.lock());
  return m_copies.working()->setSkyHeight(height);
}

void PostureFacetWriter::setMapCenter(double x, double y, double z) {
  {
    qtk::AutoLock lock(m_copies.lock());
    // Adjusts x and y in place, so the log, the message and the working copy all carry the same
    // clamped point. z is not part of the clamp.
    m_copies.working()->controls().movableArea().clampCenterToMovableArea(x, y);
  }
  if (m_copies.logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d][MapPostureOperator: setMapCenter]:x = %lf, y = %lf, z = %lf, this = %p",
              m_copies.facet(), m_copies.engineId(), x, y, z, m_copies.facet());
  }
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMapCenter, x, y, z));
  qtk::AutoLock lock(m_copies.lock());
  m_copies.working()->setMapCenter(x, y, z);
}

void PostureFacetWriter::setMapCenterByLonLat(double longitude, double latitude, double height) {
  if (m_copies.logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d][MapPostureOperator: setMapCenterByLonLat]:nx = %lf, ny = %lf, nz = %lf, this = "
              "%p",
              m_copies.facet(), m_copies.engineId(), longitude, latitude, height, m_copies.facet());
  }
  // Longitude and latitude are posted as given, without the clamp that setMapCenter applies; the
  // separate message type keeps them apart from map coordinates.
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMapCenterLonLat, longitude, latitude, height));
  qtk::AutoLock lock(m_copies.lock());
  m_copies.working()->setMapCenterByLonLat(longitude, latitude, height);
}

void PostureFacetWriter::setProjectionCenter(float x, float y) {
  if (m_copies.logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d][MapPostureOperator: setProjectionCenter]:nx = %f, ny = %f, this = %p",
              m_copies.facet(), m_copies.engineId(), static_cast<double>(x), static_cast<double>(y), m_copies.facet());
  }
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeScreenCenter, x, y));
  qtk::AutoLock lock(m_copies.lock());
  m_copies.working()->setProjectionCenter(x, y);
}

void PostureFacetWriter::setProjectionCenterPercent(float x, float y) {
  if (m_copies.logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d][MapPostureOperator: setProjectionCenterPercent]:nx = %f, ny = %f, this = %p",
              m_copies.facet(), m_copies.engineId(), static_cast<double>(x), static_cast<double>(y), m_copies.facet());
  }
  // Uses the same two slots as setProjectionCenter, so only the message type shows that these
  // values are percentages.
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeScreenCenterPercent, x, y));
  qtk::AutoLock lock(m_copies.lock());
  m_copies.working()->setProjectionCenterPercent(x, y);
}

void PostureFacetWriter::setZoomLevel(float level) {
  if (m_copies.logOn()) {
    // Logs the level as requested, before the movable area limits it, beside the working copy's
    // level before the write. workingZoomLevel takes the lock for itself.
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d]engineid=%d, fScale = %f, oldLevel = %f", m_copies.facet(),
              m_copies.engineId(), m_copies.engineId(), static_cast<double>(level),
              static_cast<double>(m_copies.workingZoomLevel()));
  }
  {
    qtk::AutoLock lock(m_copies.lock());
    // Overwrites the parameter, so the message and the working copy both receive the limited
    // level.
    level = m_copies.working()->controls().movableArea().limitZoomToMovableArea(level);
  }
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeZoomLevel, level));
  qtk::AutoLock lock(m_copies.lock());
  m_copies.working()->setZoomLevel(level);
}

void PostureFacetWriter::setMaxZoomLevel(float level) {
  if (m_copies.logOn()) {
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d][MapPostureOperator]:setMaxZoomLevel fScale = %f",
              m_copies.facet(), m_copies.engineId(), static_cast<double>(level));
  }
  // Written as a negated comparison so that NaN is dropped along with zero and negative levels.
  // The request has been logged by then, so a log line does not prove that the limit changed.
  if (!(level > 0.0f)) return;
  level = PostureFacetClampLevel(level);
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMaxZoomLevel, level));
  qtk::AutoLock lock(m_copies.lock());
  m_copies.working()->setMaxZoomLevel(level);
}

void PostureFacetWriter::setMinZoomLevel(float level) {
  if (m_copies.logOn()) {
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d][MapPostureOperator]:setMinZoomLevel scale = %f",
              m_copies.facet(), m_copies.engineId(), static_cast<double>(level));
  }
  // Follows the same steps as setMaxZoomLevel: 0 is dropped here, while 0.5 passes and is then
  // raised to 3.
  if (!(level > 0.0f)) return;
  level = PostureFacetClampLevel(level);
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMinZoomLevel, level));
  qtk::AutoLock lock(m_copies.lock());
  m_copies.working()->setMinZoomLevel(level);
}

void PostureFacetWriter::setMovableArea(const MapPostureRect& area, int32_t coordType) {
  MsgDataPosture data =
      PostureFacetMessage(MapViewPostureTypeMovableArea, area.left, area.top, area.right, area.bottom);
  // The coordinate type travels in the extra word, so that the view reads
  // the rectangle as the caller meant it (0: longitude / latitude).
  data.object = reinterpret_cast<void*>(static_cast<intptr_t>(coordType));
  postPostureMessage(data);
  qtk::AutoLock lock(m_copies.lock());
  m_copies.working()->setMovableArea(area, coordType);
}

void PostureFacetWriter::setCameraSwitch(bool on) {
  // The slots hold doubles, so the switch travels as 1.0 or 0.0.
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeCameraSwitch, on ? 1.0 : 0.0));
  qtk::AutoLock lock(m_copies.lock());
  m_copies.working()->setCameraSwitch(on);
}

// Has no check for positive input, unlike the single setters: a level of 0 or below is not dropped
// but raised to 3. The maximum comes first in the parameters and in the message slots, and the two
// orders must stay in step.
void PostureFacetWriter::setMaxMinZoomLevel(float maxLevel, float minLevel) {
  maxLevel = PostureFacetClampLevel(maxLevel);
  minLevel = PostureFacetClampLevel(minLevel);
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMaxMinZoomLevel, maxLevel, minLevel));
  qtk::AutoLock lock(m_copies.lock());
  // Logs the levels after clamping, whereas setMaxZoomLevel and setMinZoomLevel log them as
  // requested.
  if (m_copies.logOn()) {
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d][MapPostureOperator]:setMaxMinZoomLevel[%f, %f]",
              m_copies.facet(), m_copies.engineId(), static_cast<double>(maxLevel), static_cast<double>(minLevel));
  }
  m_copies.working()->setMaxMinZoomLevel(maxLevel, minLevel);
}

void PostureFacetWriter::setRollAngle(float angle) {
  if (m_copies.logOn()) {
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d][MapPostureOperator]:fangle = %f, this = %p", m_copies.facet(),
              m_copies.engineId(), static_cast<double>(angle), m_copies.facet());
  }
  // The angle is posted as given, with no range check or wrapping at this level.
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMapAngle, angle));
  qtk::AutoLock lock(m_copies.lock());
  m_copies.working()->setRollAngle(angle);
}

void PostureFacetWriter::setPitchAngle(float angle) {
  if (m_copies.logOn()) {
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d][MapPostureOperator]:fangle = %f, this = %p", m_copies.facet(),
              m_copies.engineId(), static_cast<double>(angle), m_copies.facet());
  }
  // Posted unchanged as well; the message type is what separates a pitch from a roll, since both
  // use the first slot.
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeCameraAngle, angle));
  qtk::AutoLock lock(m_copies.lock());
  m_copies.working()->setPitchAngle(angle);
}

void PostureFacetWriter::setNakeEyeProjectionCenterPercent(float a, float b, float c, float d) {
  if (m_copies.logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d]leftEyeWitdhFactor = %f, leftEyeHeightFactor = %f rightEyeWitdhFactor = %f, "
              "rightEyeHeightFactor = %f",
              m_copies.facet(), m_copies.engineId(), static_cast<double>(a), static_cast<double>(b),
              static_cast<double>(c), static_cast<double>(d));
  }
  // Fills all four value slots, in parameter order.
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeNakeEyeProjectCenter, a, b, c, d));
  qtk::AutoLock lock(m_copies.lock());
  m_copies.working()->setNakeEyeProjectionCenterPercent(a, b, c, d);
}

void PostureFacetWriter::setMapZoomScale(float scale) {
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMapZoomScale, scale));
  qtk::AutoLock lock(m_copies.lock());
  // The working copy is changed through setMapZoomScaleInner, not through setMapZoomScale.
  m_copies.working()->controls().setMapZoomScaleInner(scale);
}

void PostureFacetWriter::setMapScreenAdapterParam(const MapScreenAdapterParam& param) {
  if (m_copies.logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d][MapPostureOperator]:type = %d, x = %f, y = %f, vx = %d, vy = %d, width:%d, "
              "height:%d",
              m_copies.facet(), m_copies.engineId(), param.screenType, static_cast<double>(param.use_nx),
              static_cast<double>(param.use_ny), param.vx, param.vy, param.width, param.height);
  }
  {
    qtk::AutoLock lock(m_copies.lock());
    // The stored parameter is what both getters below answer from, so they reflect the new adapter
    // before the message is handled.
    m_screenAdapter = param;
    // The view's posture takes the adapter now rather than with the message. syncPosture copies
    // the adapter too, so a sync from a view still holding the old one would undo the change in
    // the working copy.
    if (m_copies.viewPosture() != nullptr) m_copies.viewPosture()->setMapScreenAdapterParam(m_screenAdapter);
  }
  MsgDataPosture data = PostureFacetMessage(MapViewPostureTypeScreenAdapter);
  // The message carries m_adapterSource and not the address of param, which belongs to the caller
  // and may be gone when the message is handled.
  data.object = m_adapterSource;
  postPostureMessage(data);
  qtk::AutoLock lock(m_copies.lock());
  // Reads the stored parameter again under the new lock, so if another thread stored a newer one
  // meanwhile, the working copy takes that.
  m_copies.working()->setMapScreenAdapterParam(m_screenAdapter);
}

// Returns a pointer to a per-thread copy, which is never null and must not be freed. The next call
// on the same thread overwrites it, even through another writer object.
const MapScreenAdapterParam* PostureFacetWriter::getMapScreenAdapterParam() const {
  thread_local MapScreenAdapterParam param;
  qtk::AutoLock lock(m_copies.lock());
  param = m_screenAdapter;
  return &param;
}

// Copies the type, position and size under one lock, so the fields belong together; vx and vy are
// not passed on. A null target is ignored.
void PostureFacetWriter::getScreenAdapter(MapScreenAdapter* out) const {
  if (out == nullptr) return;
  qtk::AutoLock lock(m_copies.lock());
  out->type = m_screenAdapter.screenType;
  out->x = m_screenAdapter.use_nx;
  out->y = m_screenAdapter.use_ny;
  out->width = m_screenAdapter.width;
  out->height = m_screenAdapter.height;
}

}  // namespace veld
