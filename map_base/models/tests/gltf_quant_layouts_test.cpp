/*
 * Checks how quantised glTF batches get their vertex layouts and how node transforms become world
 * matrices. Packed format words are decoded first, then passed to the acquire functions, which
 * reuse the layout in a caller-owned cache while the words stay the same. A recording render
 * system lets the tests read back the elements and count the layouts made. Further tests pin the
 * choice of batch mode, flags and alpha, and the refusal of node hierarchies that loop, run too
 * deep or name a parent outside the list.
 */
#include "map_base/models/gltf_quant_layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/models/gltf_node_matrices.h"
#include "map_base/models/model_effect_constants.h"
#include "render/shading/tests/recording_render_system.h"

namespace maco {
namespace {

using vitrel::technique_test::GtLayout;
using vitrel::technique_test::GtRenderSystem;

TEST(QuantLayoutTest, PackedWordsDecodeIntoCountTypeAndShape) {
  struct Case {
    uint32_t word;
    uint32_t count, type, shape;
  };
  // The last row is a word without a named constant: 0x200713 decodes to 3 components, short type
  // and vec3 shape.
  const Case cases[] = {
      {kPackedFloat4, 4, kPackedTypeFloat, kPackedShapeVec4}, {kPackedFloat3, 3, kPackedTypeFloat, kPackedShapeVec3},
      {kPackedFloat2, 2, kPackedTypeFloat, kPackedShapeVec2}, {kPackedFloat1, 1, kPackedTypeFloat, kPackedShapeScalar},
      {kPackedUInt1, 1, kPackedTypeUInt, kPackedShapeScalar}, {0x200713, 3, kPackedTypeShort, kPackedShapeVec3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackedComponentCount(c.word), c.count) << std::hex << c.word;
    EXPECT_EQ(PackedComponentType(c.word), c.type) << std::hex << c.word;
    EXPECT_EQ(PackedShape(c.word), c.shape) << std::hex << c.word;
  }
  // Normalisation is asked for separately: the two words agree in count and shape, and differ in
  // type and in this mark.
  EXPECT_TRUE(PackedIsNormalized(0x200713));
  EXPECT_FALSE(PackedIsNormalized(kPackedFloat3));
}

TEST(QuantLayoutTest, TexturedLayoutIsMadeFromTheBatchFormatsAndNamedByThem) {
  GtRenderSystem rs(vitrel::kRenderSystemGLES3);
  TexturedQuantLayoutCache cache(kTexturedQuantInitialKey);
  const uint32_t short_normal = 0x200713;  // three normalised shorts
  vitrel::VertexLayout* layout = AcquireTexturedQuantLayout(&cache, &rs, kPackedFloat3, short_normal, kPackedFloat2);
  ASSERT_NE(layout, nullptr);
  // The name joins the words in decimal, in argument order: 0x200203, 0x200713 and 0x300202 give
  // 2097667, 2098963 and 3146242. The elements follow another order, with the normal in seventh
  // place.
  EXPECT_EQ(layout->GetName(), "INDEXP_GLTF_TEX_LAYOUT_QUANT" + std::to_string(0x200203) + std::to_string(0x200713) +
                                   std::to_string(0x300202));
  const auto& elements = static_cast<GtLayout*>(layout)->elements;
  // The loop below indexes nine entries, so a wrong count has to stop the test here.
  ASSERT_EQ(elements.size(), 9u);
  const char* names[] = {"vertex_attrib", "m_texcoord", "m_matrixRow1", "m_matrixRow2", "m_matrixRow3",
                         "m_matrixRow4",  "m_normal",   "m_insAlpha",   "m_color"};
  const uint32_t formats[] = {kPackedFloat3, kPackedFloat2, kPackedFloat4, kPackedFloat4, kPackedFloat4,
                              kPackedFloat4, short_normal,  kPackedFloat1, kPackedFloat4};
  // Each attribute reads from a stream of its own, numbered like its place. Only the last,
  // m_color, carries a semantic, 4.
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(elements[i].name, names[i]);
    EXPECT_EQ(elements[i].format, formats[i]) << names[i];
    EXPECT_EQ(elements[i].stream, i) << names[i];
    EXPECT_EQ(elements[i].semantic, i == 8 ? 4u : 0xFFFFFFFFu) << names[i];
  }
}

TEST(QuantLayoutTest, SameFormatsReuseTheLayoutAndAFormatChangeMakesANewOneAndReleasesTheOld) {
  GtRenderSystem rs(vitrel::kRenderSystemGLES3);
  TexturedQuantLayoutCache cache(kTexturedQuantInitialKey);
  vitrel::VertexLayout* first = AcquireTexturedQuantLayout(&cache, &rs, kPackedFloat3, kPackedFloat3, kPackedFloat2);
  ASSERT_NE(first, nullptr);
  // This reference keeps the first layout alive after the cache lets go of it, so its count and
  // name can still be read at the end.
  vitrel::SmartPtr<vitrel::VertexLayout> watch(first);
  EXPECT_EQ(AcquireTexturedQuantLayout(&cache, &rs, kPackedFloat3, kPackedFloat3, kPackedFloat2), first);
  EXPECT_EQ(rs.layouts_created, 1);
  // Only the watcher still holds the first layout after the normal changes.
  vitrel::VertexLayout* second = AcquireTexturedQuantLayout(&cache, &rs, kPackedFloat3, 0x200713, kPackedFloat2);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(rs.layouts_created, 2);
  // The bias is the count with a single holder left, so the cache must have dropped its reference
  // when it took the new layout.
  EXPECT_EQ(first->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_NE(second->GetName(), first->GetName());
  EXPECT_EQ((TexturedQuantLayoutCache::Key{kPackedFloat3, 0x200713, kPackedFloat2}), cache.GetKey());
}

TEST(QuantLayoutTest, ColorLayoutFeedsTwoFloatTexcoordsAndHasItsOwnName) {
  GtRenderSystem rs(vitrel::kRenderSystemGLES3);
  ColorQuantLayoutCache cache(kColorQuantInitialKey);
  vitrel::VertexLayout* layout = AcquireColorQuantLayout(&cache, &rs, kPackedFloat3, kPackedFloat3);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->GetName(), "GLTF_COLOR_LIGHT_LAYOUT_QUANT" + std::to_string(0x200203) + std::to_string(0x200203));
  // No texcoord word is passed for this layout, yet element 1 is there with two floats.
  EXPECT_EQ(static_cast<GtLayout*>(layout)->elements[1].format, kPackedFloat2);
  // A matching key is answered from the cache without the render system, which is why null does no
  // harm here.
  EXPECT_EQ(AcquireColorQuantLayout(&cache, nullptr, kPackedFloat3, kPackedFloat3), layout);
  // Without a render system nothing can be made after a change.
  EXPECT_EQ(AcquireColorQuantLayout(&cache, nullptr, kPackedUInt1, kPackedFloat3), nullptr);
}

TEST(QuantLayoutTest, BatchModeAndFormatTest) {
  struct Case {
    int32_t resource, batch;
    bool skin;
    uint32_t joint_bytes;
    int32_t mode;
  };
  // Skinning needs a texcoord in the resource, a bone index in the batch, the skin argument and
  // few enough joint bytes: 1003 still select it, 1004 fall back to textured. Without texcoords
  // even a skinned batch goes to colour.
  const Case cases[] = {
      {0, 0, false, 0, kBatchModeColor},  // no texture coordinates
      {kModelSemanticTexcoord, 0, false, 0, kBatchModeTextured},
      {kModelSemanticTexcoord, kModelSemanticBoneIndex, true, 1003, kBatchModeSkinned},
      {kModelSemanticTexcoord, kModelSemanticBoneIndex, true, 1004, kBatchModeTextured},
      {kModelSemanticTexcoord, kModelSemanticBoneIndex, false, 0, kBatchModeTextured},
      {kModelSemanticNormal, kModelSemanticBoneIndex, true, 10, kBatchModeColor},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectBatchMode(c.resource, c.batch, c.skin, c.joint_bytes), c.mode)
        << c.resource << " " << c.batch << " " << c.joint_bytes;
  }
  for (int32_t mode : {0, 2, 7, 8}) EXPECT_FALSE(PassesQuantFormatTest(mode, kPackedUInt1)) << mode;
  for (int32_t mode : {1, 3, 6}) EXPECT_TRUE(PassesQuantFormatTest(mode, kPackedUInt1)) << mode;
  EXPECT_TRUE(PassesQuantFormatTest(0, kPackedFloat3));
}

TEST(QuantLayoutTest, OpacityPassesCutoffAndFlags) {
  EXPECT_EQ(TexturedPassCount(0.3f), 2);
  EXPECT_EQ(TexturedPassCount(1.0f), 1);
  const uint32_t flags = kModelFlagBit8 | kModelFlagBit16 | 1u;
  // At opacity 0.3 kModelFlagBit8 and kModelFlagBit16 are cleared and the low bit stays; at 0.5
  // both survive. In these cases the glow flag follows the boolean: added on true, removed on
  // false even if it came in set.
  EXPECT_EQ(QuantBatchFlags(flags, false, 0.3f), 1u);
  EXPECT_EQ(QuantBatchFlags(flags, true, 1.0f), flags | kModelFlagGlow);
  EXPECT_EQ(QuantBatchFlags(flags | kModelFlagGlow, false, 0.5f), flags);
  EXPECT_FLOAT_EQ(AlphaCutoffFor(1), 0.5f);
  for (int32_t mode : {0, 2, 3}) EXPECT_FLOAT_EQ(AlphaCutoffFor(mode), 0.01f);

  const float base[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  float out[4];
  // With true, alpha is the base alpha times the third argument, 0.8 * 0.5 = 0.4, and the opacity
  // of 0.3 does not enter. With false, 0.3 comes out as it is, while an opacity of 1 leaves the
  // base alpha of 0.8.
  ColorLayoutColor(base, true, 0.5f, 0.3f, out);
  EXPECT_FLOAT_EQ(out[3], 0.4f);
  ColorLayoutColor(base, false, 0.5f, 0.3f, out);
  EXPECT_FLOAT_EQ(out[3], 0.3f);
  ColorLayoutColor(base, false, 0.5f, 1.0f, out);
  EXPECT_FLOAT_EQ(out[3], 0.8f);
  EXPECT_FLOAT_EQ(out[0], 0.2f);
}

// --- node matrices ---------------------------------------------------------------------

void ExpectTransformedPoint(const vitrel::Matrix4x4f& m, float x, float y, float z, float ex, float ey, float ez) {
  // The input w is 1 so that the translation takes part.
  vitrel::Vector4f out;
  vitrel::Matrix4x4f::MultiplyVector4f(out, m, vitrel::Vector4f{x, y, z, 1.0f});
  EXPECT_NEAR(out.x, ex, 1e-5f);
  EXPECT_NEAR(out.y, ey, 1e-5f);
  EXPECT_NEAR(out.z, ez, 1e-5f);
}

TEST(GltfNodeMatrixTest, LocalMatrixScalesThenRotatesThenTranslates) {
  // Scaling x alone exposes the order: rotating first would send (1, 0, 0) to (0, 1, 0), which
  // this scale leaves alone, and end at (10, 1, 5).
  const float scale[3] = {2.0f, 1.0f, 1.0f};
  // 90 degrees about z.
  const float half = 0.70710678f;
  const float rotation[4] = {0.0f, 0.0f, half, half};
  const float translation[3] = {10.0f, 0.0f, 5.0f};
  const vitrel::Matrix4x4f m = NodeLocalMatrix(scale, rotation, translation);
  // (1, 0, 0) -> scaled (2, 0, 0) -> rotated (0, 2, 0) -> moved (10, 2, 5).
  ExpectTransformedPoint(m, 1.0f, 0.0f, 0.0f, 10.0f, 2.0f, 5.0f);
}

TEST(GltfNodeMatrixTest, WorldMatricesFollowTheParentChainWhateverTheNodeOrder) {
  const float one[3] = {1.0f, 1.0f, 1.0f};
  const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float t0[3] = {1.0f, 0.0f, 0.0f};
  const float t1[3] = {0.0f, 2.0f, 0.0f};
  const float t2[3] = {0.0f, 0.0f, 3.0f};
  // Node 0's parent is node 2, node 2's parent node 1 (the root).
  const std::vector<int32_t> parents = {2, -1, 1};
  const std::vector<vitrel::Matrix4x4f> locals = {
      NodeLocalMatrix(one, identity, t0), NodeLocalMatrix(one, identity, t1), NodeLocalMatrix(one, identity, t2)};
  std::vector<vitrel::Matrix4x4f> worlds;
  // One pass in index order would reach node 0 before its parent has a world matrix. The
  // translations along 0, 2, 1 add up to (1, 2, 3).
  ASSERT_EQ(ComputeNodeWorldMatrices(parents, locals, kMaxNodeDepth, &worlds), NodeHierarchyStatus::kOk);
  ExpectTransformedPoint(worlds[0], 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f);
  ExpectTransformedPoint(worlds[1], 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f);
  ExpectTransformedPoint(worlds[2], 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 3.0f);
}

TEST(GltfNodeMatrixTest, LoopsBadParentsAndDeepChainsAreRefused) {
  struct Case {
    const char* what;
    std::vector<int32_t> parents;
    int32_t max_depth;
    NodeHierarchyStatus status;
  };
  // Eleven nodes, each the child of the one before, so node 10 has ten ancestors. A bound of 10
  // accepts the chain and 9 refuses it: the bound is inclusive.
  std::vector<int32_t> chain(11);
  for (int32_t i = 0; i < 11; ++i) chain[static_cast<size_t>(i)] = i - 1;  // depth 10
  const Case cases[] = {
      {"self parent", {0}, kMaxNodeDepth, NodeHierarchyStatus::kCycle},
      {"two-node loop under a root", {-1, 2, 1}, kMaxNodeDepth, NodeHierarchyStatus::kCycle},
      {"parent past the list", {-1, 5}, kMaxNodeDepth, NodeHierarchyStatus::kBadParent},
      {"negative parent", {-7}, kMaxNodeDepth, NodeHierarchyStatus::kBadParent},
      {"chain at the bound", chain, 10, NodeHierarchyStatus::kOk},
      {"chain past the bound", chain, 9, NodeHierarchyStatus::kTooDeep},
      {"empty", {}, kMaxNodeDepth, NodeHierarchyStatus::kOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckNodeHierarchy(c.parents, c.max_depth), c.status) << c.what;
    // Starts with three stale entries: a refusal must empty the output, so that no caller goes on
    // with old matrices.
    std::vector<vitrel::Matrix4x4f> worlds(3);
    const std::vector<vitrel::Matrix4x4f> locals(c.parents.size(), vitrel::Matrix4x4f::Identity());
    EXPECT_EQ(ComputeNodeWorldMatrices(c.parents, locals, c.max_depth, &worlds), c.status) << c.what;
    EXPECT_EQ(worlds.size(), c.status == NodeHierarchyStatus::kOk ? c.parents.size() : 0u) << c.what;
  }
  // A long loop is refused too (by the bound or as a loop), never walked for ever.
  std::vector<int32_t> ring(1000);
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<int32_t>((i + 1) % ring.size());
  EXPECT_NE(CheckNodeHierarchy(ring, kMaxNodeDepth), NodeHierarchyStatus::kOk);
}

}  // namespace
}  // namespace maco
