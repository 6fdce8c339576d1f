/*
 * Plays a card label's element animation on the view's animation controller. Starting one creates
 * a progress and a status attribute, describes the animation in a record, builds it and queues it
 * with the controller. The caller gets an id for stopping it and an outputs object that reads the
 * same two attributes the description was given, so no values are passed back by event.
 */
#include "map_modules/base_api/animation/map_card_animation_service.h"

#include "map_modules/base_api/animation/template_animation_factory.h"
#include "render/system/technique.h"

namespace Animation {

namespace {

// The track options and frame rate of card element animations.
constexpr int64_t kCardTrackOptionA = 1;
constexpr int32_t kCardTrackOptionB = 0;
constexpr int32_t kCardFrameRate = 30;
// The start values of the two outputs.
constexpr float kCardProgressStart = 1.0f;
constexpr int32_t kCardStatusFlags = 1;

// The progress (key 5) and status (key 1) outputs of one animation.
class CardAnimationOutputs : public veld::CardElementAnimationOutputs {
 public:
  CardAnimationOutputs(veld::AnimationAttribute* progress, veld::AnimationAttribute* status)
      : m_progress(progress), m_status(status) {}
  float Progress() const override { return m_progress->getValue(); }
  int32_t Status() const override { return m_status->getState(); }

 private:
  // Holding references of its own keeps both attributes readable after the controller has dropped
  // the animation.
  vitrel::SmartPtr<veld::AnimationAttribute> m_progress;
  vitrel::SmartPtr<veld::AnimationAttribute> m_status;
};

}  // namespace

MapCardAnimationService::MapCardAnimationService(MapAnimationController* controller) : m_controller(controller) {}

uint32_t MapCardAnimationService::StartElementAnimation(const veld::CardElementAnimationSpec& spec,
                                                        vitrel::SmartPtr<veld::CardElementAnimationOutputs>* outputs) {
  if (!m_controller || outputs == nullptr) return 0;
  vitrel::SmartPtr<veld::AnimationAttribute> progress =
      vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyScalarB);
  progress->setValue(kCardProgressStart);
  vitrel::SmartPtr<veld::AnimationAttribute> status =
      vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyState);
  status->setFlag(kCardStatusFlags);
  // Has to be set before the animation is queued: the controller takes an animation with state
  // attributes only when one of them reads ready, and would otherwise leave it pending.
  status->setState(veld::kAnimAttrStateReady);

  TemplateAnimationDesc desc;
  desc.id = vitrel::NextUniqueId();
  desc.kind = kTemplateKindElementProgress;
  desc.elementType = spec.elementType;
  desc.outputs = {progress, status};
  ProgressRecord record;
  record.header.duration = spec.durationMs;
  record.header.delay = spec.delayMs;
  record.header.trackOptionA = kCardTrackOptionA;
  record.header.trackOptionB = kCardTrackOptionB;
  record.header.frameRate = kCardFrameRate;
  record.x1 = spec.curve.x1;
  record.y1 = spec.curve.y1;
  record.x2 = spec.curve.x2;
  record.y2 = spec.curve.y2;
  vitrel::SmartPtr<TemplateAnimation> animation = BuildTemplateAnimation(desc, &record);
  if (!animation) return 0;
  const uint32_t id = m_controller->add(animation.Get());
  // The caller's pointer is written only past this point, so a refused start leaves it as it was.
  if (id == 0) return 0;
  *outputs = vitrel::MakeSmart<CardAnimationOutputs>(progress.Get(), status.Get());
  return id;
}

void MapCardAnimationService::StopElementAnimation(uint32_t id) {
  // Removal takes the animation out without force-ending it, so outputs the label still holds keep
  // their last values and the status does not turn to finished.
  if (m_controller) m_controller->removeAnimation(id);
}

}  // namespace Animation
