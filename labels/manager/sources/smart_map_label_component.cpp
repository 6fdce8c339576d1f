#include "labels/manager/sources/smart_map_label_component.h"

namespace veld {

bool SmartMapLabelComponent::QueryAllLabels(std::vector<BaseLabelItemRef>* out) {
  (void)out;
  return false;
}

bool SmartMapLabelComponent::QueryShownLabels(std::vector<veld::BaseLabelItemRef>* out) {
  (void)out;
  return false;
}

void SmartMapLabelComponent::Restyle(vitrel::Framework* framework, int32_t level) {
  (void)framework;
  (void)level;
}

void SmartMapLabelComponent::Complete() {}

}  // namespace veld
