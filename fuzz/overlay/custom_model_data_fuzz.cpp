// Custom model data as the custom model and skeleton objects take it: the
// model container's directory is read first (its entry types must be the
// known ones), then the data goes to a custom model entity ("obj" segments
// holding 3D-object blocks: OBJ text, MTL texts, embedded images) and, when
// the first entry is a glTF one, through the container parser with the glTF
// parser under every glTF entry name, once into a plain target and once into
// one with a level-of-detail record (the chosen level then comes from the
// first segment, and its pairs from that segment's entries). The decoded vertex and index blocks
// must hold what their sizes say, every group's index range must lie inside
// the index block, and glTF batches must address their own vertices.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "map_base/models/custom_model_resource.h"
#include "map_base/models/map_model_entity.h"
#include "map_base/models/mqo_model_resource.h"
#include "model/dat_parser.h"
#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "model/model_names.h"
#include "qtk/codec/data_block.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

// The container directory: every entry type is one of the known ones.
bool ReadDirectory(const vitrel::DataBlock& block, std::vector<int32_t>* types) {
  if (!md::ReadContainerEntryTypes(block, types)) return false;
  if (types->empty()) __builtin_trap();
  for (int32_t type : *types) {
    if (type != md::kModelTypeObj && type != md::kModelTypeGltf && type != md::kModelTypeGltfUv) __builtin_trap();
  }
  return true;
}

// A glTF target with a level-of-detail record.
class LodGltfResource : public md::GLTFResource, public md::ModelLodHolder {
 public:
  md::ModelLodRecord* GetLodRecord() override { return record.Get(); }
  vitrel::SmartPtr<md::ModelLodRecord> record = vitrel::MakeSmart<md::ModelLodRecord>();
};

void ParseGltfEntries(const uint8_t* data, size_t size, md::GLTFResource* resource) {
  auto parser = vitrel::MakeSmart<md::DATParser>();
  auto gltf = vitrel::MakeSmart<md::GLTFParser>(0);
  for (const char* name : {md::kSegmentGltf, md::kSegmentGltfExt1, md::kSegmentGltfUv})
    parser->RegisterParser(name, gltf.Get());
  vitrel::ParserParameter param;
  param.resource = resource;
  param.bytes = data;
  param.byte_count = static_cast<int32_t>(size);
  if (parser->DoParse(&param) == nullptr) return;
  for (const md::GLTFRenderBatch& batch : resource->GetBatches()) {
    if (batch.vertex_data.size() != static_cast<size_t>(batch.vertex_count) * batch.stride) __builtin_trap();
    for (uint32_t index : batch.indexes)
      if (index >= batch.vertex_count) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  {
    vitrel::DataBlock directory(vitrel::kDataBlockBorrow);
    directory.SetData(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), vitrel::kDataBlockBorrow);
    std::vector<int32_t> types;
    if (ReadDirectory(directory, &types) && types.front() != md::kModelTypeObj) {
      ParseGltfEntries(data, size, vitrel::MakeSmart<md::GLTFResource>().Get());
      auto with_lods = vitrel::MakeSmart<LodGltfResource>();
      ParseGltfEntries(data, size, with_lods.Get());
      md::DatContainer container;
      if (!container.Parse(data, size)) __builtin_trap();  // the directory read it
      const md::DatSegment& first = container.segments.front();
      if (with_lods->record->chosen_lod >= 0 &&
          (with_lods->record->chosen_lod != first.default_lod || with_lods->record->lods.size() != first.lods.size())) {
        __builtin_trap();
      }
    }
  }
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
