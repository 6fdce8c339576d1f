#include "labels/manager/sources/smart_map_label_set.h"

size_t SmartMapLabelSet::AddLabels(BaseLabelHashMap& labels, const BaseLabelHashMap& standard,
                                   const BaseLabelHashMap& poi) {
  (void)labels;
  (void)standard;
  (void)poi;
  return 0;
}
