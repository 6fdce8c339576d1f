#include "labels/manager/filters/poi_filter_set.h"

bool PoiFilterSet::Filter(BaseLabelItem* label) {
  (void)label;
  return false;
}

bool PoiFilterSet::Project(vitrel::Camera* camera) {
  (void)camera;
  return false;
}

bool PoiFilterSet::TestLabelScreenBox(BaseLabelItem* label, vitrel::Camera* camera) {
  (void)label;
  (void)camera;
  return false;
}
