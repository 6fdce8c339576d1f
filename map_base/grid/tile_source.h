// The tile source that creates and keeps the grids of one data type.
#pragma once

#include <stdint.h>

#include "map_base/grid/tile_loader.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

// Placeholder: only what grids reach through their source: the framework,
// the loader and the data type. Attributes, filter, grid table, capacity
// adjustment and the per-frame expiry pass are not here yet.
class TileSource : public vitrel::RefCounted {
 public:
  // Takes a reference to `loader` (may be null: a source without loader).
  TileSource(vitrel::Framework* framework, TileLoader* loader, int32_t data_type)
      : framework_(framework), loader_(loader), data_type_(data_type) {}
  ~TileSource() override {}

  vitrel::Framework* GetFramework() const { return framework_; }
  TileLoader* GetLoader() const { return loader_.Get(); }
  int32_t GetDataType() const { return data_type_; }

 private:
  vitrel::Framework* framework_;
  vitrel::SmartPtr<TileLoader> loader_;
  int32_t data_type_;
};

}  // namespace maco
