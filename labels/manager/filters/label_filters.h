// The filters the labels manager builds itself: the type-2 filter (the
// feature's style at the current data level), the occlusion filter with its
// frame counter, and the view-status filter of navigation.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "labels/manager/filters/label_filter.h"
#include "labels/manager/filters/label_filter_constants.h"

namespace veld {

class ILabelFilterView;

// The height every occlusion test adds to a non-zero anchor height
// (process-wide; veld::kDefaultLabelHeightOffset at start).
float GetLabelHeightOffset();
void SetLabelHeightOffset(float offset);

// Hides road-name labels of types 0x20002 and 0x40002 by the style entry of
// the feature at the current data level: a point label when the entry is
// not visible at that level, a line label when it is.
class LabelType2Filter : public LabelFilter {
 public:
  explicit LabelType2Filter(ILabelFilterView* view)
      : LabelFilter(veld::kType2FilterPriority, veld::kLabelFilterTypeStyle), m_view(view) {}
  bool Filter(veld::BaseLabelItem* label) override;

 private:
  ILabelFilterView* m_view;
};

// Hides point labels that 3D content occludes, and counts frames after a
// state change so that the label pass refreshes once the occlusion
// component has caught up.
class LabelOcclusionFilter : public LabelFilter {
 public:
  explicit LabelOcclusionFilter(ILabelFilterView* view)
      : LabelFilter(veld::kOcclusionFilterPriority, veld::kLabelFilterTypeOcclusion), m_view(view) {}
  bool Filter(veld::BaseLabelItem* label) override;
  // Enabled under boolean parameter 222, else while the camera is in a 3D
  // state and the occlusion component is in use.
  bool IsEnabled() override;

  // Once per frame: state code 5 restarts the counter; the second frame
  // after it (or a provider that just became active) pokes the occlusion
  // component and answers false; the fourth answers true once.
  bool StepFrame(int32_t stateCode, bool providerBecameActive);
  int32_t GetFrameCounter() const { return m_frameCounter; }

 private:
  ILabelFilterView* m_view;
  int32_t m_frameCounter = 0;
};

// Hides point labels while the navigation view status is 1.
class LabelViewStatusFilter : public LabelFilter {
 public:
  LabelViewStatusFilter() : LabelFilter(veld::kViewStatusFilterPriority, veld::kLabelFilterTypeStyle) {}
  bool Filter(veld::BaseLabelItem* label) override;

  void SetStatus(int32_t status) { m_status = status; }
  int32_t GetStatus() const { return m_status; }
  void SetActive(bool active) { m_active = active; }
  bool IsActive() const { return m_active; }

 private:
  int32_t m_status = veld::kViewStatusNone;
  bool m_active = false;
};

}  // namespace veld
