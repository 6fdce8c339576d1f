// The loader a tile source hands its grids' resources to.
#pragma once

#include <stdint.h>

#include "map_base/grid/key_list.h"
#include "render/base/ref_counted.h"
#include "render/framework/loader.h"

namespace vitrel {
class GraphicsResource;
}

namespace maco {

// Placeholder: only the two entry points that grids call. The base does
// nothing with the resource: there is no pending-request table, no provider
// and no data cache behind them yet, so a resource handed here keeps its state.
class TileLoader : public vitrel::Loader {
 public:
  TileLoader() = default;
  ~TileLoader() override {}

  // Asks for the data of `resource` (a grid resource in state 0 or 3).
  virtual void RequestData(vitrel::GraphicsResource* resource) { (void)resource; }
  // Lets `resource` wait in the data cache of `data_type` for its key.
  virtual void WaitInDataCache(int32_t data_type, vitrel::GraphicsResource* resource) {
    (void)data_type;
    (void)resource;
  }
  // Placeholder: does nothing. Will drop the pending requests that have
  // waited longer than their time-out at `now_ms`.
  virtual void ExpireRequests(uint64_t now_ms) { (void)now_ms; }
  // Placeholder: does nothing. Will hand the keys the view wants now, in
  // request order, to every data cache of the loader.
  virtual void SetRequestTiles(KeyList* keys) { (void)keys; }
};

}  // namespace maco
