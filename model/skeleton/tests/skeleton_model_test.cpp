// The skeleton model file, its data model and the parse: the current form
// read back from the fixture writer, short chunks keeping their defaults,
// damaged data refused whole, the bone palette and mesh assembly, the root
// transform and the normalising matrix.
#include "devkit/model_fixture/skeleton_model.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/model_fixture/gltf_asset_writer.h"
#include "model/skeleton/ske_dat_parser.h"
#include "model/skeleton/skeleton_anim_mesh.h"
#include "model/skeleton/skeleton_parser.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

using Skeleton::DataMesh;
using Skeleton::DataSegment;
using Skeleton::SceneInfo;
using Skeleton::SkeletonAnimMesh;
using Skeleton::Vec3;

// Reads uncompressed bytes. The parser's result is not returned, so callers tell a refused file by
// its empty segment list.
SceneInfo ReadBack(const std::vector<uint8_t>& bytes) {
  SceneInfo scene;
  Skeleton::SKEDatParser parser(&scene);
  parser.parseData(bytes.data(), bytes.size());
  return scene;
}

// The mesh is returned even when the parse fails, so a test can look at what a failure leaves
// behind. The outcome goes to ok when the caller asks for it.
vitrel::SmartPtr<SkeletonAnimMesh> Parse(const SceneInfo& scene, bool* ok = nullptr) {
  const std::vector<uint8_t> bytes = model_fixture::WriteSkeletonFile(scene);
  auto mesh = vitrel::MakeSmart<SkeletonAnimMesh>();
  const bool parsed = Skeleton::SkeletonParser::ParseInflated(mesh.Get(), bytes.data(), bytes.size());
  if (ok != nullptr) *ok = parsed;
  return mesh;
}

// A scene of one segment with the given meshes and one node holding them.
SceneInfo WithMeshes(std::vector<DataMesh> meshes) {
  SceneInfo scene;
  scene.segments.resize(1);
  DataSegment& s = scene.segments[0];
  s.meshes = std::move(meshes);
  s.nodes.resize(1);
  // Node 0 lists every mesh by its index. An empty mesh list still gives one segment with one
  // node, which the tests of header values use.
  for (size_t i = 0; i < s.meshes.size(); ++i) s.nodes[0].meshes.push_back(static_cast<int32_t>(i));
  return scene;
}

// Vertex v sits at x = v and follows bone first_bone + v with full weight, so a mesh uses exactly
// as many bones as it has vertices.
DataMesh SkinnedMesh(size_t vertices, uint16_t first_bone) {
  DataMesh mesh;
  for (size_t v = 0; v < vertices; ++v) {
    mesh.vertices.push_back(
        model_fixture::FixtureVertex(static_cast<float>(v), 0.0f, {static_cast<uint16_t>(first_bone + v)}, {1.0f}));
  }
  // The triangles form a strip: 4 vertices give 0, 1, 2, 1, 2, 3. The count is compared as a
  // signed number, and fewer than 3 vertices give no triangle.
  for (int32_t i = 0; i + 2 < static_cast<int32_t>(vertices); ++i)
    mesh.indexes.insert(mesh.indexes.end(), {i, i + 1, i + 2});
  return mesh;
}

// Within a vertex, floats 8 to 11 hold the bone weights and the slots in the bone palette start at
// float 12. The pointer is valid only while the mesh lives.
const float* VertexAt(const SkeletonAnimMesh& mesh, size_t v) {
  return mesh.vertices().data() + v * Skeleton::kVertexFloats;
}

TEST(SkeletonFileTest, TheFixtureReadsBackRecordForRecord) {
  const SceneInfo written = model_fixture::MakeSkeletonFixtureScene();
  const SceneInfo read = ReadBack(model_fixture::WriteSkeletonFile(written));
  ASSERT_EQ(1u, read.segments.size());
  const DataSegment& a = written.segments[0];
  const DataSegment& b = read.segments[0];
  // The file starts with 0xFFFFFFFF, which reads as -1 in a signed word and marks the current
  // form.
  EXPECT_EQ(-1, read.lead_word);
  // The literal values from here on also pin the fixture itself, so a change to the fixture has to
  // be repeated here.
  EXPECT_EQ(b.header.source_format, "fbx");
  EXPECT_EQ(b.header.root.name, "root");
  EXPECT_EQ(b.header.root.order, Skeleton::kRootOrderRST);
  EXPECT_FLOAT_EQ(b.header.box_max.y, 3.0f);
  ASSERT_EQ(a.images.size(), b.images.size());
  ASSERT_EQ(1u, b.images[0].contents.size());
  EXPECT_EQ(a.images[0].contents[0].bytes, b.images[0].contents[0].bytes);
  EXPECT_EQ(1, b.images[0].contents[0].has_bytes);
  ASSERT_EQ(1u, b.animations.size());
  EXPECT_EQ(2u, b.animations[0].clips.size());
  EXPECT_EQ(24, b.animations[0].clips[0].end);
  ASSERT_EQ(1u, b.animations[0].channels.size());
  EXPECT_EQ(3u, b.animations[0].channels[0].rotation_keys.size());
  EXPECT_FLOAT_EQ(b.animations[0].channels[0].rotation_keys[1].value[2],
                  a.animations[0].channels[0].rotation_keys[1].value[2]);
  ASSERT_EQ(4u, b.nodes.size());
  EXPECT_EQ(std::vector<int32_t>{2}, b.nodes[1].children);
  EXPECT_EQ(1, b.nodes[2].has_offset_matrix);
  // Element 13 is the y translation, as the matrices keep their translation in elements 12 to 14.
  EXPECT_FLOAT_EQ(-1.0f, b.nodes[2].offset_matrix.m[13]);
  ASSERT_EQ(1u, b.meshes.size());
  EXPECT_EQ(8u, b.meshes[0].vertices.size());
  EXPECT_EQ(a.meshes[0].indexes, b.meshes[0].indexes);
  EXPECT_EQ((std::vector<uint16_t>{1, 2}), b.meshes[0].vertices[2].bones);
}

// Every chunk length of a scene with its lengths cleared, as the size rules
// recompute it, against the writer's exact chunks (read back from its
// file): plain, PBR images with texture flags, two animations, and a root
// without offset matrix beside a vertex of three texture sets. A converted
// old file's sizes match the current form the writer makes of it.
TEST(SkeletonFileTest, RecomputedSizesMatchTheWrittenChunks) {
  // Puts the total size and all chunk lengths in one list of fixed order, so a single comparison
  // covers every record and also the number of records.
  auto lengths = [](const SceneInfo& scene) {
    std::vector<uint32_t> out = {scene.total_size};
    for (const DataSegment& s : scene.segments) {
      out.push_back(s.header.length);
      for (const auto& r : s.images) out.push_back(r.length);
      for (const auto& r : s.animations) out.push_back(r.length);
      for (const auto& r : s.nodes) out.push_back(r.length);
      for (const auto& r : s.meshes) out.push_back(r.length);
    }
    return out;
  };
  // Each change touches a part of variable size: the texture sets of one vertex, a longer name,
  // and a node without its offset matrix.
  SceneInfo sets = model_fixture::MakeSkeletonFixtureScene();
  sets.segments[0].meshes[0].vertices[0].texcoords = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
  sets.segments[0].images[0].name = "a longer material name";
  sets.segments[0].nodes[1].has_offset_matrix = 0;
  struct Case {
    const char* what;
    SceneInfo scene;
  };
  const Case cases[] = {{"fixture", model_fixture::MakeSkeletonFixtureScene()},
                        {"pbr", model_fixture::MakeSkeletonFixturePbrScene()},
                        {"two animations", model_fixture::MakeSkeletonFixtureTwoAnimationScene()},
                        {"texture sets, no offset matrix", sets}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = model_fixture::WriteSkeletonFile(c.scene);
    const SceneInfo read = ReadBack(bytes);
    ASSERT_EQ(1u, read.segments.size());
    // The lengths are set to 0 before the recomputation, otherwise a chunk that updateSizes
    // skipped would keep the value read from the file and pass unnoticed.
    SceneInfo cleared = read;
    cleared.total_size = 0;
    for (DataSegment& s : cleared.segments) {
      s.header.length = 0;
      for (auto& r : s.images) r.length = 0;
      for (auto& r : s.animations) r.length = 0;
      for (auto& r : s.nodes) r.length = 0;
      for (auto& r : s.meshes) r.length = 0;
    }
    cleared.updateSizes();
    // The total covers the whole file, including the file header and the padding between chunks.
    EXPECT_EQ(bytes.size(), cleared.total_size);
    EXPECT_EQ(lengths(read), lengths(cleared));
  }
  for (int images : {0, 2}) {
    SCOPED_TRACE(images);
    const SceneInfo converted = ReadBack(model_fixture::MakeOldSkeletonFile(1, images));
    ASSERT_EQ(1u, converted.segments.size());
    const std::vector<uint8_t> bytes = model_fixture::WriteSkeletonFile(converted);
    // Nothing calls updateSizes here: the conversion itself has to leave the right total and chunk
    // lengths behind.
    EXPECT_EQ(bytes.size(), converted.total_size);
    EXPECT_EQ(lengths(ReadBack(bytes)), lengths(converted));
  }
}

TEST(SkeletonFileTest, TheLeadWordOrTheSuffixDecidesTheForm) {
  // A file of the old form starts with a float such as 25.0 where the current form has -1. The
  // float is copied byte by byte to get the form it has in a file.
  const float old_rate = 25.0f;
  uint8_t old_lead[4];
  memcpy(old_lead, &old_rate, 4);
  const uint8_t current_lead[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    const char* what;
    const uint8_t* data;
    const char* file;
    Skeleton::DatVersionEnum version;
  };
  // With no file name the lead word decides. A .dat or .ske suffix overrules it, and any other
  // suffix gives the unknown version even over a lead word that is recognised.
  for (const Case& c : {Case{"lead -1", current_lead, "", Skeleton::kDatVersionCurrent},
                        Case{"lead 25.0", old_lead, "", Skeleton::kDatVersionOld},
                        Case{".dat over the lead", current_lead, "walker.dat", Skeleton::kDatVersionOld},
                        Case{".ske over the lead", old_lead, "walker.ske", Skeleton::kDatVersionCurrent},
                        Case{"other suffix", old_lead, "walker.bin", Skeleton::kDatVersionUnknownSuffix}}) {
    SCOPED_TRACE(c.what);
    SceneInfo scene;
    Skeleton::SKEDatParser parser(&scene);
    parser.setFileName(c.file);
    EXPECT_EQ(c.version, parser.checkDatVersion(c.data, 4));
  }
}

// Writes the chunk framing by hand: a file header of `header_length`, then
// the given chunks, the total size at its place when the header holds it.
std::vector<uint8_t> Framed(uint32_t header_length, int32_t segments, const std::vector<std::vector<uint8_t>>& chunks) {
  // The header length counts from offset 4, so the segment count sits at 4 + header_length. A
  // length of 20 puts the count at 24 and the first chunk at 28; a length of 12 puts it at 16.
  std::vector<uint8_t> out;
  model_fixture::PutU32(&out, 0xFFFFFFFFu);
  model_fixture::PutU32(&out, 0);
  model_fixture::PutU32(&out, header_length);
  for (uint32_t at = 8; at < header_length; at += 4) model_fixture::PutU32(&out, 0);
  model_fixture::PutU32(&out, static_cast<uint32_t>(segments));
  for (const auto& chunk : chunks) {
    out.insert(out.end(), chunk.begin(), chunk.end());
    // Chunks start at multiples of 4. The padding is not part of the length the chunk states, so a
    // reader has to round up to find the next one.
    model_fixture::Pad4(&out);
  }
  // The total is known only after all chunks are written, so it is patched in last. With a header
  // length of 8 offset 12 already holds the segment count, which the patch would overwrite.
  if (header_length >= 12) model_fixture::PatchU32(&out, 12, static_cast<uint32_t>(out.size()));
  return out;
}

// The stated length includes the tag and the length word itself, so 28 bytes of fields make a
// chunk of 36.
std::vector<uint8_t> Chunk(uint32_t tag, const std::vector<uint8_t>& fields) {
  std::vector<uint8_t> out;
  model_fixture::PutU32(&out, tag);
  model_fixture::PutU32(&out, static_cast<uint32_t>(8 + fields.size()));
  out.insert(out.end(), fields.begin(), fields.end());
  return out;
}

TEST(SkeletonFileTest, ShortChunksKeepTheDefaultsOfTheGroupsTheyLack) {
  // A segment header of 8 + 28 bytes (group 1 only), then a node of one
  // group: its name, id, matrix, no children, no meshes.
  std::vector<uint8_t> header_fields(28, 0);
  std::vector<uint8_t> node_fields;
  model_fixture::PutU32(&node_fields, 4);
  model_fixture::PutBytes(&node_fields, "hand");
  model_fixture::PutU32(&node_fields, 9);
  // Indexes 0, 5, 10 and 15 are the diagonal, so the node gets an identity matrix.
  for (int i = 0; i < 16; ++i) model_fixture::PutF32(&node_fields, i % 5 == 0 ? 1.0f : 0.0f);
  model_fixture::PutU32(&node_fields, 0);
  model_fixture::PutU32(&node_fields, 0);
  // An image whose PBR flag is 0: nothing after it is read.
  std::vector<uint8_t> image_fields;
  // An empty name, the id 3 and no image contents, followed by the single flag byte: 13 bytes of
  // fields and a chunk of 21, padded to 24.
  model_fixture::PutU32(&image_fields, 0);
  model_fixture::PutU32(&image_fields, 3);
  model_fixture::PutU32(&image_fields, 0);
  image_fields.push_back(0);
  const SceneInfo scene =
      ReadBack(Framed(20, 1, {Chunk(1, header_fields), Chunk(7, node_fields), Chunk(4, image_fields)}));
  ASSERT_EQ(1u, scene.segments.size());
  const DataSegment& s = scene.segments[0];
  // The segment keeps the length stated in the file, 8 + 28, and not the size a complete header
  // would have.
  EXPECT_EQ(36u, s.header.length);
  EXPECT_EQ("fbx", s.header.source_format);
  // The preset box is inside out, with its minimum above its maximum, which marks that no bounds
  // were given.
  EXPECT_FLOAT_EQ(1.0e10f, s.header.box_min.x);
  EXPECT_FLOAT_EQ(-1.0e10f, s.header.box_max.z);
  EXPECT_EQ(0, s.header.current_animation);
  EXPECT_EQ(Skeleton::kRootOrderRST, s.header.root.order);
  EXPECT_FLOAT_EQ(1.0f, s.header.root.scale.y);
  // The node was found at offset 36 from the header chunk's start.
  ASSERT_EQ(1u, s.nodes.size());
  EXPECT_EQ("hand", s.nodes[0].name);
  // A channel index of -1 means that no animation channel moves the node.
  EXPECT_EQ(-1, s.nodes[0].channel_index);
  EXPECT_EQ(0, s.nodes[0].has_offset_matrix);
  ASSERT_EQ(1u, s.images.size());
  EXPECT_FLOAT_EQ(1.0f, s.images[0].normal_scale);
  EXPECT_FLOAT_EQ(0.5f, s.images[0].alpha_cutoff);
  EXPECT_TRUE(s.images[0].texture_flags.empty());
}

TEST(SkeletonFileTest, SegmentsSplitAtTheFirstForeignTagAndShortFileHeadersMoveTheCount) {
  std::vector<uint8_t> header_fields(28, 0);
  std::vector<uint8_t> mesh_fields;
  // One byte and five words make 21 bytes, the smallest mesh: no name, no material, and no bones,
  // vertices or indexes.
  mesh_fields.push_back(0);
  for (int i = 0; i < 5; ++i)
    model_fixture::PutU32(&mesh_fields, i == 1 ? 0xFFFFFFFFu : 0);  // name, material -1, B, V, I
  // Segment 1 ends at the tag-1 chunk, which is segment 2's header.
  SceneInfo two = ReadBack(
      Framed(20, 2, {Chunk(1, header_fields), Chunk(8, mesh_fields), Chunk(1, header_fields), Chunk(8, mesh_fields)}));
  // The same tag that opens a segment ends the one before it, so each segment must come out with
  // just its own mesh.
  ASSERT_EQ(2u, two.segments.size());
  EXPECT_EQ(1u, two.segments[0].meshes.size());
  EXPECT_EQ(1u, two.segments[1].meshes.size());
  // A header of 12 bytes: the count at offset 16, words 2 and 3 zero.
  SceneInfo twelve = ReadBack(Framed(12, 1, {Chunk(1, header_fields), Chunk(8, mesh_fields)}));
  ASSERT_EQ(1u, twelve.segments.size());
  EXPECT_EQ(1u, twelve.segments[0].meshes.size());
  // A header of 8 bytes: total size 0, so no content chunk is read.
  SceneInfo eight = ReadBack(Framed(8, 1, {Chunk(1, header_fields), Chunk(8, mesh_fields)}));
  // The segment itself still counts, because its number comes from the file header; only the
  // chunks after its header chunk are left out.
  ASSERT_EQ(1u, eight.segments.size());
  EXPECT_TRUE(eight.segments[0].meshes.empty());
}

TEST(SkeletonFileTest, AVertexWithThreeTextureSetsTakesItsExactSize) {
  // A single vertex makes no triangle, so no index bytes enter the size worked out below.
  SceneInfo scene = WithMeshes({SkinnedMesh(1, 3)});
  Skeleton::DataVertex& v = scene.segments[0].meshes[0].vertices[0];
  v.texcoords = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
  v.bones = {3, 4};
  // A vertex stores 2 bytes of bone id and 4 bytes of weight per influence, so these two take 12
  // bytes. The three texture sets take 8 bytes each, 24 in all.
  v.weights = {0.25f, 0.75f};
  const SceneInfo read = ReadBack(model_fixture::WriteSkeletonFile(scene));
  ASSERT_EQ(1u, read.segments.size());
  const DataMesh& mesh = read.segments[0].meshes[0];
  // kind + name + material + B + V + I, and one vertex of 45 + 24 + 6 x 2.
  EXPECT_EQ(8u + 21u + 45u + 24u + 12u, mesh.length);
  ASSERT_EQ(3u, mesh.vertices[0].texcoords.size());
  EXPECT_FLOAT_EQ(0.6f, mesh.vertices[0].texcoords[2].second);
  EXPECT_FLOAT_EQ(0.75f, mesh.vertices[0].weights[1]);
}

// Every cut of the fixture and a table of damaged lengths and counts: the
// reader never reads past the buffer (the address sanitizer watches) and a
// damaged file yields no segment rather than a part of one.
TEST(SkeletonFileTest, DataThatReachesPastItsChunkOrTheBufferIsRefusedWhole) {
  const std::vector<uint8_t> whole = model_fixture::WriteSkeletonFile(model_fixture::MakeSkeletonFixtureScene());
  // The cuts run from an empty buffer to one byte short of the whole file, so each of them must be
  // refused.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    // Each cut gets a vector of its own, so the allocation ends where the data ends and a read
    // beyond it is one the sanitizer can notice.
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    // Even a cut between two chunks: the header's total size says more.
    EXPECT_TRUE(ReadBack(part).segments.empty()) << cut;
  }
  // The header chunk at 36, the image chunk after it.
  const size_t image_at =
      28 + model_fixture::MakeSkeletonFixtureScene().segments[0].header.root.name.size() + 110 + 3 /* "fbx" */;
  // The root's name is 4 letters long, so the header chunk ends at 28 + 4 + 110 + 3 = 145, and the
  // next chunk starts at the following multiple of 4, which is 148.
  const size_t image_chunk = (image_at + 3) / 4 * 4;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // Offset 24 is the segment count and 32 the header chunk's length, where 0 and 7 are both less
  // than the 8 bytes of tag and length. In the image chunk the name's length is at 8, followed by
  // 3 name bytes, the id and the count of contents.
  for (const Case& c :
       {Case{"segment count past the buffer", 24, 0x10000000u}, Case{"negative segment count", 24, 0x80000000u},
        Case{"header chunk length 0", 32, 0}, Case{"header chunk length 7", 32, 7},
        Case{"image chunk longer than the file", image_chunk + 4, 0x7FFFFFF0u},
        Case{"image name past its chunk", image_chunk + 8, 0x00FFFFFFu},
        Case{"image count beyond the chunk", image_chunk + 8 + 4 + 3 + 4, 0x40000000u}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = whole;
    // A single word changes and the file keeps its size, so the refusal has to come from checking
    // that one value.
    model_fixture::PatchU32(&bad, c.at, c.value);
    EXPECT_TRUE(ReadBack(bad).segments.empty());
  }
}

TEST(SkeletonDataTest, NamesFindTheFirstMatchAndUnknownNamesChangeNothing) {
  SceneInfo scene = model_fixture::MakeSkeletonFixtureScene();
  DataSegment& s = scene.segments[0];
  Skeleton::DataAnimation second = s.animations[0];
  second.name = "wave";
  // The second animation now has two channels for the same node, and only the later one loses its
  // rotation keys. A search that returned the last match would give 1 instead of 0.
  second.channels.insert(second.channels.begin(), second.channels[0]);
  second.channels[1].rotation_keys.clear();
  s.animations.push_back(second);
  // The per-animation map of the nodes is not kept up to date by adding an animation; it has to be
  // rebuilt before the lookups below.
  s.updateNodeInfoMultiActionAnimNodeId();
  EXPECT_EQ(0, s.nodes[2].findChannelIndex(s.animations[1]));
  EXPECT_EQ(0, s.nodes[2].channel_per_animation.at("wave"));
  EXPECT_EQ(-1, s.nodes[1].channel_per_animation.at("act"));
  EXPECT_TRUE(s.selectAnimationByName("wave"));
  EXPECT_EQ(1, s.header.current_animation);
  // An unknown name reports false and leaves the selection on "wave", so a caller can try a name
  // without saving the old index.
  EXPECT_FALSE(s.selectAnimationByName("run"));
  EXPECT_EQ(1, s.header.current_animation);
  // Only the selected animation loses its clips; the first one, from which it was copied, keeps
  // both.
  s.setCurrentClips({});
  EXPECT_TRUE(s.currentAnimation()->clips.empty());
  EXPECT_EQ(2u, s.animations[0].clips.size());

  Skeleton::DataImageContent content;
  content.setImgSize(100);
  EXPECT_EQ(100u, content.bytes.size());
  // A size of 0 clears the bytes and the count together, so no stale count remains.
  content.setImgSize(0);
  EXPECT_TRUE(content.bytes.empty());
  EXPECT_EQ(0, content.byte_count);
  Skeleton::DataImageContent five;
  // The count is set here without any bytes behind it. Copying takes over both members as they are
  // and does not allocate 5 bytes to match.
  five.byte_count = 5;
  const Skeleton::DataImageContent copy = five;
  EXPECT_EQ(5, copy.byte_count);
  EXPECT_TRUE(copy.bytes.empty());
}

TEST(SkeletonAssemblyTest, ThirtyThreeBonesAssembleAndThirtyFourLeaveNothingToDraw) {
  // 33 bones is the most that can be drawn. With 34 the parse still succeeds and the palette lists
  // all of them, but vertices, indexes and ranges stay empty, so success alone does not mean there
  // is something to draw.
  for (size_t bones : {size_t{33}, size_t{34}}) {
    SCOPED_TRACE(bones);
    bool ok = false;
    auto mesh = Parse(WithMeshes({SkinnedMesh(bones, 100)}), &ok);
    EXPECT_TRUE(ok);
    // The bone ids start at 100 and the palette still has 33 or 34 entries, so it counts the
    // distinct bones used and not the highest id.
    EXPECT_EQ(bones, mesh->palette().size());
    EXPECT_EQ(bones == 33, !mesh->vertices().empty());
    EXPECT_EQ(bones == 33, !mesh->indexes().empty());
    EXPECT_EQ(bones == 33, !mesh->vertexRanges().empty());
  }
}

TEST(SkeletonAssemblyTest, RigidMeshesRepeatPerBoneAndSkinnedMeshesFollowEachOther) {
  DataMesh rigid = SkinnedMesh(4, 50);  // its own bone references are ignored
  // A bone list makes the mesh rigid: its vertices are repeated once per listed bone, so 4
  // vertices and 2 bones take up 8 places.
  rigid.bone_list = {7, 9};
  DataMesh shared = SkinnedMesh(1, 12);
  shared.vertices[0].bones = {12, 12};
  shared.vertices[0].weights = {0.5f, 0.5f};
  shared.indexes.clear();
  auto mesh = Parse(WithMeshes({SkinnedMesh(3, 20), SkinnedMesh(5, 30), rigid, shared}));
  const auto& ranges = mesh->vertexRanges();
  // The ranges are inclusive at both ends. The meshes have 3, 5, 2 x 4 and 1 vertices and so cover
  // 0 to 2, 3 to 7, 8 to 15 and 16.
  ASSERT_EQ(4u, ranges.size());
  EXPECT_EQ(0, ranges[0].first);
  EXPECT_EQ(2, ranges[0].last);
  EXPECT_EQ(3, ranges[1].first);
  EXPECT_EQ(7, ranges[1].last);
  EXPECT_EQ(8, ranges[2].first);
  EXPECT_EQ(15, ranges[2].last);
  // Index values stay relative to each mesh's first vertex; the rigid
  // copy adds the vertex count.
  const std::vector<uint16_t>& indexes = mesh->indexes();
  EXPECT_EQ(0, indexes[static_cast<size_t>(mesh->indexRanges()[1].first)]);
  const Skeleton::IndexRange& rigid_indexes = mesh->indexRanges()[2];
  ASSERT_EQ(12, rigid_indexes.Count());
  // The first six are the strip of 4 vertices; the second copy is the same strip with 4 added.
  const std::vector<uint16_t> expected = {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7};
  EXPECT_EQ(expected,
            std::vector<uint16_t>(indexes.begin() + rigid_indexes.first, indexes.begin() + rigid_indexes.last + 1));
  // The rigid copies follow bones 7 and 9 with full weight.
  const std::vector<uint32_t>& palette = mesh->palette();
  // The slot is returned as a float because that is how the vertex data stores it. An id missing
  // from the palette gives -1, which equals no real slot.
  const auto slot_of = [&palette](uint32_t id) {
    for (size_t k = 0; k < palette.size(); ++k) {
      if (palette[k] == id) return static_cast<float>(k);
    }
    return -1.0f;
  };
  for (size_t v = 8; v < 16; ++v) {
    SCOPED_TRACE(v);
    const float* vertex = VertexAt(*mesh, v);
    // Vertices 8 to 11 are the copy for bone 7 and 12 to 15 the copy for bone 9. The bones 50 to
    // 53 set by SkinnedMesh must not show up here.
    EXPECT_EQ(slot_of(v < 12 ? 7 : 9), vertex[12]);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 0}), std::vector<float>(vertex + 8, vertex + 12));
    EXPECT_EQ(0.0f, vertex[13]);
  }
  // Bone 12 twice on one vertex: one palette entry, both slots on it.
  EXPECT_EQ(1, static_cast<int>(std::count(palette.begin(), palette.end(), 12u)));
  const float* twelve = VertexAt(*mesh, 16);
  EXPECT_EQ(slot_of(12), twelve[12]);
  EXPECT_EQ(slot_of(12), twelve[13]);
}

TEST(SkeletonAssemblyTest, IndexesOutsideTheirMeshOrTheSixteenBitRangeFailTheParse) {
  struct Case {
    const char* what;
    size_t vertices;
    std::vector<uint16_t> bones;
    int32_t index;
    bool ok;
  };
  // Two bones make two copies, and the second adds the vertex count to every index: 32768 + 32767
  // = 65535 just fits into 16 bits, while 32769 + 32768 = 65537 does not.
  for (const Case& c :
       {Case{"last vertex", 3, {}, 2, true}, Case{"one past the mesh", 3, {}, 3, false},
        Case{"negative", 3, {}, -1, false}, Case{"65535 after the copy offset", 32768, {1, 2}, 32767, true},
        Case{"65537 after the copy offset", 32769, {1, 2}, 32768, false}}) {
    SCOPED_TRACE(c.what);
    DataMesh data;
    // All vertices are alike because only their number matters for the index checks.
    data.vertices.assign(c.vertices, model_fixture::FixtureVertex(0.0f, 0.0f, {1}, {1.0f}));
    data.bone_list = c.bones;
    data.indexes = {c.index, 0, 0};
    bool ok = false;
    auto mesh = Parse(WithMeshes({data}), &ok);
    EXPECT_EQ(c.ok, ok);
    // A failed parse must not leave part of the indexes behind.
    if (!ok) EXPECT_TRUE(mesh->indexes().empty());
  }
}

TEST(SkeletonAssemblyTest, TheRootTransformOrderDecidesWhereTheTranslationLands) {
  struct Case {
    int32_t order;
    float x;
  };
  // The point starts at x = 1 with a scale of 2 and a shift of 1. Scaling first gives 1 x 2 + 1 =
  // 3, shifting first gives (1 + 1) x 2 = 4, and an unknown order applies neither, so x stays 1.
  for (const Case& c : {Case{Skeleton::kRootOrderTRS, 3.0f}, Case{Skeleton::kRootOrderRST, 4.0f}, Case{7, 1.0f}}) {
    SCOPED_TRACE(c.order);
    SceneInfo scene = WithMeshes({});
    Skeleton::RootNodeInfo& root = scene.segments[0].header.root;
    root.order = c.order;
    root.scale = Vec3{2.0f, 2.0f, 2.0f};
    root.translation = Vec3{1.0f, 0.0f, 0.0f};
    // The function works on the scene's header alone, so no file has to be written or parsed here.
    const vitrel::Matrix4x4f m = Skeleton::SKEDatParser::getRootNodeSRT(&scene);
    const float p[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const vitrel::Vector4f q = vitrel::Matrix4x4f::TransformVector4(p, m);
    EXPECT_FLOAT_EQ(c.x, q.x);
  }
}

TEST(SkeletonMeshTest, TheNormalisingMatrixCentresTheBoxAndFlatBoxesKeepTheIdentity) {
  SceneInfo scene = WithMeshes({});
  scene.segments[0].header.box_min = Vec3{-1.0f, -2.0f, 0.0f};
  scene.segments[0].header.box_max = Vec3{1.0f, 2.0f, 1.0f};
  auto mesh = Parse(scene);
  // The box has its centre at (0, 0, 0.5) and its longest side, y, measures 4. The corner (1, 2,
  // 1) therefore becomes (1, 2, 0.5) / 4 = (0.25, 0.5, 0.125), with one scale for all axes.
  const float p[4] = {1.0f, 2.0f, 1.0f, 1.0f};
  const vitrel::Vector4f q = vitrel::Matrix4x4f::TransformVector4(p, mesh->normalizeMatrix());
  EXPECT_FLOAT_EQ(0.25f, q.x);
  EXPECT_FLOAT_EQ(0.5f, q.y);
  EXPECT_FLOAT_EQ(0.125f, q.z);
  // The preset box (max below min) and a point box have no size to divide
  // by.
  for (Vec3 hi : {Vec3{-1.0e10f, -1.0e10f, -1.0e10f}, Vec3{1.0e10f, 1.0e10f, 1.0e10f}}) {
    scene.segments[0].header.box_min = Vec3{1.0e10f, 1.0e10f, 1.0e10f};
    scene.segments[0].header.box_max = hi;
    auto flat = Parse(scene);
    // Compared exactly and not by tolerance, as the identity must come back untouched and not as
    // the result of a division.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vitrel::Matrix4x4f::Identity().m[i], flat->normalizeMatrix().m[i]);
  }
  // A mesh without material has no texture.
  DataMesh bare = SkinnedMesh(3, 1);
  auto plain = Parse(WithMeshes({bare}));
  EXPECT_EQ(nullptr, plain->textureOfMesh(0));
  // An index beyond the last mesh gives null as well, so callers need no range check of their own.
  EXPECT_EQ(nullptr, plain->textureOfMesh(5));
  // Having no material puts the mesh among the opaque ones, so it is still drawn.
  EXPECT_EQ(1u, plain->drawOrder()->opaqueList().size());
  // Dark steps are lost in 8 bits: 10 already falls to 0, while the upper end stays at 255.
  EXPECT_EQ(0, Skeleton::SrgbToLinear(10));
  EXPECT_EQ(255, Skeleton::SrgbToLinear(255));
}

TEST(SkeletonParserTest, CompressedDataIsInflatedUnderItsCapAndDamagedStreamsFail) {
  const std::vector<uint8_t> file = model_fixture::MakeSkeletonFixtureFile();
  auto mesh = vitrel::MakeSmart<SkeletonAnimMesh>();
  auto parser = vitrel::MakeSmart<Skeleton::SkeletonParser>();
  vitrel::ParserParameter param;
  // The parameter holds plain pointers, so the mesh and the byte vectors must outlive the DoParse
  // calls.
  param.resource = mesh.Get();
  param.bytes = file.data();
  param.byte_count = static_cast<int32_t>(file.size());
  // DoParse returns the resource it filled on success and null on failure; it makes no mesh of its
  // own.
  EXPECT_EQ(mesh.Get(), parser->DoParse(&param));
  EXPECT_EQ(8u, mesh->positions().size());
  EXPECT_FLOAT_EQ(3.0f, mesh->boxMax()[1]);
  std::vector<uint8_t> damaged = file;
  // Half of the compressed stream is missing, so inflating it cannot reach the end.
  damaged.resize(damaged.size() / 2);
  param.bytes = damaged.data();
  param.byte_count = static_cast<int32_t>(damaged.size());
  EXPECT_EQ(nullptr, parser->DoParse(&param));
  // The pointer still refers to data here; the zero count alone has to be enough for a refusal.
  param.byte_count = 0;
  EXPECT_EQ(nullptr, parser->DoParse(&param));
  // Data that is not a model: no segment.
  const std::vector<uint8_t> junk = model_fixture::DeflateBytes(std::vector<uint8_t>(64, 0x5a));
  param.bytes = junk.data();
  param.byte_count = static_cast<int32_t>(junk.size());
  EXPECT_EQ(nullptr, parser->DoParse(&param));
}

TEST(SkeletonOldFormTest, OldFilesConvertIntoOneSegmentWithNamedNodesAndMaterials) {
  struct Case {
    const char* what;
    int keyed;
    int images;
    size_t animations;
  };
  // The first number is the node that has keys, with -1 for none. Without keys the conversion must
  // add no animation at all, not an empty one.
  for (const Case& c : {Case{"node 1 keyed", 1, 2, 1}, Case{"no keys", -1, 0, 0}}) {
    SCOPED_TRACE(c.what);
    const SceneInfo scene = ReadBack(model_fixture::MakeOldSkeletonFile(c.keyed, c.images));
    ASSERT_EQ(1u, scene.segments.size());
    const DataSegment& s = scene.segments[0];
    EXPECT_EQ(Skeleton::kConvertedRootName, s.header.root.name);
    ASSERT_EQ(3u, s.nodes.size());
    // The converted node's name is its index as text, and the channel refers to the node by that
    // same name.
    EXPECT_EQ("1", s.nodes[1].name);
    // Row-major translation (3, 7, 11) lands in elements 12 to 14.
    EXPECT_FLOAT_EQ(1.0f, s.nodes[1].local.m[13]);
    // Element 7 would hold the y translation if the matrix had been copied without transposing it,
    // so it has to be 0.
    EXPECT_FLOAT_EQ(0.0f, s.nodes[1].local.m[7]);
    EXPECT_FLOAT_EQ(-1.0f, s.nodes[1].offset_matrix.m[13]);
    ASSERT_EQ(c.animations, s.animations.size());
    if (c.animations == 1) {
      ASSERT_EQ(1u, s.animations[0].channels.size());
      EXPECT_EQ("1", s.animations[0].channels[0].node_name);
      EXPECT_EQ(2u, s.animations[0].channels[0].rotation_keys.size());
      EXPECT_EQ("bend", s.animations[0].clips[0].name);
      // The frame-count bytes carried over unchanged.
      EXPECT_FLOAT_EQ(50.0f, s.animations[0].frame_count);
    }
    EXPECT_EQ(-1, s.nodes[0].channel_index);
    // Only node 1 has keys, so it alone gets channel 0, and without an animation it stays at -1
    // like the others.
    EXPECT_EQ(c.animations == 1 ? 0 : -1, s.nodes[1].channel_index);
    EXPECT_EQ(-1, s.nodes[2].channel_index);
    ASSERT_EQ(static_cast<size_t>(c.images), s.images.size());
    for (int i = 0; i < c.images; ++i) {
      EXPECT_EQ("mat" + std::to_string(i), s.images[static_cast<size_t>(i)].name);
      EXPECT_EQ(i, s.images[static_cast<size_t>(i)].id);
    }
  }
  // A mesh without vertices stops the conversion there; a cut file is no
  // model; a converted model parses without the model bound.
  const SceneInfo stopped = ReadBack(model_fixture::MakeOldSkeletonFile(1, 1, true));
  ASSERT_EQ(1u, stopped.segments.size());
  EXPECT_TRUE(stopped.segments[0].meshes[0].vertices.empty());
  std::vector<uint8_t> cut = model_fixture::MakeOldSkeletonFile(1, 1);
  cut.resize(cut.size() - 10);
  EXPECT_TRUE(ReadBack(cut).segments.empty());
  const std::vector<uint8_t> old = model_fixture::MakeOldSkeletonFile(1, 1);
  auto mesh = vitrel::MakeSmart<SkeletonAnimMesh>();
  ASSERT_TRUE(Skeleton::SkeletonParser::ParseInflated(mesh.Get(), old.data(), old.size()));
  EXPECT_EQ(3u, mesh->positions().size());
  // The minimum still has the largest float value, so no vertex was ever taken into the box
  // although three positions were read.
  EXPECT_EQ(FLT_MAX, mesh->boxMin()[0]);
}

}  // namespace
