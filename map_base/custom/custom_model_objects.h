// The model API objects the custom factory hands out: a model object bound
// to the model layer and a skeleton object bound to the skeleton layer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_base/custom/custom_scene.h"
#include "render/base/ref_counted.h"

namespace maco {

// Placeholder: binds to its layer and reaches the layer's registry; loading
// model data is not built yet, so SetData refuses every input.
class ModelImp {
 public:
  explicit ModelImp(CustomLayerBase* layer) : layer_(layer) {}
  CustomLayerBase* GetLayer() const { return layer_.Get(); }
  CustomModelRegistry* GetRegistry() const { return layer_ ? layer_->GetRegistry() : nullptr; }
  // False: no data is taken yet.
  bool SetData(const uint8_t* data, size_t size);

 private:
  vitrel::SmartPtr<CustomLayerBase> layer_;
};

// Placeholder: binds to its layer and reaches the layer's registry; loading
// skeleton data is not built yet, so SetData refuses every input.
class MapSkeletonImp {
 public:
  explicit MapSkeletonImp(CustomLayerBase* layer) : layer_(layer) {}
  CustomLayerBase* GetLayer() const { return layer_.Get(); }
  CustomModelRegistry* GetRegistry() const { return layer_ ? layer_->GetRegistry() : nullptr; }
  // False: no data is taken yet.
  bool SetData(const uint8_t* data, size_t size);

 private:
  vitrel::SmartPtr<CustomLayerBase> layer_;
};

}  // namespace maco
