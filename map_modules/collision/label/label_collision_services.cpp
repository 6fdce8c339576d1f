/*
 * Answers what the label mediator asks about its view by looking it up through the framework on
 * each call, with nothing cached. A missing framework, user parameter or lookup function gives
 * null, false or zero instead of a failure. Callers see just the abstract interface that the
 * factory at the end returns.
 */
#include <utility>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/collision/label/label_collision_mediator.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

// The services of a view's framework: its user parameters (the framework's
// first user slot) and its engine states.
class FrameworkLabelCollisionServices : public LabelCollisionServices {
 public:
  FrameworkLabelCollisionServices(vitrel::Framework* env, std::function<LabelsManager*()> lookup)
      : m_env(env), m_lookup(std::move(lookup)) {}

  // The test is needed because calling an empty std::function throws.
  LabelsManager* labelsManager() override { return m_lookup ? m_lookup() : nullptr; }

  bool hasCameraControl() override {
    CZvMapUserParameter* user = userParameter();
    CZvCameraControlSet* set = user != nullptr ? user->getCameraControlSet() : nullptr;
    return set != nullptr && set->current() != nullptr;
  }

  bool isFirstFrame() override {
    vitrel::StateMachine* states = m_env != nullptr ? m_env->GetStateMachine() : nullptr;
    return states != nullptr && states->GetBool(vitrel::kBoolStateFirstFrame);
  }

  void levelCollisionValues(int32_t* valueA, int32_t* valueB) override {
    CZvMapUserParameter* user = userParameter();
    *valueA = user != nullptr ? user->GetLevelCollisionValueA() : 0;
    *valueB = user != nullptr ? user->GetLevelCollisionValueB() : 0;
  }

 private:
  // The cast gives null both for a null pointer and for cull services of another class, so one
  // null check in the callers covers both.
  CZvMapUserParameter* userParameter() const {
    return m_env != nullptr ? dynamic_cast<CZvMapUserParameter*>(maco::GetCullServices(m_env)) : nullptr;
  }

  vitrel::Framework* m_env;
  std::function<LabelsManager*()> m_lookup;
};

}  // namespace

// The framework is kept as a plain pointer, so it must outlive the returned object.
std::unique_ptr<LabelCollisionServices> MakeFrameworkLabelCollisionServices(vitrel::Framework* env,
                                                                            std::function<LabelsManager*()> lookup) {
  return std::make_unique<FrameworkLabelCollisionServices>(env, std::move(lookup));
}

}  // namespace veld
