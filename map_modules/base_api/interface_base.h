// Base of every facet of a map view: an engine reference-counted object that
// answers its facet id. The facet ids of a map view are fixed here.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace veld {

class IInterfaceBase : public vitrel::RefCounted {
 public:
  IInterfaceBase() {}
  ~IInterfaceBase() override {}
  // The facet id this object answers.
  virtual int32_t getInterfaceId() const = 0;
};

// Facet ids of a map view.
enum MapFacetId : int32_t {
  kFacetCounter3 = 3,
  kFacetCollision = 7,
  kFacetStyleElements = 8,
  kFacetOverlayTextures = 10,
  kFacetOverlays = 11,
  kFacetBusinessData = 12,
  kFacetViewStates = 13,
  kFacetAnimations = 14,
  kFacetMessageManager = 15,
  kFacetPosture = 16,
};

// Entries of a view's facet table: ids 0 to 16.
inline constexpr int32_t kMapFacetTableSize = 17;

}  // namespace veld
