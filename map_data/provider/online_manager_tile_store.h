// The online store in which the standard-map tile service files the tiles
// it accepts: the provider's online data manager, whose online key is the
// tile id under the data type, in the provider's own online store (data
// source 0). The provider gives one to its tile service.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "map_data/online_data/sd_tile_service.h"

namespace veld {

class IDataProvider;
struct OnlineTileDataKey;

class OnlineManagerTileStore : public sd::IOnlineTileStore {
 public:
  // `provider` (not owned) outlives the store; its online data manager is
  // looked up on every call (none: nothing is filed or found).
  explicit OnlineManagerTileStore(IDataProvider* provider) : provider_(provider) {}

  // addOnlineTileData; the bytes stay the caller's. False for more bytes
  // than a tile buffer describes.
  bool fileTile(int32_t dataType, uint64_t tileId, const uint8_t* data, size_t size) override;
  // getOnlineTileData: kFound with the bytes of a valid read, kUpdating
  // while the data type is being cleared, kMissing otherwise (nothing, or
  // data the read did not accept).
  sd::OnlineTileRead readTile(int32_t dataType, uint64_t tileId, std::string* out) override;
  // removeOnlineData of the key.
  bool dropTile(int32_t dataType, uint64_t tileId) override;
  // Render data in the id's own store file: numeric keys under the layered
  // data type, text keys under the text-keyed one (layer = group id,
  // sub-layer = business id); clearing deletes both files of the id.
  bool fileRenderData(sd::RenderDataID id, uint64_t key, const std::string& textKey, const uint8_t* data,
                      size_t size) override;
  sd::OnlineTileRead readRenderData(sd::RenderDataID id, uint64_t key, const std::string& textKey,
                                    std::string* out) override;
  bool clearRenderData(sd::RenderDataID id) override;

 private:
  bool file(const OnlineTileDataKey& key, const uint8_t* data, size_t size);
  sd::OnlineTileRead read(const OnlineTileDataKey& key, std::string* out);

  IDataProvider* const provider_;
};

}  // namespace veld
