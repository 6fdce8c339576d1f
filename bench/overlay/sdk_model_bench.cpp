// The SDK models' loading and tile costs: the glTF scene's load (the
// shared reader's parse and the conversion into scene records) of skinned
// assets of about 1 MB and of the largest fixture against tinygltf's own
// load of the same bytes; one animated frame of a 100-joint skinned scene
// (CPU); and a 1,000-instance 3D model tile decoded and built into its
// items against the protobuf parse of the same bytes alone and against the
// same decode and build done plainly (the protobuf parse, RapidJSON's parse
// of the header texts and plain copies into the same records: the
// reference of the goal, as the parse alone leaves out the JSON texts and
// the part records the tile must have); and the frame
// of a tile of 1,000 building instances and 1,000 instances of the skinned
// bar on a headless OpenGL ES context (llvmpipe here): milliseconds per
// frame (the draws and glFinish) and draw calls per frame.
// tinygltf as the shared reader builds it: no image codecs, no file system.
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#define TINYGLTF_NOEXCEPTION
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/model/gltf_scene.h"
#include "OrvoCommon/model/model_tile_decoding.h"
#include "OrvoCommon/model/model_tile_items.h"
#include "OrvoCommon/model/model_tile_mesh_item.h"
#include "OrvoCommon/model/model_tile_model_item.h"
#include "OrvoCommon/model/model_tile_overlay.h"
#include "OrvoCommon/proto/Orvo3DModel/model_tile_message.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/model_fixture/model_tile_fixture.h"
#include "devkit/model_fixture/skinned_gltf.h"

namespace {

// Rings of the assets (4 vertexes a ring): about 1 MB, and the fixture's
// largest.
constexpr int64_t kSmallRings = 4200;
constexpr int64_t kLargeRings = model_fixture::kSkinnedMaxRingCount;
// A much smaller ring count, handed to benchsmoke::Pick in Asset as the alternative to the
// requested size.
constexpr int64_t kSmokeRings = 64;
constexpr int32_t kLoadJoints = 30;
constexpr int32_t kFrameJoints = 100;
constexpr int32_t kFrameRings = 400;
// The step passed to Animate on each iteration, about one frame at 60 Hz.
constexpr double kFrameStepMs = 16.0;
constexpr int32_t kTileInstances = 1000;
constexpr int32_t kSmokeTileInstances = 10;
// This and the next two constants are upper limits, and a figure exactly on its limit counts as
// met. Here 1.5 lets the scene load take one and a half times tinygltf's CPU time on the same
// bytes.
constexpr double kLoadRatioGoal = 1.5;
constexpr double kFrameGoalMs = 1.0;
constexpr double kTileRatioGoal = 3.0;
constexpr int kRepetitions = 5;

// Builds the skinned asset for a ring count on first request and keeps it for the life of the
// process, so both load benchmarks read identical bytes and generation stays out of their timed
// loops. The returned reference stays valid when other sizes are added, because std::map does not
// move its elements on insertion.
const std::string& Asset(int64_t rings) {
  static std::map<int64_t, std::string> assets;
  auto found = assets.find(rings);
  if (found == assets.end()) {
    // The count actually built can differ from the requested one, but the cache key stays the
    // requested count, which is also the benchmark argument that the summary pairs runs by.
    const int64_t made = benchsmoke::Pick(rings, kSmokeRings);
    found = assets
                .emplace(rings, model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain,
                                                               {static_cast<int32_t>(made), kLoadJoints}))
                .first;
  }
  return found->second;
}

// arg: rings.
void BM_GltfSceneLoad(benchmark::State& state) {
  const std::string& bytes = Asset(state.range(0));
  const std::map<std::string, std::string> none;
  for (auto _ : state) {
    // A fresh scene for each iteration puts its construction and destruction inside the timing.
    // BM_TinygltfLoad does the same with its loader and model, which keeps the two comparable.
    GLTFScene scene;
    scene.SetBinary(true);
    scene.MarkQueued();
    scene.Load(bytes, none);
    // The state is read straight after Load on the same thread, so this relies on the load being
    // complete when the call returns. Any state other than loaded abandons the run, so a failed
    // load cannot pass for a fast one.
    if (scene.GetState() != kGltfSceneLoaded) {
      state.SkipWithError("the asset did not load");
      return;
    }
    benchmark::DoNotOptimize(scene.primitives().data());
  }
  // Counted in units of 1,048,576 bytes, so an asset of 1,572,864 bytes gives 1.5. The summary
  // reads this counter by name.
  state.counters["megabytes"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
}

// The reference for BM_GltfSceneLoad: the same asset bytes taken through tinygltf alone, without
// any conversion into scene records.
void BM_TinygltfLoad(benchmark::State& state) {
  const std::string& bytes = Asset(state.range(0));
  for (auto _ : state) {
    tinygltf::TinyGLTF loader;
    // File access is refused throughout: existence checks, reads and writes answer false and paths
    // come back unchanged. The asset must therefore carry all its data within its own bytes.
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
    // The length parameter is an unsigned int, hence the narrowing cast; assets have to stay below
    // 4 GiB.
    if (!loader.LoadBinaryFromMemory(&model, &error, &warning, reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned int>(bytes.size()))) {
      state.SkipWithError("tinygltf did not load the asset");
      return;
    }
    benchmark::DoNotOptimize(model.meshes.data());
  }
}

// Loads one skinned scene before timing starts and then measures Animate alone, so parsing and
// generation do not appear in the frame figure. No GL context is created, which makes this CPU
// work only.
void BM_SkinnedFrame(benchmark::State& state) {
  const std::string bytes =
      model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain, {kFrameRings, kFrameJoints});
  GLTFScene scene;
  scene.SetBinary(true);
  scene.MarkQueued();
  scene.Load(bytes, {});
  if (scene.GetState() != kGltfSceneLoaded) {
    state.SkipWithError("the asset did not load");
    return;
  }
  // Joint matrices are computed once from every root before an animation is selected, outside the
  // timed loop.
  for (int32_t root : scene.roots()) scene.UpdateJointMatrices(root);
  scene.SetAnimationIndex(0);
  for (auto _ : state) {
    scene.Animate(kFrameStepMs);
    benchmark::DoNotOptimize(scene.primitives().data());
  }
}

// Makes the tile message shared by the decode, parse and frame benchmarks. Instances lie on a grid
// 40 columns wide with 0.0001 degree spacing: instance 85 has column 5 and row 2, so longitude
// 120.0005 and latitude 30.0002. The last value of each building cycles through 3 to 9, so
// neighbours differ.
std::string TileBytes() {
  const int32_t count = benchsmoke::Pick(kTileInstances, kSmokeTileInstances);
  std::vector<model_fixture::FixtureBuilding> buildings;
  for (int32_t i = 0; i < count; ++i)
    buildings.push_back({120.0 + 0.0001 * (i % 40), 30.0 + 0.0001 * (i / 40), 2.0f, 3.0f + static_cast<float>(i % 7)});
  return model_fixture::MakeBuildingTileMessage(buildings, "3000");
}

// Times LoadTileBytes from raw bytes to finished items. The overlay is kept across iterations
// while the tile is new each time, so items never pile up and the tile's destruction is part of
// the figure. It runs without a map context, unlike BM_TileFrame.
void BM_TileDecodeAndBuild(benchmark::State& state) {
  const std::string bytes = TileBytes();
  GL3DModelTileOverlay overlay;
  for (auto _ : state) {
    GL3DModelTile tile;
    overlay.LoadTileBytes(bytes, &tile);
    // All the buildings are expected to share a single item, however many instances there are;
    // another count means the decode went differently and its time would not be comparable.
    if (tile.items.size() != 1) {
      state.SkipWithError("the tile did not build its item");
      return;
    }
    benchmark::DoNotOptimize(tile.items.begin()->second.get());
  }
}

// Measures the protobuf share of the decode by itself. The message is created and destroyed within
// each iteration, so its allocations are counted, but no header text is parsed and no array is
// copied out.
void BM_TileProtobufParse(benchmark::State& state) {
  const std::string bytes = TileBytes();
  for (auto _ : state) {
    orvo_3dtiles::Orvo3DTile tile;
    if (!orvo_common::parseModelTileMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &tile)) {
      state.SkipWithError("the tile did not parse");
      return;
    }
    benchmark::DoNotOptimize(tile.content().models_size());
  }
}

// The same decode and build done plainly with the same libraries: the
// protobuf parse, RapidJSON's parse of each header text the decode reads
// (turns, scales, altitudes, mesh indexes, batch lengths, mesh types and
// the mesh list), each mesh part's arrays copied into the same part record
// (its index, normal, position and texture-coordinate lists), and the
// instances' positions kept as (latitude, longitude) and converted to world
// positions, as the tile's item holds them. Every accessor range is checked
// against its array, as the decode checks it.
struct PlainTile {
  std::vector<std::array<float, 3>> rotations;
  std::vector<std::array<float, 3>> scales;
  std::vector<float> altitudes;
  std::vector<int32_t> meshIndex;
  std::vector<int32_t> perBatchLengths;
  std::vector<std::string> meshTypes;
  // The outer index is the mesh and the inner one is the primitive within that mesh.
  std::vector<std::vector<TileMeshPart>> meshes;
  // Latitude comes first here, the reverse of the order in the message body.
  std::vector<std::pair<double, double>> positions;
  // Matches positions in length and order, since it is filled in one pass after every model has
  // been read.
  std::vector<std::pair<double, double>> world;
};

// A missing key gives a reference to a static empty string, never a null. RapidJSON reports an
// error for empty text, so PlainArray then returns null and the caller's list simply stays as it
// was.
const std::string& PlainHeader(const google::protobuf::Map<std::string, std::string>& header, const char* key) {
  static const std::string none;
  auto found = header.find(key);
  return found != header.end() ? found->second : none;
}

// The header text parsed; its root array, or null.
const rapidjson::Value* PlainArray(rapidjson::Document* document, const std::string& text) {
  // The returned root is the document itself. The next Parse on the same document replaces it, so
  // a caller has to finish with one array before asking for another.
  document->Parse(text.data(), text.size());
  return !document->HasParseError() && document->IsArray() ? document : nullptr;
}

// Appends the first three numbers of each entry to the list, so repeated calls for several models
// accumulate. For [[0,90,0],[1,2]] it adds only (0,90,0), because the second entry is too short.
void PlainTriples(rapidjson::Document* document, const std::string& text, std::vector<std::array<float, 3>>* out) {
  const rapidjson::Value* root = PlainArray(document, text);
  if (root == nullptr) return;
  for (const rapidjson::Value& e : root->GetArray()) {
    // The checks run in this order because Size and indexing require an array and GetFloat
    // requires a number; RapidJSON asserts on a wrong type. Values after the third are ignored.
    if (e.IsArray() && e.Size() >= 3 && e[0].IsNumber() && e[1].IsNumber() && e[2].IsNumber())
      out->push_back({e[0].GetFloat(), e[1].GetFloat(), e[2].GetFloat()});
  }
}

// Walks the root array and leaves each element to the callback, which decides whether to convert
// and append it or to skip it. Text that is not a JSON array appends nothing.
template <typename T, typename Read>
void PlainList(rapidjson::Document* document, const std::string& text, std::vector<T>* out, Read read) {
  const rapidjson::Value* root = PlainArray(document, text);
  if (root == nullptr) return;
  for (const rapidjson::Value& e : root->GetArray()) read(e, out);
}

// One accessor's elements over `size` values at `values`, `width` wide.
template <typename Element, typename Value>
void PlainElements(const rapidjson::Value* accessor, size_t width, const Value* values, size_t size,
                   std::vector<Element>* out) {
  if (accessor == nullptr || !accessor->IsObject()) return;
  // An absent member, or one not stored as an integer, yields the fallback. A count written as 3.0
  // is a double to RapidJSON and therefore reads as 0.
  auto integer = [accessor](const char* name, int64_t fallback) {
    auto m = accessor->FindMember(name);
    return m != accessor->MemberEnd() && m->value.IsInt64() ? m->value.GetInt64() : fallback;
  };
  const int64_t count = integer("count", 0);
  // The stride from one element to the next, counted in values and not in bytes; typedOffset uses
  // the same unit.
  const int64_t type = integer("type", 1);
  const int64_t offset = integer("typedOffset", 0);
  // Requires the last element to end inside the array. With offset 6, type 3, count 4 and width 3
  // the sum is 6 + 9 + 3 = 18, so 18 values are enough and the last element copies values 15 to
  // 17. A rejected accessor leaves the list empty.
  if (type < 1 || count <= 0 || offset < 0 ||
      offset + type * (count - 1) + static_cast<int64_t>(width) > static_cast<int64_t>(size)) {
    return;
  }
  // Each element is then overwritten by a raw copy, so Element must be trivially copyable and have
  // room for width values: three floats fill the 12 bytes of a position.
  out->resize(static_cast<size_t>(count));
  for (size_t i = 0; i < out->size(); ++i)
    memcpy(&(*out)[i], values + offset + static_cast<int64_t>(i) * type, width * sizeof(Value));
}

// The spherical Mercator world position (2^28 units around the world, y
// down) of a wrapped latitude and longitude, clamped to the world.
std::pair<double, double> PlainWorld(double latitude, double longitude) {
  constexpr double kEarthRadius = 6378137.0;
  constexpr double kHalfCircumference = 20037508.0;
  // Equal to 2 * 20037508 / 268435456, which stretches the full circumference over the full world
  // size. The three constants have to change together.
  constexpr double kMetresPerUnit = 0.14929106831550598;
  constexpr double kWorldSize = 268435456.0;
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
  // fmod keeps the sign and leaves a value strictly between -360 and 360, so each loop below runs
  // at most once. 190 becomes -170, while 180 and -180 stay as they are.
  double lon = fmod(longitude, 360.0);
  while (lon > 180.0) lon -= 360.0;
  while (lon < -180.0) lon += 360.0;
  // Latitude wraps with a period of 180 degrees and is not mirrored at the pole: 100 becomes -80.
  double lat = fmod(latitude, 180.0);
  while (lat > 90.0) lat -= 180.0;
  while (lat < -90.0) lat += 180.0;
  // At latitude 90 the sine is 1 and the logarithm below becomes infinite; at -90 it becomes
  // negative infinity. The clamp at the end turns these into the world's top and bottom edges.
  const double e = sin(lat * kRadiansPerDegree);
  const double x = lon * kRadiansPerDegree * kEarthRadius;
  const double y = 0.5 * log((1.0 + e) / (1.0 - e)) * kEarthRadius;
  // Latitude 0 and longitude 0 land in the middle, at about 134217728 on both axes. The clamp also
  // matters at longitude 180, where x is about 20037508.34 metres, slightly more than the half
  // circumference, and would fall some two units outside the world.
  return {std::clamp((x + kHalfCircumference) / kMetresPerUnit, 0.0, kWorldSize),
          std::clamp((kHalfCircumference - y) / kMetresPerUnit, 0.0, kWorldSize)};
}

// Returns false only when the protobuf parse fails, in which case out is untouched. Missing or
// malformed header texts just leave their lists shorter. Results are appended, so the caller
// passes an empty PlainTile.
bool PlainDecodeAndBuild(const std::string& bytes, PlainTile* out) {
  orvo_3dtiles::Orvo3DTile tile;
  if (!orvo_common::parseModelTileMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &tile))
    return false;
  // One document serves every header text in turn. This works because each helper copies its
  // values out before the next text is parsed.
  rapidjson::Document document;
  for (const auto& model : tile.content().models()) {
    const auto& feature = model.featuretable().header();
    PlainTriples(&document, PlainHeader(feature, "rotate"), &out->rotations);
    PlainTriples(&document, PlainHeader(feature, "scale"), &out->scales);
    PlainList(&document, PlainHeader(feature, "altitude"), &out->altitudes,
              [](const rapidjson::Value& e, std::vector<float>* list) {
                if (e.IsNumber()) list->push_back(e.GetFloat());
              });
    // IsInt accepts only integers that fit 32 bits, so fractions and larger numbers are skipped.
    auto integers = [](const rapidjson::Value& e, std::vector<int32_t>* list) {
      if (e.IsInt()) list->push_back(e.GetInt());
    };
    PlainList(&document, PlainHeader(model.batchtable().header(), "MESH_INDEX"), &out->meshIndex, integers);
    PlainList(&document, PlainHeader(model.batchtable().header(), "PER_BATCH_LENGTH"), &out->perBatchLengths, integers);
    const auto& mesh_header = model.meshtable().header();
    PlainList(&document, PlainHeader(mesh_header, "MESH_TYPE"), &out->meshTypes,
              [](const rapidjson::Value& e, std::vector<std::string>* list) {
                // Passing the length explicitly keeps strings that contain zero characters whole.
                if (e.IsString()) list->emplace_back(e.GetString(), e.GetStringLength());
              });
    const auto& body = model.meshtable().body();
    // These counts are in values, the unit PlainElements checks its ranges in.
    const auto shorts = static_cast<size_t>(body.unsigned_short_size());
    const auto floats = static_cast<size_t>(body.float__size());
    // Parsed last among the model's header texts, because meshes points into the shared document
    // until the loop below ends.
    const rapidjson::Value* meshes = PlainArray(&document, PlainHeader(mesh_header, "MESHES"));
    if (meshes != nullptr) {
      for (const rapidjson::Value& mesh : meshes->GetArray()) {
        // An entry that is not an array adds no mesh at all, whereas an empty array adds a mesh
        // without parts.
        if (!mesh.IsArray()) continue;
        std::vector<TileMeshPart> parts;
        parts.reserve(mesh.Size());
        for (const rapidjson::Value& primitive : mesh.GetArray()) {
          if (!primitive.IsObject()) continue;
          TileMeshPart part;
          // Returns null for an absent member, which PlainElements accepts and treats as an empty
          // list. FindMember may only be called on an object, hence the IsObject checks before
          // each use.
          auto member = [](const rapidjson::Value& object, const char* name) -> const rapidjson::Value* {
            auto m = object.FindMember(name);
            return m != object.MemberEnd() ? &m->value : nullptr;
          };
          // The third argument is the number of values per element: one for an index, three for a
          // normal or position, two for a texture coordinate. A part is kept even if some of its
          // lists end up empty.
          PlainElements(member(primitive, "indices"), 1, body.unsigned_short().data(), shorts, &part.indexes);
          const rapidjson::Value* attributes = member(primitive, "attributes");
          if (attributes != nullptr && attributes->IsObject()) {
            PlainElements(member(*attributes, "normal"), 3, body.float_().data(), floats, &part.normals);
            PlainElements(member(*attributes, "position"), 3, body.float_().data(), floats, &part.positions);
            PlainElements(member(*attributes, "uv"), 2, body.float_().data(), floats, &part.texCoords);
          }
          parts.push_back(std::move(part));
        }
        out->meshes.push_back(std::move(parts));
      }
    }
    const auto& positions = model.featuretable().body().position();
    // The body is a flat list of longitude, latitude pairs, swapped here. Testing i + 1 drops an
    // unpaired last value: five values give two positions.
    for (int i = 0; i + 1 < positions.size(); i += 2) out->positions.emplace_back(positions[i + 1], positions[i]);
  }
  out->world.reserve(out->positions.size());
  for (const auto& [latitude, longitude] : out->positions) out->world.push_back(PlainWorld(latitude, longitude));
  return true;
}

// The reference that the tile goal is judged against. The fixture's buildings share one mesh, so
// any other mesh count marks a failed decode.
void BM_TilePlainDecodeAndBuild(benchmark::State& state) {
  const std::string bytes = TileBytes();
  for (auto _ : state) {
    PlainTile tile;
    if (!PlainDecodeAndBuild(bytes, &tile) || tile.meshes.size() != 1) {
      state.SkipWithError("the plain reference did not decode the tile");
      return;
    }
    benchmark::DoNotOptimize(tile.meshes.data());
  }
}

constexpr int32_t kFrameScreen = 256;
constexpr float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The draw commands the tile's items submitted so far.
int64_t TileDraws(const GL3DModelTile& tile) {
  // The counters behind this sum only accumulate, so callers subtract an earlier reading to get
  // the draws of an interval. Items of other types contribute nothing.
  int64_t draws = 0;
  for (const auto& [options, item] : tile.items) {
    if (const auto* mesh = dynamic_cast<const GL3DTileMeshItem*>(item.get())) draws += mesh->Draws();
    if (const auto* model = dynamic_cast<const GL3DTileModelItem*>(item.get())) draws += model->Draws();
  }
  return draws;
}

// Sets up a headless context, loads a tile holding buildings and glTF instances, draws it until
// the model is ready, and only then times frames.
void BM_TileFrame(benchmark::State& state) {
  // Declared first so that it is destroyed last: the tile, the overlay and the map context all go
  // while the EGL context still exists.
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions eglOptions;
  eglOptions.width = kFrameScreen;
  eglOptions.height = kFrameScreen;
  if (!egl.Init(eglOptions) || egl.es_major_version() < 3) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  orvo_owner_test::FlatViewOwner owner(orvo_owner_test::FlatView(1e8, 1e8, kFrameScreen).AllMatrices(kIdentityMatrix));
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  GLRenderContext render;
  context.SetRenderContext(&render);
  // The render context is set and the map state updated before the overlay receives the context.
  context.UpdateMapState();
  GL3DModelTileOptions tileOptions;
  tileOptions.SetZoomRange(20.0f, 3.0f);
  GL3DModelTileOverlay overlay;
  overlay.SetOptions(&tileOptions);
  overlay.SetMapContext(&context);
  // The buildings and the glTF instances use the same count and the same grid formula, so both
  // kinds stand at the same coordinates.
  const int32_t count = benchsmoke::Pick(kTileInstances, kSmokeTileInstances);
  model_fixture::FixtureModelPlacement placement;
  for (int32_t i = 0; i < count; ++i)
    placement.positions.emplace_back(120.0 + 0.0001 * (i % 40), 30.0 + 0.0001 * (i / 40));
  GL3DModelTile tile;
  // Two messages are bundled into one tile, which gives it both a mesh item and a model item. The
  // second message only names its model by address; the bytes are supplied through SetModelData
  // below.
  overlay.LoadTileBytes(model_fixture::MakeModelTileBundle({TileBytes(), model_fixture::MakeModelUrlTileMessage(
                                                                             "https://bench.test/bar.glb", placement)}),
                        &tile);
  const std::string glb = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  for (const auto& [options, item] : tile.items) {
    // Building items have options of another type, so the cast selects just the items that need
    // model bytes.
    if (auto* model = dynamic_cast<GL3DTileModelOptions*>(options.get())) {
      auto bytes = std::make_shared<GLByteString>(glb.size());
      std::copy(glb.begin(), glb.end(), bytes->data());
      model->SetModelData(bytes);
    }
  }
  // Until the model has loaded on its worker and every item draws.
  auto drawAll = [&tile] {
    for (const auto& [options, item] : tile.items) item->Draw();
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    // Taken before the pass so that the exit test can demand draws from this very pass, not just
    // from some earlier one.
    const int64_t before = TileDraws(tile);
    drawAll();
    bool loaded = true;
    for (const auto& [options, item] : tile.items) {
      // Every model item must have a loaded scene and at least one draw behind it; otherwise the
      // timed loop could include loading or first-use work.
      if (const auto* model = dynamic_cast<const GL3DTileModelItem*>(item.get()))
        loaded = loaded && model->loader()->scene().GetState() == kGltfSceneLoaded && model->Draws() > 0;
    }
    if (loaded && TileDraws(tile) > before) break;
    if (std::chrono::steady_clock::now() > until) {
      state.SkipWithError("the tile's model did not load");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Excludes the draws of the warm-up passes from the per-frame figure.
  const int64_t first = TileDraws(tile);
  for (auto _ : state) {
    drawAll();
    // Blocks until the submitted GL commands are complete, so the time covers rendering and not
    // just submission.
    glFinish();
  }
  // If the count goes from 6 to 206 over 100 iterations, the result is 2 draws per frame. The
  // lower bound of 1 avoids a division by zero.
  state.counters["draw_calls_per_frame"] =
      static_cast<double>(TileDraws(tile) - first) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

#define SDK_MODEL_RUN(name) BENCHMARK(name)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true)
// Both load benchmarks are registered with the same arguments, because the summary finds each
// reference run by the load's argument string.
SDK_MODEL_RUN(BM_GltfSceneLoad)->Arg(kSmallRings)->Arg(kLargeRings)->Unit(benchmark::kMillisecond);
SDK_MODEL_RUN(BM_TinygltfLoad)->Arg(kSmallRings)->Arg(kLargeRings)->Unit(benchmark::kMillisecond);
// The summary divides this figure by 1000 to get milliseconds, so the unit here and that division
// belong together.
SDK_MODEL_RUN(BM_SkinnedFrame)->Unit(benchmark::kMicrosecond);
SDK_MODEL_RUN(BM_TileDecodeAndBuild)->Unit(benchmark::kMillisecond);
SDK_MODEL_RUN(BM_TileProtobufParse)->Unit(benchmark::kMillisecond);
SDK_MODEL_RUN(BM_TilePlainDecodeAndBuild)->Unit(benchmark::kMillisecond);
SDK_MODEL_RUN(BM_TileFrame)->Unit(benchmark::kMillisecond);

// Prints the derived ratios and goal verdicts from the collected runs. A comparison whose runs are
// not all present is left out, so running a subset of the benchmarks still works.
class SdkModelReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[320];
    for (const benchsummary::RunFigures* load : RunsOf("BM_GltfSceneLoad")) {
      const benchsummary::RunFigures* reference = Find("BM_TinygltfLoad", load->args);
      const double* megabytes = load->counter("megabytes");
      if (reference == nullptr || reference->cpu_time <= 0) continue;
      const double ratio = load->cpu_time / reference->cpu_time;
      snprintf(line, sizeof(line),
               "gltf scene load (%.1f MB): %.2f ms, tinygltf %.2f ms, ratio %.2f (goal <= %.1f) %s\n",
               megabytes != nullptr ? *megabytes : -1.0, load->cpu_time, reference->cpu_time, ratio, kLoadRatioGoal,
               ratio <= kLoadRatioGoal ? "met" : "MISSED");
      out << line;
    }
    for (const benchsummary::RunFigures* frame : RunsOf("BM_SkinnedFrame")) {
      // Microseconds to milliseconds: 850 becomes 0.850, which meets the 1.0 ms goal.
      const double ms = frame->cpu_time / 1000.0;
      snprintf(line, sizeof(line), "skinned frame (%d joints): %.3f ms CPU (goal <= %.1f ms) %s\n", kFrameJoints, ms,
               kFrameGoalMs, ms <= kFrameGoalMs ? "met" : "MISSED");
      out << line;
    }
    // Benchmarks registered without an argument are looked up with an empty argument string.
    const benchsummary::RunFigures* build = Find("BM_TileDecodeAndBuild", "");
    const benchsummary::RunFigures* parse = Find("BM_TileProtobufParse", "");
    if (build != nullptr && parse != nullptr && parse->cpu_time > 0) {
      snprintf(line, sizeof(line),
               "model tile decode and build (%d instances): %.3f ms, protobuf parse %.3f ms, ratio %.2f\n",
               kTileInstances, build->cpu_time, parse->cpu_time, build->cpu_time / parse->cpu_time);
      out << line;
    }
    // The goal: against the same decode and build done plainly.
    const benchsummary::RunFigures* plain = Find("BM_TilePlainDecodeAndBuild", "");
    if (build != nullptr && plain != nullptr && plain->cpu_time > 0) {
      // A build of 2.4 ms against a plain 1.0 ms gives 2.4, which is within the goal of 3.0.
      const double ratio = build->cpu_time / plain->cpu_time;
      snprintf(line, sizeof(line),
               "model tile decode and build against the same work done plainly (%d instances): %.3f ms, protobuf + "
               "RapidJSON + plain copies %.3f ms, ratio %.2f (goal <= %.1f) %s\n",
               kTileInstances, build->cpu_time, plain->cpu_time, ratio, kTileRatioGoal,
               ratio <= kTileRatioGoal ? "met" : "MISSED");
      out << line;
    }
    // This line uses real time where the others use CPU time, since glFinish may wait for
    // rendering done on other threads, which this thread's CPU time would not show.
    if (const benchsummary::RunFigures* frame = Find("BM_TileFrame", "")) {
      const double* calls = frame->counter("draw_calls_per_frame");
      snprintf(line, sizeof(line), "model tile frame (%d buildings + %d glTF instances): %.2f ms, %.0f draw calls\n",
               kTileInstances, kTileInstances, frame->real_time, calls != nullptr ? *calls : -1.0);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  SdkModelReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
