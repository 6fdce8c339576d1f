// The online data observer of one data type: the data cache of that type in
// a tile loader.
#pragma once

#include <stdint.h>

#include "map_base/grid/data_provider.h"
#include "map_base/grid/key_list.h"
#include "render/base/ref_counted.h"

namespace maco {

// Placeholder: only the provider side the loader uses. It does not listen to
// the data service yet and keeps no table of arrived tiles; SetRequestTiles
// only keeps the newest key list.
class HttpDataObserver : public OnlineDataProvider {
 public:
  HttpDataObserver(int32_t dataType, TileLoader* loader, vitrel::Framework* framework);
  ~HttpDataObserver() override;

  // Answers true and does nothing: resources queued for online waiting stay
  // in state 4 until the answer for their key arrives.
  bool Load(vitrel::LoadParameter* parameter) override;
  // Keeps a reference to `keys` (null clears it).
  void SetRequestTiles(KeyList* keys) override;

  KeyList* GetRequestTiles() const { return m_requestTiles.Get(); }

 private:
  vitrel::SmartPtr<KeyList> m_requestTiles;
};

}  // namespace maco
