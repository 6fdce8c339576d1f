// The indoor layout pass of both indoor plugins: the floor-switch
// animation of the active building (its floors slide and fade when the
// user changes floor) and which floors of a building each content kind
// draws, at which heights.
//
// `IndoorFloorAnimation` is the animation state the building manager keeps
// between frames; StepIndoorFloorSwitch advances it once per layout pass
// and says what the pass lays out. PlanIndoorFloors decides the floors of
// one building for one content kind. Logic thread, during layout.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace maco {

// Content kinds of the indoor layers.
inline constexpr int32_t kIndoorContentAreas = 1;
inline constexpr int32_t kIndoorContentRoads = 2;
inline constexpr int32_t kIndoorContentShops = 3;
inline constexpr int32_t kIndoorContentSides = 4;
inline constexpr int32_t kIndoorContentRoofs = 5;

// Animation directions: none, start going up, start going down, moving
// down, moving up, finished.
inline constexpr uint8_t kIndoorSwitchNone = 0;
inline constexpr uint8_t kIndoorSwitchStartUp = 1;
inline constexpr uint8_t kIndoorSwitchStartDown = 2;
inline constexpr uint8_t kIndoorSwitchMovingDown = 3;
inline constexpr uint8_t kIndoorSwitchMovingUp = 4;
inline constexpr uint8_t kIndoorSwitchFinished = 5;
// The counter at which a switch without building counts as idle.
inline constexpr uint8_t kIndoorSwitchIdleCounter = 10;
// The slide distance is kIndoorSwitchSpan - kIndoorSwitchPerZoom x zoom;
// the step per frame 60 -/+ (zoom - 18) x 8.
inline constexpr int32_t kIndoorSwitchSpan = 1840;
inline constexpr int32_t kIndoorSwitchPerZoom = 80;
inline constexpr int32_t kIndoorSwitchStep = 60;
inline constexpr int32_t kIndoorSwitchStepZoom = 18;
inline constexpr int32_t kIndoorSwitchStepPerZoom = 8;
inline constexpr float kIndoorSwitchMinAlpha = 0.2f;
// The frame request reason while a switch plays.
inline constexpr int32_t kIndoorSwitchFrameReason = 219;

// The floor-switch animation that the building manager starts (direction
// 1 up, 2 down; 0 still) and the layout pass plays through its further
// phases (counter, height offset, opacity).
struct IndoorFloorAnimation {
  uint8_t direction = kIndoorSwitchNone;
  uint8_t counter = 0;
  int32_t offset = 0;
  float alpha = 1.0f;
};

// A building laid out by the pass, with its height offset and opacity.
struct IndoorSwitchDraw {
  bool drawn = false;
  float height = 0.0f;
  float alpha = 1.0f;
};

// What one layout pass of the switch lays out and the state it leaves.
struct IndoorSwitchFrame {
  // The building the switch moves away from, before or after the active
  // one.
  IndoorSwitchDraw previous_first;
  IndoorSwitchDraw active;
  IndoorSwitchDraw previous_last;
  // More frames are wanted (reason 219).
  bool more_frames = false;
  // The switch ended this pass: the manager drops the previous building.
  bool drop_previous = false;
  // The state to store (only the roof layer's node stores it).
  IndoorFloorAnimation next;
};

// One pass at integer zoom `zoom`: `has_record` the manager holds a current
// building record, `has_active` and `has_previous` the active and previous
// building grids.
IndoorSwitchFrame StepIndoorFloorSwitch(const IndoorFloorAnimation& state, bool has_record, bool has_active,
                                        bool has_previous, int32_t zoom);

// One floor a content kind draws, and the heights of its sub-resources
// (shop batches and roofs stack above the floor; others lie at it).
struct IndoorFloorDraw {
  size_t floor = 0;
  float height = 0.0f;
};

struct IndoorFloorPlan {
  // Floor numbers and order values, one per floor of the resource.
  const std::vector<int32_t>* numbers = nullptr;
  const std::vector<int32_t>* orders = nullptr;
  int32_t kind = 0;
  bool active = false;
  int32_t chosen_floor = 0;
  bool no_roofs = true;
  // Low-device mode raises every floor by 0.3 height units.
  bool low_device = false;
  // The active building's context height.
  float context_height = 0.0f;
  // Boolean engine parameter 133: storeys get a 3-unit slab.
  bool slab = false;
};

// The floors a node of `plan.kind` emits: a non-active building only its
// chosen floor, except on the side-wall and roof layers, which draw every
// floor; roofs never on the chosen floor nor while `no_roofs`.
std::vector<IndoorFloorDraw> PlanIndoorFloors(const IndoorFloorPlan& plan);
// The height of the k-th (from 1) shop batch or roof above a floor height.
float IndoorStackedHeight(int32_t kind, float floor_height, int32_t k);

}  // namespace maco
