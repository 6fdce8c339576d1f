/*
 * Carries a tile record from the loader's cache to an expansion task, and a resource's finished
 * geometry on to the GPU. A caller takes the record, adopts it and, if adoption gives true,
 * entrusts it; the resource's state tells how far this got. Helpers beside that path compare and
 * refresh the data versions held by the source attributes. Staging and upload share the two
 * vectors that the resource owns, so they must be sized and filled before the upload.
 */
#include "map_base/core/load/grid_record_intake.h"

#include <inttypes.h>

#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/system/gpu_buffer.h"

namespace maco {

// The grid's stamp is read but not moved here, so as long as it stays behind the cache's version a
// later call asks the cache again.
bool TakeCachedGridRecord(CZvCommonGrid* grid, CZvCommonGridResource* resource, int32_t data_type,
                          vitrel::SmartPtr<CZvCommonGridData>* record) {
  TileSource* source = grid->GetSource();
  // Held while the cache is read.
  vitrel::SmartPtr<TileLoader> loader(source != nullptr ? source->GetLoader() : nullptr);
  HttpDataObserver* cache = loader != nullptr ? loader->GetDataCache(data_type) : nullptr;
  if (cache == nullptr) return false;
  const uint64_t cache_version = cache->GetVersion();
  const uint64_t stamp = grid->GetCacheVersion();
  if (stamp >= cache_version) return false;
  // With stamp 10 and cache version 15 the cache is 5 ahead: a retry interval of 5 still waits,
  // one of 4 sends the resource back to needing data. The check above leaves the stamp below the
  // cache version, so the unsigned subtraction cannot wrap.
  if (!cache->Take(resource->GetGuid(), *record)) {
    // The data may still arrive: wait while the cache is at most the retry
    // interval ahead, then ask again.
    if (cache_version - stamp > GetLoadRetryInterval()) resource->SetState(vitrel::kTileNeedsData);
    return false;
  }
  return true;
}

bool AdoptCachedGridRecord(CZvCommonGrid* grid, CZvCommonGridResource* resource, const CZvCommonGridData& record) {
  // Versions and flags are taken before the data check, so a record without data still leaves its
  // version behind for GridDataVersionDiffers to compare.
  grid->SetDataVersion(record.GetVersion());
  resource->SetDataVersion(record.GetVersion());
  grid->SetContentHash(static_cast<int32_t>(record.GetContentHash()));
  grid->SetAttributeA(record.GetAttribute());
  grid->SetVersionExempt(record.IsVersionExempt());
  if (record.HasNoData()) {
    resource->SetState(vitrel::kTileNoData);
    grid->SetDataTime(static_cast<int32_t>(grid->GetTime() / 1000));
    return false;
  }
  // Set ahead of the handover itself; EntrustGridExpansion puts the state back when the task is
  // not taken.
  resource->SetState(vitrel::kTileExpansionEntrusted);
  grid->SetDataTime(record.GetDataTime());
  return true;
}

// A test for difference, not for age: against a global 8002, an own version of 8001 or 8003 gives
// true, while an own 0 gives false. Without source attributes `*global` is written as 0, which
// also gives false.
bool GridDataVersionDiffers(CZvCommonGrid* grid, int64_t* own, int64_t* global) {
  TileSource* source = grid->GetSource();
  TileSourceAttr* attributes = source != nullptr ? source->GetSourceAttr() : nullptr;
  *global = attributes != nullptr ? attributes->GetDataVersion(grid->GetDataType()) : 0;
  *own = grid->GetDataVersion();
  return !(*own == 0 || *global < 1 || *own == *global);
}

uint32_t TakeChangedBatchVersion(TileSource* source, int32_t data_type) {
  TileLoader* loader = source->GetLoader();
  HttpDataObserver* cache = loader != nullptr ? loader->GetDataCache(data_type) : nullptr;
  // The service is asked only after a reported change, so calls without one end here.
  if (cache == nullptr || !cache->TakeBatchVersionChanged()) return 0;
  DataAccessMgr* access = GetDataAccessMgr(source->GetFramework());
  return access != nullptr ? access->GetGlobalBatchVersion(static_cast<uint32_t>(data_type), 0, 0) : 0u;
}

void RefreshBatchDataVersion(TileSource* source, int32_t data_type) {
  const uint32_t version = TakeChangedBatchVersion(source, data_type);
  TileSourceAttr* attributes = source->GetSourceAttr();
  if (version == 0 || attributes == nullptr) return;
  // Once stored, this is the version GridDataVersionDiffers holds the grids of this data type
  // against.
  if (attributes->GetDataVersion(data_type) != version) attributes->SetDataVersion(data_type, version);
}

bool EntrustGridExpansion(CZvCommonGrid* grid, vitrel::Framework* framework, CZvCommonGridResource* resource,
                          CZvCommonGridData* record, uint32_t data_type, GridExpandTaskMaker fallback) {
  TileSource* source = grid->GetSource();
  zrc::AsyncTaskProxyTable* proxies = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  vitrel::SmartPtr<vitrel::Task> proxy = proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
  vitrel::SmartPtr<zrc::AsyncTask> made;
  // AdoptRef takes over the reference the new task comes with instead of adding one; a second
  // count would keep the task alive for good.
  if (source != nullptr)
    made = vitrel::SmartPtr<zrc::AsyncTask>(source->CreateExpandTask(data_type), vitrel::AdoptRef());
  // No task, or one of another type, casts to null here and so leads to the fallback.
  vitrel::SmartPtr<TileExpandTask> task(dynamic_cast<TileExpandTask*>(made.Get()));
  if (task == nullptr && fallback != nullptr) task = fallback(grid, framework);
  bool entrusted = false;
  if (task != nullptr && task->SetResource(resource)) {
    task->SetRecord(record);
    entrusted = zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get());
  }
  // Both local references go before the state is written, so a refused task that nobody else holds
  // is already gone when the resource asks for data again.
  task.Reset();
  made.Reset();
  if (!entrusted) {
    resource->SetState(vitrel::kTileNeedsData);
    MACO_LOAD_LOGE(kLoadLogTagTask, "[this=%p]TileExpandTask, Entrust failed key(%" PRIu64 ")",
                   static_cast<void*>(grid), static_cast<uint64_t>(grid->GetKey()));
    return false;
  }
  return true;
}

void StageGridBuffers(CZvCommonGridResource* resource, RenderBatchSet* batch_set, int32_t vertex_bytes,
                      int32_t index_bytes, ExpansionParameter* parameter) {
  std::vector<uint8_t>& vertices = resource->GetStagingVertices();
  std::vector<uint8_t>& indexes = resource->GetStagingIndices();
  // `vertex_bytes` must not be negative: the cast to size_t would turn it into a huge size.
  vertices.assign(static_cast<size_t>(vertex_bytes), 0);
  if (index_bytes > 0) indexes.assign(static_cast<size_t>(index_bytes), 0);
  parameter->batch_set = batch_set;
  // These are raw pointers into the resource's vectors: resizing either vector before the batches
  // have merged their geometry would leave them dangling.
  parameter->vertices = {vertices.data(), static_cast<uint32_t>(vertices.size()), 0};
  parameter->indexes = {indexes.empty() ? nullptr : indexes.data(), static_cast<uint32_t>(indexes.size()), 0};
}

bool UploadGridStaging(CZvCommonGridResource* resource, RenderBatchSet* batch_set, uint32_t usage, uint32_t index_size,
                       vitrel::MemoryUsageParameter* parameter) {
  std::vector<uint8_t>& vertices = resource->GetStagingVertices();
  std::vector<uint8_t>& indexes = resource->GetStagingIndices();
  // The vertices alone decide whether something is staged; indexes without vertices are not
  // uploaded.
  if (vertices.empty()) return true;
  // Without a batch set the staging data has nowhere to go: the tile keeps
  // its data and is tried again.
  if (batch_set == nullptr) return false;
  TileSource* source = resource->GetSource();
  const int32_t trace = source != nullptr ? static_cast<int32_t>(source->GetTraceId()) : vitrel::kBufferNoTraceId;
  int32_t moved = 0;
  if (!batch_set->UploadStaging(&vertices, &indexes, usage, index_size, trace, &moved)) return false;
  if (parameter != nullptr) {
    // Reached only after a successful upload, so a failed try leaves the counts alone. With 4096
    // bytes moved, the CPU side falls by 4096 and the GPU side rises by as much.
    parameter->cpu_delta -= moved;
    parameter->gpu_delta += moved;
  }
  return true;
}

}  // namespace maco
