// The layers of the standard scene.
#pragma once

#include <stdint.h>

#include "map_base/core/config/map_core_layer.h"

namespace maco {

// The base of the standard layers ("background" is this class itself): a
// map-core layer with its type code.
class StandardLayer : public MapCoreLayer {
 public:
  StandardLayer(vitrel::Framework* framework, int32_t type_code) : MapCoreLayer(framework), type_code_(type_code) {}
  ~StandardLayer() override {}
  int32_t GetTypeCode() const { return type_code_; }

 protected:
  bool EngineBool(int32_t id) const;
  int32_t EngineInt(int32_t id) const;
  // The area rule of the polygon and stencil layers.
  bool AreasEnabled() const;

 private:
  int32_t type_code_;
};

// "polygon" and "sprstandardLayer": areas. Enabled with their flag while
// areas are on and either the layer mode is 1 or areas are not hidden.
class StandardPolygonLayer : public StandardLayer {
 public:
  using StandardLayer::StandardLayer;
  bool IsEnabled() const override;
  // Sets the areas bit of the source's flag word; true.
  bool OnConfigured(MapCoreScene* scene) override;
};

// "stencil": enabled as the polygon layer; switches its render queue's
// stencil use on.
class StandardStencilLayer : public StandardLayer {
 public:
  using StandardLayer::StandardLayer;
  bool IsEnabled() const override;
  // Switches the stencil use of the layer's render queue on; true.
  bool OnConfigured(MapCoreScene* scene) override;
  // Whether the layer's render queue uses the stencil (false before the
  // layer is attached to a scene).
  bool UsesStencil() const;
};

// "otherLineLayer": enabled with its flag while other lines are on.
class StandardOtherLineLayer : public StandardLayer {
 public:
  using StandardLayer::StandardLayer;
  bool IsEnabled() const override;
  // Sets the other-lines bit of the source's flag word; true.
  bool OnConfigured(MapCoreScene* scene) override;
};

// A standard layer of a type name with its type code, enabled as the layer
// table says; null for any other name.
StandardLayer* CreateStandardLayer(const char* type, vitrel::Framework* framework);
// The type code of a standard layer (-1 when it is not one).
int32_t StandardLayerTypeCode(const MapCoreLayer* layer);

}  // namespace maco
