// Tile streams of a smart layer as the map service sends them: the first
// byte chooses the size of the pieces the stream arrives in; the receiver
// cuts the rest into records and keeps intact tiles in a store held in
// memory; each kept tile is then read by the grid parser into a grid.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/app_storage.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/keys/grid_key.h"
#include "render/framework/scenes/parser_parameter.h"
#include "smartmap/smart_grid.h"
#include "smartmap/tile/smart_data_provider.h"
#include "smartmap/tile/smart_tile_receiver.h"

namespace {

class MemoryStore : public orvo_app::IAppStorage {
 public:
  bool ReadBlob(int32_t, const std::string&, uint64_t key, void** bytes, uint32_t* size) override {
    auto it = values.find(key);
    if (it == values.end()) return false;
    *bytes = malloc(it->second.size());
    if (*bytes == nullptr) return false;
    memcpy(*bytes, it->second.data(), it->second.size());
    *size = static_cast<uint32_t>(it->second.size());
    return true;
  }
  bool WriteBatch(int32_t, const std::string&, const std::map<uint64_t, orvo_app::StoreBytes>& entries) override {
    for (const auto& entry : entries) {
      const auto* bytes = static_cast<const uint8_t*>(entry.second.data);
      values[entry.first].assign(bytes, bytes + entry.second.size);
    }
    return true;
  }
  bool CommitFile(int32_t, const std::string&) override { return true; }
  bool DeleteFile(int32_t, const std::string&) override {
    values.clear();
    return true;
  }
  std::string GetStoreDirectory(int32_t) override { return std::string(); }

  std::map<uint64_t, std::vector<uint8_t>> values;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  MemoryStore store;
  auto receiver = vitrel::MakeSmart<smartmap::CZvSmartHttpReceiver>(&store, 1, smartmap::kSmartDataType, "fuzz.kpz");
  receiver->SetClock([] { return int64_t{1700000000}; });
  const size_t piece = 1 + data[0] * 16u;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    if (!receiver->Receive(data + at, static_cast<int32_t>(n))) break;
  }
  for (const auto& value : store.values) {
    auto grid = vitrel::MakeSmart<smartmap::SmartGrid>(nullptr, nullptr);
    grid->SetGuid(maco::MakeGridKeyEx(15, 1, 2, smartmap::kSmartDataType, 15));
    grid->Touch();
    auto record = CZvCommonGridData::Create(smartmap::kSmartDataType);
    record->SetData(value.second.data(), static_cast<int32_t>(value.second.size()));
    vitrel::ParserParameter param;
    param.resource = grid->GetCurrentResource();
    param.data = record.Get();
    smartmap::SmartGridParser parser;
    parser.DoParse(&param);
  }
  return 0;
}
