// The steps a scene's grid takes with the tile record that the loader's data
// cache holds for its resource (state 4 of the resource): take the record
// out, adopt its versions, and entrust its expansion to the framework's pool
// proxy; the check of its data version against its source's, and the
// source's refresh of that version from the data service; and the staging
// and upload of a resource's geometry. The building, road and subway grids
// take their records through them; each grid keeps its own checks of a
// taken record (its language, say) between the steps.
#pragma once

#include <stdint.h>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/tile_data_record.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
struct MemoryUsageParameter;
}  // namespace vitrel

namespace maco {

class ExpansionParameter;
class RenderBatchSet;
class TileSource;

// Takes the record of `resource` out of the loader's cache of `data_type`
// when that cache is newer than the grid's cache stamp. False when there is
// nothing to take: no loader or cache, nothing new, or no record for the
// resource yet (the data may still arrive; once the cache is more than the
// retry interval ahead the resource goes back to needing data). True with
// the taken record in `*record`, which may be null.
bool TakeCachedGridRecord(CZvCommonGrid* grid, CZvCommonGridResource* resource, int32_t data_type,
                          vitrel::SmartPtr<CZvCommonGridData>* record);

// Adopts a taken record: its version into the grid and the resource, its
// content hash, attribute and version exemption into the grid. A record
// without data leaves the resource with none (the grid's data time now) and
// gives false; otherwise the resource is marked entrusted for expansion, the
// grid takes the record's data time, and true: the caller entrusts it.
bool AdoptCachedGridRecord(CZvCommonGrid* grid, CZvCommonGridResource* resource, const CZvCommonGridData& record);

// Whether the grid's data version differs from the version its source's
// attributes hold for the grid's data type; a grid without a version, or a
// source without one, is never out of date. Both versions go to `*own` and
// `*global`.
bool GridDataVersionDiffers(CZvCommonGrid* grid, int64_t* own, int64_t* global);

// When the loader's cache of `data_type` has reported a batch version
// change since the last call (the report is taken): the data service's
// current batch version of the type. 0 otherwise, or when the service
// knows none.
uint32_t TakeChangedBatchVersion(TileSource* source, int32_t data_type);

// Takes a changed batch version of `data_type` (TakeChangedBatchVersion),
// when non-zero and new, into the source attributes.
void RefreshBatchDataVersion(TileSource* source, int32_t data_type);

class TileExpandTask;

// Makes a grid's own expansion task, for a source that makes none.
using GridExpandTaskMaker = vitrel::SmartPtr<TileExpandTask> (*)(CZvCommonGrid* grid, vitrel::Framework* framework);

// Hands the expansion of `record` into `resource` to a tile expansion task
// of `data_type` (made by the grid's source, else by `fallback` when given)
// on the pool proxy of `framework`. False when nobody will run it: the
// resource goes back to needing data, so it is requested again instead of
// waiting for an expansion that never runs, and the failure is logged.
bool EntrustGridExpansion(CZvCommonGrid* grid, vitrel::Framework* framework, CZvCommonGridResource* resource,
                          CZvCommonGridData* record, uint32_t data_type, GridExpandTaskMaker fallback = nullptr);

// Sizes the staging vertices and indexes of `resource` to `vertex_bytes`
// and `index_bytes` (zeroed; the indexes stay as they are when
// `index_bytes` is 0) and points `parameter` at them and at `batch_set`, for
// the resource's batches to merge their geometry into.
void StageGridBuffers(CZvCommonGridResource* resource, RenderBatchSet* batch_set, int32_t vertex_bytes,
                      int32_t index_bytes, ExpansionParameter* parameter);

// Moves the staged vertices and indexes of `resource` into `batch_set` at
// once (buffer usage and index size as given, the trace id of the
// resource's source) and counts the bytes moved as gone from the CPU and
// come to the GPU in `parameter` (may be null). True when nothing is
// staged; false, with the staging kept for a later try, without a batch set
// or when a buffer cannot take them.
bool UploadGridStaging(CZvCommonGridResource* resource, RenderBatchSet* batch_set, uint32_t usage, uint32_t index_size,
                       vitrel::MemoryUsageParameter* parameter);

}  // namespace maco
