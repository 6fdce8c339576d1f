/*
 * Describes the CPU streams and indexes as one triangle batch, lets BatchGeometryBuilder place it
 * in the set's shared buffers, and reads the resulting positions back from a local geometry.
 */
#include "map_base/buildings/batch/building_batch_transfer.h"

#include "map_base/mesh/batch_geometry_builder.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/system/render_geometry.h"

namespace maco {

namespace {
constexpr int32_t kTransferTriangleVertices = 3;
}  // namespace

bool TransferBuildingBatch(RenderBatchSet* set, const std::vector<BuildingTransferStream>& streams,
                           const void* index_data, uint32_t index_count, uint8_t index_size, bool immediate,
                           BuildingTransferResult* out) {
  if (set == nullptr || out == nullptr) return false;
  BatchDescription description;
  for (const BuildingTransferStream& stream : streams) {
    BatchStream batch_stream;
    // The builder reads the bytes only (sources are not freed).
    batch_stream.data = const_cast<void*>(stream.data);
    batch_stream.size = stream.size;
    batch_stream.stride = stream.stride;
    description.streams.push_back(batch_stream);
  }
  description.index_data = const_cast<void*>(index_data);
  description.index_count = index_count;
  description.index_size = index_size;
  // Serves only to receive the placement: its single part and its streams are read below, and this
  // function's reference ends on return.
  vitrel::SmartPtr<vitrel::RenderGeometry> geometry = vitrel::MakeSmart<vitrel::RenderGeometry>(1);
  // On failure `out` is left untouched, so it still holds whatever the caller had in it.
  if (!BatchGeometryBuilder::AddBatch(geometry.Get(), set, &description, kTransferTriangleVertices, immediate, false)) {
    return false;
  }
  out->stream_offsets.clear();
  for (uint8_t i = 0; i < geometry->Streams().Count(); ++i)
    out->stream_offsets.push_back(geometry->Streams().Get(i).offset);
  // A mesh without indexes reports 0 and does not read the part.
  out->first_index = index_count > 0 ? geometry->Part(0).first_index : 0;
  return true;
}

}  // namespace maco
