// Model files read into mesh and glTF models: their layouts by version,
// frames, emission points, files that do not hold what they say refused
// whole, and the glTF model's animation with the quaternion operations.
#include "particle/runtime/particle_model.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/model_fixture/skinned_gltf.h"
#include "tools/particle_fixture/model_file_writer.h"

namespace particle {
namespace {

using particle_fixture::ModelFrameData;
using particle_fixture::QuadFrame;
using particle_fixture::WriteGltfModel;
using particle_fixture::WriteMeshModel;

class FixedRandom : public ModelRandom {
 public:
  explicit FixedRandom(std::vector<float> draws) : draws_(std::move(draws)) {}
  float Next() override { return draws_[next_++ % draws_.size()]; }

 private:
  std::vector<float> draws_;
  size_t next_ = 0;
};

ParticleModelRef Make(const std::string& bytes) {
  return CreateParticleModel(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A frame of `faces` triangles over 3 x faces vertices; vertex i at (i, 0, 0).
ModelFrameData Strip(int32_t faces) {
  ModelFrameData frame;
  for (int32_t i = 0; i < 3 * faces; ++i) {
    ModelVertex v;
    v.position = Vector3{static_cast<float>(i), 0.0f, 0.0f};
    frame.vertices.push_back(v);
  }
  for (int32_t f = 0; f < faces; ++f) frame.faces.push_back(ModelFace{{3 * f, 3 * f + 1, 3 * f + 2}});
  return frame;
}

TEST(ParticleModelTest, EachVersionPlacesItsHeaderAndFrames) {
  // Version 3: the header value at 4, its single frame from 8.
  const std::string v3 = WriteMeshModel(3, 77, {QuadFrame(0.25f)});
  int32_t header = 0;
  memcpy(&header, v3.data() + 4, sizeof(header));
  EXPECT_EQ(77, header);
  int32_t vertices = 0;
  memcpy(&vertices, v3.data() + 8, sizeof(vertices));
  EXPECT_EQ(4, vertices);
  struct Case {
    int32_t version;
    int32_t frames;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 1}, Case{5, 2}}) {
    SCOPED_TRACE(c.version);
    std::vector<ModelFrameData> frames{QuadFrame(0.0f, 0xFF0000FFu), QuadFrame(10.0f, 0xFF00FF00u)};
    ParticleModelRef model = Make(WriteMeshModel(c.version, 77, frames));
    ASSERT_TRUE(model);
    EXPECT_EQ(c.version, model->GetVersion());
    EXPECT_EQ(77, model->GetHeaderValue());
    EXPECT_EQ(c.frames, model->GetFrameCount());
    ASSERT_EQ(4, model->GetVertexCount(0));
    ASSERT_EQ(2, model->GetFaceCount(0));
    const ModelVertex& last = model->GetVertices(0)[3];
    EXPECT_FLOAT_EQ(0.5f, last.position.x);
    EXPECT_FLOAT_EQ(1.0f, last.uv[1]);
    // Version 0 stores no colour: it reads as opaque white.
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t white[4] = {255, 255, 255, 255};
    EXPECT_EQ(0, memcmp(c.version == 0 ? white : red, last.colour, 4));
    EXPECT_EQ(3, model->GetFaces(0)[1].index[2]);
  }
}

TEST(ParticleModelTest, FramesWrapAndPointsFollowTheirFormulas) {
  ParticleModelRef model = Make(WriteMeshModel(5, 0, {QuadFrame(0.0f), QuadFrame(10.0f)}));
  ASSERT_TRUE(model);
  // Frame 5 of 2 is frame 1; -1 is frame 1 as well.
  EXPECT_FLOAT_EQ(9.5f, model->GetVertex(0, 5, true, 1.0f).position.x);
  EXPECT_FLOAT_EQ(9.5f, model->GetVertex(0, -1, true, 1.0f).position.x);
  EXPECT_FLOAT_EQ(-0.5f, model->GetVertex(4, 4, true, 1.0f).position.x);

  // A vertex at (1, 2, 3), magnification 2, left-handed: (2, 4, -6) and the
  // other vectors' z negated, not magnified.
  ModelFrameData one = Strip(2);
  one.vertices[0].position = Vector3{1.0f, 2.0f, 3.0f};
  one.vertices[0].normal = Vector3{0.0f, 0.0f, 1.0f};
  ParticleModelRef single = Make(WriteMeshModel(1, 0, {one}));
  ASSERT_TRUE(single);
  const ModelPoint p = single->GetVertex(0, 0, false, 2.0f);
  EXPECT_FLOAT_EQ(2.0f, p.position.x);
  EXPECT_FLOAT_EQ(4.0f, p.position.y);
  EXPECT_FLOAT_EQ(-6.0f, p.position.z);
  EXPECT_FLOAT_EQ(-1.0f, p.normal.z);

  // Face by index on 5 faces: 7 mod 4 = face 3 (vertices 9, 10, 11).
  ParticleModelRef five = Make(WriteMeshModel(1, 0, {Strip(5)}));
  ASSERT_TRUE(five);
  EXPECT_NEAR(10.0f, five->GetFaceCenter(7, 0, true, 1.0f).position.x, 1e-5f);
  // Random face point: face trunc(0.5 x 4) = 2 (vertices 6, 7, 8); a 0.8,
  // b 0.6 fold to 0.2, 0.4, so c 0.4: 0.4 x 6 + 0.2 x 7 + 0.4 x 8 = 7.
  FixedRandom draws({0.5f, 0.8f, 0.6f});
  EXPECT_NEAR(7.0f, five->GetRandomFacePoint(draws, 0, true, 1.0f).position.x, 1e-5f);
  // Random vertex trunc(0.99 x 14) = 13; random face centre face trunc(0.25 x 4) = 1.
  FixedRandom vertexDraw({0.99f});
  EXPECT_FLOAT_EQ(13.0f, five->GetRandomVertex(vertexDraw, 0, true, 1.0f).position.x);
  FixedRandom centreDraw({0.25f});
  EXPECT_NEAR(4.0f, five->GetRandomFaceCenter(centreDraw, 0, true, 1.0f).position.x, 1e-5f);

  // Face modes need two faces; a model without vertices gives zero points.
  ParticleModelRef oneFace = Make(WriteMeshModel(1, 0, {Strip(1)}));
  ASSERT_TRUE(oneFace);
  EXPECT_FLOAT_EQ(0.0f, oneFace->GetFaceCenter(3, 0, true, 1.0f).position.x);
  EXPECT_FLOAT_EQ(0.0f, oneFace->GetRandomFacePoint(draws, 0, true, 1.0f).position.x);
  ParticleModelRef empty = Make(WriteMeshModel(1, 0, {ModelFrameData{}}));
  ASSERT_TRUE(empty);
  EXPECT_FLOAT_EQ(0.0f, empty->GetVertex(3, 0, true, 1.0f).position.x);
  EXPECT_FLOAT_EQ(0.0f, empty->GetRandomVertex(draws, 0, true, 1.0f).position.y);
}

void PutI32(std::string* s, size_t at, int32_t v) { memcpy(&(*s)[at], &v, sizeof(v)); }

TEST(ParticleModelTest, FilesThatDoNotHoldWhatTheySayAreRefused) {
  const std::string good = WriteMeshModel(5, 0, {QuadFrame(), QuadFrame()});
  ASSERT_TRUE(Make(good));
  const size_t firstVertexCount = kModelFramesAt;
  const size_t firstFaceCount = firstVertexCount + 4 + 4 * kModelFileVertexBytes;
  const size_t firstFace = firstFaceCount + 4;
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", std::string()});
  cases.push_back({"version 7", WriteMeshModel(7, 0, {QuadFrame()})});
  cases.push_back({"negative version", WriteMeshModel(-1, 0, {QuadFrame()})});
  cases.push_back({"cut in the last face", good.substr(0, good.size() - 1)});
  cases.push_back({"cut in the header", good.substr(0, 10)});
  Case frames{"frame count beyond the file", good};
  PutI32(&frames.bytes, kModelFrameCountAt, 3);
  cases.push_back(frames);
  Case hugeFrames{"frame count above the cap", good};
  PutI32(&hugeFrames.bytes, kModelFrameCountAt, kModelMaxFrames + 1);
  cases.push_back(hugeFrames);
  Case vertices{"vertex count overflowing", good};
  PutI32(&vertices.bytes, firstVertexCount, 0x7fffffff);
  cases.push_back(vertices);
  Case negative{"negative face count", good};
  PutI32(&negative.bytes, firstFaceCount, -1);
  cases.push_back(negative);
  Case index{"face index beyond the vertices", good};
  PutI32(&index.bytes, firstFace + 4, 4);
  cases.push_back(index);
  Case negIndex{"negative face index", good};
  PutI32(&negIndex.bytes, firstFace, -1);
  cases.push_back(negIndex);
  const std::string gltf = WriteGltfModel(model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain));
  ASSERT_TRUE(Make(gltf));
  Case body{"glTF body length beyond the file", gltf};
  PutI32(&body.bytes, kModelGltfLengthBase, static_cast<int32_t>(gltf.size()));
  cases.push_back(body);
  Case offset{"glTF offset beyond the file", gltf};
  PutI32(&offset.bytes, kModelGltfOffsetAt, 0x7ffffff0);
  cases.push_back(offset);
  Case negOffset{"negative glTF offset", gltf};
  PutI32(&negOffset.bytes, kModelGltfOffsetAt, -8);
  cases.push_back(negOffset);
  cases.push_back({"glTF layout cut short", gltf.substr(0, kModelGltfOffsetAt + 2)});
  for (const Case& c : cases) {
    EXPECT_FALSE(Make(c.bytes)) << c.what;
  }
  EXPECT_FALSE(CreateParticleModel(nullptr, 100));
  EXPECT_FALSE(CreateParticleModel(good.data(), 0));
}

TEST(ParticleModelTest, ABodyThatDoesNotParseLeavesAnUnloadedModelOfZeroPoints) {
  ParticleModelRef model = Make(WriteGltfModel("{not gltf", 5, 12));
  ASSERT_TRUE(model);
  auto* gltf = static_cast<GltfParticleModel*>(model.Get());
  EXPECT_FALSE(gltf->IsLoaded());
  EXPECT_EQ(5, model->GetHeaderValue());
  FixedRandom draws({0.5f});
  EXPECT_FLOAT_EQ(0.0f, model->GetRandomVertex(draws, 3, true, 1.0f).position.y);
  EXPECT_FLOAT_EQ(0.0f, model->GetFaceCenter(3, 3, true, 1.0f).position.y);
}

TEST(ParticleModelTest, TheSkinnedGltfBarBendsWithItsAnimation) {
  for (int32_t offset : {0, 20}) {
    SCOPED_TRACE(offset);
    ParticleModelRef model =
        Make(WriteGltfModel(model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain), 0, offset));
    ASSERT_TRUE(model);
    auto* gltf = static_cast<GltfParticleModel*>(model.Get());
    ASSERT_TRUE(gltf->IsLoaded());
    EXPECT_TRUE(gltf->IsAnimated());
    ASSERT_EQ(static_cast<int32_t>(model_fixture::kSkinnedVertexCount), model->GetVertexCount(0));
    ASSERT_EQ(static_cast<int32_t>(model_fixture::kSkinnedIndexCount / 3), model->GetFaceCount(0));
    // The top ring (vertices 12..15) at rest stands at y 0.9 above x 0; in
    // the bend's middle (frame 30, 0.5 s) it leans to one side and sinks.
    float restX = 0.0f;
    float restY = 0.0f;
    float bentX = 0.0f;
    float bentY = 0.0f;
    for (int32_t v = 12; v < 16; ++v) {
      restX += model->GetVertex(v, 0, true, 1.0f).position.x / 4.0f;
      restY += model->GetVertex(v, 0, true, 1.0f).position.y / 4.0f;
    }
    for (int32_t v = 12; v < 16; ++v) {
      bentX += model->GetVertex(v, 30, true, 1.0f).position.x / 4.0f;
      bentY += model->GetVertex(v, 30, true, 1.0f).position.y / 4.0f;
    }
    EXPECT_NEAR(0.0f, restX, 1e-4f);
    EXPECT_NEAR(0.9f, restY, 1e-4f);
    EXPECT_GT(fabsf(bentX), 0.2f);
    EXPECT_LT(bentY, 0.85f);
    // 1 s later (frame 90) the 1 s animation is at the same point again;
    // frame 60 equals the duration and is not wrapped (back at rest).
    float again = 0.0f;
    for (int32_t v = 12; v < 16; ++v) again += model->GetVertex(v, 90, true, 1.0f).position.x / 4.0f;
    EXPECT_NEAR(bentX, again, 1e-4f);
    float end = 0.0f;
    for (int32_t v = 12; v < 16; ++v) end += model->GetVertex(v, 60, true, 1.0f).position.x / 4.0f;
    EXPECT_NEAR(0.0f, end, 1e-3f);
    // The foot ring does not move.
    EXPECT_NEAR(-0.9f, model->GetVertex(0, 30, true, 1.0f).position.y, 1e-4f);
  }
}

TEST(ParticleModelTest, QuaternionAndCurveOperations) {
  const auto expectQ = [](const Quaternion& want, const Quaternion& got) {
    EXPECT_NEAR(want.x, got.x, 1e-6f);
    EXPECT_NEAR(want.y, got.y, 1e-6f);
    EXPECT_NEAR(want.z, got.z, 1e-6f);
    EXPECT_NEAR(want.w, got.w, 1e-6f);
  };
  const Quaternion id{0, 0, 0, 1};
  expectQ(Quaternion{0, 0, 0.3826834f, 0.9238795f},
          QuaternionSlerp(id, Quaternion{0, 0, 0.7071068f, 0.7071068f}, 0.5f));
  // Identical ends fall back to linear weights; the opposite sign takes the
  // short way and stays at the identity.
  expectQ(id, QuaternionSlerp(id, id, 0.3f));
  for (float t : {0.0f, 0.25f, 1.0f}) expectQ(id, QuaternionSlerp(id, Quaternion{0, 0, 0, -1}, t));
  // 90 degrees about z then 90 about x.
  const float h = 0.7071068f;
  expectQ(Quaternion{0.5f, -0.5f, 0.5f, 0.5f}, QuaternionMultiply(Quaternion{0, 0, h, h}, Quaternion{h, 0, 0, h}));
  const Vector3 p0{1, 2, 3};
  const Vector3 p1{4, 5, 6};
  const Vector3 m{7, 7, 7};
  EXPECT_FLOAT_EQ(1.0f, HermiteInterpolate(p0, m, p1, m, 0.0f).x);
  EXPECT_FLOAT_EQ(6.0f, HermiteInterpolate(p0, m, p1, m, 1.0f).z);
  float acc[16] = {1};
  float add[16];
  for (int i = 0; i < 16; ++i) add[i] = static_cast<float>(i);
  MatrixAddAssign(acc, add);
  EXPECT_FLOAT_EQ(1.0f, acc[0]);
  EXPECT_FLOAT_EQ(15.0f, acc[15]);
}

}  // namespace
}  // namespace particle
