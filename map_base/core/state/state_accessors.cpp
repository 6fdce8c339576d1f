/*
 * Forwards single reads and writes to the framework's state machine under a fixed entry id, and
 * passes the machine's answer back unchanged. The plain readers and writers use the given machine
 * pointer without testing it, so their caller must already hold a valid one. The functions that
 * start from a framework test that pointer first and answer false, null or 0 when it is missing.
 */
#include "map_base/core/state/state_accessors.h"

#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

// The machine's own answers: unknown ids give its static default.
bool B(const vitrel::StateMachine* s, int32_t id) { return s->GetBool(id); }
int32_t I(const vitrel::StateMachine* s, int32_t id) { return s->GetInt(id); }
float F(const vitrel::StateMachine* s, int32_t id) { return s->GetFloat(id); }

}  // namespace

bool ReadBoolState26(const vitrel::StateMachine* states) { return B(states, kAccessorBoolRoadShown); }
bool ReadBoolState41(const vitrel::StateMachine* states) { return B(states, kAccessorBoolStartFinished); }
bool ReadBoolState56(const vitrel::StateMachine* states) { return B(states, kAccessorBoolNoDispatch); }
bool ReadBoolState142(const vitrel::StateMachine* states) { return B(states, kAccessorBoolSkipZLevel); }
bool ReadBoolState238(const vitrel::StateMachine* states) { return B(states, kAccessorBoolColorGrading); }
int32_t ReadIntState11(const vitrel::StateMachine* states) { return I(states, kAccessorIntBuildingZoom); }
int32_t ReadIntState19(const vitrel::StateMachine* states) { return I(states, kAccessorIntMapMode); }
int32_t ReadIntState23(const vitrel::StateMachine* states) { return I(states, kAccessorIntMapTime); }
int32_t ReadIntState25(const vitrel::StateMachine* states) { return I(states, kAccessorIntState25); }
int32_t ReadIntState26(const vitrel::StateMachine* states) { return I(states, kAccessorIntPerfGrade); }
int32_t ReadIntState45(const vitrel::StateMachine* states) { return I(states, kAccessorIntModeTimeState); }
float ReadFloatState53(const vitrel::StateMachine* states) { return F(states, kAccessorFloatCenterRate); }
float ReadFloatState57(const vitrel::StateMachine* states) { return F(states, kAccessorFloatStyleZoom); }

// The result is the machine's own answer to the write, so a caller can tell a refused value from
// an accepted one.
bool WriteFloatState39(vitrel::StateMachine* states, float value) {
  return states->SetFloat(kAccessorFloatBuildingScaleRatio, value);
}

bool SetBoolStateTrue(vitrel::StateMachine* states, int32_t id) { return states->SetBool(id, true); }

// Touches no entry: it only pairs the pointer with id 222. The reference does not own the machine
// and must not outlive it.
BoolStateRef SelectBoolState222(vitrel::StateMachine* states) {
  return BoolStateRef{states, kAccessorBoolPoiTransparent};
}

// False has several sources here, an entry that is off, a null framework or a framework without a
// machine, and the caller cannot tell them apart.
bool ReadFrameworkBoolState(const vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr && states->GetBool(id);
}

vitrel::Camera* GetHolderCamera(const FrameworkHolder& holder) {
  return holder.framework != nullptr ? holder.framework->GetCamera() : nullptr;
}

// Leaves the null test to GetFrameworkRenderQueueSet, so both entry points treat a missing
// framework alike.
vitrel::RenderPipelineBase* GetHolderRenderQueueSet(const FrameworkHolder& holder) {
  return GetFrameworkRenderQueueSet(holder.framework);
}

vitrel::RenderPipelineBase* GetFrameworkRenderQueueSet(const vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetRenderQueueSet() : nullptr;
}

int32_t NotifyChange46(vitrel::Framework* framework, int32_t target, void* argument) {
  return framework != nullptr ? framework->NotifyChange(target, kAccessorChangeReason, argument) : 0;
}

}  // namespace maco
