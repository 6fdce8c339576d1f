/*
 * Turns a JSON arrow style into a shared record and answers the arrow's width and head size from
 * it. The text goes through the kind's own doParse, which installs a new record or clears the old
 * one. A size query takes a reference to the record, finds the level from the camera distance or
 * the zoom, and scales the entry chosen for that level. The anchor, the record and the parsed flag
 * share m_mutex, which is not recursive, so it is held only for short copies and never across a
 * call to another method that locks it.
 */
#include "overlay/arrow/arrow_style_operator.h"

#include <cjson/cJSON.h>
#include <float.h>
#include <math.h>

#include <string>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/core/map_base_overlay.h"
#include "qtk/geo_converter.h"
#include "render/base/log.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace veld {

namespace {

// `value` kept within [lo, hi]; NaN gives lo.
float StyleClampAngle(float value, float lo, float hi) {
  // Written as a negated comparison so that NaN, which fails every comparison, ends up here
  // instead of passing through.
  if (!(value >= lo)) return lo;
  return value > hi ? hi : value;
}

// Degrees to radians in double, rounded to float.
float StyleRadians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * kArrowDegreesToRadians); }

// `value` as a float, held within the float range (NaN stays NaN).
float StyleAnchorFloat(double value) {
  // Converting a double outside the float range is undefined, so the value is limited first. NaN
  // fails both comparisons and is converted as it is.
  constexpr double kLimit = static_cast<double>(FLT_MAX);
  return static_cast<float>(value > kLimit ? kLimit : (value < -kLimit ? -kLimit : value));
}

float StyleFiniteOrZero(float value) { return isfinite(value) ? value : 0.0f; }

// Truncation toward zero within the int32 range (NaN gives -1, no level).
int32_t StyleTruncLevel(double value) {
  // NaN and the limits are handled before the cast, because casting a double that int32 cannot
  // hold is undefined.
  if (value != value) return kArrowNoLevel;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

// Adds the length of the head's triangle to the extra length its border takes along the axis. With
// w 20, rate 1, head angle 60 and border ratio 0.5: 20 x tan 60 = 34.64, plus 20 x 0.5 / sin 30 =
// 20, gives 54.64. A result that is not finite becomes 0.
float TwistArrowHeadSize(const TwistArrowStyleEntry& entry, float w) {
  // The limits keep the tangent away from zero and from growing without bound: head angles of 20
  // degrees or less all use 80 here, and those of 160 or more use 10.
  const float tipAngle = StyleClampAngle(kArrowRightAngleDegrees - entry.headAngle / 2.0f, kArrowHeadTangentMinDegrees,
                                         kArrowHeadTangentMaxDegrees);
  // A half angle of 0 or 180 degrees has no sine to divide by.
  const float halfAngle =
      StyleClampAngle(entry.headAngle / 2.0f, kArrowHeadHalfAngleMinDegrees, kArrowHeadHalfAngleMaxDegrees);
  const float length = w * entry.headWidthRate * tanf(StyleRadians(tipAngle));
  const float border = w * entry.purfleWidthRatio / sinf(StyleRadians(halfAngle));
  return StyleFiniteOrZero(length + border);
}

CMapArrowStyleOperatorImpl::CMapArrowStyleOperatorImpl(MapBaseOverlay* owner) : m_owner(owner) {}

CMapArrowStyleOperatorImpl::~CMapArrowStyleOperatorImpl() = default;

// Bad input or text that is not JSON is logged and leaves the current record in place. Text that
// is JSON but fails doParse loses the record in the twist and wing operators.
void CMapArrowStyleOperatorImpl::setArrowStyleParam(const uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr || length == 0) {
    VITREL_LOGI(kArrowStyleLogTag, "[this=%p]parameter intput error. pStyleBuffer = %p, uBufferLen = %d",
                static_cast<void*>(this), static_cast<const void*>(buffer), static_cast<int32_t>(length));
    return;
  }
  // cJSON_Parse needs a terminated string and the buffer comes with a length only, so the bytes
  // are copied first.
  const std::string text(reinterpret_cast<const char*>(buffer), length);
  std::unique_ptr<cJSON, ArrowStyleJsonDeleter> root(cJSON_Parse(text.c_str()));
  if (root == nullptr) {
    VITREL_LOGI(kArrowStyleLogTag, "[this=%p]styleParam parse failure!!!", static_cast<void*>(this));
    return;
  }
  // Called without m_mutex, because doParse takes it in setRecord. The flag is raised only after
  // the record is installed, so a reader that sees it on the first parse also finds the record.
  if (doParse(root.get())) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_parsed = true;
  } else {
    VITREL_LOGI(kArrowStyleLogTag, "[this=%p]parse arrow style failed. style:%s\n", static_cast<void*>(this),
                text.c_str());
  }
}

// The base accepts no style; the twist and wing operators bring their own parse.
bool CMapArrowStyleOperatorImpl::doParse(const cJSON*) { return false; }

void CMapArrowStyleOperatorImpl::setAnchor(int32_t coordType, double x, double y, double z) {
  double ax = x, ay = y, az = z;
  if (coordType == kArrowAnchorCoordLonLatCentimetres || coordType == kArrowAnchorCoordLonLatMetres) {
    LonLatToPixel20(x, y, ax, ay);
    if (coordType == kArrowAnchorCoordLonLatCentimetres) {
      az = static_cast<double>(kArrowLengthScale * StyleAnchorFloat(z * kArrowAnchorCentimetre));
    } else {
      az = z * static_cast<double>(kArrowLengthScale);
    }
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  m_anchor[0] = ax;
  m_anchor[1] = ay;
  m_anchor[2] = az;
}

void CMapArrowStyleOperatorImpl::getAnchor(double& x, double& y, double& z) const {
  std::lock_guard<std::mutex> guard(m_mutex);
  x = m_anchor[0];
  y = m_anchor[1];
  z = m_anchor[2];
}

// All three axes must be near zero, so (0, 0, 5) counts as set. It locks through getAnchor and
// must not be called with m_mutex held.
bool CMapArrowStyleOperatorImpl::anchorUnset() const {
  double x = 0.0, y = 0.0, z = 0.0;
  getAnchor(x, y, z);
  return fabs(x) <= kArrowAnchorEpsilon && fabs(y) <= kArrowAnchorEpsilon && fabs(z) <= kArrowAnchorEpsilon;
}

// The argument is not used: passing kArrowNoLevel makes resolveSizes work out the current level
// itself.
float CMapArrowStyleOperatorImpl::getHeadSizeAtViewLevel(int32_t) { return getHeadSize(kArrowNoLevel); }

float CMapArrowStyleOperatorImpl::getWidthAtViewLevel(int32_t) { return getWidth(kArrowNoLevel); }

float CMapArrowStyleOperatorImpl::getHeadSize(int32_t) { return 0.0f; }

float CMapArrowStyleOperatorImpl::getWidth(int32_t) { return 0.0f; }

// Returns the record whatever the parsed flag says, unlike recordIfParsed. The caller's reference
// keeps that record alive after a new style replaces it.
vitrel::SmartPtr<ArrowStyleRecord> CMapArrowStyleOperatorImpl::getStyleRecord() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_record;
}

bool CMapArrowStyleOperatorImpl::isParsed() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_parsed;
}

void CMapArrowStyleOperatorImpl::setRecord(vitrel::SmartPtr<ArrowStyleRecord> record) {
  vitrel::SmartPtr<ArrowStyleRecord> old;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    old = m_record;
    m_record = record;
  }
  // The old record (if no item holds it) is released outside the lock.
}

// Tests the flag and copies the pointer under one lock. Callers get null before the first
// successful parse and also after a failed one has cleared the record.
vitrel::SmartPtr<ArrowStyleRecord> CMapArrowStyleOperatorImpl::recordIfParsed() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_parsed ? m_record : vitrel::SmartPtr<ArrowStyleRecord>();
}

// Distance from the anchor to the camera's eye in whole metres, rounded down: 700 world units are
// 104.5 m and give 104. Answers kArrowNoLevel without a view, anchor or camera.
int32_t CMapArrowStyleOperatorImpl::distWithCamera() const {
  double ax = 0.0, ay = 0.0, az = 0.0;
  getAnchor(ax, ay, az);
  IMapView* view = m_owner != nullptr ? m_owner->getMapView() : nullptr;
  if (view == nullptr || anchorUnset()) {
    VITREL_LOGI(kArrowStyleLogTag, "[this=%p]calc anchor dist with camera fialed. anchor:[%f,%f,%f].",
                static_cast<const void*>(this), ax, ay, az);
    return kArrowNoLevel;
  }
  vitrel::Framework* env = view->GetMapEnv();
  vitrel::Camera* camera = env != nullptr ? env->GetCamera() : nullptr;
  if (camera == nullptr) return kArrowNoLevel;
  // The eye is moved into world coordinates first, because the anchor is stored in them.
  const vitrel::Vector3d eye = camera->LocalToWorld(camera->GetEyePosition());
  const double dx = eye.x - ax;
  const double dy = eye.y - ay;
  const double dz = eye.z - az;
  return StyleTruncLevel(sqrt(dx * dx + dy * dy + dz * dz) * static_cast<double>(kArrowDistanceScale));
}

int32_t CMapArrowStyleOperatorImpl::currentLevel(int32_t type) const {
  IMapView* view = m_owner != nullptr ? m_owner->getMapView() : nullptr;
  if (view == nullptr) return kArrowNoLevel;
  if (type == kArrowStyleTypeDistance) return distWithCamera();
  IMapViewPosture* posture = view->getPosture();
  if (posture == nullptr) return kArrowNoLevel;
  // Zoom levels are whole steps here: 17.8 counts as 17.
  return StyleTruncLevel(floor(static_cast<double>(posture->getZoomLevel())));
}

// Only zoom styles follow the screen's logical scale; widths of distance styles are real lengths
// and keep a factor of 1.
float CMapArrowStyleOperatorImpl::levelScale(int32_t type) const {
  if (type != kArrowStyleTypeZoom) return 1.0f;
  IMapView* view = m_owner != nullptr ? m_owner->getMapView() : nullptr;
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return 1.0f;
  return posture->getScreenLogicalScale();
}

// Picks the entry for a level and works out its width. On false, the outputs are left untouched.
// The entry belongs to the record, so the caller must hold its reference to the record while using
// it.
bool CMapArrowStyleOperatorImpl::resolveSizes(const ArrowStyleRecord& record, int32_t level,
                                              const ArrowStyleEntry** entry, float* w) const {
  // The first entry's type stands for the whole record. It decides how a negative level is
  // replaced and how the width is scaled; a level of 0 or more is used as passed.
  const ArrowStyleEntry* first = record.firstKeyEntry();
  const int32_t type = first != nullptr ? first->type : kArrowStyleTypeZoom;
  if (first != nullptr && level < 0) level = currentLevel(type);
  const ArrowStyleEntry* chosen = record.selectEntry(level);
  if (chosen == nullptr) return false;
  // Widths of distance styles are stored in world units, so a 20 m width held as about 133.97
  // comes back as 20. Zoom widths are only scaled: 12 at a logical scale of 2 gives 24.
  const float unit = type == kArrowStyleTypeDistance ? kArrowDistanceScale : 1.0f;
  *entry = chosen;
  *w = chosen->width * levelScale(type) * unit;
  return true;
}

CMapTwsitArrowStyleOperatorImpl::CMapTwsitArrowStyleOperatorImpl(MapBaseOverlay* owner)
    : CMapArrowStyleOperatorImpl(owner) {}

CMapTwsitArrowStyleOperatorImpl::~CMapTwsitArrowStyleOperatorImpl() = default;

bool CMapTwsitArrowStyleOperatorImpl::doParse(const cJSON* root) {
  if (root == nullptr) return false;
  // A new record each time: the one items were handed stays as it was.
  auto record = vitrel::MakeSmart<ArrowStyleRecord>();
  // The record is filled completely before setRecord publishes it, so readers never see a
  // half-parsed one.
  if (parseTwistArrowStyle(root, record.Get())) {
    setRecord(record);
    return true;
  }
  VITREL_LOGI(kArrowStyleLogTag, "[this=%p]parseRecord failed.", static_cast<void*>(this));
  setRecord(nullptr);
  return false;
}

float CMapTwsitArrowStyleOperatorImpl::getWidth(int32_t level) {
  auto record = recordIfParsed();
  // Twisted arrows have no size until an anchor is set, even for zoom styles, whose level does not
  // need it.
  if (record == nullptr || anchorUnset()) return 0.0f;
  const ArrowStyleEntry* entry = nullptr;
  float w = 0.0f;
  if (!resolveSizes(*record, level, &entry, &w)) return 0.0f;
  return StyleFiniteOrZero(w);
}

float CMapTwsitArrowStyleOperatorImpl::getHeadSize(int32_t level) {
  auto record = recordIfParsed();
  if (record == nullptr || anchorUnset()) return 0.0f;
  const ArrowStyleEntry* entry = nullptr;
  float w = 0.0f;
  // The kind is checked before the downcast below; an entry of another kind gives 0.
  if (!resolveSizes(*record, level, &entry, &w) || entry->kind != kArrowStyleKindTwist) return 0.0f;
  return TwistArrowHeadSize(static_cast<const TwistArrowStyleEntry&>(*entry), w);
}

CMapWingArrowStyleOperatorImpl::CMapWingArrowStyleOperatorImpl(MapBaseOverlay* owner)
    : CMapArrowStyleOperatorImpl(owner) {}

CMapWingArrowStyleOperatorImpl::~CMapWingArrowStyleOperatorImpl() = default;

bool CMapWingArrowStyleOperatorImpl::doParse(const cJSON* root) {
  if (root == nullptr) return false;
  auto record = vitrel::MakeSmart<ArrowStyleRecord>();
  if (parseWingArrowStyle(root, record.Get())) {
    setRecord(record);
    return true;
  }
  VITREL_LOGI(kArrowStyleLogTag, "[this=%p]parseRecord failed.", static_cast<void*>(this));
  // Clearing the record makes later size queries answer 0, while items that still hold the old
  // record keep it.
  setRecord(nullptr);
  return false;
}

// Unlike the twisted arrow, no anchor is demanded here. For a distance style without one, the
// level stays kArrowNoLevel and selectEntry decides whether an entry fits.
float CMapWingArrowStyleOperatorImpl::getWidth(int32_t level) {
  auto record = recordIfParsed();
  if (record == nullptr) return 0.0f;
  const ArrowStyleEntry* entry = nullptr;
  float w = 0.0f;
  if (!resolveSizes(*record, level, &entry, &w)) return 0.0f;
  return StyleFiniteOrZero(w);
}

float CMapWingArrowStyleOperatorImpl::getHeadSize(int32_t level) {
  auto record = recordIfParsed();
  if (record == nullptr) return 0.0f;
  const ArrowStyleEntry* entry = nullptr;
  float w = 0.0f;
  if (!resolveSizes(*record, level, &entry, &w)) return 0.0f;
  // The head is a plain multiple of the width, with no angle or border term: width 40 at rate 0.5
  // gives 20.
  return StyleFiniteOrZero(w * entry->headWidthRate);
}

}  // namespace veld
