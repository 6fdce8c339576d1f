#include "map_modules/base_api/animation/template_animation_kinds.h"

namespace {

// The curve of the camera kinds: the engine's default camera ease.
constexpr int32_t kTemplateKindCurve = Animation::kInterpolatorCubicBezier;

bool TemplateKindGiven(double value) { return value != kTemplateAnimationUnset; }

}  // namespace

void CameraTemplateAnimation::setValues(const TemplateAnimationValues& values) {
  TemplateAnimation::setValues(values);
  m_values = values;
  setup();
}

void CameraTemplateAnimation::timeTrack(Animation::AttributeTrack* track) const {
  track->setDuration(m_values.duration);
  track->setDelay(m_values.delay);
  vitrel::SmartPtr<Animation::Interpolator> curve = Animation::createInterpolator(kTemplateKindCurve);
  track->setCurve(curve.Get());
}

void CameraTemplateAnimation::addPivotTrack() {
  const float x = static_cast<float>(m_values.pivot[0]);
  const float y = static_cast<float>(m_values.pivot[1]);
  if (!(x >= 0.0f)) return;
  vitrel::SmartPtr<Animation::ScreenPointTrack> pivot =
      vitrel::MakeSmart<Animation::ScreenPointTrack>(Animation::kTrackPivot);
  pivot->setValues(x, y, x, y);
  timeTrack(pivot.Get());
  addTrack(pivot.Get());
}

void ZoomTemplateAnimation::setup() {
  vitrel::SmartPtr<Animation::ZoomTrack> zoom = vitrel::MakeSmart<Animation::ZoomTrack>();
  zoom->setValues(static_cast<float>(m_values.startZoom), static_cast<float>(m_values.endZoom));
  timeTrack(zoom.Get());
  addTrack(zoom.Get());
  addPivotTrack();
}

void RotateTemplateAnimation::setup() {
  double start[3] = {0.0, 0.0, 0.0};
  double end[3] = {0.0, 0.0, 0.0};
  if (TemplateKindGiven(m_values.startRoll) && TemplateKindGiven(m_values.endRoll)) {
    start[2] = m_values.startRoll;
    end[2] = Animation::nearestAngleDegrees(m_values.startRoll, m_values.endRoll);
  }
  vitrel::SmartPtr<Animation::RotationTrack> rotation = vitrel::MakeSmart<Animation::RotationTrack>();
  rotation->setValues(start, end);
  timeTrack(rotation.Get());
  addTrack(rotation.Get());
  addPivotTrack();
}

void PitchTemplateAnimation::setup() {
  double start[3] = {0.0, 0.0, 0.0};
  double end[3] = {0.0, 0.0, 0.0};
  if (TemplateKindGiven(m_values.startPitch) && TemplateKindGiven(m_values.endPitch)) {
    start[0] = m_values.startPitch;
    end[0] = m_values.endPitch;
  }
  vitrel::SmartPtr<Animation::RotationTrack> rotation = vitrel::MakeSmart<Animation::RotationTrack>();
  rotation->setValues(start, end);
  timeTrack(rotation.Get());
  addTrack(rotation.Get());
}

void PanTemplateAnimation::setup() {
  double start[3] = {0.0, 0.0, 0.0};
  double end[3] = {0.0, 0.0, 0.0};
  if (TemplateKindGiven(m_values.startCenter[0]) && TemplateKindGiven(m_values.startCenter[1])) {
    for (int i = 0; i < 3; ++i) start[i] = m_values.startCenter[i];
    end[0] = TemplateKindGiven(m_values.endCenter[0]) ? m_values.endCenter[0] : start[0];
    end[1] = TemplateKindGiven(m_values.endCenter[1]) ? m_values.endCenter[1] : start[1];
    end[2] = start[2];
  }
  vitrel::SmartPtr<Animation::TranslationTrack> translation = vitrel::MakeSmart<Animation::TranslationTrack>();
  translation->setValues(start, end, 1);
  timeTrack(translation.Get());
  addTrack(translation.Get());
}

vitrel::SmartPtr<TemplateAnimation> CreateTemplateAnimation(const TemplateAnimationParam& param,
                                                            const TemplateAnimationValues& values) {
  vitrel::SmartPtr<TemplateAnimation> animation;
  switch (param.kind) {
    case kTemplateKindCameraZoom:
      animation = vitrel::MakeSmart<ZoomTemplateAnimation>();
      break;
    case kTemplateKindCameraRotate:
      animation = vitrel::MakeSmart<RotateTemplateAnimation>();
      break;
    case kTemplateKindCameraPitch:
      animation = vitrel::MakeSmart<PitchTemplateAnimation>();
      break;
    case kTemplateKindCameraPan:
      animation = vitrel::MakeSmart<PanTemplateAnimation>();
      break;
    default:
      return nullptr;
  }
  animation->setId(param.id);
  animation->setName(param.name);
  animation->setTrace(param.trace);
  animation->setAttributes(param.attributes);
  animation->setUserData(param.userData);
  animation->setTime(param.time);
  animation->setValues(values);
  animation->startTracks();
  return animation;
}
