// glTF models: the parse of a 50k-vertex skinned asset (the skinned fixture
// in 12,500 rings and a 30-joint chain, plain and meshopt-compressed) by
// md::GLTFParser with 1, 2 and 5 decode threads (they decode images; the
// asset has none, so they show what starting them costs), against
// tinygltf's own load of the same asset plus meshopt's decode of every
// compressed view, and against that load and decode followed by the same
// batch work the parser does (interleaved vertices, widened indexes,
// joints and weights, bounds and generated tangents) written as plain
// loops (the reference of the goal: the parser is to take at most 1.5
// times its time; the load alone leaves out most of the parse's work); and
// one
// frame of 1 and 20 glTF entities with 30 joints each (the entity's update,
// which advances its animation track and poses the joints, and the layout by
// the default batch effect on a headless OpenGL ES context): CPU time per
// frame (goal: at most 1 ms for 20 entities on one core, release build) and
// heap allocations per frame after the warm-up (goal 0).
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#define TINYGLTF_NOEXCEPTION
#include <benchmark/benchmark.h>
#include <float.h>
#include <meshoptimizer.h>
#include <stdint.h>
#include <stdio.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/model_fixture/skinned_gltf.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/models/gltf_model_effects.h"
#include "map_base/models/map_model_entity.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/model_render_effect.h"
#include "model/animation_track_info.h"
#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "model/model_batch_effects.h"
#include "model/model_entity.h"
#include "model/model_parser.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

// The parsed asset: 12,500 rings of four corners (50,000 vertexes), 30
// joints; a smoke run parses 250 rings.
constexpr int32_t kParseRings = 12500;
constexpr int32_t kSmokeParseRings = 250;
constexpr int32_t kJoints = 30;
// The entities' asset: the bar in 32 rings (128 vertexes) on 30 joints.
constexpr int32_t kEntityRings = 32;
// Frame step of the entities' clock (ms) and frames before counting.
constexpr int64_t kFrameMs = 16;
constexpr int kWarmUpFrames = 8;
constexpr int32_t kScreen = 256;
constexpr float kFieldOfView = 1.0f;
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 100.0f;
// The figures of the benchmark's goals.
constexpr double kParseRatioGoal = 1.5;
constexpr double kFrameGoalMs = 1.0;
constexpr int64_t kFrameGoalEntities = 20;
constexpr int kRepetitions = 5;

const std::string& Asset(model_fixture::SkinnedGltfForm form) {
  static const std::string plain = model_fixture::MakeSkinnedGltf(
      model_fixture::SkinnedGltfForm::kPlain, {benchsmoke::Pick(kParseRings, kSmokeParseRings), kJoints});
  static const std::string meshopt = model_fixture::MakeSkinnedGltf(
      model_fixture::SkinnedGltfForm::kMeshopt, {benchsmoke::Pick(kParseRings, kSmokeParseRings), kJoints});
  return form == model_fixture::SkinnedGltfForm::kMeshopt ? meshopt : plain;
}

model_fixture::SkinnedGltfForm FormOf(int64_t arg) {
  return arg == 0 ? model_fixture::SkinnedGltfForm::kPlain : model_fixture::SkinnedGltfForm::kMeshopt;
}

// args: form (0 plain, 1 meshopt), decode threads.
void BM_GltfParse(benchmark::State& state) {
  const std::string& bytes = Asset(FormOf(state.range(0)));
  const auto threads = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    auto model = vitrel::MakeSmart<md::GLTFResource>();
    auto parser = vitrel::MakeSmart<md::GLTFParser>(threads);
    vitrel::ParserParameter param;
    param.resource = model.Get();
    param.bytes = reinterpret_cast<const uint8_t*>(bytes.data());
    param.byte_count = static_cast<int32_t>(bytes.size());
    if (parser->Parse(&param) != model.Get()) {
      state.SkipWithError("the asset did not parse");
      return;
    }
    benchmark::DoNotOptimize(model.Get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// tinygltf takes a buffer without a uri in a binary container for the BIN
// chunk, so it refuses the meshopt form's fallback buffer (it has no data):
// the reference reads the asset with that buffer made a one-byte embedded
// one, written once before the timing (the parser does the same on each
// parse, and that is timed with it). Empty when the container is not one.
constexpr char kOneByteBufferUri[] = "data:application/octet-stream;base64,AA==";
constexpr size_t kGlbHeaderBytes = 12;
constexpr size_t kGlbChunkHeaderBytes = 8;
constexpr size_t kGlbLengthAt = 8;

void PutU32(std::string* out, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>(v >> (8 * i));
}

uint32_t GetU32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return v;
}

std::string ReferenceBytes(const std::string& glb) {
  if (glb.size() < kGlbHeaderBytes + kGlbChunkHeaderBytes) return std::string();
  const size_t json_at = kGlbHeaderBytes + kGlbChunkHeaderBytes;
  const uint32_t json_length = GetU32(glb, kGlbHeaderBytes);
  if (json_length > glb.size() - json_at) return std::string();
  nlohmann::json document = nlohmann::json::parse(glb.begin() + json_at, glb.begin() + json_at + json_length, nullptr,
                                                  /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.contains("buffers")) return std::string();
  for (nlohmann::json& buffer : document["buffers"]) {
    if (buffer.contains("uri") || !buffer.contains("extensions")) continue;
    buffer["uri"] = kOneByteBufferUri;
    buffer["byteLength"] = 1;
  }
  std::string text = document.dump();
  while (text.size() % 4 != 0) text.push_back(' ');
  std::string out = glb.substr(0, json_at);
  out += text;
  out += glb.substr(json_at + json_length);
  PutU32(&out, kGlbHeaderBytes, static_cast<uint32_t>(text.size()));
  PutU32(&out, kGlbLengthAt, static_cast<uint32_t>(out.size()));
  return out;
}

// tinygltf's load (file callbacks refusing every path, as the parser's
// are), then meshopt's decode of each compressed view. With `model` and
// `decoded` the loaded model and each compressed view's decoded bytes (by
// view index) are kept for the batch work below.
bool ReferenceLoad(const std::string& bytes, std::vector<uint8_t>* scratch, tinygltf::Model* kept = nullptr,
                   std::vector<std::vector<uint8_t>>* decoded = nullptr) {
  tinygltf::TinyGLTF loader;
  tinygltf::FsCallbacks refuse{};
  refuse.FileExists = [](const std::string&, void*) { return false; };
  refuse.ExpandFilePath = [](const std::string& path, void*) { return path; };
  refuse.ReadWholeFile = [](std::vector<unsigned char>*, std::string*, const std::string&, void*) { return false; };
  refuse.WriteWholeFile = [](std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
  };
  loader.SetFsCallbacks(refuse);
  tinygltf::Model model;
  std::string error;
  std::string warning;
  if (!loader.LoadBinaryFromMemory(&model, &error, &warning, reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<unsigned int>(bytes.size()))) {
    return false;
  }
  if (decoded != nullptr) decoded->assign(model.bufferViews.size(), {});
  for (size_t v = 0; v < model.bufferViews.size(); ++v) {
    const tinygltf::BufferView& view = model.bufferViews[v];
    const auto ext = view.extensions.find("EXT_meshopt_compression");
    if (ext == view.extensions.end()) continue;
    const tinygltf::Value& m = ext->second;
    const auto buffer = static_cast<size_t>(m.Get("buffer").GetNumberAsInt());
    const auto offset = static_cast<size_t>(m.Get("byteOffset").GetNumberAsInt());
    const auto length = static_cast<size_t>(m.Get("byteLength").GetNumberAsInt());
    const auto stride = static_cast<size_t>(m.Get("byteStride").GetNumberAsInt());
    const auto count = static_cast<size_t>(m.Get("count").GetNumberAsInt());
    if (buffer >= model.buffers.size() || offset + length > model.buffers[buffer].data.size()) return false;
    const unsigned char* source = model.buffers[buffer].data.data() + offset;
    scratch->resize(count * stride);
    const std::string mode = m.Get("mode").Get<std::string>();
    int result = -1;
    if (mode == "ATTRIBUTES") {
      result = meshopt_decodeVertexBuffer(scratch->data(), count, stride, source, length);
    } else if (mode == "TRIANGLES") {
      result = meshopt_decodeIndexBuffer(scratch->data(), count, stride, source, length);
    }
    if (result != 0) return false;
    if (decoded != nullptr) (*decoded)[v].swap(*scratch);
  }
  benchmark::DoNotOptimize(model.meshes.size());
  if (kept != nullptr) *kept = std::move(model);
  return true;
}

// The same batch work as the parser's, written plainly with the same
// libraries: each triangle primitive's positions, normals and texture
// coordinates interleaved into one vertex array, its box, its indexes
// widened to 32 bits and checked against the vertex count, its joints
// (checked against the skin) and weights copied, the rest-pose box under
// the skin (each vertex through the weighted sum of its joints' matrices;
// the joints' matrices are the inverse bind ones, a per-joint cost the
// vertex loop dwarfs) and the tangents by the parser's formula: per
// triangle (dv2 e1 - dv1 e2) / d normalised, summed per vertex and
// normalised again (+x where there is no length). Only the layouts the fixture uses are read (packed
// floats, 8-bit joints, 16-bit indexes); false for any other.
struct PlainBatch {
  std::vector<float> vertices;  // x y z nx ny nz u v
  std::vector<uint32_t> indexes;
  std::vector<uint16_t> joints;
  std::vector<float> weights;
  std::vector<float> tangents;  // x y z w
  float min[3];
  float max[3];
};

constexpr size_t kPlainStride = 8;

const uint8_t* PlainAccessor(const tinygltf::Model& model, const std::vector<std::vector<uint8_t>>& decoded, int index,
                             int component, size_t element, size_t* count) {
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) return nullptr;
  const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(index)];
  if (accessor.componentType != component || accessor.bufferView < 0) return nullptr;
  const auto view_index = static_cast<size_t>(accessor.bufferView);
  const tinygltf::BufferView& view = model.bufferViews[view_index];
  if (view.byteStride != 0 && view.byteStride != element) return nullptr;
  const uint8_t* base = nullptr;
  size_t length = 0;
  if (view_index < decoded.size() && !decoded[view_index].empty()) {
    base = decoded[view_index].data();
    length = decoded[view_index].size();
  } else {
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) return nullptr;
    const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(view.buffer)].data;
    if (view.byteOffset + view.byteLength > data.size()) return nullptr;
    base = data.data() + view.byteOffset;
    length = view.byteLength;
  }
  if (accessor.byteOffset + accessor.count * element > length) return nullptr;
  *count = accessor.count;
  return base + accessor.byteOffset;
}

bool PlainBuild(const tinygltf::Model& model, const std::vector<std::vector<uint8_t>>& decoded, PlainBatch* out) {
  for (const tinygltf::Mesh& mesh : model.meshes) {
    for (const tinygltf::Primitive& primitive : mesh.primitives) {
      if (primitive.mode != TINYGLTF_MODE_TRIANGLES) continue;
      auto at = [&](const char* name) {
        auto found = primitive.attributes.find(name);
        return found == primitive.attributes.end() ? -1 : found->second;
      };
      constexpr int kFloat = TINYGLTF_COMPONENT_TYPE_FLOAT;
      size_t n = 0, normals = 0, uvs = 0, joint_count = 0, weight_count = 0, index_count = 0;
      const auto* p = reinterpret_cast<const float*>(PlainAccessor(model, decoded, at("POSITION"), kFloat, 12, &n));
      const auto* q = reinterpret_cast<const float*>(PlainAccessor(model, decoded, at("NORMAL"), kFloat, 12, &normals));
      const auto* t = reinterpret_cast<const float*>(PlainAccessor(model, decoded, at("TEXCOORD_0"), kFloat, 8, &uvs));
      const uint8_t* j =
          PlainAccessor(model, decoded, at("JOINTS_0"), TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, 4, &joint_count);
      const auto* w =
          reinterpret_cast<const float*>(PlainAccessor(model, decoded, at("WEIGHTS_0"), kFloat, 16, &weight_count));
      const auto* indexes = reinterpret_cast<const uint16_t*>(
          PlainAccessor(model, decoded, primitive.indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 2, &index_count));
      if (p == nullptr || q == nullptr || t == nullptr || j == nullptr || w == nullptr || indexes == nullptr ||
          normals != n || uvs != n || joint_count != n || weight_count != n || model.skins.empty()) {
        return false;
      }
      // Interleaved vertices and their box.
      out->vertices.resize(n * kPlainStride);
      float* v = out->vertices.data();
      for (int c = 0; c < 3; ++c) {
        out->min[c] = FLT_MAX;
        out->max[c] = -FLT_MAX;
      }
      for (size_t i = 0; i < n; ++i) {
        float* vertex = v + i * kPlainStride;
        for (int c = 0; c < 3; ++c) {
          vertex[c] = p[i * 3 + c];
          vertex[3 + c] = q[i * 3 + c];
          out->min[c] = std::min(out->min[c], vertex[c]);
          out->max[c] = std::max(out->max[c], vertex[c]);
        }
        vertex[6] = t[i * 2];
        vertex[7] = t[i * 2 + 1];
      }
      // Indexes widened and checked.
      out->indexes.resize(index_count);
      for (size_t i = 0; i < index_count; ++i) {
        if (indexes[i] >= n) return false;
        out->indexes[i] = indexes[i];
      }
      // Joints and weights.
      const tinygltf::Skin& skin = model.skins[0];
      out->joints.resize(n * 4);
      for (size_t i = 0; i < n * 4; ++i) {
        if (j[i] >= skin.joints.size()) return false;
        out->joints[i] = j[i];
      }
      out->weights.assign(w, w + n * 4);
      // The rest-pose box under the skin.
      size_t matrices = 0;
      const auto* bind = reinterpret_cast<const float*>(
          PlainAccessor(model, decoded, skin.inverseBindMatrices, kFloat, 64, &matrices));
      if (bind == nullptr || matrices < skin.joints.size()) return false;
      float skinned_min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
      float skinned_max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
      for (size_t i = 0; i < n; ++i) {
        const float* position = v + i * kPlainStride;
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (size_t k = 0; k < 4; ++k) {
          const float weight = w[i * 4 + k];
          if (weight == 0.0f) continue;
          const float* m = bind + static_cast<size_t>(j[i * 4 + k]) * 16;
          for (int c = 0; c < 3; ++c) {
            sum[c] += weight * (m[c] * position[0] + m[4 + c] * position[1] + m[8 + c] * position[2] + m[12 + c]);
          }
        }
        for (int c = 0; c < 3; ++c) {
          skinned_min[c] = std::min(skinned_min[c], sum[c]);
          skinned_max[c] = std::max(skinned_max[c], sum[c]);
        }
      }
      benchmark::DoNotOptimize(skinned_min);
      benchmark::DoNotOptimize(skinned_max);
      // Tangents.
      out->tangents.assign(n * 4, 0.0f);
      float* sums = out->tangents.data();
      for (size_t k = 0; k + 2 < index_count; k += 3) {
        const uint32_t a = out->indexes[k], b = out->indexes[k + 1], c = out->indexes[k + 2];
        const float* v0 = v + a * kPlainStride;
        const float* v1 = v + b * kPlainStride;
        const float* v2 = v + c * kPlainStride;
        const float du1 = v1[6] - v0[6], dv1 = v1[7] - v0[7];
        const float du2 = v2[6] - v0[6], dv2 = v2[7] - v0[7];
        const float d = du1 * dv2 - du2 * dv1;
        const float r = std::fabs(d) <= 1e-8f ? 1.0f : 1.0f / d;
        float tangent[3];
        for (int i = 0; i < 3; ++i) tangent[i] = (dv2 * (v1[i] - v0[i]) - dv1 * (v2[i] - v0[i])) * r;
        const float length_squared = tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2];
        if (!(length_squared > 0.0f) || !std::isfinite(length_squared)) continue;
        const float scale = 1.0f / std::sqrt(length_squared);
        for (const uint32_t corner : {a, b, c}) {
          for (int i = 0; i < 3; ++i) sums[corner * 4 + i] += tangent[i] * scale;
        }
      }
      for (size_t i = 0; i < n; ++i) {
        float* tangent = sums + i * 4;
        const float length_squared = tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2];
        if (length_squared > 0.0f && std::isfinite(length_squared)) {
          const float scale = 1.0f / std::sqrt(length_squared);
          for (int c = 0; c < 3; ++c) tangent[c] *= scale;
        } else {
          tangent[0] = 1.0f;
          tangent[1] = tangent[2] = 0.0f;
        }
        tangent[3] = 1.0f;
      }
    }
  }
  return true;
}

// arg: form (0 plain, 1 meshopt).
void BM_TinygltfMeshoptReference(benchmark::State& state) {
  const std::string bytes = ReferenceBytes(Asset(FormOf(state.range(0))));
  std::vector<uint8_t> scratch;
  for (auto _ : state) {
    if (!ReferenceLoad(bytes, &scratch)) {
      state.SkipWithError("the reference did not load the asset");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// arg: form (0 plain, 1 meshopt). The load and decode above, then the same
// batches and tangents built plainly (a new model each iteration, as the
// parser makes).
void BM_PlainBatchesReference(benchmark::State& state) {
  const std::string bytes = ReferenceBytes(Asset(FormOf(state.range(0))));
  std::vector<uint8_t> scratch;
  for (auto _ : state) {
    tinygltf::Model model;
    std::vector<std::vector<uint8_t>> decoded;
    PlainBatch batch;
    if (!ReferenceLoad(bytes, &scratch, &model, &decoded) || !PlainBuild(model, decoded, &batch)) {
      state.SkipWithError("the reference did not build the asset's batches");
      return;
    }
    benchmark::DoNotOptimize(batch.tangents.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_GltfParse)
    ->ArgsProduct({{0, 1}, {1, 2, 5}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TinygltfMeshoptReference)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainBatchesReference)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// One headless context with the renderer's techniques, a framework on it and
// a camera on the entities.
struct EntityScene {
  devkit::HeadlessEgl egl;
  SmartPtr<vitrel::OGLRenderSystem> rs;
  vitrel::Framework framework;
  SmartPtr<vitrel::Camera> camera;
  bool ready = false;

  EntityScene() {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, kScreen, &rs)) return;
    rs->GetRenderManager()->AddTechniqueLibrary(vitrel::MakeSmart<vitrel::BuiltinTechniqueLibrary>().Get());
    rs->GetRenderManager()->AddTechniqueLibrary(
        vitrel::SmartPtr<vitrel::TechniqueLibrary>::Adopt(vitrel::CreateRendererTechniqueLibrary()).Get());
    if (!framework.Init()) return;
    framework.SetRenderSystem(rs.Get());
    camera = vitrel::MakeSmart<vitrel::Camera>();
    vitrel::CameraViewport viewport;
    viewport.width = kScreen;
    viewport.height = kScreen;
    camera->SetViewport(viewport);
    camera->SetPerspective(kFieldOfView, 1.0f, kNearPlane, kFarPlane);
    camera->LookAt(vitrel::Vector3f{0.0f, 0.0f, 8.0f}, vitrel::Vector3f{0.0f, 0.0f, 0.0f},
                   vitrel::Vector3f{0.0f, 1.0f, 0.0f});
    camera->UpdateMatrices();
    framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
    ready = true;
  }
  ~EntityScene() {
    framework.SetRenderSystem(nullptr);
    framework.Uninit();
    if (rs) rs->Destroy();
  }
};

EntityScene* Scene() {
  static const std::unique_ptr<EntityScene> scene = std::make_unique<EntityScene>();
  return scene->ready ? scene.get() : nullptr;
}

// The 30-joint bar parsed and on the GPU.
SmartPtr<md::GLTFResource> EntityModel(vitrel::Framework* framework) {
  const std::string bytes =
      model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain, {kEntityRings, kJoints});
  auto model = vitrel::MakeSmart<md::GLTFResource>();
  auto parser = vitrel::MakeSmart<md::GLTFParser>(0);
  vitrel::ParserParameter param;
  param.resource = model.Get();
  param.bytes = reinterpret_cast<const uint8_t*>(bytes.data());
  param.byte_count = static_cast<int32_t>(bytes.size());
  if (parser->Parse(&param) != model.Get()) return nullptr;
  vitrel::MemoryUsageParameter usage;
  usage.framework = framework;
  if (!model->Create(&usage)) return nullptr;
  model->SetState(renderer::kModelResourceReady);
  return model;
}

// Times `frame` once a benchmark iteration and reports the heap allocations
// it made, on average, as "allocations_per_frame".
template <typename Frame>
void TimeFramesCountingAllocations(benchmark::State& state, Frame& frame) {
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = benchalloc::AllocationCount();
    frame();
    allocations += benchalloc::AllocationCount() - before;
  }
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() == 0 ? 1 : state.iterations());
}

// arg: entities. Each frame: the clock steps, every entity updates (its
// looping "bend" track poses the 30 joints) and is laid out by the default
// batch effect into the frame's queues (as a low-class device: the layout
// that draws).
void BM_GltfEntityFrame(benchmark::State& state) {
  EntityScene* scene = Scene();
  if (scene == nullptr) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  SmartPtr<md::GLTFResource> model = EntityModel(&scene->framework);
  if (!model) {
    state.SkipWithError("the entities' asset did not parse");
    return;
  }
  int64_t now = 0;
  std::vector<SmartPtr<renderer::GLTFEntity>> entities;
  for (int64_t i = 0; i < state.range(0); ++i) {
    auto entity = vitrel::MakeSmart<renderer::GLTFEntity>([&now] { return now; });
    entity->SetResource(model.Get());
    renderer::AnimationTrackInfo track;
    track.items = {{model_fixture::kSkinnedAnimationName, renderer::kAnimationItemGltf, 0, 1}};
    track.playMode = renderer::kPlayForever;
    const int32_t id = entity->GetTracks().AddTrack(track);
    if (entity->GetTracks().PlayTrack(id) != renderer::kAnimationOk) {
      state.SkipWithError("the track did not play");
      return;
    }
    entities.push_back(entity);
  }
  auto effect = vitrel::MakeSmart<renderer::ModelGLTFRenderEffect>();
  vitrel::RefQueue<vitrel::Renderer> plain;
  vitrel::RefQueue<vitrel::Renderer> blended;
  size_t laid_out = 0;
  auto frame = [&] {
    now += kFrameMs;
    scene->rs->SetContextVersion(vitrel::kRenderSystemGLES2, 0);
    vitrel::LayoutParameter lp(&scene->framework);
    lp.BeginFrame();
    lp.SetQueues(&plain, &blended);
    for (const SmartPtr<renderer::GLTFEntity>& entity : entities) {
      entity->Update(nullptr);
      effect->Layout(&lp, entity.Get());
    }
    scene->rs->SetContextVersion(vitrel::kRenderSystemGLES3, 0);
    laid_out = plain.Size() + blended.Size();
    plain.Clear();
    blended.Clear();
  };
  for (int i = 0; i < kWarmUpFrames; ++i) frame();
  if (laid_out != entities.size()) {
    state.SkipWithError("an entity was not laid out");
    return;
  }
  TimeFramesCountingAllocations(state, frame);
}

BENCHMARK(BM_GltfEntityFrame)
    ->Arg(1)
    ->Arg(kFrameGoalEntities)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// arg: entities. Each frame every entity is laid out by the map's highlight
// effect (the quantised layouts), as the model layer lays it out, into the
// frame's queues, which then let the frame go (the pipeline's part).
void BM_MapHighlightLayoutFrame(benchmark::State& state) {
  EntityScene* scene = Scene();
  if (scene == nullptr) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  SmartPtr<md::GLTFResource> model = EntityModel(&scene->framework);
  if (!model) {
    state.SkipWithError("the entities' asset did not parse");
    return;
  }
  std::vector<SmartPtr<maco::MapGLTFEntity>> entities;
  std::vector<SmartPtr<renderer::ModelGLTFRenderEffect>> effects;
  for (int64_t i = 0; i < state.range(0); ++i) {
    auto entity = vitrel::MakeSmart<maco::MapGLTFEntity>();
    entity->SetResource(model.Get());
    entity->Update(nullptr);
    entities.push_back(entity);
    effects.push_back(maco::CreateModelRenderEffect(maco::kGltfHighlightEffectKind));
  }
  maco::ModelLayoutItem item;
  maco::EffectLayoutFields fields;
  fields.framework = &scene->framework;
  fields.render_system = scene->rs.Get();
  fields.current_item = &item;
  vitrel::RefQueue<vitrel::Renderer> plain;
  vitrel::RefQueue<vitrel::Renderer> blended;
  size_t laid_out = 0;
  auto frame = [&] {
    vitrel::LayoutParameter lp(&scene->framework);
    lp.BeginFrame();
    lp.SetQueues(&plain, &blended);
    maco::SetEffectLayoutFields(&lp, &fields);
    for (size_t i = 0; i < entities.size(); ++i) {
      item.entity = entities[i].Get();
      maco::ModelBatchEffectOf(effects[i].Get())->LayoutItem(&lp);
    }
    maco::SetEffectLayoutFields(&lp, nullptr);
    laid_out = plain.Size() + blended.Size();
    plain.Clear();
    blended.Clear();
  };
  for (int i = 0; i < kWarmUpFrames; ++i) frame();
  if (laid_out < entities.size()) {
    state.SkipWithError("an entity was not laid out");
    return;
  }
  TimeFramesCountingAllocations(state, frame);
}

BENCHMARK(BM_MapHighlightLayoutFrame)
    ->Arg(kFrameGoalEntities)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// The console table, then each parse against the reference of its form
// (median CPU times) and the entity frames against their goals.
class GltfModelReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    static const char* const kForms[] = {"plain", "meshopt"};
    char line[320];
    for (const benchsummary::RunFigures* parse : RunsOf("BM_GltfParse")) {
      const std::string form = parse->args.substr(0, parse->args.find('/'));
      const std::string threads = parse->args.substr(parse->args.find('/') + 1);
      const char* name = kForms[form == "0" ? 0 : 1];
      // The wall times (the parse waits for its decode threads); the CPU
      // times beside them ride out a loaded machine better.
      if (const benchsummary::RunFigures* reference = Find("BM_TinygltfMeshoptReference", form)) {
        if (reference->cpu_time > 0) {
          snprintf(line, sizeof(line),
                   "gltf parse (%s, %s decode threads): %.2f ms, tinygltf + meshopt %.2f ms, ratio %.2f; "
                   "CPU %.2f ms against %.2f ms, ratio %.2f\n",
                   name, threads.c_str(), parse->real_time, reference->real_time,
                   parse->real_time / reference->real_time, parse->cpu_time, reference->cpu_time,
                   parse->cpu_time / reference->cpu_time);
          out << line;
        }
      }
      // The goal: against the same batch and tangent work done plainly.
      if (const benchsummary::RunFigures* plain = Find("BM_PlainBatchesReference", form)) {
        if (plain->cpu_time > 0) {
          const double ratio = parse->real_time / plain->real_time;
          snprintf(line, sizeof(line),
                   "gltf parse against the same batches built plainly (%s, %s decode threads): %.2f ms, "
                   "tinygltf + meshopt + plain batches %.2f ms, ratio %.2f (goal <= %.1f) %s; CPU ratio %.2f\n",
                   name, threads.c_str(), parse->real_time, plain->real_time, ratio, kParseRatioGoal,
                   ratio <= kParseRatioGoal ? "met" : "MISSED", parse->cpu_time / plain->cpu_time);
          out << line;
        }
      }
    }
    for (const benchsummary::RunFigures* run : RunsOf("BM_GltfEntityFrame")) {
      const double ms = run->cpu_time / 1000.0;
      const double* allocations = run->counter("allocations_per_frame");
      const bool goal = run->args == std::to_string(kFrameGoalEntities);
      snprintf(line, sizeof(line), "gltf entity frame (%s entities, %d joints): %.3f ms CPU%s, %.1f allocations%s\n",
               run->args.c_str(), kJoints, ms,
               goal ? (ms <= kFrameGoalMs ? " (goal <= 1 ms) met" : " (goal <= 1 ms) MISSED") : "",
               allocations != nullptr ? *allocations : -1.0,
               allocations != nullptr && *allocations == 0 ? " (goal 0) met" : " (goal 0) MISSED");
      out << line;
    }
    for (const benchsummary::RunFigures* run : RunsOf("BM_MapHighlightLayoutFrame")) {
      const double* allocations = run->counter("allocations_per_frame");
      snprintf(line, sizeof(line), "map highlight layout frame (%s entities): %.3f ms CPU, %.1f allocations%s\n",
               run->args.c_str(), run->cpu_time / 1000.0, allocations != nullptr ? *allocations : -1.0,
               allocations != nullptr && *allocations == 0 ? " (goal 0) met" : " (goal 0) MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  GltfModelReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
