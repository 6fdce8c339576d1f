// The custom label styles of the host: a filter of type 2 (priority 40)
// that hides point labels by their style key (and sub key) at the current
// zoom level, or, inverted, hides every label that matches none of its
// parameters. The label controller adds it to the labels manager's filter
// list while it holds parameters.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "labels/manager/filters/label_filter.h"

namespace veld {

class ILabelFilterView;

inline constexpr int32_t kCustomStyleFilterPriority = 40;

// One custom style: style key, sub key and two level bounds that the filter
// keeps but does not compare (the level range tested is the label's own).
struct CustomStyleParam {
  int32_t styleKey = 0;
  int32_t subKey = 0;
  int32_t levelBoundA = 0;
  int32_t levelBoundB = 0;
};

class CustomStyleLabelFilter : public LabelFilter {
 public:
  CustomStyleLabelFilter();
  ~CustomStyleLabelFilter() override;

  // True (hide) for null, for a label without a style record and before
  // the first AddParams; else invert XOR "a parameter matches".
  bool Filter(veld::BaseLabelItem* label) override;

  // Appends the first `count` parameters (dropping the kept ones first when
  // `invert` differs from the current flag) and answers `count`; 0 and
  // nothing changed for a count below 1 or an empty vector. `view` is
  // where the zoom level is read.
  int32_t AddParams(const std::vector<veld::CustomStyleParam>& params, int32_t count, bool invert, bool coarse,
                    ILabelFilterView* view);
  // Deletes every parameter; answers how many there were.
  int32_t ClearParams();

  size_t GetParamCount() const { return m_params.size(); }
  bool IsInverted() const { return m_invert; }
  bool IsCoarse() const { return m_coarse; }

 private:
  bool Matches(const veld::CustomStyleParam& param, veld::BaseLabelItem* label, int32_t level) const;

  bool m_invert = false;
  std::vector<std::unique_ptr<veld::CustomStyleParam>> m_params;
  ILabelFilterView* m_view = nullptr;
  bool m_coarse = false;
};

}  // namespace veld
