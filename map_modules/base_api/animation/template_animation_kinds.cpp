/*
 * Translates the camera values of a request into the parameter record of one kind and has the
 * factory build the animation from it. RecordFrom() picks the record type, and the helpers decide
 * field by field what a value that was not given means: a start value, zero, or the record's own
 * unset marker. The record lives only while the animation is being built.
 */
#include "map_modules/base_api/animation/template_animation_kinds.h"

#include <memory>

namespace {

// The comparison is exact: only the marker itself counts as not given, and a value computed from
// it would pass as a real one.
bool Given(double value) { return value != kTemplateAnimationUnset; }

void FillHeader(const TemplateAnimationValues& values, TemplateAnimationRecord* record) {
  // Only the timing is taken over; the track options and the frame rate keep the header's
  // defaults.
  record->header.duration = values.duration;
  record->header.delay = values.delay;
}

void FillPivot(const TemplateAnimationValues& values, int32_t pivot[2]) {
  // The cast drops any fraction towards zero, so 12.9 becomes 12 and -12.9 becomes -12.
  pivot[0] = static_cast<int32_t>(values.pivot[0]);
  pivot[1] = static_cast<int32_t>(values.pivot[1]);
}

std::unique_ptr<TemplateAnimationRecord> FlyToFrom(const TemplateAnimationValues& v) {
  auto r = std::make_unique<FlyToRecord>();
  r->pitchStart = Given(v.startPitch) ? v.startPitch : 0.0;
  // A missing end value is skipped, not copied, because the fly-to record has unset markers of its
  // own, and they differ between pitch, roll, centre and anchor.
  if (Given(v.endPitch)) r->pitchEnd = v.endPitch;
  r->rollStart = Given(v.startRoll) ? v.startRoll : 0.0;
  if (Given(v.endRoll)) r->rollEnd = v.endRoll;
  r->zoomStart = static_cast<float>(v.startZoom);
  // A request without a target level keeps the level.
  r->zoomEnd = static_cast<float>(Given(v.endZoom) ? v.endZoom : v.startZoom);
  for (int i = 0; i < 3; ++i) r->centreStart[i] = v.startCenter[i];
  // x and y count only as a pair: if one is missing, the other is ignored and the end centre stays
  // unset. A missing height alone falls back to the start height.
  if (Given(v.endCenter[0]) && Given(v.endCenter[1])) {
    r->centreEnd[0] = v.endCenter[0];
    r->centreEnd[1] = v.endCenter[1];
    r->centreEnd[2] = Given(v.endCenter[2]) ? v.endCenter[2] : v.startCenter[2];
  }
  r->anchorStart[0] = static_cast<float>(v.startProjectionCenter[0]);
  r->anchorStart[1] = static_cast<float>(v.startProjectionCenter[1]);
  // As with the centre, a half-given end anchor is dropped and both parts stay unset.
  if (Given(v.endProjectionCenter[0]) && Given(v.endProjectionCenter[1])) {
    r->anchorEnd[0] = static_cast<float>(v.endProjectionCenter[0]);
    r->anchorEnd[1] = static_cast<float>(v.endProjectionCenter[1]);
  }
  FillPivot(v, r->pivot);
  r->computeDuration = v.autoDuration;
  r->fixedStrategy = v.flyToMode4;
  r->distanceUnit = v.pixelUnitLength;
  r->minZoom = static_cast<float>(v.minZoom);
  r->maxZoom = static_cast<float>(v.maxZoom);
  r->screenWidth = static_cast<float>(v.screenWidth);
  r->screenHeight = static_cast<float>(v.screenHeight);
  return r;
}

std::unique_ptr<TemplateAnimationRecord> FitRectFrom(const TemplateAnimationValues& v) {
  auto r = std::make_unique<FitRectRecord>();
  for (int i = 0; i < 4; ++i) {
    r->worldRect[i] = v.mapRect[i];
    r->screenRect[i] = v.screenRect[i];
  }
  r->anchorStart[0] = static_cast<float>(v.startProjectionCenter[0]);
  r->anchorStart[1] = static_cast<float>(v.startProjectionCenter[1]);
  for (int i = 0; i < 3; ++i) r->centreStart[i] = v.startCenter[i];
  r->zoomStart = static_cast<float>(v.startZoom);
  r->pitchStart = Given(v.startPitch) ? v.startPitch : 0.0;
  // Unlike in the fly-to record, the end angles are copied untested, so an unset marker in the
  // values reaches the record as it stands.
  r->pitchEnd = v.endPitch;
  r->rollStart = Given(v.startRoll) ? v.startRoll : 0.0;
  r->rollEnd = v.endRoll;
  r->pixelScale = static_cast<float>(v.cameraZoomScale);
  r->minZoom = static_cast<float>(v.minZoom);
  r->maxZoom = static_cast<float>(v.maxZoom);
  return r;
}

std::unique_ptr<TemplateAnimationRecord> RecordFrom(int32_t kind, const TemplateAnimationValues& v) {
  std::unique_ptr<TemplateAnimationRecord> made;
  switch (kind) {
    case kTemplateKindCameraFlyTo:
      made = FlyToFrom(v);
      break;
    case kTemplateKindCameraFitRect:
      made = FitRectFrom(v);
      break;
    case kTemplateKindCameraPitchLimit: {
      auto r = std::make_unique<PitchLimitRecord>();
      r->pitchStart = v.startPitch;
      r->pitchLimit = v.maxPitch;
      // The move hands the record over to a pointer of the base type; the base's virtual
      // destructor lets it be deleted through that pointer.
      made = std::move(r);
      break;
    }
    case kTemplateKindCameraZoom: {
      auto r = std::make_unique<ZoomRecord>();
      r->zoomStart = static_cast<float>(v.startZoom);
      r->zoomEnd = static_cast<float>(v.endZoom);  // not given: no zoom is written
      FillPivot(v, r->pivot);
      made = std::move(r);
      break;
    }
    case kTemplateKindCameraRotate: {
      auto r = std::make_unique<RollRecord>();
      // Both ends are needed. If either is missing, start and end both stay 0 and the record
      // describes no turn.
      if (Given(v.startRoll) && Given(v.endRoll)) {
        r->rollStart = v.startRoll;
        r->rollEnd = v.endRoll;
      }
      FillPivot(v, r->pivot);
      made = std::move(r);
      break;
    }
    case kTemplateKindCameraPitch: {
      auto r = std::make_unique<PitchRecord>();
      // As for the roll, a single given end is ignored and both stay 0.
      if (Given(v.startPitch) && Given(v.endPitch)) {
        r->pitchStart = v.startPitch;
        r->pitchEnd = v.endPitch;
      }
      made = std::move(r);
      break;
    }
    case kTemplateKindCameraPan: {
      // A target coordinate not given keeps its start; the height is kept.
      auto r = std::make_unique<PanRecord>();
      // Without a start x and y there is nothing to fall back on, so start and end stay at the
      // origin. From (100, 200, 5) with only a target x of 150, the end becomes (150, 200, 5).
      if (Given(v.startCenter[0]) && Given(v.startCenter[1])) {
        for (int i = 0; i < 3; ++i) r->start[i] = v.startCenter[i];
        r->end[0] = Given(v.endCenter[0]) ? v.endCenter[0] : r->start[0];
        r->end[1] = Given(v.endCenter[1]) ? v.endCenter[1] : r->start[1];
        r->end[2] = r->start[2];
      }
      made = std::move(r);
      break;
    }
    default:
      // A kind without a camera record leaves through here before the header is filled; the null
      // then makes the factory keep the tracks as built.
      return nullptr;
  }
  FillHeader(v, made.get());
  return made;
}

}  // namespace

vitrel::SmartPtr<TemplateAnimation> CreateTemplateAnimation(const TemplateAnimationParam& param,
                                                            const TemplateAnimationValues& values) {
  TemplateAnimationDesc desc;
  desc.id = param.id;
  desc.kind = param.kind;
  // Set for every kind that comes through this entry, whatever its code.
  desc.elementType = kAnimationElementCamera;
  desc.name = param.name;
  desc.outputs = param.attributes;
  desc.userValueA = param.userData;
  desc.userValueB = param.time;
  // This function owns the record and frees it on return; the factory only borrows it, so an
  // animation has to copy what it needs later.
  const std::unique_ptr<TemplateAnimationRecord> record = RecordFrom(param.kind, values);
  vitrel::SmartPtr<TemplateAnimation> animation = BuildTemplateAnimation(desc, record.get());
  if (!animation) return nullptr;
  // Trace and level are set after the tracks have started, so setup() and applyParameters() cannot
  // rely on them.
  animation->setTrace(param.trace);
  animation->setLevel(values.level);
  return animation;
}
