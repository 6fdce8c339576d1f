// glTF assets as a glTF model entity hands them to its parser: JSON with
// embedded buffers, or the binary container (the input starts with
// "glTF"). A parse either fails or gives batches whose vertex and index
// blocks hold what their counts say, whose indexes address their vertices,
// and whose world matrices and bounds are finite; images hold width x
// height RGBA pixels or nothing.
#include <stddef.h>
#include <stdint.h>

#include <cmath>

#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "render/base/ref_counted.h"
#include "render/framework/scenes/parser_parameter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 24)) return 0;
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  auto parser = vitrel::MakeSmart<md::GLTFParser>(0);
  vitrel::ParserParameter param;
  param.resource = resource.Get();
  param.bytes = data;
  param.byte_count = static_cast<int32_t>(size);
  if (parser->Parse(&param) == nullptr) return 0;
  if (resource->GetBatches().empty()) __builtin_trap();
  for (const md::GLTFRenderBatch& batch : resource->GetBatches()) {
    if (batch.stride == 0 || batch.vertex_data.size() != static_cast<size_t>(batch.vertex_count) * batch.stride) {
      __builtin_trap();
    }
    if (batch.indexes.size() != batch.index_count) __builtin_trap();
    for (uint32_t index : batch.indexes) {
      if (index >= batch.vertex_count) __builtin_trap();
    }
    for (float v : batch.world_matrix) {
      if (!std::isfinite(v)) __builtin_trap();
    }
  }
  float lo[3];
  float hi[3];
  resource->GetBounds(lo, hi);
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(lo[i]) || !std::isfinite(hi[i]) || lo[i] > hi[i]) __builtin_trap();
  }
  for (const md::GLTFImage& image : resource->GetImages()) {
    if (!image.pixels.empty() &&
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
      __builtin_trap();
    }
  }
  return 0;
}
