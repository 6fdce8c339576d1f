/*
 * Unpacks style ids into their bit fields and keeps a view's label services in one user slot of
 * its framework. Setter and getter meet only in that slot, which holds a plain pointer: whoever
 * installs the services keeps them alive and clears the slot with null before they go. The getter
 * answers null without a framework or without slots.
 */
#include "map_base/poi/point_label_services.h"

#include "render/framework/framework.h"

namespace maco {

namespace {
constexpr uint32_t kStyleTopShift = 28;
constexpr uint32_t kStyleTopMask = 0xF;
constexpr uint32_t kStyleCategoryShift = 20;
constexpr uint32_t kStyleCategoryMask = 0xFF;
constexpr uint32_t kStyleLowMask = 0xFFFFF;
constexpr int32_t kStyleGroupHigh = 10000;
constexpr int32_t kStyleGroupMid = 100;
}  // namespace

static_assert(kPointLabelServicesUserSlot < vitrel::kFrameworkUserSlots, "a user slot of the framework");

// 356565840 gives top 1, category 84 and low bits 50000, hence groups 5, 0, 0. The low bits reach
// 1048575, so the first group can run up to 104.
StyleCode StyleCode::FromId(uint32_t id) {
  StyleCode code;
  code.top = static_cast<uint8_t>((id >> kStyleTopShift) & kStyleTopMask);
  code.category = static_cast<uint8_t>((id >> kStyleCategoryShift) & kStyleCategoryMask);
  const int32_t low = static_cast<int32_t>(id & kStyleLowMask);
  code.groups[0] = low / kStyleGroupHigh;
  code.groups[1] = low / kStyleGroupMid % kStyleGroupMid;
  code.groups[2] = low % kStyleGroupMid;
  code.raw = id;
  return code;
}

int32_t StyleCode::Word(int32_t i) const {
  switch (i) {
    case 0:
      return static_cast<int32_t>(raw);
    case 1:
      return category;
    default:
      return static_cast<int32_t>(raw & kStyleLowMask);
  }
}

PointLabelServices* GetPointLabelServices(const vitrel::Framework* framework) {
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  return slots != nullptr ? static_cast<PointLabelServices*>(slots[kPointLabelServicesUserSlot]) : nullptr;
}

bool SetPointLabelServices(vitrel::Framework* framework, PointLabelServices* services) {
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  if (slots == nullptr) return false;
  slots[kPointLabelServicesUserSlot] = services;
  return true;
}

}  // namespace maco
