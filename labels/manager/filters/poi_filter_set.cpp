#include "labels/manager/filters/poi_filter_set.h"

bool PoiFilterSet::Filter(BaseLabelItem* label) {
  (void)label;
  return false;
}

bool PoiFilterSet::Add(const veld::PoiFilterRecord* record) {
  (void)record;
  return false;
}

bool PoiFilterSet::Remove(const std::string& name, int32_t list) {
  (void)name;
  (void)list;
  return false;
}

bool PoiFilterSet::Clear(int32_t list, int32_t group) {
  (void)list;
  (void)group;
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
