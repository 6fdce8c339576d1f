// A JSON animation document as a host hands it to a map view: the root and
// its steps, then each step's posture and overlay entries read by a
// timeline, which is then played, ended by its move's event and reset; and
// each step's tween list as a smart-map scene reads it into template
// animations.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "scene/animation/json_animation_document.h"
#include "scene/animation/map_animation_timeline.h"
#include "smartmap/animation/json_animation_parser.h"

namespace {

class Host : public veld::MapAnimationTimelineHost {
 public:
  Host() : m_animations(vitrel::MakeSmart<veld::CMapAnimationsOperatorImpl>(nullptr)) {}
  veld::IMapView* timelineView() const override { return nullptr; }
  vitrel::SmartPtr<veld::CMapAnimationsOperatorImpl> timelineAnimations() const override { return m_animations; }
  void notifyTimelineListeners(const std::string& /*name*/, int32_t state) override {
    if (state == veld::kTimelineStateFinished) ++finished;
  }
  bool StartAnimations() override { return true; }
  int finished = 0;

 private:
  vitrel::SmartPtr<veld::CMapAnimationsOperatorImpl> m_animations;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<veld::JsonAnimationStep> steps;
  if (!veld::ReadAnimationSteps(reinterpret_cast<const char*>(data), size, &steps)) {
    if (!steps.empty()) __builtin_trap();
    return 0;
  }
  if (steps.empty()) __builtin_trap();
  Host host;
  for (const veld::JsonAnimationStep& step : steps) {
    veld::CMapAnimationTimeline timeline(&host);
    timeline.setName(step.name);
    timeline.parse(step.json);
    const int before = host.finished;
    timeline.startAnimtaion();
    // A step without a move finishes at once; one with a move runs.
    const bool moves = timeline.posture().hasPosture;
    if (moves != (timeline.runningCount() == 1) || moves == (host.finished != before)) __builtin_trap();
    timeline.resetAnimation();
    if (timeline.runningCount() != 0 || timeline.isRunning()) __builtin_trap();

    smartmap::CZvSmartMapDataCache templates;
    smartmap::JsonAnimationParser tweens(&templates);
    if (!tweens.Parser(step.json.c_str())) __builtin_trap();
    for (const smartmap::SmartDataItemPtr& item : templates.m_animations) {
      const auto* animation = static_cast<const smartmap::CZvSmartMapAnimationData*>(item.Get());
      // Every item animates a placemark and has a known kind and fill.
      if (animation->getTargets().empty() || animation->m_nFillMode < 0 || animation->m_nFillMode > 2 ||
          (animation->m_nAnimKind != smartmap::kTemplateAnimationTranslate &&
           animation->m_nAnimKind != smartmap::kTemplateAnimationValue)) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
