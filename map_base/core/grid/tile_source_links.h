// What the parts under a tile source ask of the source they hold a pointer
// to (a grid, a world tile node, a provider through a grid resource): the
// source's own operations, reached without its class, so that the parts sit
// below it. Each one is the member it names; `source` is never null. Defined
// with the source (tile_source.cpp).
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
class GraphicsResource;
}  // namespace vitrel

namespace zrc {
class AsyncTask;
}

namespace maco {

class GridBase;
class TileLoader;
class TileSource;

// TileSource::GetFramework.
vitrel::Framework* SourceFramework(const TileSource* source);
// TileSource::GetLoader.
TileLoader* SourceLoader(const TileSource* source);
// TileSource::GetDataType.
int32_t SourceDataType(const TileSource* source);
// TileSource::IsWanted.
bool SourceWants(TileSource* source, GridBase* grid);
// TileSource::CreateLoadTask; the caller receives the creation reference.
zrc::AsyncTask* SourceLoadTask(TileSource* source, uint32_t data_type);
// TileSource::CreateWorldResource.
vitrel::SmartPtr<vitrel::GraphicsResource> SourceWorldResource(const TileSource* source, uint64_t key,
                                                               int32_t data_type, const vitrel::AABBox3d& bounds);

}  // namespace maco
