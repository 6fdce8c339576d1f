// Loading scenes from glTF bytes: the skinned fixture, small assets written
// view by view, resources served by URI, and the primitives, node links and
// keys the conversion must refuse.
#include <float.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvoCommon/model/gltf_scene.h"
#include "OrvoCommon/render/gl_render_constants.h"
#include "devkit/egl/png_writer.h"
#include "devkit/model_fixture/gltf_asset_writer.h"
#include "devkit/model_fixture/skinned_gltf.h"
#include "platform/log.h"

namespace gltf_scene_load_test {

using model_fixture::BytesOf;
using model_fixture::GltfAsset;

// Component type codes as they go into the accessor JSON. The index test below also finds 5121 as
// text inside a log message, so kUnsignedByte and that text have to stay the same number.
constexpr int kUnsignedByte = 5121;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kFloat = 5126;

// Writes the positions as one packed float view and returns the accessor index, ready to be pasted
// into an attribute list. The vertex count is the float count over three, so the default nine
// floats give 3 vertices and a length that is no multiple of three rounds down. Call it before
// Json() or Glb(), or the text will lack the accessor.
int Triangle(GltfAsset* asset, std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0}) {
  return asset->Accessor(asset->View(BytesOf(positions)), kFloat, static_cast<uint32_t>(positions.size() / 3), "VEC3");
}

// Builds a list of one mesh with one primitive. `attributes` is the inside of the JSON object,
// with its names already quoted. Accessor 0 is a valid index list, so -1 stands for none and
// leaves the key out.
std::string Mesh(const std::string& attributes, int indices = -1) {
  // The primitive object stays open here so that the indices can still be added; the first brace
  // of the return text closes it.
  std::string primitive = "{\"attributes\":{" + attributes + "}";
  if (indices >= 0) primitive += ",\"indices\":" + std::to_string(indices);
  return "[{\"name\":\"m\",\"primitives\":[" + primitive + "}]}]";
}

// The scene of `bytes` after its load (GLB when `binary`).
struct Loaded {
  GLTFScene scene;
  // Built before the constructor body runs, so the capture is already in place when Load writes
  // its messages.
  platform::LogCapture log;
  // The flag and the queued state are set before Load, which reads the bytes by that flag. The
  // load has ended when the constructor returns, so tests can check the state at once.
  Loaded(const std::string& bytes, bool binary, const std::map<std::string, std::string>& resources = {}) {
    scene.SetBinary(binary);
    scene.MarkQueued();
    scene.Load(bytes, resources);
  }
  // Counts log entries, not occurrences: an entry that holds the text twice adds one. Matching on
  // a part of the message lets a test pass just its fixed beginning.
  size_t Lines(const char* text) const {
    size_t n = 0;
    for (const platform::LogEntry& entry : log.Entries()) n += entry.message.find(text) != std::string::npos;
    return n;
  }
};

TEST(GltfSceneLoadTest, TheSkinnedFixtureLoadsWithItsNodesSkinAndAnimationLinked) {
  Loaded loaded(model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain), true);
  GLTFScene& scene = loaded.scene;
  // Asserted rather than expected, since the lines below index into lists that a failed load
  // leaves empty.
  ASSERT_EQ(scene.GetState(), kGltfSceneLoaded);
  EXPECT_TRUE(loaded.log.Contains(kGLStdoutLogTag, kGltfMsgLoaded));
  ASSERT_EQ(scene.primitives().size(), 1u);
  const GLTFPrimitiveRecord& bar = scene.primitives()[0];
  EXPECT_EQ(bar.meshName, model_fixture::kSkinnedMeshName);
  // Attributes are flat component arrays, so each size is the vertex count times the components
  // per vertex: 3 for positions and normals, 2 for coordinates, 4 for joints and weights.
  EXPECT_EQ(bar.positions.size(), model_fixture::kSkinnedVertexCount * 3);
  EXPECT_EQ(bar.normals.size(), model_fixture::kSkinnedVertexCount * 3);
  EXPECT_EQ(bar.texCoords.size(), model_fixture::kSkinnedVertexCount * 2);
  EXPECT_EQ(bar.joints.size(), model_fixture::kSkinnedVertexCount * 4);
  EXPECT_EQ(bar.weights.size(), model_fixture::kSkinnedVertexCount * 4);
  ASSERT_NE(bar.indexes, nullptr);
  EXPECT_EQ(bar.indexes->size(), model_fixture::kSkinnedIndexCount);
  // The body node holds the mesh and the skin; the chain hangs under the
  // second root.
  EXPECT_EQ(scene.roots(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(scene.Node(0).mesh, 0);
  EXPECT_EQ(scene.Node(0).skin, 0);
  EXPECT_EQ(scene.Node(2).parent, 1);
  // A primitive that no node walk has reached keeps an empty transform, so sixteen values show
  // that loading has already run the walk, before any call to Animate.
  EXPECT_EQ(bar.nodeTransform.size(), 16u);
  ASSERT_EQ(scene.skins().size(), 1u);
  EXPECT_EQ(scene.skins()[0].joints.size(), static_cast<size_t>(model_fixture::kSkinnedJointCount));
  EXPECT_EQ(scene.skins()[0].inverseBindMatrices.size(), static_cast<size_t>(model_fixture::kSkinnedJointCount));
  ASSERT_EQ(scene.animations().size(), 1u);
  EXPECT_FLOAT_EQ(scene.animations()[0].startTime, 0.0f);
  EXPECT_FLOAT_EQ(scene.animations()[0].endTime, model_fixture::kSkinnedAnimationSeconds);
  EXPECT_FALSE(scene.animations()[0].channels.empty());
  // An exact comparison with a double: 0.8 kept as a float would widen to about 0.800000012 and
  // fail, so the factor has to keep its double precision.
  EXPECT_EQ(bar.material.baseColorFactor[0], 0.8);
  // Playing half the bend turns the top joint away from its rest pose.
  scene.Animate(500.0);
  const std::vector<GLTFMatrix>& joints = scene.primitives()[0].jointMatrices;
  ASSERT_EQ(joints.size(), static_cast<size_t>(model_fixture::kSkinnedJointCount));
  // Element 0 is the x part of the turned x axis: 1 for a joint that has not turned it. The bound
  // of 0.99 on the top joint asks for a turn of more than about 8 degrees, well clear of rounding.
  EXPECT_FLOAT_EQ(joints[0][0], 1.0f);
  EXPECT_LT(joints[2][0], 0.99f);
}

// Tries both containers with both flag values. The flag alone selects the parser, and a mismatch
// has to end in the failed state instead of being detected and corrected.
TEST(GltfSceneLoadTest, TheBinaryFlagMustMatchTheBytes) {
  const std::string glb = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  GltfAsset asset;
  asset.meshes = Mesh("\"POSITION\":" + std::to_string(Triangle(&asset)));
  const std::string text = asset.Json();
  struct Case {
    // Points at the strings above, which outlive the loop, so the rows share them without copying.
    const std::string* bytes;
    bool binary;
    int32_t state;
  } cases[] = {{&glb, true, kGltfSceneLoaded},
               {&glb, false, kGltfSceneFailed},
               {&text, false, kGltfSceneLoaded},
               {&text, true, kGltfSceneFailed}};
  for (const Case& c : cases) {
    Loaded loaded(*c.bytes, c.binary);
    EXPECT_EQ(loaded.scene.GetState(), c.state) << "binary " << c.binary;
    // A failed load must leave no half-converted primitives behind, as well as report itself in
    // the log.
    if (c.state == kGltfSceneFailed) {
      EXPECT_TRUE(loaded.log.Contains(kGLStdoutLogTag, kGltfMsgLoadFailed));
      EXPECT_TRUE(loaded.scene.primitives().empty());
    }
  }
  // Empty bytes leave the scene queued.
  Loaded empty("", false);
  EXPECT_EQ(empty.scene.GetState(), kGltfSceneQueued);
}

TEST(GltfSceneLoadTest, AttributesConvertByValueAndOnlyTheSixNamesAreKept) {
  GltfAsset asset;
  // Three bytes per vertex and one byte of padding, hence the stride of 4 and twelve bytes for
  // three vertices. The first component is 200 because it tells conversions apart: read as signed
  // it would be -56, and normalized about 0.78.
  const int position = asset.Accessor(asset.View({200, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 4), kUnsignedByte, 3, "VEC3");
  // Both this accessor and the colour one are well formed and match the three vertices, so only
  // their attribute names can be the reason they are left out.
  const int second = asset.Accessor(asset.View(BytesOf(std::vector<float>(6, 0.5f))), kFloat, 3, "VEC2");
  const int colour = asset.Accessor(asset.View(BytesOf(std::vector<float>(12, 1.0f))), kFloat, 3, "VEC4");
  asset.meshes = Mesh("\"POSITION\":" + std::to_string(position) + ",\"TEXCOORD_1\":" + std::to_string(second) +
                      ",\"COLOR_0\":" + std::to_string(colour));
  Loaded loaded(asset.Json(), false);
  ASSERT_EQ(loaded.scene.GetState(), kGltfSceneLoaded);
  ASSERT_EQ(loaded.scene.primitives().size(), 1u);
  const GLTFPrimitiveRecord& record = loaded.scene.primitives()[0];
  // Three vertices of three components; the padding bytes must not show up as values.
  ASSERT_EQ(record.positions.size(), 9u);
  EXPECT_EQ(record.positions[0], 200.0f);
  // The second coordinate set must not be taken for the first.
  EXPECT_TRUE(record.texCoords.empty());
  EXPECT_TRUE(record.tangents.empty());
  // Without an index accessor, and without declared bounds.
  ASSERT_NE(record.indexes, nullptr);
  // The list exists but is empty, so a reader may dereference it and tell an unindexed primitive
  // by its size.
  EXPECT_TRUE(record.indexes->empty());
  // With nothing declared the box stays inverted, its maximum below its minimum. Growing it by any
  // finite point would replace both ends, whereas a box of zeros would wrongly include the origin.
  EXPECT_EQ(record.maximum[0], -FLT_MAX);
  EXPECT_EQ(record.minimum[2], FLT_MAX);
}

// Packed, aligned floats are read where the library loaded them; strided or
// misaligned ones are copied element by element. Either way a record keeps
// its values after its scene is gone.
TEST(GltfSceneLoadTest, PackedFloatsAreViewedInTheLoadedBufferAndOthersCopied) {
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<float> normals = {0, 0, 1, 0, 1, 0, 1, 0, 0};
  const std::vector<float> uvs = {0.25f, 0.5f, 1, 0, 0, 1};
  GltfAsset asset;
  // The packed case: no stride, no offset, and the first view of the asset.
  const int position = Triangle(&asset, positions);
  // Normals interleaved after a 12-byte gap: a stride of 24.
  std::vector<float> interleaved;
  // The filler value 9 occurs in no normal, so a wrong stride or offset shows at once. Vertex 1,
  // for example, starts at byte 24 and its normal at byte 36.
  for (size_t v = 0; v < 3; ++v) {
    interleaved.insert(interleaved.end(), {9, 9, 9});
    interleaved.insert(interleaved.end(), normals.begin() + 3 * v, normals.begin() + 3 * v + 3);
  }
  // The stride of 24 bytes is six floats, and the accessor offset of 12 skips the three filler
  // floats of the first vertex.
  const int normal = asset.Accessor(asset.View(BytesOf(interleaved), 24), kFloat, 3, "VEC3", false, 12);
  // Coordinates two bytes into their view: not aligned for floats.
  std::vector<uint8_t> shifted = {7, 7};
  const std::vector<uint8_t> uvBytes = BytesOf(uvs);
  shifted.insert(shifted.end(), uvBytes.begin(), uvBytes.end());
  // The accessor offset of 2 steps over the two leading bytes, which puts every float off a
  // four-byte boundary.
  const int uv = asset.Accessor(asset.View(shifted), kFloat, 3, "VEC2", false, 2);
  asset.meshes = Mesh("\"POSITION\":" + std::to_string(position) + ",\"NORMAL\":" + std::to_string(normal) +
                      ",\"TEXCOORD_0\":" + std::to_string(uv));
  // The same asset goes through both containers, since each hands the loader its buffer in a
  // different way.
  for (bool binary : {false, true}) {
    // Declared outside the inner block so that it outlives the scene it is copied from.
    GLTFPrimitiveRecord kept;
    {
      Loaded loaded(binary ? asset.Glb() : asset.Json(), binary);
      ASSERT_EQ(loaded.scene.GetState(), kGltfSceneLoaded) << binary;
      ASSERT_EQ(loaded.scene.primitives().size(), 1u) << binary;
      const GLTFPrimitiveRecord& record = loaded.scene.primitives()[0];
      EXPECT_TRUE(record.positions.IsView()) << binary;
      EXPECT_FALSE(record.normals.IsView()) << binary;
      EXPECT_FALSE(record.texCoords.IsView()) << binary;
      // This copy is what the checks after the block read. The positions are a view, so the copy
      // has to keep the viewed memory alive by itself; with a bare pointer the comparison would
      // read freed memory.
      kept = record;
    }
    EXPECT_TRUE(kept.positions == positions) << binary;
    EXPECT_TRUE(kept.normals == normals) << binary;
    EXPECT_TRUE(kept.texCoords == uvs) << binary;
  }
}

TEST(GltfSceneLoadTest, IndexesOfEachComponentType) {
  struct Case {
    int component;
    // Little-endian index data: 0, 0, 1, 0, 2, 0 reads as the shorts 0, 1, 2. The 32-bit row runs
    // 2, 1, 0, so a list merely counted up from zero would not pass.
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> indexes;
    size_t typeLines;
  } cases[] = {
      {kUnsignedShort, {0, 0, 1, 0, 2, 0}, {0, 1, 2}, 0},
      {kUnsignedInt, BytesOf(std::vector<uint32_t>{2, 1, 0}), {2, 1, 0}, 0},
      // Unsigned bytes are not taken: one line, no indexes.
      {kUnsignedByte, {0, 1, 2}, {}, 1},
  };
  for (const Case& c : cases) {
    GltfAsset asset;
    const int positions = Triangle(&asset);
    const int indexes = asset.Accessor(asset.View(c.bytes), c.component, 3, "SCALAR");
    asset.meshes = Mesh("\"POSITION\":" + std::to_string(positions), indexes);
    Loaded loaded(asset.Json(), false);
    // An index type that is not taken does not fail the load or drop the primitive, which stays
    // with an empty list.
    ASSERT_EQ(loaded.scene.GetState(), kGltfSceneLoaded) << c.component;
    ASSERT_EQ(loaded.scene.primitives().size(), 1u) << c.component;
    EXPECT_EQ(*loaded.scene.primitives()[0].indexes, c.indexes) << c.component;
    // The text names type 5121 for each row, so the two accepted types must produce no such line.
    EXPECT_EQ(loaded.Lines("GlTF index 元数据Type=5121"), c.typeLines) << c.component;
  }
}

TEST(GltfSceneLoadTest, PrimitivesWhoseArraysDoNotFitAreDroppedAndTheRestConverts) {
  GltfAsset asset;
  const int positions = Triangle(&asset);
  // The triangle has vertices 0 to 2, so index 3 is the first one out of range.
  const int beyond = asset.Accessor(asset.View(BytesOf(std::vector<uint32_t>{0, 1, 3})), kUnsignedInt, 3, "SCALAR");
  // Two normals against three positions: reading a normal for the last vertex would run past the
  // array.
  const int shortNormals = asset.Accessor(asset.View(BytesOf(std::vector<float>(6, 0.0f))), kFloat, 2, "VEC3");
  // Joints 0..2 against a skin of two joints.
  const int joints = asset.Accessor(asset.View({0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}), kUnsignedByte, 3, "VEC4");
  // Each vertex gives its full weight to its first joint slot, and those slots hold 0, 1 and 2.
  // The skin lists two joints, so vertex 2 refers to one that does not exist.
  const int weights =
      asset.Accessor(asset.View(BytesOf(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})), kFloat, 3, "VEC4");
  // Stops inside the attributes object. A mesh can then add further attributes, or close the
  // object and add indices, and each use supplies the braces that are left.
  const std::string p = "{\"attributes\":{\"POSITION\":" + std::to_string(positions);
  asset.meshes = "[{\"name\":\"fits\",\"primitives\":[" + p + "}}]}," +  //
                 "{\"name\":\"beyond\",\"primitives\":[" + p + "},\"indices\":" + std::to_string(beyond) + "}]}," +
                 "{\"name\":\"short\",\"primitives\":[" + p + ",\"NORMAL\":" + std::to_string(shortNormals) + "}}]}," +
                 "{\"name\":\"skinned\",\"primitives\":[" + p + ",\"JOINTS_0\":" + std::to_string(joints) +
                 ",\"WEIGHTS_0\":" + std::to_string(weights) + "}}]}]";
  // Node i draws mesh i, and nodes 4 and 5 exist only to be the joints. The skin belongs to node
  // 3, so its joint limit concerns the last mesh alone.
  asset.nodes = "[{\"mesh\":0},{\"mesh\":1},{\"mesh\":2},{\"mesh\":3,\"skin\":0},{},{}]";
  asset.scenes = "[{\"nodes\":[0,1,2,3,4,5]}]";
  asset.skins = "[{\"joints\":[4,5]}]";
  Loaded loaded(asset.Json(), false);
  ASSERT_EQ(loaded.scene.GetState(), kGltfSceneLoaded);
  ASSERT_EQ(loaded.scene.primitives().size(), 1u);
  EXPECT_EQ(loaded.scene.primitives()[0].meshName, "fits");
  // One line for each of the three refused primitives, while the load as a whole still succeeds.
  EXPECT_EQ(loaded.Lines("dropped"), 3u);
}

TEST(GltfSceneLoadTest, NodeCyclesEndTheWalkAndEveryPrimitiveOfAMeshTakesItsTransform) {
  GltfAsset asset;
  const int positions = Triangle(&asset);
  const std::string p = "{\"attributes\":{\"POSITION\":" + std::to_string(positions) + "}}";
  asset.meshes = "[{\"name\":\"two\",\"primitives\":[" + p + "," + p + "]}]";
  // 0 -> 1 -> 2 -> 1: the walk ends at the node it met before.
  asset.nodes =
      "[{\"children\":[1],\"translation\":[5,0,0]},{\"children\":[2]},{\"children\":[1],\"mesh\":0,"
      "\"translation\":[0,2,0]}]";
  Loaded loaded(asset.Json(), false);
  ASSERT_EQ(loaded.scene.GetState(), kGltfSceneLoaded);
  EXPECT_EQ(loaded.scene.nodes().size(), 3u);
  // Node 2 lists node 1 as its child too, but the parent met first stays. Overwriting it would cut
  // node 1 off from the root and its translation.
  EXPECT_EQ(loaded.scene.Node(1).parent, 0);
  EXPECT_EQ(loaded.scene.Node(2).parent, 1);
  ASSERT_EQ(loaded.scene.primitives().size(), 2u);
  for (const GLTFPrimitiveRecord& record : loaded.scene.primitives()) {
    ASSERT_EQ(record.nodeTransform.size(), 16u);
    // Elements 12 and 13 are the x and y translation: 5 from node 0 and 2 from node 2. Another
    // round through the cycle would add 2 to y again.
    EXPECT_FLOAT_EQ(record.nodeTransform[12], 5.0f);
    EXPECT_FLOAT_EQ(record.nodeTransform[13], 2.0f);
  }
}

TEST(GltfSceneLoadTest, ExternalBuffersAndImagesComeFromTheResources) {
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<float> uvs = {0, 0, 1, 0, 0, 1};
  // Nine floats fill bytes 0 to 35 and the six coordinates appended next fill 36 to 59. The view
  // offsets and the byteLength of 60 in the JSON depend on this layout.
  std::string buffer(reinterpret_cast<const char*>(positions.data()), positions.size() * 4);
  buffer.append(reinterpret_cast<const char*>(uvs.data()), uvs.size() * 4);
  const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255};
  std::string png;
  ASSERT_TRUE(devkit::EncodePngRgba(pixels, 2, 1, 8, devkit::PngRowOrder::kTopDown, &png));
  const std::string json =
      "{\"asset\":{\"version\":\"2.0\"},\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
      "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1},\"material\":0}]}],"
      "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}},\"alphaMode\":\"BLEND\"}],"
      "\"textures\":[{\"source\":0,\"sampler\":0}],\"samplers\":[{\"magFilter\":9728,\"wrapS\":33071}],"
      "\"images\":[{\"uri\":\"skin.png\"}],"
      "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"},"
      "{\"bufferView\":1,\"componentType\":5126,\"count\":3,\"type\":\"VEC2\"}],"
      "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36},{\"buffer\":0,\"byteOffset\":36,\"byteLength\":24}],"
      "\"buffers\":[{\"byteLength\":60,\"uri\":\"mesh.bin\"}]}";
  // The map keys have to equal the URIs in the JSON, because that is how the buffer and the image
  // are found.
  Loaded loaded(json, false, {{"mesh.bin", buffer}, {"skin.png", png}});
  ASSERT_EQ(loaded.scene.GetState(), kGltfSceneLoaded);
  ASSERT_EQ(loaded.scene.primitives().size(), 1u);
  EXPECT_EQ(loaded.scene.primitives()[0].texCoords, uvs);
  EXPECT_EQ(loaded.scene.primitives()[0].material.notBlend, 0);
  ASSERT_EQ(loaded.scene.textures().count(0), 1u);
  const GLTFTextureEntry& entry = loaded.scene.textures().at(0);
  ASSERT_NE(entry.image, nullptr);
  EXPECT_EQ(entry.image->width, 2.0);
  // Two pixels of four bytes each.
  EXPECT_EQ(entry.image->length, 8);
  // Bytes 4 and 5 are the red and green of the second pixel, which is pure green, so this checks
  // both the channel order and the pixel order.
  EXPECT_EQ(entry.image->pixels[4], 0);
  EXPECT_EQ(entry.image->pixels[5], 255);
  // Sampler settings arrive as the numbers written in the JSON.
  EXPECT_EQ(entry.magFilter, 9728);
  EXPECT_EQ(entry.wrapS, 33071);
  // Without the buffer the load fails; the file system is never asked.
  Loaded missing(json, false, {{"skin.png", png}});
  // The image is still supplied, so the absent buffer is the only cause of the failure.
  EXPECT_EQ(missing.scene.GetState(), kGltfSceneFailed);
  EXPECT_TRUE(missing.log.Contains(kGLStdoutLogTag, kGltfMsgErrorPrefix));
}

TEST(GltfSceneLoadTest, AnimationKeysAndSkinMatricesOfOtherFormsAreLoggedNotRead) {
  GltfAsset asset;
  const int positions = Triangle(&asset);
  const int times = asset.Accessor(asset.View(BytesOf(std::vector<float>{1, 2, 3})), kFloat, 3, "SCALAR");
  const int moves = asset.Accessor(asset.View(BytesOf(std::vector<float>(9, 1.0f))), kFloat, 3, "VEC3");
  // Key times stored as bytes, a form the loader does not read. The sampler that uses them has no
  // channel, yet it is still converted and logged.
  const int byteTimes = asset.Accessor(asset.View({1, 2, 3}), kUnsignedByte, 3, "SCALAR");
  // Two 3x3 matrices in floats: the component type is right and only the matrix shape is refused.
  const int mat3 = asset.Accessor(asset.View(BytesOf(std::vector<float>(18, 1.0f))), kFloat, 2, "MAT3");
  asset.meshes = Mesh("\"POSITION\":" + std::to_string(positions));
  asset.nodes = "[{\"mesh\":0},{}]";
  asset.skins = "[{\"joints\":[1],\"inverseBindMatrices\":" + std::to_string(mat3) + "}]";
  asset.extra =
      ",\"animations\":[{\"samplers\":[{\"input\":" + std::to_string(times) + ",\"output\":" + std::to_string(moves) +
      ",\"interpolation\":\"STEP\"},{\"input\":" + std::to_string(byteTimes) + ",\"output\":" + std::to_string(moves) +
      "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}}]}]";
  Loaded loaded(asset.Json(), false);
  ASSERT_EQ(loaded.scene.GetState(), kGltfSceneLoaded);
  ASSERT_EQ(loaded.scene.animations().size(), 1u);
  const GLTFAnimationRecord& animation = loaded.scene.animations()[0];
  // The first key is at 1, yet the start stays 0; only the end follows the keys, here the last one
  // at 3.
  EXPECT_FLOAT_EQ(animation.startTime, 0.0f);
  EXPECT_FLOAT_EQ(animation.endTime, 3.0f);
  // The sampler with unreadable times keeps its place in the list. Channels name samplers by
  // index, so removing it would shift those after it.
  ASSERT_EQ(animation.samplers.size(), 2u);
  EXPECT_EQ(animation.samplers[0].interpolation, kGltfInterpolationStep);
  EXPECT_EQ(animation.samplers[0].keyValues.size(), 3u);
  // Every key value has four components, and a VEC3 leaves the fourth at 0.
  EXPECT_EQ(animation.samplers[0].keyValues[0][3], 0.0f);
  EXPECT_TRUE(animation.samplers[1].keyTimes.empty());
  EXPECT_EQ(loaded.Lines(kGltfMsgInputType), 1u);
  ASSERT_EQ(animation.channels.size(), 1u);
  EXPECT_EQ(animation.channels[0].path, kGltfPathTranslation);
  ASSERT_EQ(loaded.scene.skins().size(), 1u);
  // The skin itself stays, with its joints but without matrices.
  EXPECT_TRUE(loaded.scene.skins()[0].inverseBindMatrices.empty());
  EXPECT_EQ(loaded.Lines("GlTF skin数据解析异常，type="), 1u);
}

}  // namespace gltf_scene_load_test
