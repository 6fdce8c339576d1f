/*
 * Reads per-level scales and camera tables straight from the bound framework's state machine and
 * interpolates them for fractional zooms. Camera values pass from entry through interpolated to
 * the field of view and far value; scales pass from unitsPerPixel to the two conversions between
 * zoom and pixel size. Only the framework pointer is kept, so replaced tables take effect on the
 * next call. Before bind, camera entries read as 0 and scales come from the built-in map-core
 * table.
 */
#include "map_modules/camera/zv_camera_level_tables.h"

#include <math.h>
#include <string.h>

#include "map_base/core/camera/map_core_camera.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// World units per pixel of one scale-table unit.
constexpr double kLevelTablesUnitsPerScale = 0.13862751;
// Reciprocal of kLevelTablesUnitsPerScale; the two must change together, or the level search would
// disagree with unitsPerPixel.
constexpr double kLevelTablesScalePerUnit = 7.21357543;
constexpr double kLevelTablesFarFactor = 0.00852777;
// Bytes of one camera table entry: three floats.
constexpr uint32_t kLevelTablesEntryBytes = 12;

bool LevelTablesIsNavigationState(int32_t state) { return state == 4 || state == 15 || state == 22 || state == 24; }

// Mixes the bytes of a value into a token, eight bytes at a step.
uint64_t LevelTablesHashValue(uint64_t h, const vitrel::Value& value) {
  const uint8_t* p = static_cast<const uint8_t*>(value.Data());
  uint32_t n = p != nullptr ? value.GetSize() : 0;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word = 0;
    memcpy(&word, p + i, sizeof word);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  if (i < n) memcpy(&tail, p + i, n - i);
  // The byte count is mixed in because the tail is padded with zeros: without it, a 3-byte value
  // and the same value with one more zero byte would hash alike.
  h = (h ^ tail ^ (static_cast<uint64_t>(n) << 40)) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return h;
}

}  // namespace

vitrel::StateMachine* CamLevelTables::stateMachine() const {
  return m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
}

int32_t CamLevelTables::cameraTable(bool landscape) {
  return landscape ? vitrel::kValueStateCamerasLandscape : vitrel::kValueStateCamerasPortrait;
}

int32_t CamLevelTables::dynamicTable(bool landscape) {
  return landscape ? vitrel::kValueStateDynamicLandscape : vitrel::kValueStateDynamicPortrait;
}

float CamLevelTables::entry(int32_t valueId, int32_t level, int32_t column) const {
  vitrel::StateMachine* sm = stateMachine();
  if (sm == nullptr) return 0.0f;
  const vitrel::Value& value = sm->GetValue(valueId);
  const uint8_t* data = static_cast<const uint8_t*>(value.Data());
  uint32_t size = value.GetSize();
  if (value.IsEmpty() || data == nullptr || size < kLevelTablesEntryBytes) return 0.0f;
  // Trailing bytes that don't fill an entry are ignored: 30 bytes give 2 entries, so level 5 reads
  // index 1.
  int32_t count = static_cast<int32_t>(size / kLevelTablesEntryBytes);
  int32_t index = level < 0 ? 0 : (level > count - 1 ? count - 1 : level);
  float out = 0.0f;
  // Copied bytewise, so the table needs no float alignment. The column must be 0 to 2 to stay
  // inside the entry.
  memcpy(&out, data + static_cast<size_t>(index) * kLevelTablesEntryBytes + static_cast<size_t>(column) * 4,
         sizeof out);
  return isfinite(out) ? out : 0.0f;
}

float CamLevelTables::interpolated(int32_t valueId, float level, int32_t column) const {
  // Rounding down keeps the weight within 0 to 1 for negative levels too. With entries 60 at level
  // 15 and 64 at level 16, level 15.25 gives 60 + 4 * 0.25 = 61. The level must be finite for the
  // cast.
  int32_t l = static_cast<int32_t>(floorf(level));
  float a = entry(valueId, l, column);
  float b = entry(valueId, l + 1, column);
  return a + (b - a) * (level - static_cast<float>(l));
}

double CamLevelTables::unitsPerPixel(int32_t level) const {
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
  // A missing table, a non-finite entry and a practically zero entry all end here, so callers get
  // the built-in scale rather than a zero pixel size.
  if (fabs(v) <= 1e-8) v = maco::ScaleValueOfLevel(level);
  return v * kLevelTablesUnitsPerScale;
}

double CamLevelTables::unitsPerPixelAt(float level, float scale, float fallbackLevel) const {
  if (!isfinite(level)) level = fallbackLevel;
  int32_t l = static_cast<int32_t>(level);
  double a = unitsPerPixel(l);
  double b = unitsPerPixel(l + 1);
  return scale * (a + (b - a) * (level - static_cast<float>(l)));
}

// Inverts unitsPerPixelAt: removes the scale, finds the level whose interval holds the value, then
// interpolates backwards inside it. A scale near zero counts as 1 to avoid the division.
float CamLevelTables::zoomForUnitsPerPixel(double units, float scale, const CameraControlParam& param) const {
  double s = fabs(scale) > 1e-8 ? scale : 1.0;
  double u = units / s;
  double x = u * kLevelTablesScalePerUnit;
  int32_t level = -1;
  vitrel::StateMachine* sm = stateMachine();
  if (sm != nullptr) {
    const vitrel::Value& value = sm->GetValue(vitrel::kValueStateLevelScales);
    const uint8_t* data = static_cast<const uint8_t*>(value.Data());
    int32_t count = (!value.IsEmpty() && data != nullptr) ? static_cast<int32_t>(value.GetSize() / 4) : 0;
    // Scales are expected to shrink as the level grows, so the first entry above x, searching from
    // the deepest level, starts the interval. Entry 0 is not tried; if no entry matches, the
    // built-in table picks the level.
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
  // With 8 units at level 10 and 4 at level 11, u = 6 gives 11 - (6 - 4) / (8 - 4) = 10.5. Equal
  // neighbours, as at the clamped end of a table, would divide by zero, so the integer level
  // stands.
  if (fabs(ua - ub) > 1e-12) zoom = level + 1 - (u - ub) / (ua - ub);
  // NaN would slip through the comparisons below, so it is replaced first; the replacement is
  // clamped as well.
  if (!isfinite(zoom)) zoom = param.zoomLevel;
  double lo = param.minZoomLevel;
  double hi = param.maxZoomLevel;
  return static_cast<float>(zoom < lo ? lo : (zoom > hi ? hi : zoom));
}

// The negated comparison also rejects NaN, and angles of 179 degrees or more are refused along
// with near-zero ones.
float CamLevelTables::fieldOfViewAtLevel(const CameraControlParam& param, float level) const {
  float fov = interpolated(cameraTable(CamIsLandscape(param)), level, kColumnFieldOfView);
  // Without a table the field of view stays what it is.
  if (!(fov > 1e-3f) || fov >= 179.0f) return param.fieldOfView;
  return fov;
}

double CamLevelTables::farValueAtLevel(const CameraControlParam& param, float level) const {
  float far = interpolated(cameraTable(CamIsLandscape(param)), level, kColumnFar);
  // Grows with the viewport height: height 1000, zoom scale 1 and table value 2 give about 17.06.
  // Without a table the result is 0.
  return static_cast<double>(param.logicalZoomScale) * param.viewport.height * kLevelTablesFarFactor * far;
}

// Hashes the bytes of all five tables on each call, so replacing a table with identical content
// keeps the token. The hash is chained, which makes the order of the tables part of the result.
// Unbound, it is 0.
uint64_t CamLevelTables::token() const {
  vitrel::StateMachine* sm = stateMachine();
  if (sm == nullptr) return 0;
  uint64_t h = 1469598103934665603ull;
  h = LevelTablesHashValue(h, sm->GetValue(vitrel::kValueStateLevelScales));
  h = LevelTablesHashValue(h, sm->GetValue(vitrel::kValueStateCamerasLandscape));
  h = LevelTablesHashValue(h, sm->GetValue(vitrel::kValueStateCamerasPortrait));
  h = LevelTablesHashValue(h, sm->GetValue(vitrel::kValueStateDynamicLandscape));
  h = LevelTablesHashValue(h, sm->GetValue(vitrel::kValueStateDynamicPortrait));
  return h;
}

int32_t CamLevelTables::navigationClass() const {
  vitrel::StateMachine* sm = stateMachine();
  // Moving between two navigation states, such as 4 and 15, leaves the class unchanged; an unbound
  // object reports 0.
  return (sm != nullptr && LevelTablesIsNavigationState(sm->GetInt(vitrel::kIntStateMapState))) ? 1 : 0;
}
