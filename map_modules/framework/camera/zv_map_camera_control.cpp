/*
 * Turns a map posture (centre, zoom, pitch, roll angle, screen) into a render camera, matrices, a
 * sky row and the ground area in view. The setters mostly store values in m_param, and some mirror
 * them to the active one of two render cameras; recalculate then runs the dependent steps in a
 * fixed order. Per-level scales, fields of view, far values and pitch limits come from tables in
 * the framework's state machine, with fallbacks when it is absent. Questions such as where the
 * centre goes when zooming around a finger are answered on a detached clone, which leaves this
 * control's posture alone.
 */
#include "map_modules/framework/camera/zv_map_camera_control.h"

#include <math.h>
#include <string.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/base/state_machine.h"

namespace {

constexpr char kCamLogTag[] = "MapCamera";
constexpr double kCamDegToRad = 0.017453292519943295;
constexpr double kCamRadToDeg = 57.295779513082195;
// World units per pixel of one scale-table unit.
constexpr double kCamUnitsPerScale = 0.13862751;
// The reciprocal of kCamUnitsPerScale; the two have to change together, or zoomForUnitsPerPixel no
// longer inverts unitsPerPixel.
constexpr double kCamScalePerUnit = 7.21357543;
constexpr double kCamFarFactor = 0.00852777;
constexpr double kCamHalfWorldY = 134217727.5;
// Equals the row that WorldToScreenPoint writes for a rejected point. It is compared exactly, so
// both literals must stay the same.
constexpr float kCamFailureRow = -10000.0f;
// Far plane and horizon of a camera below the high-pitch threshold, in
// camera distances. A steep camera never sees less far than that.
constexpr double kCamFlatFarFactor = 4.0;
// Below this sine of the pitch the ground ahead does not deepen the view.
constexpr double kCamMinPitchSine = 1e-6;

// A NaN passes through unchanged, since both comparisons fail; zoomForUnitsPerPixel filters it out
// beforehand.
double CamClampD(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool CamIsNavigationState(int32_t state) { return state == 4 || state == 15 || state == 22 || state == 24; }

// Mixes the bytes of a value into a token, eight bytes at a step.
uint64_t CamHashValue(uint64_t h, const vitrel::Value& value) {
  const uint8_t* p = static_cast<const uint8_t*>(value.Data());
  uint32_t n = p != nullptr ? value.GetSize() : 0;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word = 0;
    memcpy(&word, p + i, sizeof word);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  // The last bytes are padded with zeros, so the length is mixed in as well. Otherwise a table and
  // the same table with extra zero bytes at its end could give one token.
  uint64_t tail = 0;
  if (i < n) memcpy(&tail, p + i, n - i);
  h = (h ^ tail ^ (static_cast<uint64_t>(n) << 40)) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return h;
}

int16_t CamToInt16(double v) {
  // Written as a negation so that NaN ends here too. Converting an out-of-range double to an
  // integer is undefined, hence both limits; fractions are cut towards zero, 99.9 becoming 99.
  if (!(v > -32768.0)) return -32768;
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and binding

CZvMapCameraControl::CZvMapCameraControl()
    : m_view(vitrel::Matrix4x4f::Identity()),
      m_proj(vitrel::Matrix4x4f::Identity()),
      m_viewProj(vitrel::Matrix4x4f::Identity()),
      m_invViewProj(vitrel::Matrix4x4f::Identity()) {
  // The two render cameras exist from the start, so that an unbound control
  // (a detached copy) computes with the built-in tables.
  m_cameras[0] = vitrel::SmartPtr<maco::MapCoreCamera>::Adopt(new maco::MapCoreCamera());
  m_cameras[1] = vitrel::SmartPtr<maco::MapCoreCamera>::Adopt(new maco::MapCoreCamera());
}

CZvMapCameraControl::~CZvMapCameraControl() {
  // Private copies of what-if computations come and go every frame; only
  // the view's own controls leave a lifecycle line.
  if (!m_detachedCopy) VELD_LOGI("lifecycle", "[this=%p]~CZvMapCameraControl", this);
}

CZvMapCameraControl* CZvMapCameraControl::createSameKind() const { return new CZvMapCameraControl(); }

void CZvMapCameraControl::bindFramework(vitrel::Framework* framework) {
  m_framework = framework;
  m_cameraIndex = 0;
  pushScreenToCamera();
}

// The caller owns the result, and the callers here adopt it into a smart pointer. The detached
// mark is set first so that the clone's destructor writes no log line, and the framework is bound
// so that the clone reads the same level tables.
CZvMapCameraControl* CZvMapCameraControl::cloneControl() const {
  CZvMapCameraControl* copy = createSameKind();
  copy->m_detachedCopy = true;
  copy->bindFramework(m_framework);
  copy->copyFrom(*this);
  return copy;
}

void CZvMapCameraControl::copyFrom(const CZvMapCameraControl& other) {
  if (&other == this) return;
  m_param = other.m_param;
  for (int32_t i = 0; i < 4; ++i) {
    m_bounds[i] = other.m_bounds[i];
    m_boundsLonLat[i] = other.m_boundsLonLat[i];
    m_corners[i] = other.m_corners[i];
    m_boundFactors[i] = other.m_boundFactors[i];
  }
  for (int32_t i = 0; i < 12; ++i) m_cornerRays[i] = other.m_cornerRays[i];
  m_view = other.m_view;
  m_proj = other.m_proj;
  m_viewProj = other.m_viewProj;
  m_invViewProj = other.m_invViewProj;
  // Has to precede the cache check below, which reaches the state machine through this pointer.
  m_framework = other.m_framework;
  m_farFromEye = other.m_farFromEye;
  // Active camera to active camera: the indices need not match, and the index itself is not
  // copied.
  getRenderCamera()->CopyFrom(*other.getRenderCamera());
  // The pitch caches travel with the state; a cache built for another level
  // table or another navigation class is dropped.
  uint64_t token = getLevelTableToken();
  vitrel::StateMachine* sm = stateMachine();
  int32_t navClass = (sm != nullptr && CamIsNavigationState(sm->GetInt(vitrel::kIntStateMapState))) ? 1 : 0;
  for (int32_t o = 0; o < 2; ++o) {
    m_pitchCache[o] = other.m_pitchCache[o];
    if (m_pitchCache[o].tableToken != token || m_pitchCache[o].navigationClass != navClass) {
      m_pitchCache[o].reset();
      m_pitchCache[o].tableToken = token;
      m_pitchCache[o].navigationClass = navClass;
    }
  }
}

void CZvMapCameraControl::copyParamFrom(const CZvMapCameraControl& other) {
  if (&other == this) return;
  // Matrices, bounds and corners are not taken over; they describe the old posture until the next
  // recalculation.
  m_param = other.m_param;
  pushScreenToCamera();
}

// Reads the level from the render camera, whereas updateFieldOfView reads it from the parameters.
// The two differ while a new level has reached just one of them.
void CZvMapCameraControl::refreshFieldOfView() {
  m_param.fieldOfView = getFieldOfViewAtLevel(getRenderCamera()->GetZoomLevel());
  getRenderCamera()->SetFieldOfView(static_cast<float>(m_param.fieldOfView * kCamDegToRad));
}

void CZvMapCameraControl::updateFieldOfView() {
  m_param.fieldOfView = getFieldOfViewAtLevel(m_param.zoomLevel);
  getRenderCamera()->SetFieldOfView(static_cast<float>(m_param.fieldOfView * kCamDegToRad));
}

void CZvMapCameraControl::setPreviousZoomLevel(float level) {
  m_param.previousZoomLevel = level;
  getRenderCamera()->SetPreviousZoomLevel(level);
}

vitrel::StateMachine* CZvMapCameraControl::stateMachine() const {
  return m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
}

// Identifies the tables by content, so a table that is replaced by an equal one keeps the pitch
// caches valid and an edited one drops them. Without a state machine the token is 0.
uint64_t CZvMapCameraControl::getLevelTableToken() const {
  vitrel::StateMachine* sm = stateMachine();
  if (sm == nullptr) return 0;
  uint64_t h = 1469598103934665603ull;
  h = CamHashValue(h, sm->GetValue(vitrel::kValueStateLevelScales));
  h = CamHashValue(h, sm->GetValue(vitrel::kValueStateCamerasLandscape));
  h = CamHashValue(h, sm->GetValue(vitrel::kValueStateCamerasPortrait));
  h = CamHashValue(h, sm->GetValue(vitrel::kValueStateDynamicLandscape));
  h = CamHashValue(h, sm->GetValue(vitrel::kValueStateDynamicPortrait));
  return h;
}

void CZvMapCameraControl::pushScreenToCamera() {
  maco::MapCoreCamera* cam = getRenderCamera();
  vitrel::CameraViewport vp;
  vp.x = m_param.viewport.left;
  vp.y = m_param.viewport.top;
  vp.width = m_param.viewport.width;
  vp.height = m_param.viewport.height;
  cam->SetViewport(vp);
  vitrel::CameraViewport svp;
  svp.x = m_param.scaledViewport.left;
  svp.y = m_param.scaledViewport.top;
  svp.width = m_param.scaledViewport.width;
  svp.height = m_param.scaledViewport.height;
  cam->SetSecondViewport(svp);
  cam->SetFieldOfView(static_cast<float>(m_param.fieldOfView * kCamDegToRad));
  cam->SetAspect(m_param.aspectRatio);
  cam->SetLogicalZoomScale(m_param.logicalZoomScale);
  cam->SetZoomLevel(m_param.zoomLevel);
}

// ---------------------------------------------------------------------------
// Per-level tables

float CZvMapCameraControl::tableEntry(int32_t valueId, int32_t level, int32_t column) const {
  vitrel::StateMachine* sm = stateMachine();
  if (sm == nullptr) return 0.0f;
  const vitrel::Value& value = sm->GetValue(valueId);
  const uint8_t* data = static_cast<const uint8_t*>(value.Data());
  uint32_t size = value.GetSize();
  if (value.IsEmpty() || data == nullptr || size < 12) return 0.0f;
  // A row holds three floats: pitch limit, field of view and far value. A 240-byte table has 20
  // rows, so level 25 is held to row 19, and its column 2 is read at byte 19 * 12 + 8 = 236.
  int32_t count = static_cast<int32_t>(size / 12);
  int32_t index = level < 0 ? 0 : (level > count - 1 ? count - 1 : level);
  float out = 0.0f;
  memcpy(&out, data + static_cast<size_t>(index) * 12 + static_cast<size_t>(column) * 4, sizeof out);
  // Callers treat 0 as no entry, so a broken number is reported the same way as a missing table.
  return isfinite(out) ? out : 0.0f;
}

float CZvMapCameraControl::interpolatedTable(int32_t valueId, float level, int32_t column) const {
  // Since tableEntry holds the row index to the table, both samples are equal beyond either end
  // and the result stays flat there.
  int32_t l = static_cast<int32_t>(floorf(level));
  float a = tableEntry(valueId, l, column);
  float b = tableEntry(valueId, l + 1, column);
  return a + (b - a) * (level - static_cast<float>(l));
}

double CZvMapCameraControl::unitsPerPixel(int32_t level) const {
  double v = 0.0;
  vitrel::StateMachine* sm = stateMachine();
  if (sm != nullptr) {
    const vitrel::Value& value = sm->GetValue(vitrel::kValueStateLevelScales);
    const uint8_t* data = static_cast<const uint8_t*>(value.Data());
    uint32_t count = (!value.IsEmpty() && data != nullptr) ? value.GetSize() / 4 : 0;
    if (count > 0) {
      int32_t n = static_cast<int32_t>(count);
      int32_t index = level < 0 ? 0 : (level > n - 1 ? n - 1 : level);
      float f = 0.0f;
      memcpy(&f, data + static_cast<size_t>(index) * 4, sizeof f);
      if (isfinite(f)) v = f;
    }
  }
  // A missing, zero or non-finite entry falls back to the built-in scale. Level 17 then gives 57 *
  // 0.13862751, about 7.9 world units per pixel.
  if (fabs(v) <= 1e-8) v = maco::ScaleValueOfLevel(level);
  return v * kCamUnitsPerScale;
}

double CZvMapCameraControl::unitsPerPixelAt(float level, float scale) const {
  if (!isfinite(level)) level = m_param.zoomLevel;
  // Units are blended linearly between whole levels, and zoomForUnitsPerPixel inverts exactly
  // this. On the built-in table, level 15.5 takes the middle of 220 and 110, 165, and yields about
  // 22.87 at scale 1.
  int32_t l = static_cast<int32_t>(level);
  double a = unitsPerPixel(l);
  double b = unitsPerPixel(l + 1);
  return scale * (a + (b - a) * (level - static_cast<float>(l)));
}

float CZvMapCameraControl::zoomForUnitsPerPixel(double units, float scale) const {
  double s = fabs(scale) > 1e-8 ? scale : 1.0;
  double u = units / s;
  // Back in table units, to be compared with the raw entries.
  double x = u * kCamScalePerUnit;
  int32_t level = -1;
  vitrel::StateMachine* sm = stateMachine();
  if (sm != nullptr) {
    const vitrel::Value& value = sm->GetValue(vitrel::kValueStateLevelScales);
    const uint8_t* data = static_cast<const uint8_t*>(value.Data());
    int32_t count = (!value.IsEmpty() && data != nullptr) ? static_cast<int32_t>(value.GetSize() / 4) : 0;
    // Searches from the deepest level for the first entry still above x, so the answer lies
    // between that level and the next. The cap at 19 keeps the upper neighbour at 20 or below.
    for (int32_t i = count - 1; i >= 1; --i) {
      float f = 0.0f;
      memcpy(&f, data + static_cast<size_t>(i) * 4, sizeof f);
      if (f > x) {
        level = i > 19 ? 19 : i;
        break;
      }
    }
  }
  if (level < 0) level = maco::LevelForScaleValue(x);
  double ua = unitsPerPixel(level);
  double ub = unitsPerPixel(level + 1);
  double zoom = level;
  // Undoes the linear blend. With 22.87 units on the built-in table the level is 15, the
  // neighbours are 30.5 and 15.25, and the result is 16 - 7.62 / 15.25, about 15.5. Two equal
  // neighbours would divide by zero, so the whole level is kept for them.
  if (fabs(ua - ub) > 1e-12) zoom = level + 1 - (u - ub) / (ua - ub);
  if (!isfinite(zoom)) zoom = m_param.zoomLevel;
  return static_cast<float>(CamClampD(zoom, m_param.minZoomLevel, m_param.maxZoomLevel));
}

// Takes the level from the render camera, so a setter has to update the camera before it asks for
// this value.
float CZvMapCameraControl::getPixelsPerUnit() const {
  return static_cast<float>(1.0 / unitsPerPixelAt(getRenderCamera()->GetZoomLevel(), m_param.logicalZoomScale));
}

float CZvMapCameraControl::getPixelsPerUnitAtLevel(float level) const {
  return static_cast<float>(1.0 / unitsPerPixelAt(level, m_param.logicalZoomScale));
}

float CZvMapCameraControl::getFieldOfViewAtLevel(float level) const {
  float fov = interpolatedTable(isLandscape() ? vitrel::kValueStateCamerasLandscape : vitrel::kValueStateCamerasPortrait, level, 1);
  // Without a table the field of view stays what it is.
  if (!(fov > 1e-3f) || fov >= 179.0f) return m_param.fieldOfView;
  return fov;
}

// Grows with the viewport height and the logical zoom scale. Without a table it is 0, which places
// the far point behind the target; computeVisibleFarPoint makes up for that.
double CZvMapCameraControl::getFarValueAtLevel(float level) const {
  float far = interpolatedTable(isLandscape() ? vitrel::kValueStateCamerasLandscape : vitrel::kValueStateCamerasPortrait, level, 2);
  return static_cast<double>(m_param.logicalZoomScale) * m_param.viewport.height * kCamFarFactor * far;
}

float CZvMapCameraControl::builtInPitchLimit(int32_t level) const {
  vitrel::StateMachine* sm = stateMachine();
  // Below level 16 the table counts only in pitch mode 2; otherwise the limit is the high-pitch
  // threshold with its fraction cut off. From level 16 on, a missing table means a limit of 0.
  bool fromTable = (sm != nullptr && sm->GetInt(vitrel::kIntStatePitchMode) == 2) || level >= 16;
  if (fromTable) return tableEntry(isLandscape() ? vitrel::kValueStateCamerasLandscape : vitrel::kValueStateCamerasPortrait, level, 0);
  return static_cast<float>(static_cast<int32_t>(pitchThreshold()));
}

float CZvMapCameraControl::pitchLimitOfLevel(int32_t level) {
  float p = builtInPitchLimit(level);
  bool landscape = isLandscape();
  // With the projection centre near the middle of the screen the plain limit holds. Further off,
  // the far point would appear in another row, so the limit is converted by getPitchForSkyRow.
  if (fabsf(m_param.ny - 0.5f) <= 0.05f) return p;
  // Levels are whole here, so the conversion starts at 14 in landscape and at 16 in portrait.
  if (landscape ? level < 14 : static_cast<float>(level) < 15.5f) return p;
  int32_t index = level - (landscape ? 14 : 15);
  if (index < 0 || index >= CamPitchCache::kEntries) return p;
  CamPitchCache& cache = m_pitchCache[landscape ? 0 : 1];
  vitrel::StateMachine* sm = stateMachine();
  int32_t navClass = (sm != nullptr && CamIsNavigationState(sm->GetInt(vitrel::kIntStateMapState))) ? 1 : 0;
  uint64_t token = getLevelTableToken();
  // A conversion costs a whole clone, so results are kept per orientation and level. They are all
  // dropped together when the vertical centre moves by more than 0.02, or the navigation class or
  // the tables change.
  if (fabsf(cache.ny - m_param.ny) > 0.02f || cache.navigationClass != navClass || cache.tableToken != token) {
    cache.reset();
    cache.ny = m_param.ny;
    cache.navigationClass = navClass;
    cache.tableToken = token;
  }
  float fov = getFieldOfViewAtLevel(static_cast<float>(level));
  // A negative pitch marks an empty entry. The field of view is checked per entry because it
  // differs from level to level.
  if (fabsf(cache.fov[index] - fov) > 0.1f) cache.pitch[index] = -1.0f;
  if (cache.pitch[index] >= 0.0f) return cache.pitch[index];
  float pitch = getPitchForSkyRow(p, static_cast<float>(level));
  cache.pitch[index] = pitch;
  cache.fov[index] = fov;
  return pitch;
}

float CZvMapCameraControl::getMaxPitchAtLevel(float level) {
  int32_t l = static_cast<int32_t>(floorf(level));
  float a = 0.0f;
  float b = 0.0f;
  vitrel::StateMachine* sm = stateMachine();
  bool landscape = isLandscape();
  // In dynamic mode the limits come from a table of their own, and each row that is zero there
  // falls back to the base table separately.
  if (m_param.dynamicScale && sm != nullptr && sm->GetBool(vitrel::kBoolStateDynamicPitch)) {
    int32_t dyn = landscape ? vitrel::kValueStateDynamicLandscape : vitrel::kValueStateDynamicPortrait;
    int32_t base = landscape ? vitrel::kValueStateCamerasLandscape : vitrel::kValueStateCamerasPortrait;
    a = tableEntry(dyn, l, 0);
    if (fabsf(a) <= 1e-8f) a = tableEntry(base, l, 0);
    b = tableEntry(dyn, l + 1, 0);
    if (fabsf(b) <= 1e-8f) b = tableEntry(base, l + 1, 0);
  } else {
    a = pitchLimitOfLevel(l);
    b = pitchLimitOfLevel(l + 1);
  }
  float p = a + (b - a) * (level - static_cast<float>(l));
  // Leaves 2 percent of play: a limit of 60 degrees becomes 61.2.
  if (m_param.tiltOvershoot) p *= 1.02f;
  return p;
}

float CZvMapCameraControl::getPitchForSkyRow(float startPitch, float level) {
  // Runs single steps on the clone and not recalculate. That would go through applyZoomLimits and
  // getMaxPitchAtLevel back into this method, without end while the cache entry is empty.
  vitrel::SmartPtr<CZvMapCameraControl> temp = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(cloneControl());
  CameraControlParam& tp = temp->m_param;
  tp.zoomLevel = level;
  temp->getRenderCamera()->SetZoomLevel(level);
  tp.pixelsPerUnit = temp->getPixelsPerUnitAtLevel(level);
  tp.pitch = startPitch > 0.0f ? startPitch : 0.0f;
  // Sets the eye and the camera distance, both of which computeFarPoint reads.
  temp->updateDistance();
  tp.farPoint = temp->computeFarPoint();
  vitrel::Vector3d t = temp->getRenderCamera()->GetTargetPoint();
  vitrel::Vector3d d = tp.farPoint - t;
  tp.farDistance = sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  float realNy = tp.ny;
  // The sky row is measured with a centred projection, and the real centre is put back before the
  // angle is worked out. updateMatrices is what carries the value to the camera, so the assignment
  // must come before it.
  tp.ny = 0.5f;
  temp->updateMatrices(true);
  vitrel::Vector3f screen;
  temp->getRenderCamera()->WorldToScreenPoint(tp.farPoint, screen, true);
  float y0 = screen.y;
  // When the far point cannot be projected, the sky height copied from this control takes its
  // place, a fixed one before the computed one.
  if (y0 == kCamFailureRow) y0 = tp.winSkyHeight >= 0.0f ? tp.winSkyHeight : tp.computedSkyHeight;
  tp.ny = realNy;
  double h = tp.viewport.height;
  double delta = fabs(static_cast<double>(temp->getRenderCamera()->GetCameraDistance()));
  double ppu = tp.pixelsPerUnit;
  if (!(delta > 1e-12) || !(ppu > 1e-20) || !(tp.cameraDistance > 1e-12)) return startPitch;
  // ppu * delta is the focal length in pixels, so `a` is the angle of the wanted row above the
  // view axis. With h = 1000, y0 = 200, ny = 0.4 and a focal length of 1600, it is atan(400 /
  // 1600), about 14.04 degrees.
  double a = atan((h / 2.0 - y0 + (0.5 - realNy) * h) / (ppu * delta));
  // delta is the float copy of cameraDistance, so the ratio is close to 1 and f close to a. The
  // example above ends at 90 - 28.07, about 61.9 degrees.
  double s = delta * sin(a) / tp.cameraDistance;
  double f = s <= -1.0 ? -M_PI / 2 : (s >= 1.0 ? M_PI / 2 : asin(s));
  double result = 90.0 - (a + f) * kCamRadToDeg;
  return isfinite(result) ? static_cast<float>(result) : startPitch;
}

// ---------------------------------------------------------------------------
// Recalculation steps

void CZvMapCameraControl::recalculate() {
  // The order matters, as each step reads what earlier ones wrote. The limits settle pitch, field
  // of view and highPitch; the distance needs the first two, the far point needs the distance, and
  // the matrices take their far plane from the far point. The sky row is projected with the
  // finished lens, and the bounds start at that row.
  applyZoomLimits();
  updateDistance();
  updateFarPoint();
  updateMatrices(m_param.highPitch);
  updateSky();
  updateViewBounds(m_param.computedSkyHeight);
  getRenderCamera()->UpdateDerived(m_param.heightThreshold);
}

// The shorter path after a move: field of view, pitch limit and sky row are kept from the last
// recalculate, and the far plane falls back to the flat one because no far point is passed on.
void CZvMapCameraControl::refresh() {
  setCenter(m_param.center, m_param.zoomLevel);
  updateDistance();
  updateMatrices(false);
  updateViewBounds(m_param.computedSkyHeight);
}

void CZvMapCameraControl::applyZoomLimits() {
  m_param.skyVisible = false;
  float threshold = pitchThreshold();
  // The horizon treatment needs a steep pitch and a close enough zoom together; the zoom limit is
  // lower with the dynamic scale.
  float a = m_param.dynamicScale ? 7.0f : 15.5f;
  float camZoom = getRenderCamera()->GetZoomLevel();
  m_param.highPitch = m_param.pitch > threshold && camZoom > a;
  m_param.fieldOfView = getFieldOfViewAtLevel(m_param.zoomLevel);
  getRenderCamera()->SetFieldOfView(static_cast<float>(m_param.fieldOfView * kCamDegToRad));
  float m = getMaxPitchAtLevel(camZoom);
  if (m_param.pitch > m) m_param.pitch = m;
}

void CZvMapCameraControl::updateDistance() {
  maco::MapCoreCamera* cam = getRenderCamera();
  double half = cam->GetFovy() / 2.0;
  double t = tan(half);
  // Half the height over the tangent of half the field of view is the focal length in pixels;
  // divided by pixels per unit it becomes the distance at which the target shows at the wanted
  // scale. A height of 1000 and 45 degrees give 1207, and at 0.5 pixels per unit a distance of
  // 2414.
  double focal = (m_param.viewport.height / 2.0) / (fabs(t) > 1e-12 ? t : 1e-12);
  double ppu = m_param.pixelsPerUnit > 1e-30f ? m_param.pixelsPerUnit : 1e-30;
  m_param.cameraDistance = focal / ppu;
  float d = static_cast<float>(m_param.cameraDistance);
  cam->SetOrbit(m_param.rollAngle, m_param.pitch, 0.0f, -d, d);
}

vitrel::Vector3d CZvMapCameraControl::viewDirectionOnGround() {
  maco::MapCoreCamera* cam = getRenderCamera();
  const vitrel::Vector3d& e = cam->GetEyeWorld();
  const vitrel::Vector3d& t = cam->GetTargetPoint();
  double dx = t.x - e.x;
  double dy = t.y - e.y;
  double len = sqrt(dx * dx + dy * dy);
  // Looking straight down there is no direction ahead. The vector then stays practically zero, and
  // a far point built from it coincides with the target.
  if (len > 1e-8) {
    dx /= len;
    dy /= len;
  }
  return vitrel::Vector3d(dx, dy, 0.0);
}

// The far point of the level table: the pitch limits of an off-centre
// projection and the sky row at the maximum zoom are measured with it.
vitrel::Vector3d CZvMapCameraControl::computeFarPoint() {
  maco::MapCoreCamera* cam = getRenderCamera();
  const vitrel::Vector3d& t = cam->GetTargetPoint();
  const vitrel::Vector3d dir = viewDirectionOnGround();
  double half = cam->GetFovy() / 2.0;
  double denom = sin(M_PI / 2 + m_param.pitch * kCamDegToRad - half);
  // The table's far value counts from the ground under the bottom screen
  // edge, `reach` behind the target.
  double reach = fabs(denom) > 1e-12 ? m_param.cameraDistance * sin(half) / denom : 0.0;
  double d = getFarValueAtLevel(cam->GetZoomLevel()) - reach;
  return vitrel::Vector3d(t.x + dir.x * d, t.y + dir.y * d, t.z);
}

vitrel::Vector3d CZvMapCameraControl::computeVisibleFarPoint() {
  vitrel::Vector3d p = computeFarPoint();
  // A steep camera puts the bottom screen edge so far behind the target that
  // a short far value would leave the far point, and with it the sky row,
  // the far plane and the ground viewport, behind the target: the view would
  // be a sliver at the bottom of the screen. The live view reaches at least
  // where the far plane of a flat camera meets the ground: a ground point d
  // ahead of the target is cameraDistance + d * sin(pitch) deep in the view.
  double s = sin(m_param.pitch * kCamDegToRad);
  // Close to straight down the minimum below would divide by almost zero.
  if (!(s > kCamMinPitchSine)) return p;
  const vitrel::Vector3d& t = getRenderCamera()->GetTargetPoint();
  const vitrel::Vector3d dir = viewDirectionOnGround();
  // Signed, so a far point behind the target comes out negative and is replaced as well.
  double ahead = (p.x - t.x) * dir.x + (p.y - t.y) * dir.y;
  // At distance 1000 and pitch 30 this is 3000 / 0.5 = 6000 ahead, whose depth 1000 + 6000 * 0.5
  // is the 4000 of the flat far plane.
  double least = (kCamFlatFarFactor - 1.0) * m_param.cameraDistance / s;
  if (ahead >= least) return p;
  return vitrel::Vector3d(t.x + dir.x * least, t.y + dir.y * least, p.z);
}

void CZvMapCameraControl::updateFarPoint() {
  // A flat view keeps its old far point; updateSky and updateMatrices do not read it while
  // highPitch is off in recalculate.
  if (!m_param.highPitch) return;
  m_param.farPoint = computeVisibleFarPoint();
  vitrel::Vector3d d = m_param.farPoint - getRenderCamera()->GetTargetPoint();
  m_param.farDistance = sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void CZvMapCameraControl::setNearFar(double far) {
  // Both planes scale with the distance, which keeps their ratio at 32 in a flat view: distance
  // 800 gives 100 and 3200. A far argument of 0 means that none was determined.
  m_param.nearPlane = m_param.cameraDistance * 0.125;
  if (fabs(far) > 1e-8 && m_param.pitch > pitchThreshold()) {
    m_param.farPlane = far;
  } else {
    m_param.farPlane = m_param.cameraDistance * kCamFlatFarFactor;
  }
  maco::MapCoreCamera* cam = getRenderCamera();
  cam->SetNear(static_cast<float>(m_param.nearPlane));
  cam->SetFar(static_cast<float>(m_param.farPlane));
}

void CZvMapCameraControl::Update(CameraControlParam& param) {
  maco::MapCoreCamera* cam = getRenderCamera();
  // The pose setters leave the view matrix alone, so it is brought up to date here before
  // copyMatricesFromCamera reads it.
  cam->ApplyPoseToView();
  cam->SetProjectionCenter(param.nx, param.ny);
  if (param.forceCentredProjection) {
    cam->SetProjectionCenter(0.5f, 0.5f);
    return;
  }
  float x = param.nx;
  if (param.nakeEyeEnabled && param.nakeEyeState >= 1) {
    // State 1 takes the left offset and any higher state the right one; the offset shifts the
    // horizontal centre alone.
    float offset = param.nakeEyeState == 1 ? param.nakeEyeLeftOffset : param.nakeEyeRightOffset;
    x = param.nx + offset;
    VELD_LOGI("NakeEye", "[this=%p]isNakeEye:%d,m_NakeEyeState:%d lf %f tf %f", this, param.nakeEyeEnabled ? 1 : 0,
              param.nakeEyeState, x, param.ny);
  }
  cam->SetProjectionCenter(x, param.ny);
}

void CZvMapCameraControl::copyMatricesFromCamera() {
  maco::MapCoreCamera* cam = getRenderCamera();
  cam->UpdateProjection();
  cam->UpdateMatrices();
  m_view = cam->GetViewMatrix();
  m_proj = cam->GetProjectionMatrix();
  m_viewProj = cam->GetViewProjMatrix();
  m_invViewProj = cam->GetInvViewProjMatrix();
}

void CZvMapCameraControl::updateMatrices(bool withFar) {
  maco::MapCoreCamera* cam = getRenderCamera();
  double far = 0.0;
  if (withFar) {
    // With a raised centre the short formula below does not fit, because the target no longer lies
    // on the ground. The vector from the eye to the far point at height 0 is projected onto the
    // view axis instead.
    if (m_farFromEye && m_param.center.z > 0.0) {
      const vitrel::Vector3d& e = cam->GetEyeWorld();
      vitrel::Vector3d dir = cam->GetTargetPoint() - e;
      vitrel::Vector3d::Normalize(dir);
      vitrel::Vector3d p(m_param.farPoint.x - e.x, m_param.farPoint.y - e.y, -e.z);
      far = vitrel::Vector3d::Dot(p, dir);
    } else {
      // Depth of a ground point that lies farDistance ahead of the target, measured along the view
      // axis.
      far = m_param.farDistance * sin(m_param.pitch * kCamDegToRad) + m_param.cameraDistance;
    }
  }
  setNearFar(far);
  Update(m_param);
  copyMatricesFromCamera();
  // This is the row of the projection centre, where the target appears. The ground is probed
  // through the camera, so the new centre must already have been set by Update.
  double unit = getUnitsPerPixelAtRow((1.0f - m_param.ny) * m_param.viewport.height);
  m_param.pixelUnit = static_cast<float>(unit);
  cam->SetPixelUnit(m_param.pixelUnit);
}

void CZvMapCameraControl::updateSky() {
  maco::MapCoreCamera* cam = getRenderCamera();
  if (m_param.highPitch) {
    vitrel::Vector3d fp = m_param.farPoint;
    if (m_farFromEye && fp.z > 0.0) fp.z = 0.0;
    vitrel::Vector3f screen;
    cam->WorldToScreenPoint(fp, screen, true);
    // A far point that fails the projection gives -10000, which ends as a sky height of 0 and no
    // visible sky.
    float row = screen.y;
    m_param.skyPointX = screen.x;
    m_param.computedSkyHeight = row > 0.0f ? row : 0.0f;
    m_param.skyVisible = row > 0.0f;
    vitrel::Vector3d d = fp - cam->GetEyeWorld();
    m_param.horizonDistance = sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  } else {
    m_param.skyVisible = false;
    m_param.skyPointX = 0.0f;
    m_param.computedSkyHeight = 0.0f;
    m_param.horizonDistance = kCamFlatFarFactor * m_param.cameraDistance;
  }
  vitrel::StateMachine* sm = stateMachine();
  if (sm != nullptr) {
    // A fixed sky height wins whenever it is set; -1 stands for not set.
    sm->SetFloat(vitrel::kFloatStateSkyHeight,
                 m_param.winSkyHeight >= 0.0f ? m_param.winSkyHeight : m_param.computedSkyHeight);
  }
}

bool CZvMapCameraControl::groundPoint(float sx, float sy, double groundZ, vitrel::Vector3d& out) {
  return getRenderCamera()->ScreenToGround(sx, sy, groundZ, out);
}

void CZvMapCameraControl::updateViewBounds(float skyRow) {
  const CamViewport& vp = m_param.viewport;
  CamViewport gv = vp;
  if (skyRow > 0.0f) {
    // The ground area starts at the sky row and keeps at least one row. In a viewport 1000 high, a
    // sky row of 230.7 gives top 230 and height 770.
    int32_t top = static_cast<int32_t>(skyRow);
    int32_t bottom = vp.top + vp.height;
    gv.top = CamToInt16(top);
    gv.height = CamToInt16(bottom - top > 1 ? bottom - top : 1);
  }
  m_param.groundViewport = gv;
  // With a raised centre the probing heights of the corner rays are lowered by the same amount.
  double heightOffset = (m_farFromEye && m_param.center.z > 0.0) ? -m_param.center.z : 0.0;
  float bx = 0.0f;
  float by = 0.0f;
  vitrel::StateMachine* sm = stateMachine();
  if (sm != nullptr && sm->GetBool(vitrel::kBoolStateStartFinished) && sm->GetBool(vitrel::kBoolStateHalfWidthBorder) && m_param.zoomLevel >= 11.0f) {
    bx = 2.0f * sm->GetInt(vitrel::kIntStateDpiPercent);
    by = 2.0f * sm->GetInt(vitrel::kIntStateBorderY);
  }
  // Without a visible sky the factors play no part, so the last two variants would equal the first
  // and are copied from it below.
  int32_t variants = m_param.skyVisible ? 4 : 2;
  for (int32_t i = 0; i < variants; ++i) {
    CamScreenRect r;
    r.x = gv.left;
    r.y = gv.top;
    r.width = gv.width;
    r.height = gv.height;
    // The second variant alone is widened: half of bx on either side, and by at the top edge.
    if (i == 1 && (bx != 0.0f || by != 0.0f)) {
      r.x -= bx / 2.0f;
      r.width += bx;
      r.y -= by;
      r.height += by;
    }
    if (m_param.skyVisible) {
      float bottom = r.y + r.height;
      // Moves the top edge while the bottom stays in place. A top of 200 over a bottom of 1000
      // with factor 1.5 becomes 300, with a height of 700 instead of 800.
      r.y *= m_boundFactors[i];
      r.height = bottom - r.y;
    }
    m_bounds[i] = getBoundOfScreenRect(r, &m_corners[i]);
  }
  if (!m_param.skyVisible) {
    m_bounds[2] = m_bounds[3] = m_bounds[0];
    m_corners[2] = m_corners[3] = m_corners[0];
  }
  for (int32_t i = 0; i < 4; ++i) {
    double west = 0.0;
    double north = 0.0;
    double east = 0.0;
    double south = 0.0;
    veld::Pixel20ToLonLat(m_bounds[i].left, m_bounds[i].top, false, west, north);
    veld::Pixel20ToLonLat(m_bounds[i].right, m_bounds[i].bottom, false, east, south);
    m_boundsLonLat[i].left = west;
    m_boundsLonLat[i].top = north;
    m_boundsLonLat[i].right = east;
    m_boundsLonLat[i].bottom = south;
  }
  // Corner rays for the map-core culling: ground points at two heights and
  // their middle.
  const float sx[4] = {static_cast<float>(gv.left), static_cast<float>(gv.left + gv.width),
                       static_cast<float>(gv.left + gv.width), static_cast<float>(gv.left)};
  const float sy[4] = {static_cast<float>(gv.top), static_cast<float>(gv.top), static_cast<float>(gv.top + gv.height),
                       static_cast<float>(gv.top + gv.height)};
  for (int32_t c = 0; c < 4; ++c) {
    // groundPoint leaves its output untouched when the ray misses the plane, so the centre is the
    // fallback for such a corner.
    vitrel::Vector3d lo = m_param.center;
    vitrel::Vector3d hi = m_param.center;
    groundPoint(sx[c], sy[c], -100.0 + heightOffset, lo);
    groundPoint(sx[c], sy[c], 3000.0 + heightOffset, hi);
    // Three points per corner, low, high and middle, fill the twelve slots.
    m_cornerRays[c * 3] = lo;
    m_cornerRays[c * 3 + 1] = hi;
    m_cornerRays[c * 3 + 2] = (lo + hi) * 0.5;
  }
}

const CamWorldRect& CZvMapCameraControl::getViewBound(int32_t screenType) const {
  // getViewCorners uses the same mapping; the two have to stay in step, or a bound and its corners
  // would describe different areas.
  if (screenType == 3 || screenType == 6) return m_bounds[2];
  if (screenType == 5) return m_bounds[3];
  return m_bounds[0];
}

const CamCorners& CZvMapCameraControl::getViewCorners(int32_t screenType) const {
  if (screenType == 3 || screenType == 6) return m_corners[2];
  if (screenType == 5) return m_corners[3];
  return m_corners[0];
}

double CZvMapCameraControl::getUnitsPerPixelAtRow(float row) {
  const CamViewport& vp = m_param.viewport;
  vitrel::Vector3d a;
  vitrel::Vector3d b;
  // Serves rows whose rays do not reach the ground, as well as an empty viewport: the nominal
  // scale of the current level.
  double fallback = unitsPerPixelAt(getRenderCamera()->GetZoomLevel(), m_param.logicalZoomScale);
  if (vp.width <= 0) return fallback;
  if (!groundPoint(vp.left, row, 0.0, a) || !groundPoint(static_cast<float>(vp.left + vp.width), row, 0.0, b)) {
    return fallback;
  }
  double dx = b.x - a.x;
  double dy = b.y - a.y;
  return sqrt(dx * dx + dy * dy) / vp.width;
}

CamWorldRect CZvMapCameraControl::getBoundOfScreenRect(const CamScreenRect& rect, CamCorners* corners) {
  // The rectangle is stretched to the window's right and bottom edges at least, even when the
  // given one ends sooner.
  float right = fmaxf(static_cast<float>(m_param.windowWidth), rect.x + rect.width);
  float bottom = fmaxf(static_cast<float>(m_param.windowHeight), rect.y + rect.height);
  float px[4] = {rect.x, right, right, rect.x};
  float py[4] = {rect.y, rect.y, bottom, bottom};
  // With sky in view, corners above the ground area are pulled down to its top row, since rays
  // through the sky would hit the ground too far out or not at all.
  bool raise = m_param.skyVisible && m_param.pitch > 0.0f;
  float groundTop = m_param.groundViewport.top;
  CamWorldRect out;
  // Starts inverted so that the first corner sets all four sides. World y grows southwards, so the
  // top is the smallest y.
  out.left = out.top = 1e300;
  out.right = out.bottom = -1e300;
  for (int32_t i = 0; i < 4; ++i) {
    float y = (raise && py[i] < groundTop) ? groundTop : py[i];
    vitrel::Vector3d g;
    // A corner above the horizon counts as the centre.
    if (!groundPoint(px[i], y, 0.0, g)) g = m_param.center;
    if (corners != nullptr) {
      corners->x[i] = g.x;
      corners->y[i] = g.y;
    }
    out.left = fmin(out.left, g.x);
    out.right = fmax(out.right, g.x);
    out.top = fmin(out.top, g.y);
    out.bottom = fmax(out.bottom, g.y);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Posture setters

vitrel::Vector3d CZvMapCameraControl::takeZoomAndCenter(const vitrel::Vector3d& point, float zoom) {
  // A NaN zoom ends at the minimum level, because fmaxf and fminf return their other operand. The
  // coordinates are checked one by one, each broken one keeping its current value.
  float z = fminf(fmaxf(zoom, static_cast<float>(m_param.minZoomLevel)), static_cast<float>(m_param.maxZoomLevel));
  getRenderCamera()->SetZoomLevel(z);
  m_param.zoomLevel = z;
  vitrel::Vector3d c = point;
  if (!isfinite(c.x)) c.x = m_param.center.x;
  if (!isfinite(c.y)) c.y = m_param.center.y;
  if (!isfinite(c.z)) c.z = m_param.center.z;
  return c;
}

void CZvMapCameraControl::setCenter(const vitrel::Vector3d& point, float zoom) {
  vitrel::Vector3d c = takeZoomAndCenter(point, zoom);
  maco::MapCoreCamera* cam = getRenderCamera();
  // Depends on the level just given to the camera, and the vertical limit below is computed from
  // it.
  m_param.pixelsPerUnit = getPixelsPerUnit();
  double h = m_param.viewport.height;
  if (h >= 1.0 && cam->GetPixelUnit() > 0.0f) {
    // Half the visible height in world units. A height of 1000 at 0.5 pixels per unit makes it
    // 1000, so the centre stays at least 1000 units from the upper and lower world edge.
    double half = 0.5 * h / m_param.pixelsPerUnit;
    c.y = fmin(fmax(c.y, half), kCamWorldMax - half);
    // The world repeats sideways: -100 becomes the world size less 100.
    c.x = c.x - floor(c.x / kCamWorldSize) * kCamWorldSize;
    // A view taller than the world has no valid range, so it is pinned to the middle.
    if (half > kCamHalfWorldY) c.y = kCamHalfWorldY;
  }
  m_param.center = c;
  cam->SetTargetPoint(c);
  m_param.centerLonLat = WorldToLonLat(c);
  m_param.centerEcef = LonLatToEcef(m_param.centerLonLat);
}

// Stores the level as given, without the limits that setCenter applies.
void CZvMapCameraControl::setZoomLevel(float level) {
  m_param.zoomLevel = level;
  maco::MapCoreCamera* cam = getRenderCamera();
  cam->SetZoomLevel(level);
  m_param.pixelsPerUnit = getPixelsPerUnit();
}

// Negative and NaN angles become 0. The upper limit depends on the zoom, so it is applied later by
// applyZoomLimits.
void CZvMapCameraControl::setPitch(float angle) { m_param.pitch = angle > 0.0f ? angle : 0.0f; }

void CZvMapCameraControl::setRollAngle(float angle) { m_param.rollAngle = angle; }

void CZvMapCameraControl::setAspectRatio(float ratio) {
  m_param.aspectRatio = ratio;
  getRenderCamera()->SetAspect(ratio);
}

// Reaches the render camera with the next updateMatrices, through Update.
void CZvMapCameraControl::setProjectionCenter(float nx, float ny) {
  m_param.nx = nx;
  m_param.ny = ny;
}

void CZvMapCameraControl::reapplyCenter() {
  maco::MapCoreCamera* cam = getRenderCamera();
  // Useful after a zoom change, because the vertical limit depends on how much of the world is
  // visible.
  setCenter(cam->GetTargetPoint(), cam->GetZoomLevel());
}

// Moves the render camera and leaves m_param.center as it is, with no wrapping or edge limit.
void CZvMapCameraControl::setTarget(double x, double y, double z) {
  getRenderCamera()->SetTargetPoint(vitrel::Vector3d(x, y, z));
}

vitrel::Vector3d CZvMapCameraControl::getTarget() const { return getRenderCamera()->GetTargetPoint(); }

void CZvMapCameraControl::SetMaxZoomLevel(float level) {
  float t = fminf(fmaxf(level, 1.0f), 20.0f);
  // The maximum cannot drop below the current minimum; a request for 10 with a minimum of 12 gives
  // 12.
  t = fminf(fmaxf(t, static_cast<float>(m_param.minZoomLevel)), 20.0f);
  VELD_LOGI(kCamLogTag, "[this=%p]fLevel=%f, tmpLevel=%f, minmax=[%d, %d], curMin=%d", this, level, t, 1, 20,
            m_param.minZoomLevel);
  // Whole levels are kept, so 18.7 is stored as 18.
  m_param.maxZoomLevel = static_cast<int8_t>(t);
}

void CZvMapCameraControl::SetMinZoomLevel(float level) {
  float t = fminf(fmaxf(level, 1.0f), 20.0f);
  t = fminf(t, static_cast<float>(m_param.maxZoomLevel));
  VELD_LOGI(kCamLogTag, "[this=%p]fLevel=%f, tmpLevel=%f, minmax=[%d, %d], curMax=%d", this, level, t, 1, 20,
            m_param.maxZoomLevel);
  m_param.minZoomLevel = static_cast<int8_t>(t);
}

void CZvMapCameraControl::setMaxMinZoomLevel(float maxLevel, float minLevel) {
  if (!(minLevel <= maxLevel)) return;
  // The maximum goes first because the minimum is capped by it. Moving from 3..10 to 12..18 the
  // other way round would cut the new minimum to 10.
  SetMaxZoomLevel(maxLevel);
  SetMinZoomLevel(minLevel);
}

void CZvMapCameraControl::SetScreenLogicalScale(float scale) {
  VELD_LOGI(kCamLogTag, "[this=%p][camera] SetMapZoomScale %f", this, scale);
  m_param.logicalZoomScale = scale;
  getRenderCamera()->SetLogicalZoomScale(scale);
}

bool CZvMapCameraControl::SetWinSkyHight(float height) {
  VELD_LOGI(kCamLogTag, "[this=%p][camera] SetWinSkyHight:%f oldSkyHeight:%f screenHeight:%u", this, height,
            m_param.computedSkyHeight, static_cast<uint32_t>(m_param.windowHeight));
  // A negative, NaN or too large height switches back to the computed sky row.
  if (!(height >= 0.0f) || height >= static_cast<float>(m_param.windowHeight)) {
    m_param.winSkyHeight = -1.0f;
    return false;
  }
  m_param.winSkyHeight = height;
  return true;
}

void CZvMapCameraControl::setWindowSize(int32_t width, int32_t height, float scale) {
  m_param.windowWidth = width;
  m_param.windowHeight = height;
  double sw = width * static_cast<double>(scale);
  double sh = height * static_cast<double>(scale);
  // Sizes that do not fit an unsigned 32-bit value are stored as 0, since converting them would be
  // undefined.
  m_param.scaledWindowWidth = sw > 0.0 && sw < 4294967295.0 ? static_cast<uint32_t>(sw) : 0;
  m_param.scaledWindowHeight = sh > 0.0 && sh < 4294967295.0 ? static_cast<uint32_t>(sh) : 0;
  maco::MapCoreCamera* cam = getRenderCamera();
  cam->SetWindowSize(width, height);
  cam->SetScaledWindowSize(m_param.scaledWindowWidth, m_param.scaledWindowHeight);
}

void CZvMapCameraControl::setViewport(int32_t left, int32_t top, int32_t width, int32_t height, float scale) {
  CamViewport& vp = m_param.viewport;
  // The viewport used for the map's own calculations begins at 0, 0; the given offset goes into
  // the scaled viewport alone.
  vp.left = 0;
  vp.top = 0;
  vp.width = width < 2 ? 1 : CamToInt16(width);
  vp.height = height < 2 ? 1 : CamToInt16(height);
  CamViewport& svp = m_param.scaledViewport;
  svp.left = CamToInt16(left * static_cast<double>(scale));
  svp.top = CamToInt16(top * static_cast<double>(scale));
  int16_t sw = CamToInt16(width * static_cast<double>(scale));
  int16_t sh = CamToInt16(height * static_cast<double>(scale));
  svp.width = sw <= 0 ? 1 : sw;
  svp.height = sh <= 0 ? 1 : sh;
  // The whole viewport counts as ground until updateViewBounds has found a sky row.
  m_param.groundViewport = vp;
  pushScreenToCamera();
}

CamWorldRect CZvMapCameraControl::GetViewportRect() const {
  const vitrel::CameraViewport& vp = getRenderCamera()->GetViewport();
  CamWorldRect r;
  r.left = vp.x;
  r.top = vp.y;
  r.right = vp.x + vp.width;
  r.bottom = vp.y + vp.height;
  return r;
}

void CZvMapCameraControl::selectRenderCamera(int32_t index) {
  if ((index != 0 && index != 1) || index == m_cameraIndex) return;
  // The state is carried over before the switch, so the newly active camera continues from the
  // same pose and lens.
  m_cameras[index]->CopyFrom(*m_cameras[m_cameraIndex]);
  m_cameraIndex = index;
}

void CZvMapCameraControl::setBoundFactors(const std::vector<float>& factors) {
  // Surplus factors are ignored, and missing ones keep their earlier value.
  size_t n = factors.size() < 4 ? factors.size() : 4;
  for (size_t i = 0; i < n; ++i) m_boundFactors[i] = factors[i];
  // A zero first factor would pull the top of the main bound to row 0, so it counts as unscaled.
  if (n > 0 && fabsf(m_boundFactors[0]) <= 1e-8f) m_boundFactors[0] = 1.0f;
}

float CZvMapCameraControl::getSkyRowAtMaxZoom() const {
  vitrel::SmartPtr<CZvMapCameraControl> temp = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(cloneControl());
  CameraControlParam& tp = temp->m_param;
  float level = tp.maxZoomLevel;
  tp.zoomLevel = level;
  temp->getRenderCamera()->SetZoomLevel(level);
  tp.pixelsPerUnit = temp->getPixelsPerUnitAtLevel(level);
  // Asks for the limit without the off-centre conversion, because the row is measured with the
  // projection centred further down.
  tp.pitch = temp->builtInPitchLimit(static_cast<int32_t>(level));
  tp.highPitch = true;
  temp->updateDistance();
  tp.farPoint = temp->computeFarPoint();
  vitrel::Vector3d d = tp.farPoint - temp->getRenderCamera()->GetTargetPoint();
  tp.farDistance = sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  tp.ny = 0.5f;
  temp->updateMatrices(true);
  vitrel::Vector3f screen;
  temp->getRenderCamera()->WorldToScreenPoint(tp.farPoint, screen, true);
  // Is -10000 when the far point could not be projected.
  return screen.y;
}

bool CZvMapCameraControl::getValue1ScreenRect(float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  vitrel::StateMachine* sm = stateMachine();
  if (sm == nullptr) return false;
  const vitrel::Value& value = sm->GetValue(vitrel::kValueStateScreenPoints);
  const uint8_t* data = static_cast<const uint8_t*>(value.Data());
  // Exactly two world points, as x, y pairs in double, are accepted. The output was zeroed first,
  // so a refusal leaves zeros.
  if (value.IsEmpty() || data == nullptr || value.GetSize() != 4 * sizeof(double)) return false;
  double p[4];
  memcpy(p, data, sizeof p);
  maco::MapCoreCamera* cam = getRenderCamera();
  // The results are pixel offsets from the projection centre, not positions in the window.
  vitrel::Vector2f a = cam->WorldToScreenDelta(vitrel::Vector3d(p[0], p[1], 0.0));
  vitrel::Vector2f b = cam->WorldToScreenDelta(vitrel::Vector3d(p[2], p[3], 0.0));
  out[0] = a.x;
  out[1] = a.y;
  out[2] = b.x;
  out[3] = b.y;
  return true;
}

// ---------------------------------------------------------------------------
// Conversions

void CZvMapCameraControl::lonLatToP20(double lon, double lat, double& x, double& y) const {
  veld::LonLatToPixel20(lon, lat, x, y);
}

void CZvMapCameraControl::p20ToLonLat(double x, double y, double& lon, double& lat) const {
  veld::Pixel20ToLonLat(x, y, true, lon, lat);
}

vitrel::Vector3d CZvMapCameraControl::WorldToLonLat(const vitrel::Vector3d& world) {
  // Metres of the Web Mercator square per world unit. The middle of the world maps to 0 metres
  // both ways, thus to longitude and latitude 0; y is flipped first because it grows southwards.
  const double b = 40075016.68557857 / kCamWorldSize;
  double mx = world.x * b - 20037508.342789285;
  double my = (kCamWorldSize - world.y) * b - 20037508.342789285;
  double lon = mx / kCamEarthRadius;
  double lat = 2.0 * atan(exp(my / kCamEarthRadius)) - M_PI / 2;
  return vitrel::Vector3d(lon * kCamRadToDeg, lat * kCamRadToDeg, world.z * b);
}

vitrel::Vector3d CZvMapCameraControl::LonLatToWorld(const vitrel::Vector3d& lonLat) {
  // Exact inverse of WorldToLonLat; longitudes past +-180 continue the world
  // linearly, latitudes are held to the square Mercator world.
  const double b = 40075016.68557857 / kCamWorldSize;
  // The logarithm below runs to infinity at the poles, hence the limit.
  double lat = CamClampD(lonLat.y, -veld::kMaxLatitude, veld::kMaxLatitude) * kCamDegToRad;
  // Longitude 90 gives 0.75 of the world's width.
  double x = (lonLat.x / 360.0 + 0.5) * kCamWorldSize;
  double y = (0.5 - log(tan(M_PI / 4 + lat / 2)) / (2.0 * M_PI)) * kCamWorldSize;
  return vitrel::Vector3d(x, y, lonLat.z / b);
}

vitrel::Vector3d CZvMapCameraControl::LonLatToEcef(const vitrel::Vector3d& lonLat) {
  double lon = lonLat.x * kCamDegToRad;
  double lat = lonLat.y * kCamDegToRad;
  double r = kCamEarthRadius + lonLat.z;
  // A sphere with longitude counted from the y axis towards x: longitude 0, latitude 0 lies at (0,
  // r, 0).
  return vitrel::Vector3d(r * cos(lat) * sin(lon), r * cos(lat) * cos(lon), r * sin(lat));
}

vitrel::Vector3d CZvMapCameraControl::EcefToLonLat(const vitrel::Vector3d& ecef) {
  double len = sqrt(ecef.x * ecef.x + ecef.y * ecef.y + ecef.z * ecef.z);
  // The arguments are x, y and not the usual y, x, because longitude starts at the y axis here.
  double lon = atan2(ecef.x, ecef.y) * kCamRadToDeg;
  double lat = 0.0;
  if (len > 0.0) {
    double s = ecef.z / len;
    // Rounding can push the ratio slightly past 1, for which asin gives NaN.
    lat = asin(s < -1.0 ? -1.0 : (s > 1.0 ? 1.0 : s)) * kCamRadToDeg;
  }
  return vitrel::Vector3d(lon, lat, len - kCamEarthRadius);
}

bool CZvMapCameraControl::screenToWorld(float sx, float sy, vitrel::Vector3d& out) {
  if (!isfinite(sx) || !isfinite(sy)) return false;
  return groundPoint(sx, sy, 0.0, out);
}

bool CZvMapCameraControl::worldToScreen(const vitrel::Vector3d& world, vitrel::Vector3f& out) {
  // Any point in front of the eye has a screen position, also one beyond
  // the far plane.
  vitrel::Vector3f screen;
  if (!getRenderCamera()->WorldToScreenPoint(world, screen, false)) return false;
  out = screen;
  return true;
}

bool CZvMapCameraControl::boxInView(int32_t /*mode*/, const vitrel::Vector3d& /*boxMin*/,
                                    const vitrel::Vector3d& /*boxMax*/) const {
  return false;
}

// ---------------------------------------------------------------------------
// Anchored operations

vitrel::Vector3d CZvMapCameraControl::aroundScreenPoint(const vitrel::Vector3d& centre, float value, float ax,
                                                        float ay, bool zoom) {
  // Counts as no anchor when neither coordinate is positive; one positive coordinate is enough to
  // go on.
  if (!(ax > 0.0f) && !(ay > 0.0f)) return centre;
  vitrel::SmartPtr<CZvMapCameraControl> temp = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(cloneControl());
  const CamViewport& vp = m_param.viewport;
  // Translates the anchor to a projection centred on the screen. With nx = 0.3 and a width of 1000
  // the real centre is at column 300 and the centred one at 500, so the anchor shifts by 200.
  float sx = ax + vp.width * (0.5f - m_param.nx);
  float sy = ay + vp.height * (m_param.ny - 0.5f);
  // The shifted anchor is relative to a centred projection.
  temp->setForceCentredProjection(true);
  temp->setCenter(centre, temp->getRenderCamera()->GetZoomLevel());
  temp->recalculate();
  vitrel::Vector3d w;
  if (!temp->screenToWorld(sx, sy, w)) return centre;
  w.z = centre.z;
  // The target is set directly, because setCenter would wrap x and limit y and so move the ground
  // point away from the projection centre. The parameter centre is updated by hand to match.
  temp->setTarget(w.x, w.y, w.z);
  temp->m_param.center = w;
  if (zoom) {
    temp->setZoomLevel(value);
  } else {
    temp->setRollAngle(value);
  }
  temp->recalculate();
  vitrel::Vector3d w2;
  if (!temp->screenToWorld(sx, sy, w2)) return centre;
  // w2 - w is how far the anchor lies from the target in the new posture, so the target has to sit
  // that much before w. For w.x = 1000 and w2.x = 1040 the new centre is 960, which puts 1000
  // under the anchor again.
  return vitrel::Vector3d(2.0 * w.x - w2.x, 2.0 * w.y - w2.y, temp->getTarget().z);
}

vitrel::Vector3d CZvMapCameraControl::zoomAroundScreenPoint(const vitrel::Vector3d& centre, float level, float ax,
                                                            float ay) {
  return aroundScreenPoint(centre, level, ax, ay, true);
}

vitrel::Vector3d CZvMapCameraControl::rotateAroundScreenPoint(const vitrel::Vector3d& centre, float angle, float ax,
                                                              float ay) {
  return aroundScreenPoint(centre, angle, ax, ay, false);
}

// ---------------------------------------------------------------------------
// Fitting

float CZvMapCameraControl::CalculateMapZoomerGeo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                                                 int32_t h, float scale) {
  double width = w > 0 ? w : 1;
  double height = h > 0 ? h : 1;
  // World units per pixel needed in the tighter direction, with an 18 percent margin. A span of
  // 1000 over 100 pixels needs 11.8. The casts to double come before the subtraction, which could
  // overflow in 32 bits.
  double g = fmax(fabs(static_cast<double>(x2) - x1) / width, fabs(static_cast<double>(y2) - y1) / height) *
             1.1800001;
  // Any scale up to 2 percent above the needed one is accepted, here 11.8 to 12.04.
  double l = g * 1.02;
  double low = 3.0;
  double high = 20.0;
  double zoom = 11.5;
  bool hit = false;
  int32_t iter = 0;
  double m = 0.0;
  for (iter = 0; iter < 12; ++iter) {
    m = unitsPerPixelAt(static_cast<float>(zoom), scale);
    // More units per pixel than allowed means zoomed out too far, so the search goes on in the
    // deeper half. Twelve halvings of 3 to 20 leave a range of about 0.004 levels.
    if (l < m) {
      low = zoom;
    } else {
      high = zoom;
    }
    if (g <= m && m <= l) {
      hit = true;
      break;
    }
    zoom = (low + high) / 2.0;
  }
  double diff = g > 0.0 ? (m - g) / g : 0.0;
  VELD_LOGI(kCamLogTag,
            "[this=%p]x1 = %d, y1 = %d, x2 = %d, y2 = %d, w = %d, h = %d, mapZoomScale = %f, hit = %d, iterCount = "
            "%d, relativeDiff = %f, resultZoom = %f",
            this, x1, y1, x2, y2, w, h, scale, hit ? 1 : 0, iter, diff, zoom);
  return static_cast<float>(zoom);
}

float CZvMapCameraControl::GetZoomInRect(const CamWorldRect& viewRect, const CamWorldRect& mapRect, int32_t flag) {
  double vw = viewRect.right - viewRect.left;
  double vh = viewRect.bottom - viewRect.top;
  if (!(vw > 0.0) || !(vh > 0.0)) return m_param.zoomLevel;
  vitrel::Vector3d t = getTarget();
  double a = m_param.rollAngle * kCamDegToRad;
  double ca = cos(a);
  double sa = sin(a);
  const double cx[4] = {mapRect.left, mapRect.right, mapRect.right, mapRect.left};
  const double cy[4] = {mapRect.top, mapRect.top, mapRect.bottom, mapRect.bottom};
  double minX = 1e300;
  double maxX = -1e300;
  double minY = 1e300;
  double maxY = -1e300;
  for (int32_t i = 0; i < 4; ++i) {
    double dx = cx[i] - t.x;
    double dy = cy[i] - t.y;
    // Turns the corners into the screen's axes around the target, so a rotated map is measured
    // along the screen's width and height.
    double rx = dx * ca + dy * sa;
    double ry = -dx * sa + dy * ca;
    minX = fmin(minX, rx);
    maxX = fmax(maxX, rx);
    minY = fmin(minY, ry);
    maxY = fmax(maxY, ry);
  }
  double u = (maxX - minX) / vw;
  double v = (maxY - minY) / vh;
  double need = 0.0;
  if (flag == 1) {
    // The larger ratio makes the whole rectangle fit, while the smaller one below lets it overflow
    // in the other direction.
    need = fmax(u, v);
  } else if (flag == 2) {
    need = fmin(u, v);
  } else if (flag == 3) {
    double lo = fmin(u, v);
    double hi = fmax(u, v);
    // Weights the larger ratio by its share: 10 and 30 give k = 3 / 4 and a result of 25, against
    // 20 from the plain mean.
    double k = fabs(lo) <= 1e-8 ? 1.0 : (hi / lo) / (hi / lo + 1.0);
    need = lo * (1.0 - k) + hi * k;
  } else {
    need = (u + v) / 2.0;
  }
  float zoom = zoomForUnitsPerPixel(need, m_param.logicalZoomScale);
  VELD_LOGI(kCamLogTag, "[this=%p]fZoom=%f, minmax=[%d,%d]", this, zoom, m_param.minZoomLevel, m_param.maxZoomLevel);
  return zoom;
}

float CZvMapCameraControl::GetZoomInRect(const CamWorldRect& viewRect, int32_t pointX, int32_t pointY) {
  vitrel::Vector3d t = getTarget();
  bool raise = m_param.skyVisible && m_param.pitch > 0.0f;
  float top = static_cast<float>(viewRect.top);
  // The edge must lie on the ground, so it is lowered to the first ground row when sky is visible.
  if (raise && top < m_param.groundViewport.top) top = m_param.groundViewport.top;
  vitrel::Vector3d a;
  vitrel::Vector3d b;
  if (!groundPoint(static_cast<float>(viewRect.left), top, 0.0, a) ||
      !groundPoint(static_cast<float>(viewRect.right), top, 0.0, b)) {
    return m_param.zoomLevel;
  }
  // Line A + s (B - A) against line T + r (P - T).
  double px = pointX - t.x;
  double py = pointY - t.y;
  double ex = b.x - a.x;
  double ey = b.y - a.y;
  double det = ex * py - ey * px;
  // Zero when the point coincides with the target or lies in a direction parallel to the edge;
  // neither has a crossing to measure.
  if (fabs(det) <= 1e-8) return m_param.zoomLevel;
  // Where the line from the target through the point crosses the ground line under the top edge,
  // in multiples of the distance to the point.
  double r = (ex * (a.y - t.y) - ey * (a.x - t.x)) / det;
  double xx = px * r;
  double xy = py * r;
  double distX = sqrt(xx * xx + xy * xy);
  double distP = sqrt(px * px + py * py);
  double scale = fabs(m_param.logicalZoomScale) > 1e-8 ? m_param.logicalZoomScale : 1.0;
  if (!(distX > 1e-12) || !(m_param.pixelsPerUnit > 0.0f)) return m_param.zoomLevel;
  // Scales the current units per pixel so that the point moves onto the edge. At 2 units per
  // pixel, with the point 300 away and the edge 100 away, it gives 6 and thus a lower zoom. The
  // logical scale is divided out here, which is why 1 is passed below.
  double c = (1.0 / m_param.pixelsPerUnit) * distP / distX / scale;
  float zoom = zoomForUnitsPerPixel(c, 1.0f);
  VELD_LOGI(kCamLogTag, "[this=%p]fZoom=%f, minmax=[%d,%d]", this, zoom, m_param.minZoomLevel, m_param.maxZoomLevel);
  return zoom;
}
