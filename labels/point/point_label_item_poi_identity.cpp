// The POI identity of PointLabelItem (PointPoiIdentity,
// point_poi_identity.h): the part is declared below the item, which holds it
// by value; its body reads the item it belongs to.
#include "labels/keys/label_keys.h"
#include "labels/point/point_label_item.h"
#include "labels/point/point_poi_identity.h"

namespace veld {

uint64_t PointPoiIdentity::GetPoiKey() {
  if (poiKey_ == 0) {
    poiKey_ = MakePoiKey(static_cast<uint32_t>(item_.cardInfo()->keys.styleIndex), item_.label_type, classCode,
                         item_.component()->entries().binder.name);
  }
  return poiKey_;
}

void PointPoiIdentity::CopyFrom(const PointPoiIdentity& other) {
  if (&other == this) return;
  classCode = other.classCode;
  subclassCode = other.subclassCode;
  extraValue = other.extraValue;
  poiKey_ = other.poiKey_;
}

void PointPoiIdentity::AppendTypeText(std::string* out) const {
  if (classCode == 0 || out == nullptr) return;
  *out = std::to_string(classCode) + std::to_string(subclassCode);
}

bool PointPoiIdentity::IsIndoorLabel() const {
  return (item_.label_type == kPointLabelIndoorTypeA || item_.label_type == kPointLabelIndoorTypeB) &&
         subclassCode >= kIndoorSubclassFirst && subclassCode <= kIndoorSubclassLast;
}

char16_t* PointPoiIdentity::GetIdString(char16_t* out, int32_t capacityBytes, int32_t type,
                                        const char16_t* text) const {
  int32_t x = 0;
  int32_t y = 0;
  item_.GetAnchor(&x, &y);
  return MakeIdString(out, capacityBytes, type, x, y, static_cast<int32_t>(item_.height), item_.GetFeatureId(), 0,
                      text);
}

}  // namespace veld
