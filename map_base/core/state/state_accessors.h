// The fixed state accessors of the map core's state controller: each reads
// or writes one entry of the view's state machine (the id fixed in the
// routine, or given by the caller) or fetches one framework object. They
// keep no state and decide nothing; an id the machine does not know gives
// its static default (readers) or false (writers).
//
// Threads: the caller's; no lock of their own, no allocation.
#pragma once

#include <stdint.h>

#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/state/runtime_state_ids.h"
#include "render/base/state_ids.h"

namespace vitrel {
class Camera;
class Framework;
class RenderPipelineBase;
class StateMachine;
}  // namespace vitrel

namespace maco {

// The entries the accessors reach.
inline constexpr int32_t kAccessorBoolRoadShown = vitrel::kBoolStateRoadShown;                    // 26
inline constexpr int32_t kAccessorBoolStartFinished = vitrel::kBoolStateStartFinished;            // 41
inline constexpr int32_t kAccessorBoolNoDispatch = vitrel::kBoolStateNoDispatch;                  // 56
inline constexpr int32_t kAccessorBoolSkipZLevel = kBoolSkipZLevelLayout;                         // 142
inline constexpr int32_t kAccessorBoolColorGrading = vitrel::kBoolStateColorGradingRequest;       // 238
inline constexpr int32_t kAccessorBoolPoiTransparent = vitrel::kBoolStateBuildingPoiTransparent;  // 222
inline constexpr int32_t kAccessorIntBuildingZoom = vitrel::kIntStateBuildingZoom;                // 11
inline constexpr int32_t kAccessorIntMapMode = vitrel::kIntStateMapMode;                          // 19
inline constexpr int32_t kAccessorIntMapTime = vitrel::kIntStateMapTime;                          // 23
inline constexpr int32_t kAccessorIntState25 = 25;
inline constexpr int32_t kAccessorIntPerfGrade = vitrel::kIntStatePerfGrade;                        // 26
inline constexpr int32_t kAccessorIntModeTimeState = vitrel::kIntStateMapModeTimeState;             // 45
inline constexpr int32_t kAccessorFloatCenterRate = vitrel::kFloatStateCenterRate;                  // 53
inline constexpr int32_t kAccessorFloatStyleZoom = kFloatStateStyleZoom;                            // 57
inline constexpr int32_t kAccessorFloatBuildingScaleRatio = vitrel::kFloatStateBuildingScaleRatio;  // 39
// The reason code of NotifyChange46.
inline constexpr int32_t kAccessorChangeReason = 46;

bool ReadBoolState26(const vitrel::StateMachine* states);
bool ReadBoolState41(const vitrel::StateMachine* states);
bool ReadBoolState56(const vitrel::StateMachine* states);
bool ReadBoolState142(const vitrel::StateMachine* states);
bool ReadBoolState238(const vitrel::StateMachine* states);
int32_t ReadIntState11(const vitrel::StateMachine* states);
int32_t ReadIntState19(const vitrel::StateMachine* states);
int32_t ReadIntState23(const vitrel::StateMachine* states);
int32_t ReadIntState25(const vitrel::StateMachine* states);
int32_t ReadIntState26(const vitrel::StateMachine* states);
int32_t ReadIntState45(const vitrel::StateMachine* states);
float ReadFloatState53(const vitrel::StateMachine* states);
// The current zoom value.
float ReadFloatState57(const vitrel::StateMachine* states);
// True when the machine took the value (its observers are told).
bool WriteFloatState39(vitrel::StateMachine* states, float value);
bool SetBoolStateTrue(vitrel::StateMachine* states, int32_t id);

// A boolean entry picked for the state-machine operation that follows.
struct BoolStateRef {
  vitrel::StateMachine* states = nullptr;
  int32_t id = 0;
};
BoolStateRef SelectBoolState222(vitrel::StateMachine* states);

// False for a null framework or one without a state machine.
bool ReadFrameworkBoolState(const vitrel::Framework* framework, int32_t id);

// Any object whose first member is the framework pointer.
struct FrameworkHolder {
  vitrel::Framework* framework = nullptr;
};
// The camera and the default render-queue set of the framework's current
// render view; null for a null framework.
vitrel::Camera* GetHolderCamera(const FrameworkHolder& holder);
vitrel::RenderPipelineBase* GetHolderRenderQueueSet(const FrameworkHolder& holder);
vitrel::RenderPipelineBase* GetFrameworkRenderQueueSet(const vitrel::Framework* framework);
// The notifier's answer to a change with reason 46 for `target`; 0 for a
// null framework.
int32_t NotifyChange46(vitrel::Framework* framework, int32_t target, void* argument);

}  // namespace maco
