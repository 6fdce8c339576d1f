/*
 * Lays out the labels that the labels manager has collected, one node per kind of label. Layout
 * starts a new drawn set and goes either to the cards or to the show groups; the group pass moves
 * label alphas towards 1 and records the drawn keys. The fading pass then moves labels that are
 * leaving towards 0 and skips keys already recorded, so it must run second. Alpha and the time of
 * its last step live on the label, not on the node, and an unfinished fade-in requests another
 * frame.
 */
#include "labels/scene/label_layout_node.h"

#include <math.h>

#include <algorithm>

#include "app/app_clock.h"
#include "labels/manager/card_offscreen.h"
#include "labels/manager/filters/label_filter_constants.h"
#include "labels/manager/filters/poi_filter_set.h"
#include "labels/manager/labels_manager.h"
#include "labels/scene/label_render_queue.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_host.h"
#include "map_base/core/param/core_frame_requests.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "render/base/state_machine.h"

namespace veld {

using namespace label_scene;

namespace {

// Must be a power of two, because probing uses size - 1 as a bit mask. Doubling in Grow keeps that
// true.
constexpr size_t kMinKeySlots = 64;
// Layout state values of the labels manager.
constexpr int32_t kLayoutStateIncomplete = 0;
// LayoutGroups first sets the laid out state and LayoutList overwrites it as it meets labels in
// other states. The last write wins; the values are not ranked.
constexpr int32_t kLayoutStateGlyphsPending = 2;
constexpr int32_t kLayoutStateFading = 3;
constexpr int32_t kLayoutStateLaidOut = 4;
// The POI filter set's state in which every point label is tested again,
// and the one in which the filtered byte stands.
constexpr int32_t kPoiFilterRetest = veld::kPoiFilterStateProjected;
constexpr int32_t kPoiFilterKeep = veld::kPoiFilterStateStale;

bool IsNoFadeType(uint32_t type) {
  for (uint32_t t : kNoFadeTypes) {
    if (t == type) return true;
  }
  return false;
}

// Wall clock time can step backwards, which StepAlpha allows for.
int64_t NowMs() { return orvo_app::AppWallClockMicros() / 1000; }

}  // namespace

// --- LabelKeySet --------------------------------------------------------------------

size_t LabelKeySet::Slot(uint64_t key, size_t mask) {
  // The mask keeps only the low bits, so the high bits of the key are folded into them first. The
  // unsigned multiplication wraps by definition.
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  return static_cast<size_t>(key) & mask;
}

// Keeps the allocated slots for the next layout. Old keys stay in m_keys but are ignored, since a
// slot counts only when its m_used byte is set.
void LabelKeySet::Clear() {
  if (m_size == 0) return;
  std::fill(m_used.begin(), m_used.end(), 0);
  m_size = 0;
}

bool LabelKeySet::Contains(uint64_t key) const {
  // An empty table has no valid mask, as size - 1 would wrap around.
  if (m_keys.empty()) return false;
  const size_t mask = m_keys.size() - 1;
  // Linear probing ends at the first unused slot. Insert keeps at least half of the slots unused,
  // so the loop terminates, and as single keys are never removed, a gap proves the key absent.
  for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
    if (m_used[i] == 0) return false;
    if (m_keys[i] == key) return true;
  }
}

// Returns true only for a new key, which callers use to draw a label once. With 64 slots, the call
// made while 32 keys are stored grows the table first, since 33 * 2 is more than 64.
bool LabelKeySet::Insert(uint64_t key) {
  if ((m_size + 1) * 2 > m_keys.size()) Grow();
  const size_t mask = m_keys.size() - 1;
  for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
    if (m_used[i] == 0) {
      m_used[i] = 1;
      m_keys[i] = key;
      ++m_size;
      return true;
    }
    if (m_keys[i] == key) return false;
  }
}

void LabelKeySet::Grow() {
  std::vector<uint64_t> keys;
  std::vector<uint8_t> used;
  keys.swap(m_keys);
  used.swap(m_used);
  const size_t slots = std::max(kMinKeySlots, keys.size() * 2);
  m_keys.assign(slots, 0);
  m_used.assign(slots, 0);
  // Insert counts the keys again while they are placed under the new mask. It cannot grow again in
  // this loop, because the new table has at least twice the old slots.
  m_size = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (used[i] != 0) Insert(keys[i]);
  }
}

// --- LabelLayoutNode ----------------------------------------------------------------

LabelLayoutNode::LabelLayoutNode(Kind kind, LabelScene* scene, int32_t order, int32_t id)
    : m_kind(kind), m_scene(scene), m_id(id) {
  SetOrder(order);
}

// Route name nodes accept all groups because their labels are picked one by one in DrawsLabel.
// Card nodes take none.
bool LabelLayoutNode::SkipsGroup(uint16_t group) const {
  switch (m_kind) {
    case kGroup:
      return group == kGroupSingle || group == kGroup3D;
    case kSingleGroup:
      return group != kGroupSingle;
    case k3DGroup:
      return group != kGroup3D;
    case kRouteNames:
      return false;
    case kCard:
      return true;
  }
  return true;
}

// While m_routeNamesApart is set, route names are left to the route name node; otherwise the group
// nodes draw them too.
bool LabelLayoutNode::DrawsLabel(const veld::BaseLabelItem* label) const {
  const bool routeName = label->kind == veld::kLabelKindNaviLine;
  if (m_kind == kRouteNames) return routeName;
  return !(routeName && m_routeNamesApart);
}

void LabelLayoutNode::SetAlpha(float alpha) {
  if (m_kind == kSingleGroup) m_alpha = alpha;
}

// A negative time means that no step has been taken yet, so the next StepAlpha only records its
// time and leaves alpha alone.
void LabelLayoutNode::StartFade(veld::BaseLabelItem* label) { label->fade_step_ms = -1; }

void LabelLayoutNode::StepAlpha(veld::BaseLabelItem* label, float target, float durationMs, int64_t nowMs) {
  const int64_t last = label->fade_step_ms;
  label->fade_step_ms = nowMs;
  if (last < 0) return;
  if (durationMs <= 0.0f) {
    label->alpha = target;
    return;
  }
  // Linear in elapsed time: 50 ms of a 200 ms fade give a step of 0.25, so 0.5 becomes 0.75 and
  // 0.9 stops at 1. If the clock went backwards, the step is 0.
  const float step = static_cast<float>(nowMs - std::min(last, nowMs)) / durationMs;
  if (label->alpha < target) {
    label->alpha = std::min(target, label->alpha + step);
  } else {
    label->alpha = std::max(target, label->alpha - step);
  }
}

void LabelLayoutNode::Layout(vitrel::LayoutParameter* lp) {
  ++m_layouts;
  // The set covers a single layout of this node; keys kept from the previous one would suppress
  // labels that must be drawn again.
  m_drawn.Clear();
  LabelsManager* labels = m_scene != nullptr ? m_scene->GetLabelsManager() : nullptr;
  if (labels == nullptr) return;
  if (m_kind == kCard) {
    LayoutCards(lp, labels);
    return;
  }
  LayoutGroups(lp, labels);
}

void LabelLayoutNode::LayoutGroups(vitrel::LayoutParameter* lp, LabelsManager* labels) {
  CZvMapUserParameter* params = m_scene->GetUserParameters();
  vitrel::StateMachine* states = m_scene->GetStates();
  if (params == nullptr || states == nullptr) return;
  CZvMapCameraControl* camera = params->getCameraControlSet()->current();
  if (camera != nullptr) {
    const CamWorldRect viewport = camera->GetViewportRect();
    float matrix[16];
    ScreenProjection(static_cast<float>(viewport.right - viewport.left),
                     static_cast<float>(viewport.bottom - viewport.top), matrix);
    labels->SetCollectMatrix(matrix);
  }
  labels->SetLayoutState(kLayoutStateLaidOut);
  labels->SetDrawnSpecialCount(0);
  RefreshLabelController* refresh = params->GetLabelState().GetRefreshController();

  // Level gate: below the level of the last refresh the labels go, unless
  // they are kept while zooming out.
  if (states->GetBool(kBoolRefreshOnLevelChange) && states->GetBool(kBoolZoomLevelChanged)) {
    refresh->refreshLabelImmediately(RefreshLabelController::kSourceLabelContent);
  }
  const float zoom = camera != nullptr ? camera->param().zoomLevel : 0.0f;
  // Whole levels are compared: after a refresh at 15.2, zoom 14.9 clears the labels, while 15.0
  // does not. The early return also skips the fading pass. Without a camera the zoom counts as 0.
  if (static_cast<int32_t>(zoom) < static_cast<int32_t>(labels->Viewport().GetLastRefreshZoom())) {
    if (!states->GetBool(kBoolKeepOnZoomOut)) {
      labels->ClearAll();
      m_scene->NotifyLabelsCleared();
      return;
    }
    if (states->GetBool(kBoolZoomLevelChanged)) states->SetBool(kBoolZoomLevelChanged, false);
  }

  // The show groups this node draws, show class 1 first.
  auto* poiFilter = dynamic_cast<PoiFilterSet*>(labels->Filters().FindFilter(veld::kLabelFilterTypePoiSet));
  const int64_t nowMs = NowMs();
  bool settled = true;
  int32_t count = 0;
  for (int32_t showClass : {1, 0}) {
    for (const auto& group : labels->GetShowTree(showClass)) {
      if (SkipsGroup(group.first)) continue;
      // The call stands left of && on purpose: with settled first, one unfinished group would stop
      // the later groups from being laid out.
      settled = LayoutList(lp, labels, group.second, poiFilter, showClass, nowMs, &count) && settled;
    }
  }
  labels->AddLaidOutCount(count);
  if (!settled) CoreFrameRequests::RequireRenderEx(m_scene->GetFramework(), kRenderRequestKind, kRenderRequestArgument);

  const int32_t order = GetOrder();
  if (m_kind == kRouteNames || order == kOrderSingleGroup || order == kOrderGroup || order == kOrder3DGroup) {
    LayoutFading(lp, labels, nowMs);
  }
}

// Applies to show class 0 only. In the keep state the stored byte decides for labels of any kind;
// otherwise only point labels can be hidden, and the retest state recomputes their byte first.
bool LabelLayoutNode::IsHiddenByPoiFilter(veld::BaseLabelItem* label, PoiFilterSet* poiFilter,
                                          int32_t showClass) const {
  if (showClass != 0 || poiFilter == nullptr) return false;
  if (label->label_type == kTypeAlwaysFiltered) return true;
  const int32_t state = poiFilter->GetState();
  if (state == kPoiFilterKeep) return label->filtered != 0;
  if (label->kind != veld::kLabelKindPoint) return false;
  if (state == kPoiFilterRetest) {
    // Cleared before the test, so a label that no longer qualifies for it does not keep an old
    // result.
    label->filtered = 0;
    LabelSceneHost* host = m_scene->GetHost();
    vitrel::Camera* camera = host != nullptr ? host->GetCamera() : nullptr;
    if (label->MatchesTypeClass(kTypeClassPoint) && !label->IsExternalBusinessLabel() &&
        poiFilter->TestLabelScreenBox(label, camera)) {
      label->filtered = 1;
    }
  }
  return label->filtered != 0;
}

bool LabelLayoutNode::LayoutList(vitrel::LayoutParameter* lp, LabelsManager* labels,
                                 const std::vector<veld::BaseLabelItemRef>& list, PoiFilterSet* poiFilter,
                                 int32_t showClass, int64_t nowMs, int32_t* count) {
  // Both pointers are used unchecked because LayoutGroups returns early when either is null.
  CZvMapUserParameter* params = m_scene->GetUserParameters();
  vitrel::StateMachine* states = m_scene->GetStates();
  if (!params->HasProcessedAllLabel()) labels->SetLayoutState(kLayoutStateIncomplete);
  const bool fading = !states->GetBool(kBoolFirstFrame) && states->GetBool(kBoolFadeIn);
  const float duration = states->GetFloat(kFloatFadeDuration);
  bool changing = false;
  for (const veld::BaseLabelItemRef& ref : list) {
    veld::BaseLabelItem* label = ref.Get();
    if (label == nullptr || !DrawsLabel(label)) continue;
    // Counted before the filter and the duplicate check, so the total includes labels that end up
    // not drawn.
    ++*count;
    if (IsHiddenByPoiFilter(label, poiFilter, showClass)) continue;
    if (!fading) {
      label->alpha = 1.0f;
      // Resetting the step time keeps a later fade from treating the whole time spent at full
      // alpha as one huge step.
      StartFade(label);
    } else if (IsNoFadeType(label->label_type)) {
      label->alpha = 1.0f;
    } else if (!(label->kind == veld::kLabelKindLine && label->AlongLine().IsFadeFrozen())) {
      // StepAlpha is the fallback for when the label's own animation returns false; running both
      // would move alpha twice.
      if (!label->AlongLine().AnimationChangeLabelAlpha(duration, 1.0f)) StepAlpha(label, 1.0f, duration, nowMs);
      if (fabsf(label->alpha - 1.0f) > kAlphaSettled) changing = true;
    }
    if (label->alpha > 0.0f) {
      // A second reference with the same key is not laid out again.
      if (m_drawn.Insert(label->GetLabelKey())) {
        label->LayoutWithAlpha(lp, m_alpha);
        if (label->label_type == kTypeSpecialCounted) labels->SetDrawnSpecialCount(labels->GetDrawnSpecialCount() + 1);
      }
      if (!label->AlongLine().IsGlyphRunsBuilt()) labels->SetLayoutState(kLayoutStateGlyphsPending);
    }
    if (fading && label->alpha > 0.0f && label->alpha < 1.0f) labels->SetLayoutState(kLayoutStateFading);
  }
  return !changing;
}

void LabelLayoutNode::LayoutFading(vitrel::LayoutParameter* lp, LabelsManager* labels, int64_t nowMs) {
  labels->UpdateFadingLabels();
  vitrel::StateMachine* states = m_scene->GetStates();
  const float duration = states->GetFloat(kFloatFadeDuration);
  const bool buildingAlpha = states->GetBool(kBoolBuildingPoiAlpha);
  const int32_t order = GetOrder();
  for (const auto& entry : labels->GetFadingMap()) {
    veld::BaseLabelItem* label = entry.second.Get();
    // Tested before alpha is touched, so a label this node has just shown is not pulled back
    // towards 0.
    if (label == nullptr || m_drawn.Contains(entry.first) || !DrawsLabel(label)) continue;
    if (!label->AlongLine().AnimationChangeLabelAlpha(duration, 0.0f)) StepAlpha(label, 0.0f, duration, nowMs);
    bool draw;
    if (m_kind == kRouteNames) {
      draw = true;
    } else if (buildingAlpha) {
      // With building alpha on, labels are split by order: lines go to the single group node, flat
      // points to the group node and 3D points to the 3D node. Other kinds are not drawn by these
      // nodes.
      draw = (label->kind == veld::kLabelKindLine && order == kOrderSingleGroup) ||
             (label->kind == veld::kLabelKindPoint && !label->StyleRecord().IsStyle3D() && order == kOrderGroup) ||
             (label->kind == veld::kLabelKindPoint && label->StyleRecord().IsStyle3D() && order == kOrder3DGroup);
    } else {
      draw = order != kOrder3DGroup;
    }
    if (draw && m_drawn.Insert(entry.first)) label->LayoutWithAlpha(lp, m_alpha);
  }
}

void LabelLayoutNode::LayoutCards(vitrel::LayoutParameter* lp, LabelsManager* labels) {
  // The scene needs no check here, since Layout obtained labels through it.
  if (m_id == kIdCardBatchNode) {
    DrawLabelCardBatch(labels, m_scene->GetFramework(), lp);
    return;
  }
  // The node of the second card manager.
  vitrel::StateMachine* states = m_scene->GetStates();
  if (veld::CardOffscreenManager* cards = labels->GetCardOffscreen(1)) {
    cards->Draw(lp);
    cards->Update(nullptr, states != nullptr && states->GetBool(kBoolCardBatchDrawn));
  }
}

void LabelLayoutNode::ScreenProjection(float width, float height, float out[16]) {
  // Column-major; pixels with y down to clip space, depth 0..1 to -1..1.
  for (int32_t i = 0; i < 16; ++i) out[i] = 0.0f;
  // For a 1000 by 500 viewport, x = 1000 gives 1000 * 0.002 - 1 = 1, y = 0 gives 1 and y = 500
  // gives -1. An empty side gets scale 0 instead of a division by zero.
  out[0] = width > 0.0f ? 2.0f / width : 0.0f;
  out[5] = height > 0.0f ? -2.0f / height : 0.0f;
  out[10] = 2.0f;
  out[12] = -1.0f;
  out[13] = 1.0f;
  out[14] = -1.0f;
  out[15] = 1.0f;
}

}  // namespace veld
