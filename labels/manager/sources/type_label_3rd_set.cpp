#include "labels/manager/sources/type_label_3rd_set.h"

size_t TypeLabel3rdSet::CollectLabels(BaseLabelHashMap& labels, vitrel::Framework* framework,
                                      const std::vector<BaseLabelItemRef>* collected) {
  (void)labels;
  (void)framework;
  (void)collected;
  return 0;
}

size_t TypeLabel3rdSet::DropCreatedItems() { return 0; }
