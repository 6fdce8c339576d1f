/*
 * Serves the standard-map tile service's store calls by translating each into a key and an
 * operation on the provider's online data manager. Tile calls and render-data calls differ in how
 * the key is built; writes then meet in file and reads in read. No state is held here besides the
 * provider pointer, so the answers follow whatever the manager holds at that moment.
 */
#include "map_data/provider/online_manager_tile_store.h"

#include <stdlib.h>

#include <limits>

#include "map_data/loader/tile_data_buffer.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/tile/tile_constants.h"

namespace veld {
namespace {

OnlineTileDataKey keyOf(int32_t dataType, uint64_t tileId) {
  OnlineTileDataKey key;
  key.tileId = tileId;
  key.dataType = dataType;
  return key;
}

// A non-empty text wins over the number: with key 7 and text "a" the result carries secondText "a"
// and the number is dropped, so calls that differ only in the number build equal keys.
OnlineTileDataKey renderKeyOf(sd::RenderDataID id, uint64_t key, const std::string& textKey) {
  OnlineTileDataKey out;
  out.layerId = id.groupId;
  out.subLayerId = id.businessId;
  if (textKey.empty()) {
    out.dataType = sd::kStoredRenderDataType;
    out.tileId = key;
  } else {
    out.dataType = sd::kStoredRenderTextDataType;
    out.secondText = textKey;
  }
  return out;
}

}  // namespace

bool OnlineManagerTileStore::fileTile(int32_t dataType, uint64_t tileId, const uint8_t* data, size_t size) {
  return file(keyOf(dataType, tileId), data, size);
}

bool OnlineManagerTileStore::file(const OnlineTileDataKey& key, const uint8_t* data, size_t size) {
  DataOnlineManagerImp* online = provider_ != nullptr ? provider_->getDataOnlineManager() : nullptr;
  // The buffer's size is a signed 32-bit field, so a size above 2147483647 would not survive the
  // cast below. Null data is refused even with size 0.
  if (online == nullptr || data == nullptr || size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return false;
  }
  TileDataBuffer buffer;
  // The manager only reads a buffer it is given to write.
  buffer.data = const_cast<uint8_t*>(data);
  buffer.size = static_cast<int32_t>(size);
  buffer.dataType = key.dataType;
  return online->addOnlineTileData(key, buffer, nullptr, nullptr);
}

sd::OnlineTileRead OnlineManagerTileStore::readTile(int32_t dataType, uint64_t tileId, std::string* out) {
  return read(keyOf(dataType, tileId), out);
}

sd::OnlineTileRead OnlineManagerTileStore::read(const OnlineTileDataKey& key, std::string* out) {
  // Cleared before anything can return, since the last line tells found from missing by whether
  // this string is empty. A valid read of zero bytes therefore answers kMissing.
  out->clear();
  DataOnlineManagerImp* online = provider_ != nullptr ? provider_->getDataOnlineManager() : nullptr;
  if (online == nullptr) return sd::OnlineTileRead::kMissing;
  TileDataBuffer buffer;
  const int32_t flag = online->getOnlineTileData(key, buffer, nullptr);
  // Whatever the answer, a buffer the read filled is ours to free.
  if (flag == kTileDataFlagValid && buffer.data != nullptr && buffer.size > 0) {
    out->assign(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.size));
  }
  free(buffer.data);
  // Tested before the empty check, because the string is empty in this case too and would
  // otherwise be reported as kMissing.
  if (flag == kTileDataFlagUpdating) return sd::OnlineTileRead::kUpdating;
  return out->empty() ? sd::OnlineTileRead::kMissing : sd::OnlineTileRead::kFound;
}

bool OnlineManagerTileStore::dropTile(int32_t dataType, uint64_t tileId) {
  DataOnlineManagerImp* online = provider_ != nullptr ? provider_->getDataOnlineManager() : nullptr;
  return online != nullptr && online->removeOnlineData(keyOf(dataType, tileId));
}

bool OnlineManagerTileStore::fileRenderData(sd::RenderDataID id, uint64_t key, const std::string& textKey,
                                            const uint8_t* data, size_t size) {
  return file(renderKeyOf(id, key, textKey), data, size);
}

sd::OnlineTileRead OnlineManagerTileStore::readRenderData(sd::RenderDataID id, uint64_t key, const std::string& textKey,
                                                          std::string* out) {
  return read(renderKeyOf(id, key, textKey), out);
}

bool OnlineManagerTileStore::clearRenderData(sd::RenderDataID id) {
  DataOnlineManagerImp* online = provider_ != nullptr ? provider_->getDataOnlineManager() : nullptr;
  if (online == nullptr) return false;
  // Both removals run before their results are joined; written as one && expression, a failure of
  // the first would skip the second.
  const bool keys = online->removeOnlineDataWithFile(sd::kStoredRenderDataType, id.groupId, id.businessId);
  const bool texts = online->removeOnlineDataWithFile(sd::kStoredRenderTextDataType, id.groupId, id.businessId);
  return keys && texts;
}

}  // namespace veld
