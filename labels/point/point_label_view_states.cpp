/*
 * Reads view states by going from the framework to its state machine and on to the current
 * snapshot, with false or 0 as the answer when there is no snapshot. One boolean getter asks the
 * machine itself. Card density, elevation and the occlusion test are built on the snapshot getters
 * and inherit their fallback values.
 */
#include "labels/point/point_label_view_states.h"

#include <math.h>

#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/state_snapshot.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace veld {

namespace {

// Float parameters of the card density.
constexpr int32_t kFloatParamCardDensity = 1;
constexpr int32_t kFloatParamCardDensityFallback = 10;
constexpr float kEpsilon = 1e-8f;

vitrel::StateMachine* StatesOf(vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

}  // namespace

bool PointLabelBoolState(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = StatesOf(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr && snapshot->GetBool(id);
}

bool PointLabelMachineBoolState(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = StatesOf(framework);
  return states != nullptr && states->GetBool(id);
}

void PointLabelSetBoolState(vitrel::Framework* framework, int32_t id, bool value) {
  vitrel::StateMachine* states = StatesOf(framework);
  vitrel::StateSnapshot::SetBool(states, id, value);
}

int32_t PointLabelIntState(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = StatesOf(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr ? snapshot->GetInt(id) : 0;
}

float PointLabelFloatState(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = StatesOf(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr ? snapshot->GetFloat(id) : 0.0f;
}

// Does the same lookup as PointLabelFloatState, so states and parameters share one range of float
// ids.
float PointLabelFloatParam(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = StatesOf(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr ? snapshot->GetFloat(id) : 0.0f;
}

float PointLabelCardDensity(vitrel::Framework* framework) {
  const float density = PointLabelFloatParam(framework, kFloatParamCardDensity);
  // The absolute value is tested, so a negative density is kept and only one within 1e-8 of zero
  // gives way to the fallback parameter.
  return fabsf(density) <= kEpsilon ? PointLabelFloatParam(framework, kFloatParamCardDensityFallback) : density;
}

float PointLabelElevationDegrees(vitrel::Framework* framework) {
  return PointLabelFloatState(framework, vitrel::kFloatStateCameraPitch);
}

bool PointLabelProjectToScreen(vitrel::Camera* camera, const vitrel::Vector3d& world, vitrel::Vector3f& out) {
  if (camera == nullptr) return false;
  // The step to local coordinates takes doubles; as a float, a world coordinate above 2^27 could
  // move only in steps of 16 units.
  const vitrel::Vector3f local = camera->WorldToLocal(world.x, world.y, world.z);
  return camera->LocalToScreen(out, local, false);
}

bool PointCardOcclusionWanted(vitrel::Framework* framework) {
  constexpr int32_t kBoolStateOcclusionTest = vitrel::kBoolStateBuildingPoiTransparent;  // 222
  constexpr int32_t kFloatParamOcclusionElevation = 99;
  // The boolean has to be tested as well: without a snapshot both floats read 0, and 0 >= 0 alone
  // would ask for the occlusion test.
  return PointLabelBoolState(framework, kBoolStateOcclusionTest) &&
         PointLabelElevationDegrees(framework) >= PointLabelFloatParam(framework, kFloatParamOcclusionElevation);
}

}  // namespace veld
