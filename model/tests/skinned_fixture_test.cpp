// The skinned glTF fixture read back by the glTF reader: each form gives one
// skinned batch of the bar with three joints and the 1 s bend; the meshopt
// form decodes equal to the plain one and the quantised one within its
// quantisation step; the bytes are the same on every call and small.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/model_fixture/skinned_gltf.h"
#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "model/model_entity.h"
#include "model/model_parser.h"
#include "model/model_parser_param.h"

namespace {

using model_fixture::SkinnedGltfForm;

// Upper bound of the fixture's size in any form.
constexpr size_t kFixtureMaxBytes = 8192;
// One step of a normalised short, byte and unsigned short.
constexpr float kQuantisedTolerance = 1.0f / 127.0f;

vitrel::SmartPtr<md::GLTFResource> ParseFixture(const std::string& bytes) {
  auto resource = vitrel::MakeSmart<md::GLTFResource>();
  auto parser = vitrel::MakeSmart<md::GLTFParser>(0);
  vitrel::ParserParameter param;
  param.resource = resource.Get();
  param.bytes = reinterpret_cast<const uint8_t*>(bytes.data());
  param.byte_count = static_cast<int32_t>(bytes.size());
  if (parser->Parse(&param) != resource.Get()) return nullptr;
  return resource;
}

std::vector<float> VertexFloats(const md::GLTFRenderBatch& batch) {
  std::vector<float> out(batch.vertex_data.size() / sizeof(float));
  memcpy(out.data(), batch.vertex_data.data(), out.size() * sizeof(float));
  return out;
}

// The triangles with each one turned to start at its smallest index (the
// meshopt index codec may turn a triangle; its winding stays).
std::vector<uint32_t> Triangles(const std::vector<uint32_t>& indexes) {
  std::vector<uint32_t> out;
  for (size_t t = 0; t + 2 < indexes.size(); t += 3) {
    size_t first = t;
    for (size_t k = t + 1; k < t + 3; ++k) {
      if (indexes[k] < indexes[first]) first = k;
    }
    for (size_t k = 0; k < 3; ++k) out.push_back(indexes[t + (first - t + k) % 3]);
  }
  return out;
}

TEST(SkinnedFixtureTest, EveryFormReadsAsTheSkinnedBarWithItsBend) {
  const std::string plain_bytes = model_fixture::MakeSkinnedGltf(SkinnedGltfForm::kPlain);
  auto plain = ParseFixture(plain_bytes);
  ASSERT_TRUE(plain);
  ASSERT_EQ(1u, plain->GetBatches().size());
  const md::GLTFRenderBatch& reference = plain->GetBatches()[0];
  for (SkinnedGltfForm form : {SkinnedGltfForm::kPlain, SkinnedGltfForm::kQuantised, SkinnedGltfForm::kMeshopt}) {
    SCOPED_TRACE(model_fixture::SkinnedGltfFileName(form));
    const std::string bytes = model_fixture::MakeSkinnedGltf(form);
    EXPECT_EQ(bytes, model_fixture::MakeSkinnedGltf(form)) << "not deterministic";
    EXPECT_LT(bytes.size(), kFixtureMaxBytes);
    auto model = ParseFixture(bytes);
    ASSERT_TRUE(model);
    ASSERT_EQ(1u, model->GetBatches().size());
    const md::GLTFRenderBatch& batch = model->GetBatches()[0];
    EXPECT_EQ(model_fixture::kSkinnedMeshName, batch.mesh_name);
    EXPECT_EQ(model_fixture::kSkinnedVertexCount, batch.vertex_count);
    EXPECT_EQ(model_fixture::kSkinnedIndexCount, batch.index_count);
    EXPECT_EQ(Triangles(reference.indexes), Triangles(batch.indexes));
    EXPECT_EQ(reference.joints, batch.joints);
    EXPECT_EQ(reference.weights, batch.weights);
    EXPECT_EQ(reference.rest_joint_matrices.size(), batch.rest_joint_matrices.size());
    const uint32_t needed = md::kGltfSemanticTexcoord | md::kGltfSemanticNormal;
    EXPECT_EQ(needed, model->GetVertexSemantics() & needed);
    ASSERT_EQ(1u, model->GetSkins().size());
    EXPECT_EQ(static_cast<size_t>(model_fixture::kSkinnedJointCount), model->GetSkins()[0].joints.size());
    ASSERT_EQ(1u, model->GetAnimations().size());
    EXPECT_EQ(model_fixture::kSkinnedAnimationName, model->GetAnimations()[0].name);
    EXPECT_FLOAT_EQ(model_fixture::kSkinnedAnimationSeconds, model->GetAnimations()[0].duration);
    ASSERT_EQ(4u, model->GetNodes().size());
    EXPECT_FLOAT_EQ(-0.9f, model->GetNodes()[1].translation[1]);
    const std::vector<float> expected = VertexFloats(reference);
    const std::vector<float> got = VertexFloats(batch);
    ASSERT_EQ(expected.size(), got.size());
    const float tolerance = form == SkinnedGltfForm::kQuantised ? kQuantisedTolerance : 0.0f;
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(expected[i], got[i], tolerance) << "float " << i;
  }
}

TEST(SkinnedFixtureTest, EntityJointMatricesFollowThePoseAndEqualTheRestPoseAtRest) {
  auto model = ParseFixture(model_fixture::MakeSkinnedGltf(SkinnedGltfForm::kPlain));
  ASSERT_TRUE(model);
  model->SetState(renderer::kModelResourceReady);
  int64_t now = 0;
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>([&now] { return now; });
  entity->SetResource(model.Get());
  entity->Update(nullptr);
  ASSERT_EQ(1u, entity->GetSceneBatches().size());
  ASSERT_EQ(1u, entity->GetSceneBatches()[0]->opaque.size());
  const renderer::SceneBatch& batch = entity->GetSceneBatches()[0]->opaque[0];
  const std::vector<float>& rest = model->GetBatches()[0].rest_joint_matrices;
  ASSERT_EQ(rest.size(), batch.joint_matrices.size());
  for (size_t i = 0; i < rest.size(); ++i) EXPECT_NEAR(rest[i], batch.joint_matrices[i], 1e-5f) << i;

  // Half-way through the bend joint 1 turns by 30 degrees about z: its
  // matrix's first column is (cos 30, sin 30).
  renderer::AnimationTrackInfo track;
  track.items = {{model_fixture::kSkinnedAnimationName, renderer::kAnimationItemGltf, 0, 1}};
  const int32_t id = entity->GetTracks().AddTrack(track);
  entity->GetTracks().PlayTrack(id);
  entity->Update(nullptr);  // the time base
  now = 500;
  entity->Update(nullptr);
  const float* joint1 = &entity->GetSceneBatches()[0]->opaque[0].joint_matrices[16];
  EXPECT_NEAR(cosf(model_fixture::kSkinnedBendDegrees * 3.14159265f / 180.0f), joint1[0], 1e-4f);
  EXPECT_NEAR(sinf(model_fixture::kSkinnedBendDegrees * 3.14159265f / 180.0f), joint1[1], 1e-4f);
}

// A larger bar: every form parses to 4 x rings vertexes on a chain of the
// asked joints, each vertex's two weights summing to one on neighbouring
// joints that stand around its height; shapes out of bounds write nothing.
TEST(SkinnedFixtureTest, LargerShapesReadAsLongerBarsOnLongerChains) {
  struct Case {
    int32_t rings;
    int32_t joints;
  };
  const Case cases[] = {{2, 2}, {32, 30}, {100, 3}, {4, 5}};
  for (const Case& c : cases) {
    for (SkinnedGltfForm form : {SkinnedGltfForm::kPlain, SkinnedGltfForm::kQuantised, SkinnedGltfForm::kMeshopt}) {
      SCOPED_TRACE(std::string(model_fixture::SkinnedGltfFileName(form)) + " rings " + std::to_string(c.rings) +
                   " joints " + std::to_string(c.joints));
      auto model = ParseFixture(model_fixture::MakeSkinnedGltf(form, {c.rings, c.joints}));
      ASSERT_TRUE(model);
      ASSERT_EQ(1u, model->GetBatches().size());
      const md::GLTFRenderBatch& batch = model->GetBatches()[0];
      EXPECT_EQ(static_cast<uint32_t>(4 * c.rings), batch.vertex_count);
      EXPECT_EQ(static_cast<uint32_t>(24 * (c.rings - 1) + 12), batch.index_count);
      ASSERT_EQ(1u, model->GetSkins().size());
      EXPECT_EQ(static_cast<size_t>(c.joints), model->GetSkins()[0].joints.size());
      EXPECT_EQ(static_cast<size_t>(c.joints + 1), model->GetNodes().size());
      ASSERT_EQ(1u, model->GetAnimations().size());
      // At rest the skinned bar stands where it was written.
      float lo[3];
      float hi[3];
      model->GetBounds(lo, hi);
      const float bound = form == SkinnedGltfForm::kQuantised ? kQuantisedTolerance : 1e-5f;
      const float expected_lo[3] = {-0.25f, -0.9f, -0.25f};
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(expected_lo[i], lo[i], bound) << i;
        EXPECT_NEAR(-expected_lo[i], hi[i], bound) << i;
      }
      const std::vector<float> vertexes = VertexFloats(batch);
      const size_t stride = vertexes.size() / batch.vertex_count;
      ASSERT_EQ(static_cast<size_t>(batch.vertex_count) * md::kGltfJointsPerVertex, batch.joints.size());
      ASSERT_EQ(batch.joints.size(), batch.weights.size());
      for (uint32_t v = 0; v < batch.vertex_count; ++v) {
        const size_t at = static_cast<size_t>(v) * md::kGltfJointsPerVertex;
        EXPECT_NEAR(1.0f, batch.weights[at] + batch.weights[at + 1], 1e-5f) << "vertex " << v;
        EXPECT_EQ(batch.joints[at] + 1, batch.joints[at + 1]) << "vertex " << v;
        ASSERT_LT(static_cast<int32_t>(batch.joints[at + 1]), c.joints);
        // The vertex's height between its two joints' heights.
        const float y = vertexes[static_cast<size_t>(v) * stride + 1];
        const float spacing = 1.8f / static_cast<float>(c.joints - 1);
        const float tolerance = form == SkinnedGltfForm::kQuantised ? kQuantisedTolerance : 1e-4f;
        EXPECT_GE(y, -0.9f + static_cast<float>(batch.joints[at]) * spacing - tolerance) << "vertex " << v;
        EXPECT_LE(y, -0.9f + static_cast<float>(batch.joints[at + 1]) * spacing + tolerance) << "vertex " << v;
      }
    }
  }
  for (const Case& bad : {Case{1, 3}, Case{4, 1}, Case{model_fixture::kSkinnedMaxRingCount + 1, 3},
                          Case{4, model_fixture::kSkinnedMaxJointCount + 1}}) {
    EXPECT_TRUE(model_fixture::MakeSkinnedGltf(SkinnedGltfForm::kPlain, {bad.rings, bad.joints}).empty())
        << bad.rings << " rings, " << bad.joints << " joints";
  }
}

}  // namespace
