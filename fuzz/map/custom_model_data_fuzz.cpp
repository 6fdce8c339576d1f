// Custom model data as a model layer hands it to a custom model entity: a
// model container whose "obj" segments hold 3D-object blocks (OBJ text,
// MTL texts, embedded images), parsed at once into the model resource. The
// decoded vertex and index blocks must hold what their sizes say, and every
// group's index range must lie inside the index block.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "map_base/models/custom_model_resource.h"
#include "map_base/models/map_model_entity.h"
#include "map_base/models/mqo_model_resource.h"
#include "qtk/codec/data_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto entity = vitrel::MakeSmart<maco::CustomModelEntity>();
  entity->SetResource(entity->CreateResource().Get());
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  block.SetData(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), vitrel::kDataBlockBorrow);
  if (!entity->SetData(nullptr, &block)) return 0;
  auto* resource = dynamic_cast<maco::CustomModelResource*>(entity->GetResource().Get());
  CZvMqoModelResource* model = resource != nullptr ? resource->GetModelResource() : nullptr;
  if (model == nullptr) __builtin_trap();
  const md::GModelVertexDesc& vertex = model->VertexDesc();
  // Touch the last byte of each block: ASan reports a block shorter than
  // its size.
  volatile uint8_t sink = 0;
  if (vertex.vertex_size > 0) sink = sink + vertex.vertex_data[static_cast<size_t>(vertex.vertex_size) - 1];
  if (vertex.index_size > 0) sink = sink + vertex.index_data[static_cast<size_t>(vertex.index_size) - 1];
  for (const auto& entry : model->Objects()) {
    for (const md::GModelGroup& group : entry.second.groups) {
      const int64_t end = static_cast<int64_t>(group.index_offset) + static_cast<int64_t>(group.index_count) * 2;
      if (group.index_offset < 0 || group.index_count < 0 || end > vertex.index_size) __builtin_trap();
      for (int32_t i = 0; i < group.index_count; ++i) {
        uint16_t index = 0;
        memcpy(&index, vertex.index_data.get() + group.index_offset + i * 2, 2);
        if (index >= vertex.vertex_count) __builtin_trap();
      }
    }
  }
  double lo[3];
  double hi[3];
  entity->GetBoundingBox(lo, hi, true);
  (void)sink;
  return 0;
}
