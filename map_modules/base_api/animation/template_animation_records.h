// The kind codes of template animations and the parameter records their
// builders take. Every record starts with the same header (timing, track
// options, advised frame rate) and continues with the fields of its kind.
// A record names its layout (TemplateRecordLayout); a kind applies only a
// record of its own layout and leaves its tracks as built for any other.
#pragma once

#include <float.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "map_modules/base_api/animation/attribute_track.h"

namespace vitrel {
class ParameterTable;
}

// Kind codes.
enum TemplateAnimationKind : int32_t {
  kTemplateKindElementScale = 1000,      // scale (overshoot) and alpha
  kTemplateKindElementProgress = 1001,   // progress with a Bezier curve
  kTemplateKindElementMove = 1002,       // position, linear
  kTemplateKindElementScaleEase = 1003,  // scale (Bezier) and alpha
  kTemplateKindCameraFlyTo = 2000,
  kTemplateKindCameraFitRect = 2001,
  kTemplateKindCameraPitchLimit = 2002,
  kTemplateKindCameraZoom = 2003,
  kTemplateKindCameraRotate = 2004,
  kTemplateKindCameraPitch = 2005,
  kTemplateKindCameraPan = 2006,
  kTemplateKindPath = 3000,
  kTemplateKindDrop = 3007,
};

// Categories: the manager resolves conflicts among category 1 only.
inline constexpr int32_t kTemplateCategoryNone = 0;
inline constexpr int32_t kTemplateCategoryCamera = 1;
inline constexpr int32_t kTemplateCategoryElement = 2;

// The advised frame rate of a new animation.
inline constexpr int32_t kTemplateDefaultFrameRate = 30;

// Layouts of the parameter records.
enum class TemplateRecordLayout : int32_t {
  kScaleAlpha,
  kProgress,
  kMove,
  kPath,
  kDrop,
  kFlyTo,
  kFitRect,
  kPitchLimit,
  kZoom,
  kRoll,
  kPitch,
  kPan,
};

struct TemplateAnimationHeader {
  int32_t duration = 0;  // ms, every track
  int32_t delay = 0;     // ms, every track
  int64_t trackOptionA = 0;
  int32_t trackOptionB = 0;
  int32_t frameRate = kTemplateDefaultFrameRate;
};

struct TemplateAnimationRecord {
  explicit TemplateAnimationRecord(TemplateRecordLayout layout) : layout(layout) {}
  virtual ~TemplateAnimationRecord() = default;
  const TemplateRecordLayout layout;
  TemplateAnimationHeader header;
};

// `record` as the record type R when its layout is `layout`, else null.
template <class R>
const R* TemplateRecordAs(const TemplateAnimationRecord* record, TemplateRecordLayout layout) {
  if (record == nullptr || record->layout != layout) return nullptr;
  return static_cast<const R*>(record);
}

// 1000 and 1003.
struct ScaleAlphaRecord : TemplateAnimationRecord {
  ScaleAlphaRecord() : TemplateAnimationRecord(TemplateRecordLayout::kScaleAlpha) {}
  float scaleFrom = 1.0f;
  float scaleTo = 1.0f;
  float alphaFrom = 1.0f;
  float alphaTo = 1.0f;
};

// 1001: the two control points of the progress curve.
struct ProgressRecord : TemplateAnimationRecord {
  ProgressRecord() : TemplateAnimationRecord(TemplateRecordLayout::kProgress) {}
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 1.0f;
  float y2 = 1.0f;
};

// 1002 and 2006: start and end point in world coordinates.
struct MoveRecord : TemplateAnimationRecord {
  explicit MoveRecord(TemplateRecordLayout layout = TemplateRecordLayout::kMove) : TemplateAnimationRecord(layout) {}
  double start[3] = {0.0, 0.0, 0.0};
  double end[3] = {0.0, 0.0, 0.0};
};

struct PanRecord : MoveRecord {
  PanRecord() : MoveRecord(TemplateRecordLayout::kPan) {}
};

// A point of a path in world coordinates.
struct TemplatePathPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// 3000.
struct PathRecord : TemplateAnimationRecord {
  PathRecord() : TemplateAnimationRecord(TemplateRecordLayout::kPath) {}
  bool arcLength = false;
  int32_t category = kTemplateCategoryNone;
  std::vector<double> rollAngles;  // degrees
  std::vector<std::pair<double, double>> extraValues;
  std::vector<TemplatePathPoint> points;
};

// 3007.
struct DropRecord : TemplateAnimationRecord {
  DropRecord() : TemplateAnimationRecord(TemplateRecordLayout::kDrop) {}
  double target[3] = {0.0, 0.0, 0.0};
  int32_t dropHeight = 0;  // world units
};

// Unset markers of the fly-to record.
inline constexpr double kFlyToUnsetPitch = -DBL_MAX;
inline constexpr double kFlyToUnsetRoll = -static_cast<double>(FLT_MAX);
inline constexpr double kFlyToUnsetCentre = -DBL_MAX;
inline constexpr float kFlyToUnsetAnchor = -FLT_MAX;

// 2000: fly from one camera to another.
struct FlyToRecord : TemplateAnimationRecord {
  FlyToRecord() : TemplateAnimationRecord(TemplateRecordLayout::kFlyTo) {}
  double pitchStart = 0.0;
  double pitchEnd = kFlyToUnsetPitch;
  double rollStart = 0.0;
  double rollEnd = kFlyToUnsetRoll;
  float zoomStart = 0.0f;
  float zoomEnd = 0.0f;
  double centreStart[3] = {0.0, 0.0, 0.0};
  double centreEnd[3] = {kFlyToUnsetCentre, kFlyToUnsetCentre, 0.0};
  float anchorStart[2] = {0.0f, 0.0f};
  float anchorEnd[2] = {kFlyToUnsetAnchor, kFlyToUnsetAnchor};
  int32_t pivot[2] = {0, 0};
  bool computeDuration = false;
  bool fixedStrategy = false;  // strategy 4
  double distanceUnit = 0.0;   // world units per unit of flight distance
  float minZoom = 0.0f;
  float maxZoom = 0.0f;
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
};

// Unset marker of the other camera records.
inline constexpr double kCameraRecordUnset = -9999.0;

// 2001: fit a world rectangle into a screen rectangle.
struct FitRectRecord : TemplateAnimationRecord {
  FitRectRecord() : TemplateAnimationRecord(TemplateRecordLayout::kFitRect) {}
  int32_t worldRect[4] = {0, 0, 0, 0};   // x0, y0, x1, y1
  int32_t screenRect[4] = {0, 0, 0, 0};  // x0, y0, x1, y1
  float anchorStart[2] = {0.0f, 0.0f};
  double centreStart[3] = {0.0, 0.0, 0.0};
  float zoomStart = 0.0f;
  double pitchStart = 0.0;
  double pitchEnd = kCameraRecordUnset;
  double rollStart = 0.0;
  double rollEnd = kCameraRecordUnset;
  float pixelScale = 1.0f;
  const vitrel::ParameterTable* parameters = nullptr;  // engine parameter 20: level scales
  float minZoom = 0.0f;
  float maxZoom = 0.0f;
};

// 2002.
struct PitchLimitRecord : TemplateAnimationRecord {
  PitchLimitRecord() : TemplateAnimationRecord(TemplateRecordLayout::kPitchLimit) {}
  double pitchStart = 0.0;
  double pitchLimit = 0.0;
  bool limitMargin = false;
};

// 2003.
struct ZoomRecord : TemplateAnimationRecord {
  ZoomRecord() : TemplateAnimationRecord(TemplateRecordLayout::kZoom) {}
  float zoomStart = 0.0f;
  float zoomEnd = 0.0f;
  int32_t pivot[2] = {0, 0};
};

// 2004.
struct RollRecord : TemplateAnimationRecord {
  RollRecord() : TemplateAnimationRecord(TemplateRecordLayout::kRoll) {}
  double rollStart = 0.0;
  double rollEnd = 0.0;
  int32_t pivot[2] = {0, 0};
};

// 2005.
struct PitchRecord : TemplateAnimationRecord {
  PitchRecord() : TemplateAnimationRecord(TemplateRecordLayout::kPitch) {}
  double pitchStart = 0.0;
  double pitchEnd = 0.0;
};

// What a caller passes to BuildTemplateAnimation besides the record.
struct TemplateAnimationDesc {
  uint32_t id = 0;
  int32_t kind = 0;
  int32_t elementType = 0;
  std::string name;
  Animation::AttributeList outputs;  // filed by their keys
  uint64_t userValueA = 0;           // the animation's user data
  uint64_t userValueB = 0;           // the time the manager selects removals by
};
