// glTF assets as a glTF model entity hands them to its parser: JSON with
// embedded buffers, or the binary container (the input starts with
// "glTF"), with meshopt-compressed views, quantised attributes, skins,
// animations, textures of five slots (with samplers, basisu textures and
// texture containers) and tangents; once with the default options, once
// for a GPU that dequantises, and once with the z axis flipped, no
// generated tangents and compressed images expanded. A parse either fails
// or gives batches whose vertex and index blocks hold what their counts
// say, whose indexes address their vertices, whose stored positions, joints
// and weights have one entry per vertex with joints inside their skin,
// whose tangents have one unit vector per vertex, whose texture slots name
// images of the model, and whose world matrices and bounds are finite;
// skins hold one inverse bind matrix per joint; images hold width x height
// RGBA pixels, compressed blocks of their levels, or nothing; the memory
// figures count the data. Then the resource is created on a render system
// that makes no GPU objects. Then the same bytes loaded into an SDK model's
// scene (as the form their first bytes name): a load either fails or gives
// primitives whose indexes address their vertices, whose attributes have one
// entry per vertex and whose joints lie inside the skin they are drawn with,
// and the scene animates.
#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "OrvoCommon/model/gltf_scene.h"
#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "model/model_parser_param.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/ref_counted.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace {

void ParseOnce(const uint8_t* data, size_t size, md::ModelParserParam* options) {
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  auto parser = vitrel::MakeSmart<md::GLTFParser>(0);
  vitrel::ParserParameter param;
  param.resource = resource.Get();
  param.auxiliary = options;
  param.bytes = data;
  param.byte_count = static_cast<int32_t>(size);
  if (parser->Parse(&param) == nullptr) return;
  if (resource->GetBatches().empty()) __builtin_trap();
  if (resource->GetIndexSize() != md::kGltfIndexSize16 && resource->GetIndexSize() != md::kGltfIndexSize32) {
    __builtin_trap();
  }
  const std::vector<md::GLTFSkin>& skins = resource->GetSkins();
  for (const md::GLTFSkin& skin : skins) {
    if (skin.inverse_bind.size() != skin.joints.size() * 16) __builtin_trap();
  }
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
    if (!batch.stored_position.Empty() &&
        batch.stored_position.data.size() != static_cast<size_t>(batch.vertex_count) * batch.stored_position.stride) {
      __builtin_trap();
    }
    if (!batch.joints.empty()) {
      if (batch.skin < 0 || static_cast<size_t>(batch.skin) >= skins.size()) __builtin_trap();
      const size_t per_vertex = static_cast<size_t>(batch.vertex_count) * md::kGltfJointsPerVertex;
      if (batch.joints.size() != per_vertex || batch.weights.size() != per_vertex) __builtin_trap();
      for (uint16_t joint : batch.joints) {
        if (joint >= skins[static_cast<size_t>(batch.skin)].joints.size()) __builtin_trap();
      }
      if (batch.rest_joint_matrices.size() != skins[static_cast<size_t>(batch.skin)].joints.size() * 16) {
        __builtin_trap();
      }
      for (float v : batch.rest_joint_matrices) {
        if (!std::isfinite(v)) __builtin_trap();
      }
    }
  }
  const std::vector<md::GLTFTangents>& tangents = resource->GetTangents();
  uint64_t vertex_bytes = 0;
  uint64_t index_bytes = 0;
  for (const md::GLTFRenderBatch& batch : resource->GetBatches()) {
    vertex_bytes += batch.vertex_data.size() + batch.stored_position.data.size();
    const size_t skin = static_cast<size_t>(batch.vertex_count) * md::kGltfJointsPerVertex;
    if (skin != 0 && batch.joints.size() == skin && batch.weights.size() == skin) vertex_bytes += 2 * skin * 4;
    index_bytes += batch.indexes.size() * resource->GetIndexSize();
    if (batch.tangents >= 0) {
      if (static_cast<size_t>(batch.tangents) >= tangents.size()) __builtin_trap();
      if (tangents[static_cast<size_t>(batch.tangents)].vertex_count != batch.vertex_count) __builtin_trap();
      if ((batch.semantics & md::kGltfSemanticTangent) == 0) __builtin_trap();
    }
    for (const md::GLTFTextureSlot& slot : batch.textures) {
      if (slot.image != md::kGltfNoTexture &&
          (slot.image < 0 || static_cast<size_t>(slot.image) >= resource->GetImages().size())) {
        __builtin_trap();
      }
    }
  }
  for (const md::GLTFTangents& record : tangents) {
    if (record.values.size() != static_cast<size_t>(record.vertex_count) * 4) __builtin_trap();
    vertex_bytes += record.values.size() * sizeof(float);
    for (size_t v = 0; v < record.vertex_count; ++v) {
      const float* t = &record.values[v * 4];
      for (int c = 0; c < 4; ++c) {
        if (!std::isfinite(t[c])) __builtin_trap();
      }
      if (record.generated && (std::fabs(t[0] * t[0] + t[1] * t[1] + t[2] * t[2] - 1.0f) > 1e-3f || t[3] != 1.0f)) {
        __builtin_trap();
      }
    }
  }
  uint32_t counted_vertex = 0;
  uint32_t counted_index = 0;
  resource->GetBufferSizes(&counted_vertex, &counted_index);
  if (counted_vertex != vertex_bytes || counted_index != index_bytes) __builtin_trap();
  float lo[3];
  float hi[3];
  resource->GetBounds(lo, hi);
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(lo[i]) || !std::isfinite(hi[i]) || lo[i] > hi[i]) __builtin_trap();
  }
  for (const md::GLTFImage& image : resource->GetImages()) {
    if (image.pixels.empty()) continue;
    const auto w = static_cast<uint32_t>(image.width);
    const auto h = static_cast<uint32_t>(image.height);
    if (vitrel::IsBlockCompressed(image.format)) {
      uint64_t expected = 0;
      for (uint32_t level = 0; level <= image.levels; ++level) {
        expected += vitrel::CalcImageSize2D(image.format, w, h, level);
      }
      if (image.pixels.size() != expected) __builtin_trap();
    } else if (image.pixels.size() != static_cast<size_t>(w) * h * 4 || image.levels != 0) {
      __builtin_trap();
    }
  }
  // Creation on a render system that makes no GPU objects: the packing
  // reads every record within its bounds.
  vitrel::geometry_fakes::FakeBufferRenderSystem rs;
  vitrel::MemoryUsageParameter usage;
  usage.render_system = &rs;
  resource->Create(&usage);
}

void LoadScene(const uint8_t* data, size_t size) {
  GLTFScene scene;
  scene.SetBinary(size >= 4 && data[0] == 'g' && data[1] == 'l' && data[2] == 'T' && data[3] == 'F');
  scene.MarkQueued();
  scene.Load(std::string(reinterpret_cast<const char*>(data), size), {});
  if (scene.GetState() != kGltfSceneLoaded) return;
  std::map<int32_t, size_t> jointCounts;
  for (const auto& [index, node] : scene.nodes()) {
    (void)index;
    if (node.mesh >= 0 && node.skin >= 0 && static_cast<size_t>(node.skin) < scene.skins().size()) {
      jointCounts[node.mesh] = scene.skins()[static_cast<size_t>(node.skin)].joints.size() % kGltfJointCountModulus;
    }
  }
  for (const GLTFPrimitiveRecord& record : scene.primitives()) {
    const size_t vertexes = record.positions.size() / 3;
    if (record.positions.size() % 3 != 0 || record.indexes == nullptr) __builtin_trap();
    for (uint32_t index : *record.indexes) {
      if (index >= vertexes) __builtin_trap();
    }
    const std::pair<const GLTFFloatArray*, size_t> arrays[] = {
        {&record.texCoords, 2}, {&record.normals, 3}, {&record.tangents, 4}, {&record.joints, 4}, {&record.weights, 4}};
    for (const auto& [values, components] : arrays) {
      if (!values->empty() && values->size() != vertexes * components) __builtin_trap();
    }
    auto found = jointCounts.find(record.meshIndex);
    if (found != jointCounts.end()) {
      for (float joint : record.joints) {
        if (!(joint < static_cast<float>(found->second))) __builtin_trap();
      }
    }
  }
  for (int step = 0; step < 3; ++step) scene.Animate(250.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 24)) return 0;
  ParseOnce(data, size, nullptr);
  md::ModelParserParam gpu;
  gpu.gpu_dequant = true;
  gpu.gpu_support_integer3 = true;
  ParseOnce(data, size, &gpu);
  md::ModelParserParam other;
  other.flip_z = true;
  other.generate_tangents = false;
  other.keep_compressed_textures = false;
  ParseOnce(data, size, &other);
  LoadScene(data, size);
  return 0;
}
