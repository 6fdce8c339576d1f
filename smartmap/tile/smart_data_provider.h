// Loading a smart layer's tiles: the data provider turns a batch of grid
// keys into one query (the layer's cache store first, the map service's
// stream for the rest) and each stored tile into a tile data record; the
// load task collects the grids that need data and builds each from its
// record; the expansion task builds one grid whose record reached the
// loader's data cache by another road; the grid parser hands a tile's
// scene records to the scene parser.
//
// Threads: the tasks run on the pool's workers; the provider lives only
// during its task's run.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_data/online_data/map_data_records.h"
#include "render/framework/layout/visitor.h"

namespace smartmap {

class SmartTileSourceCore;
struct SmartLoadSnapshot;

// The language every smart tile request names.
inline constexpr char kSmartTileLanguage[] = "zh-Hans";
// A stored tile: header words, then the content length m, 9 bytes, then
// m - 9 bytes of scene records.
inline constexpr int32_t kTileBlobMinBytes = 25;
inline constexpr int32_t kTileContentOffset = 12;
inline constexpr int32_t kTileRecordsOffset = 25;
inline constexpr uint32_t kTileContentSkip = 9;

struct SmartDataParameter {
  int32_t dataType = 0;
  std::string language = kSmartTileLanguage;
  std::string requestText;
  bool ozk = false;
  // The layer as its task saw it on the logic thread (required).
  const SmartLoadSnapshot* load = nullptr;
};

class CZvSmartDataProvider : public maco::LocalDataProvider {
 public:
  CZvSmartDataProvider(int32_t dataType, maco::TileLoader* loader, vitrel::Framework* framework);
  ~CZvSmartDataProvider() override;

  // One query for all keys: each result reaches `listener` with its index
  // before the call returns; keys the store lacks go to the map service.
  void LoadMultiGridData(SmartDataParameter& param, std::vector<uint64_t>& keys, SmartTileSourceCore* source,
                         maco::OnDataListener listener);
  void OnGetTileBlob(int32_t index, const veld::mapdata::MapDataBlob& blob);

 private:
  maco::OnDataListener m_listener;
  std::string m_sceneKey;
  int32_t m_layerId = 0;
  int32_t m_subLayerId = 0;
};

class SmartLoadTask : public maco::TileLoadTaskBase {
 public:
  // Takes a reference to `source`; `load` (with the request query) is the
  // layer as the source saw it on the logic thread.
  SmartLoadTask(SmartTileSourceCore* source, int32_t dataType, SmartLoadSnapshot load);
  ~SmartLoadTask() override;

  void AddResource(vitrel::GraphicsResource* resource) override;
  void Run() override;
  const std::vector<uint64_t>& keys() const { return m_keys; }

 private:
  void OnResult(int32_t index, CZvCommonGridData* record);

  vitrel::SmartPtr<SmartTileSourceCore> m_source;
  std::unique_ptr<SmartLoadSnapshot> m_load;
  std::vector<uint64_t> m_keys;
  uint64_t m_cacheVersion = 0;
};

class SmartTileExpandTask : public maco::TileExpandTask {
 public:
  // Holds the source: once it stopped, the run does nothing. (Its owner
  // id is the grid key, which another layer's grid may share, so stopping
  // deletes only the layer's load tasks.)
  SmartTileExpandTask(int32_t dataType, SmartTileSourceCore* source, SmartLoadSnapshot load);
  ~SmartTileExpandTask() override;
  // The base's expansion (through the source's parser), then the view is
  // told.
  void Run() override;

 private:
  vitrel::SmartPtr<SmartTileSourceCore> m_source;
  std::unique_ptr<SmartLoadSnapshot> m_load;
};

class SmartGridParser : public vitrel::Parser {
 public:
  // The parameter names the view, the grid resource and the tile data
  // record; the record, or null when the tile has no usable data.
  void* DoParse(vitrel::ParserParameter* param) override;
};

// The per-result step shared by both tasks: parses `record` into the grid
// of `resource` (state 5 while building, 7 after) and tells the view.
void BuildSmartTile(SmartTileSourceCore* source, const SmartLoadSnapshot& load, CZvCommonGridResource* resource,
                    CZvCommonGridData* record);

}  // namespace smartmap
