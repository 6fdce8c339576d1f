/*
 * Decides for single labels whether style visibility, 3D occlusion or the navigation status hides
 * them. A filter that lacks a label, a view or the data it needs answers false, so the label stays
 * visible. The occlusion filter also has a frame counter, driven by StepFrame apart from Filter,
 * and a height offset shared process-wide through one atomic.
 */
#include "labels/manager/filters/label_filters.h"

#include <atomic>
#include <cmath>

#include "glyph/label_base/base_label_item.h"
#include "labels/manager/filters/label_filter_view.h"

namespace veld {

namespace {

// The function-local static is built on first use, so callers do not depend on static
// initialisation order. Relaxed access is enough for a lone value that guards no other data.
std::atomic<float>& HeightOffset() {
  static std::atomic<float> offset{veld::kDefaultLabelHeightOffset};
  return offset;
}

}  // namespace

float GetLabelHeightOffset() { return HeightOffset().load(std::memory_order_relaxed); }

void SetLabelHeightOffset(float offset) { HeightOffset().store(offset, std::memory_order_relaxed); }

bool LabelType2Filter::Filter(veld::BaseLabelItem* label) {
  if (label == nullptr || m_view == nullptr) return false;
  if (label->label_type != veld::kType2FilteredTypeA && label->label_type != veld::kType2FilteredTypeB) return false;
  if (!m_view->HasCurrentStyle()) return false;
  const int32_t level = static_cast<int32_t>(m_view->GetCameraZoom());
  const int32_t dataLevel = m_view->GetDataLevel(veld::kType2FilterDataType, level);
  bool visible = false;
  if (!m_view->GetStyleEntryVisibility(veld::kType2FilterStyleKey, level, dataLevel, &visible)) return false;
  if (label->kind == veld::kLabelKindPoint) return !visible;
  if (label->kind == veld::kLabelKindLine) return visible;
  return false;
}

bool LabelOcclusionFilter::IsEnabled() {
  if (m_view == nullptr) return false;
  // The bypass is tested before the camera and component queries, so the filter counts as enabled
  // even in a view that has neither.
  if (m_view->GetBoolParam(veld::kBoolOcclusionBypass)) return true;
  int32_t state = 0;
  if (!m_view->GetCamera3DState(&state) || state <= 0) return false;
  if (!m_view->HasOcclusionComponent()) return false;
  return m_view->QueryOcclusionInUse();
}

bool LabelOcclusionFilter::Filter(veld::BaseLabelItem* label) {
  if (label == nullptr || m_view == nullptr) return false;
  const veld::LabelOcclusionRecord* record = label->OcclusionRecord();
  if (label->kind != veld::kLabelKindPoint || record == nullptr || !record->WantsOcclusionTest()) return false;
  if (!m_view->HasCamera() || !m_view->HasOcclusionComponent()) return false;
  float height = record->GetOcclusionHeight();
  // A height of 0 is passed on as it is; with the default offset a height of 10 is queried as
  // 16.698324.
  if (std::fabs(height) > veld::kOcclusionHeightEpsilon) height += GetLabelHeightOffset();
  return m_view->QueryAnchorOcclusion(label->world_x, label->world_y, height, veld::kOcclusionQueryMode,
                                      veld::kOcclusionQueryTolerance) == veld::kOcclusionAnswerOccluded;
}

bool LabelOcclusionFilter::StepFrame(int32_t stateCode, bool providerBecameActive) {
  if (stateCode == veld::kOcclusionRestartState) m_frameCounter = 0;
  bool answer = false;
  if (m_frameCounter == veld::kOcclusionPokeFrame || providerBecameActive) {
    if (m_view != nullptr) m_view->RefreshOcclusionState();
  } else {
    answer = m_frameCounter == veld::kOcclusionAnswerFrame;
  }
  // Counting to one past the stop value makes the true answer a single event. After a restart,
  // with no provider change, successive calls see 0, 1 (refresh), 2, 3 (true) and then 4, where
  // the counter rests.
  if (m_frameCounter <= veld::kOcclusionCounterStop) ++m_frameCounter;
  return answer;
}

bool LabelViewStatusFilter::Filter(veld::BaseLabelItem* label) {
  return label != nullptr && m_active && m_status == veld::kViewStatusHidePoints &&
         label->kind == veld::kLabelKindPoint;
}

}  // namespace veld
