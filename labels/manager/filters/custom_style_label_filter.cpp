/*
 * Keeps a list of style parameters and decides per label whether they hide it. AddParams fills the
 * list and stores the view and the two flags; Filter reads the zoom from that view and tries the
 * parameters through Matches until one fits. The view is borrowed, so it has to outlive the calls
 * to Filter or be replaced by a later AddParams.
 */
#include "labels/manager/filters/custom_style_label_filter.h"

#include "glyph/label_base/base_label_item.h"
#include "labels/manager/filters/label_filter_constants.h"
#include "labels/manager/filters/label_filter_view.h"

namespace veld {

CustomStyleLabelFilter::CustomStyleLabelFilter()
    : LabelFilter(veld::kCustomStyleFilterPriority, veld::kLabelFilterTypeStyle) {}

CustomStyleLabelFilter::~CustomStyleLabelFilter() = default;

int32_t CustomStyleLabelFilter::AddParams(const std::vector<veld::CustomStyleParam>& params, int32_t count, bool invert,
                                          bool coarse, ILabelFilterView* view) {
  if (count < 1 || params.empty()) return 0;
  // Never read past the vector, whatever count the caller gives.
  if (static_cast<size_t>(count) > params.size()) count = static_cast<int32_t>(params.size());
  // One view and one coarse flag serve the whole list, so the latest call also changes how
  // parameters kept from earlier calls match.
  m_view = view;
  m_coarse = coarse;
  if (invert != m_invert) {
    m_invert = invert;
    m_params.clear();
  }
  for (int32_t i = 0; i < count; ++i) m_params.push_back(std::make_unique<veld::CustomStyleParam>(params[i]));
  return count;
}

int32_t CustomStyleLabelFilter::ClearParams() {
  const int32_t count = static_cast<int32_t>(m_params.size());
  m_params.clear();
  return count;
}

bool CustomStyleLabelFilter::Matches(const veld::CustomStyleParam& param, veld::BaseLabelItem* label,
                                     int32_t level) const {
  // Line labels are decided by the coarse flag alone; neither keys nor levels are read for them.
  if (label->kind == veld::kLabelKindLine) return m_coarse;
  if (label->kind != veld::kLabelKindPoint) return false;
  veld::LabelKeyRecord keys;
  label->GetKeys(&keys);
  // The label's own levels; a label without any keeps 0..0xFFFF (every
  // level).
  const int32_t minLevel = label->GetStyleValue1();
  const int32_t maxLevel = label->GetStyleValue2();
  if (level < minLevel || level > maxLevel) return false;
  if (keys.mainKey != param.styleKey) return false;
  return m_coarse || keys.subKey == param.subKey;
}

bool CustomStyleLabelFilter::Filter(veld::BaseLabelItem* label) {
  if (label == nullptr || !label->StyleRecord().HasStyleRecord() || m_view == nullptr) return true;
  // The cast drops the fraction: zoom 15.9 is tested as level 15.
  const int32_t level = static_cast<int32_t>(m_view->GetCameraZoom());
  bool matched = false;
  for (const std::unique_ptr<veld::CustomStyleParam>& param : m_params) {
    if (Matches(*param, label, level)) {
      matched = true;
      break;
    }
  }
  // With an empty list nothing matches, so the plain filter keeps the label and the inverted one
  // hides it.
  return m_invert != matched;
}

}  // namespace veld
