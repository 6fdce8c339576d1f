/*
 * Computes the floor-switch animation and the floor heights as plain functions of their arguments,
 * keeping nothing between calls. StepIndoorFloorSwitch turns the stored state into what this pass
 * draws plus a `next` state, so the animation advances only if the caller stores `next`.
 * PlanIndoorFloors picks one building's floors and gives each a base height, from which
 * IndoorStackedHeight then offsets shop batches and roofs.
 */
#include "map_base/indoor/indoor_layout_node.h"

#include <algorithm>

#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/senior/senior_indoor_parser_constants.h"

namespace maco {

namespace {

// Shrinks as the zoom grows: 1840 - 80 x 18 = 400 at zoom 18, and 0 at zoom 23.
int32_t SwitchSpan(int32_t zoom) { return kIndoorSwitchSpan - kIndoorSwitchPerZoom * zoom; }

// The previous building as the stored state places it.
IndoorSwitchDraw PreviousDraw(const IndoorFloorAnimation& state) {
  IndoorSwitchDraw draw;
  draw.drawn = true;
  // Going up, the building being left stays at height 0 and full opacity while the active one
  // descends onto it; otherwise it takes the stored offset and alpha, rising as it fades.
  if (state.direction == kIndoorSwitchMovingUp) return draw;
  draw.height = static_cast<float>(state.offset);
  draw.alpha = state.alpha;
  return draw;
}

bool SwitchRunning(uint8_t direction) {
  return direction >= kIndoorSwitchStartUp && direction <= kIndoorSwitchMovingUp;
}

}  // namespace

IndoorSwitchFrame StepIndoorFloorSwitch(const IndoorFloorAnimation& state, bool has_record, bool has_active,
                                        bool has_previous, int32_t zoom) {
  IndoorSwitchFrame frame;
  // Ends a switch that has had neither record nor active building for ten counted passes; the
  // offset moves only with an active building, so the switch could otherwise stay unfinished.
  const bool idle = !has_record && !has_active && state.counter == kIndoorSwitchIdleCounter;
  const uint8_t d = idle ? kIndoorSwitchNone : state.direction;
  const int32_t span = SwitchSpan(zoom);
  int32_t offset = state.offset;
  float alpha = state.alpha;
  uint8_t moving = d;
  bool previous_done = false;
  const bool previous_drawable = has_previous && SwitchRunning(state.direction);
  switch (d) {
    case kIndoorSwitchStartUp:
      if (previous_drawable) frame.previous_first = PreviousDraw(state);
      previous_done = true;
      offset = span;
      moving = kIndoorSwitchMovingUp;
      alpha = kIndoorSwitchMinAlpha;
      break;
    case kIndoorSwitchStartDown:
      offset = 0;
      moving = kIndoorSwitchMovingDown;
      alpha = 1.0f;
      break;
    case kIndoorSwitchMovingUp:
      if (previous_drawable) frame.previous_first = PreviousDraw(state);
      previous_done = true;
      moving = kIndoorSwitchMovingUp;
      break;
    case kIndoorSwitchFinished:
      moving = kIndoorSwitchNone;
      break;
    default:
      break;
  }
  if (has_active) {
    frame.active.drawn = true;
    // Draws with the values from before this pass's step; the advanced offset and alpha below go
    // into `next`. Going down, the active building rests at 0 and the offset moves the previous
    // one.
    frame.active.height = moving == kIndoorSwitchMovingDown ? 0.0f : static_cast<float>(offset);
    frame.active.alpha = moving == kIndoorSwitchMovingDown ? 1.0f : alpha;
    const int32_t k = (zoom - kIndoorSwitchStepZoom) * kIndoorSwitchStepPerZoom;
    if (moving == kIndoorSwitchMovingUp) offset += k - kIndoorSwitchStep;
    if (moving == kIndoorSwitchMovingDown) offset += kIndoorSwitchStep - k;
    const float fraction = span != 0 ? static_cast<float>(offset) / static_cast<float>(span) : 1.0f;
    alpha = std::max(1.0f - fraction, kIndoorSwitchMinAlpha);
  }
  // Going down, the previous building follows the active one, so in both directions the lower
  // building is laid out first.
  if (!previous_done && previous_drawable) frame.previous_last = PreviousDraw(state);
  frame.more_frames = moving != kIndoorSwitchNone && moving != kIndoorSwitchFinished;

  // At zoom 18 the step is 60: going up, the offset runs 400, 340, ... 40, then -20 ends the
  // switch on the seventh pass; going down, it ends at 420.
  const bool finished =
      (moving == kIndoorSwitchMovingDown && offset >= span) || (moving == kIndoorSwitchMovingUp && offset < 1);
  frame.next = state;
  if (finished || moving == kIndoorSwitchNone) {
    frame.drop_previous = true;
    frame.next.counter = 0;
    frame.next.offset = 0;
  } else {
    if (!has_record && !has_active) ++frame.next.counter;
    frame.next.offset = offset;
  }
  frame.next.direction = finished ? kIndoorSwitchFinished : moving;
  frame.next.alpha = finished ? 1.0f : alpha;
  return frame;
}

std::vector<IndoorFloorDraw> PlanIndoorFloors(const IndoorFloorPlan& plan) {
  std::vector<IndoorFloorDraw> out;
  // Both lists are indexed together below, so a missing or mismatched list yields no floors.
  if (plan.numbers == nullptr || plan.orders == nullptr || plan.numbers->size() != plan.orders->size()) return out;
  float base = plan.low_device ? kIndoorLowShopUnits * kIndoorHeightUnit : 0.0f;
  if (plan.active) base += plan.context_height;
  const float storey = kIndoorStoreyMetres * kIndoorHeightUnit + (plan.slab ? kIndoorStoreySlab : 0.0f);
  const bool every_floor = plan.kind == kIndoorContentSides || plan.kind == kIndoorContentRoofs;
  for (size_t i = 0; i < plan.numbers->size(); ++i) {
    const int32_t number = (*plan.numbers)[i];
    const bool chosen = number == plan.chosen_floor;
    if (!plan.active && !every_floor && !chosen) continue;
    if (plan.kind == kIndoorContentRoofs && (plan.no_roofs || chosen)) continue;
    const int32_t order = (*plan.orders)[i];
    // Orders 1 and below lie at the base; order 3 lies two storeys above it.
    const float height = order < 1 ? base : base + static_cast<float>(order - 1) * storey;
    out.push_back({i, height});
  }
  return out;
}

float IndoorStackedHeight(int32_t kind, float floor_height, int32_t k) {
  const float low = kIndoorLowShopUnits * kIndoorHeightUnit;
  if (kind == kIndoorContentShops) return floor_height + static_cast<float>(k) * low;
  if (kind == kIndoorContentRoofs) {
    // The first roof sits one low shop height short of a full storey above its floor, and each
    // further k adds that same distance.
    return floor_height + static_cast<float>(k) * (kIndoorStoreyMetres * kIndoorHeightUnit - low);
  }
  return floor_height;
}

}  // namespace maco
