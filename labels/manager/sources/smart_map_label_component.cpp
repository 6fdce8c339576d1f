#include "labels/manager/sources/smart_map_label_component.h"

bool SmartMapLabelComponent::QueryAllLabels(std::vector<veld::BaseLabelItemRef>* out) {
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
