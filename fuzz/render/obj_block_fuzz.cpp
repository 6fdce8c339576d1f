// 3D-object blocks as the OBJ reader takes them (OBJ text, MTL texts and
// embedded images, each section length-prefixed), with the placement scale
// off and on. A parse either fails without handing anything over, or hands
// over one model whose vertex block holds its vertex count's floats, whose
// groups' index ranges lie inside the index block and address its vertices,
// and whose images hold the bytes their sizes say. Then the same bytes as
// an SDK OBJ model's text: whole triangles whose corners come from the
// text's lists, and an extent that is no negative number.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "OrvoCommon/model/obj_model_overlay.h"
#include "model/model_data.h"
#include "model/model_parser_param.h"
#include "model/obj_parser.h"
#include "render/base/ref_counted.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

class CheckingObserver : public md::ModelDataObserver {
 public:
  bool OnModelDataList(md::GModelData* model, int32_t count) override {
    if (model == nullptr || count != 1 || model->objects.size() != 1) __builtin_trap();
    ++calls;
    const md::GModelVertexDesc& vertex = model->vertex;
    const int64_t floats = model->textured ? md::kModelFloatsTextured : md::kModelFloatsPlain;
    if (vertex.vertex_count < 0 || vertex.vertex_count > md::kObjMaxVertices) __builtin_trap();
    if (vertex.vertex_size != static_cast<int64_t>(vertex.vertex_count) * floats * 4) __builtin_trap();
    // Touch the last byte of each block: ASan reports a block shorter than
    // its size.
    volatile uint8_t sink = 0;
    if (vertex.vertex_size > 0) sink = sink + vertex.vertex_data[static_cast<size_t>(vertex.vertex_size) - 1];
    if (vertex.index_size > 0) sink = sink + vertex.index_data[static_cast<size_t>(vertex.index_size) - 1];
    for (const md::GModelGroup& group : model->objects[0].groups) {
      const int64_t end = static_cast<int64_t>(group.index_offset) + static_cast<int64_t>(group.index_count) * 2;
      if (group.index_offset < 0 || group.index_count < 0 || end > vertex.index_size) __builtin_trap();
      for (int32_t i = 0; i < group.index_count; ++i) {
        uint16_t index = 0;
        memcpy(&index, vertex.index_data.get() + group.index_offset + i * 2, 2);
        if (index >= vertex.vertex_count) __builtin_trap();
      }
    }
    for (const md::GModelImage& image : model->images) {
      if (image.byte_size < 0) __builtin_trap();
      if (image.byte_size > 0) sink = sink + image.bytes[static_cast<size_t>(image.byte_size) - 1];
    }
    (void)sink;
    return true;
  }
  int calls = 0;
};

void ParseOnce(const uint8_t* data, size_t size, bool scale_to_world) {
  CheckingObserver observer;
  auto parser = vitrel::MakeSmart<md::ObjParser>(&observer);
  md::ModelParserParam options;
  options.scale_to_world = scale_to_world;
  vitrel::ParserParameter param;
  param.bytes = data;
  param.byte_count = static_cast<int32_t>(size);
  param.auxiliary = &options;
  void* result = parser->Parse(&param);
  if ((result != nullptr) != (observer.calls == 1)) __builtin_trap();
}

void ReadMesh(const uint8_t* data, size_t size) {
  ObjMesh mesh;
  mesh.Parse(std::string(reinterpret_cast<const char*>(data), size));
  if (mesh.vertices().size() % 3 != 0) __builtin_trap();
  if (!mesh.vertices().empty() && mesh.positions().empty()) __builtin_trap();
  if (mesh.Extent() < 0.0f) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  ParseOnce(data, size, false);
  ParseOnce(data, size, true);
  ReadMesh(data, size);
  return 0;
}
