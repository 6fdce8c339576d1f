/*
 * Forwards the two queries to the source and restyles by listing its labels into a reused scratch
 * vector; without a source all three calls do nothing.
 */
#include "labels/manager/sources/smart_map_label_component.h"

namespace veld {

void SmartMapLabelComponent::QueryLabelsA(std::vector<BaseLabelItemRef>* out) {
  if (m_source != nullptr && out != nullptr) m_source->AppendLabels(false, out);
}

void SmartMapLabelComponent::QueryLabelsB(std::vector<BaseLabelItemRef>* out) {
  if (m_source != nullptr && out != nullptr) m_source->AppendLabels(true, out);
}

void SmartMapLabelComponent::Restyle(const LabelStyleContext& context) {
  if (m_source == nullptr) return;
  m_scratch.clear();
  m_source->AppendLabels(false, &m_scratch);
  for (const BaseLabelItemRef& label : m_scratch) {
    if (!label) continue;
    label->UpdateStyle(context);
    label->prepared = 1;
  }
  // Emptied at once so that no label reference is held until the next restyle.
  m_scratch.clear();
}

}  // namespace veld
