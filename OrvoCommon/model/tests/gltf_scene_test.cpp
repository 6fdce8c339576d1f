// Node transforms, skin joint matrices and keyframe playback on small
// hand-made scenes.
#include "OrvoCommon/model/gltf_scene.h"

#include <gtest/gtest.h>
#include <math.h>

#include <utility>
#include <vector>

#include "OrvoCommon/render/gl_texture.h"

namespace gltf_scene_test {

// m x (x, y, z, 1).
std::array<float, 3> Apply(const GLTFMatrix& m, float x, float y, float z) {
  // Matrices are column-major, so 12, 13 and 14 hold the translation. The fourth coordinate of the
  // result is not computed, which is enough for node transforms as their last row is 0, 0, 0, 1.
  return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
          m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// The tolerance takes up the float rounding that sines and matrix products leave.
void ExpectPoint(const std::array<float, 3>& p, float x, float y, float z) {
  EXPECT_NEAR(p[0], x, 1e-4f);
  EXPECT_NEAR(p[1], y, 1e-4f);
  EXPECT_NEAR(p[2], z, 1e-4f);
}

// Writes the fourth column of a column-major matrix, the same elements Apply adds as the offset.
GLTFMatrix Translation(float x, float y, float z) {
  GLTFMatrix m = IdentityMatrix();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// A parent of -1 makes a root and a mesh of -1 means none. Translation, rotation and scale stay
// empty, which lets a test see whether playback wrote them. Nothing ties parent to children, so a
// caller has to set both ends of a link.
GLTFNodeRecord MakeNode(int32_t index, int32_t parent, std::vector<int32_t> children, int32_t mesh = -1) {
  GLTFNodeRecord node;
  node.index = index;
  node.parent = parent;
  node.children = std::move(children);
  node.mesh = mesh;
  return node;
}

// Only the mesh link is set. The transform and joint matrices start empty, so a test can tell
// whether an update reached this primitive.
GLTFPrimitiveRecord Primitive(int32_t mesh) {
  GLTFPrimitiveRecord record;
  record.meshIndex = mesh;
  return record;
}

// One animation of one channel on node 0 with keys at 0, 1 and 2 s and the
// x values 0, 10, 20.
void FillKeyed(GLTFScene& scene, int32_t interpolation, int32_t path) {
  scene.nodes()[0] = MakeNode(0, -1, {}, 0);
  scene.primitives().push_back(Primitive(0));
  scene.roots() = {0};
  GLTFAnimationRecord animation;
  GLTFSamplerRecord sampler;
  sampler.keyTimes = {0.0f, 1.0f, 2.0f};
  // Three values for three times: a sampler with fewer values than times is skipped. Each key has
  // four components, so the rotation test can put quaternions in the same place.
  sampler.keyValues = {{0, 0, 0, 1}, {10, 0, 0, 1}, {20, 0, 0, 1}};
  sampler.interpolation = interpolation;
  animation.samplers.push_back(sampler);
  animation.channels.push_back({0, 0, path});
  // The clock wraps at this length, so it has to agree with the last key time.
  animation.endTime = 2.0f;
  scene.animations().push_back(animation);
}

TEST(GltfSceneTest, TheLocalMatrixScalesThenRotatesThenTranslatesAndParentsApplyOutside) {
  GLTFNodeRecord node;
  node.translation = {1, 2, 3};
  node.rotation = {0, 0, sin(M_PI / 4), cos(M_PI / 4)};  // 90 degrees about z
  node.scale = {2, 2, 2};
  // Scaling takes (1, 0, 0) to (2, 0, 0), the turn takes that to (0, 2, 0), and the translation to
  // (1, 4, 3). Translating before the turn would end at (-2, 3, 3).
  ExpectPoint(Apply(NodeLocalMatrix(node), 1, 0, 0), 1, 4, 3);
  // A quaternion of any length turns alike.
  ExpectPoint(Apply(QuatToMatrix(0, 0, 3 * sinf(M_PI / 4), 3 * cosf(M_PI / 4)), 1, 0, 0), 0, 1, 0);

  GLTFScene scene;
  scene.nodes()[0] = MakeNode(0, -1, {1});
  scene.nodes()[0].translation = {5, 0, 0};
  scene.nodes()[1] = MakeNode(1, 0, {});
  scene.nodes()[1].scale = {2, 2, 2};
  // The child doubles x to 2 and the parent then adds 5. The reverse order would give 12.
  ExpectPoint(Apply(scene.GlobalTransform(1), 1, 0, 0), 7, 0, 0);
  // An index the map lacks reads as a default root.
  ExpectPoint(Apply(scene.GlobalTransform(42), 1, 0, 0), 1, 0, 0);
  // The lookup above inserts the node it did not find, so asking for a transform can grow the map.
  EXPECT_EQ(scene.nodes().count(42), 1u);
}

TEST(GltfSceneTest, EveryPrimitiveOfAMeshTakesItsNodesTransformAndCyclesEndTheWalks) {
  GLTFScene scene;
  scene.nodes()[0] = MakeNode(0, -1, {1});
  scene.nodes()[0].translation = {1, 0, 0};
  scene.nodes()[1] = MakeNode(1, 0, {}, 1);  // mesh 1 has two primitives
  // No node draws mesh 0, so the first primitive must stay untouched while both primitives of mesh
  // 1 are filled.
  scene.primitives() = {Primitive(0), Primitive(1), Primitive(1)};
  scene.UpdateMeshTransforms(0);
  EXPECT_TRUE(scene.primitives()[0].nodeTransform.empty());
  for (size_t i : {1u, 2u}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(scene.primitives()[i].nodeTransform.size(), 16u);
    // The 1 comes from node 0: the walk starts there and carries its transform down to the node
    // with the mesh.
    EXPECT_FLOAT_EQ(scene.primitives()[i].nodeTransform[12], 1.0f);
  }

  // Nodes that are each other's parent and child: every walk ends.
  GLTFScene cyclic;
  cyclic.nodes()[0] = MakeNode(0, 1, {1}, 0);
  cyclic.nodes()[0].translation = {1, 0, 0};
  cyclic.nodes()[1] = MakeNode(1, 0, {0});
  cyclic.nodes()[1].translation = {2, 0, 0};
  cyclic.primitives() = {Primitive(0)};
  ExpectPoint(Apply(cyclic.GlobalTransform(0), 0, 0, 0), 3, 0, 0);  // each node counted once
  // Starts at the node without the mesh, so the walk must follow the link to node 0 and then stop
  // when that leads back to node 1.
  cyclic.UpdateMeshTransforms(1);
  cyclic.UpdateJointMatrices(1);
  EXPECT_EQ(cyclic.primitives()[0].nodeTransform.size(), 16u);
}

TEST(GltfSceneTest, JointMatricesAreTheJointsGlobalTransformsTimesTheInverseBindMatrices) {
  GLTFScene scene;
  scene.nodes()[0] = MakeNode(0, -1, {1, 2}, 0);
  scene.nodes()[0].skin = 0;
  scene.nodes()[1] = MakeNode(1, 0, {});
  scene.nodes()[1].translation = {1, 0, 0};
  scene.nodes()[2] = MakeNode(2, 0, {});
  scene.nodes()[2].translation = {0, 3, 0};
  scene.primitives() = {Primitive(0)};
  GLTFSkinRecord skin;
  skin.joints = {1, 2};
  skin.inverseBindMatrices = {Translation(-1, 0, 0)};  // none for joint 2: the identity
  scene.skins().push_back(skin);
  scene.UpdateJointMatrices(0);
  const std::vector<GLTFMatrix>& joints = scene.primitives()[0].jointMatrices;
  ASSERT_EQ(joints.size(), 2u);
  // The inverse bind matrix moves the origin to -1 and the joint moves it back by 1, so a joint in
  // its bind pose leaves points where they are.
  ExpectPoint(Apply(joints[0], 0, 0, 0), 0, 0, 0);
  ExpectPoint(Apply(joints[1], 0, 0, 0), 0, 3, 0);

  // The count is taken modulo 65,536; a skin index past the list does nothing.
  scene.skins()[0].joints.assign(kGltfJointCountModulus + 1, 1);
  scene.UpdateJointMatrices(0);
  EXPECT_EQ(scene.primitives()[0].jointMatrices.size(), 1u);
  scene.nodes()[0].skin = 5;
  // Cleared first, as the matrices of the previous call would otherwise hide whether this one
  // wrote anything.
  scene.primitives()[0].jointMatrices.clear();
  scene.UpdateJointMatrices(0);
  EXPECT_TRUE(scene.primitives()[0].jointMatrices.empty());
}

TEST(GltfSceneTest, SamplingFindsTheKeyIntervalOfTheClockModuloTheLength) {
  struct Case {
    int32_t interpolation;
    double elapsedMs;
    float x;
  };
  const Case cases[] = {
      {kGltfInterpolationLinear, 2500, 5},  // 2.5 s wraps to 0.5
      {kGltfInterpolationLinear, 1250, 12.5f}, {kGltfInterpolationStep, 500, 0},
      {kGltfInterpolationStep, 1000, 10},  // at t(i+1) the later interval gives v(i+1)
      {kGltfInterpolationStep, 1999, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "interpolation " << c.interpolation << " at " << c.elapsedMs << " ms");
    // A fresh scene for each row, so neither clock time nor a translation carries over from the
    // row before.
    GLTFScene scene;
    FillKeyed(scene, c.interpolation, kGltfPathTranslation);
    scene.Animate(c.elapsedMs);
    // Three values, although the keys have four: a translation drops the last component.
    ASSERT_EQ(scene.nodes()[0].translation.size(), 3u);
    EXPECT_NEAR(scene.nodes()[0].translation[0], c.x, 1e-3);
    ASSERT_EQ(scene.primitives()[0].nodeTransform.size(), 16u);
    // Animate also refreshes the transform of the primitive drawn by the animated node, without a
    // separate update call.
    EXPECT_NEAR(scene.primitives()[0].nodeTransform[12], c.x, 1e-3);
  }

  // A cubic spline or a weights path changes nothing.
  for (auto [interpolation, path] : {std::pair{kGltfInterpolationCubicSpline, kGltfPathTranslation},
                                     std::pair{kGltfInterpolationLinear, kGltfPathWeights}}) {
    GLTFScene scene;
    FillKeyed(scene, interpolation, path);
    scene.Animate(500);
    EXPECT_TRUE(scene.nodes()[0].translation.empty());
  }
}

TEST(GltfSceneTest, RotationsTakeTheShortArcAndNearlyEqualOnesBlendLinearly) {
  const float h = sinf(M_PI / 4);
  // 90 degrees about z, written with the opposite sign.
  GLTFQuat q = QuatSlerp({0, 0, 0, 1}, {0, 0, -h, -h}, 0.5f);
  // (0, 0, -h, -h) is the same turn as (0, 0, h, h), so halfway is 45 degrees, with z about 0.383
  // and w about 0.924. Without flipping the sign the long way round would give z about -0.924.
  EXPECT_NEAR(q[2], sinf(M_PI / 8), 1e-4f);
  EXPECT_NEAR(q[3], cosf(M_PI / 8), 1e-4f);
  q = QuatSlerp({0, 0, 0, 1}, {0, 0, 0.01f, 1}, 0.5f);
  // Slerp divides by the sine of the angle, which is almost zero here, hence the linear blend. The
  // blend must be normalized: left alone its squared length would be 1.000025, outside the
  // tolerance.
  EXPECT_NEAR(QuatDot(q, q), 1.0f, 1e-5f);
  EXPECT_NEAR(q[2], 0.005f, 1e-4f);

  GLTFScene scene;
  FillKeyed(scene, kGltfInterpolationLinear, kGltfPathRotation);
  // Turns of 0, 90 and 180 degrees about z. At 0.5 s the result is halfway through the first
  // interval, 45 degrees, whose half angle gives the sine of pi/8.
  scene.animations()[0].samplers[0].keyValues = {{0, 0, 0, 1}, {0, 0, h, h}, {0, 0, 1, 0}};
  scene.Animate(500);
  ASSERT_EQ(scene.nodes()[0].rotation.size(), 4u);
  EXPECT_NEAR(scene.nodes()[0].rotation[2], sinf(M_PI / 8), 1e-4);
}

TEST(GltfSceneTest, OnlyAValidAnimationIndexPlaysAndEachSceneKeepsItsOwnClock) {
  // The scene holds one animation, so these are the indexes just below and just past the valid
  // range.
  for (int32_t index : {-1, 1}) {
    SCOPED_TRACE(index);
    GLTFScene scene;
    FillKeyed(scene, kGltfInterpolationLinear, kGltfPathTranslation);
    scene.SetAnimationIndex(index);
    EXPECT_FALSE(scene.HasPlayableAnimation());
    scene.Animate(500);
    // A refused index must not advance the clock either.
    EXPECT_EQ(scene.Clock(), 0.0);
    EXPECT_TRUE(scene.nodes()[0].translation.empty());
  }
  GLTFScene a;
  FillKeyed(a, kGltfInterpolationLinear, kGltfPathTranslation);
  GLTFScene b;
  FillKeyed(b, kGltfInterpolationLinear, kGltfPathTranslation);
  a.Animate(500);
  b.Animate(500);
  EXPECT_DOUBLE_EQ(a.Clock(), 0.5);
  // A clock shared between the scenes would stand at 1.0 here and put x at 10 instead of 5.
  EXPECT_DOUBLE_EQ(b.Clock(), 0.5);
  EXPECT_NEAR(b.nodes()[0].translation[0], 5.0, 1e-3);

  // A sampler with more key times than values is skipped.
  GLTFScene shortValues;
  FillKeyed(shortValues, kGltfInterpolationLinear, kGltfPathTranslation);
  // Removes the value at 2 s. The interval played at 0.5 s still has both its values, yet the
  // whole sampler is skipped.
  shortValues.animations()[0].samplers[0].keyValues.pop_back();
  shortValues.Animate(500);
  EXPECT_TRUE(shortValues.nodes()[0].translation.empty());
}

// A texture that is never drawn.
class IdleTexture : public GLTexture {
 public:
  // Empty overrides need no GL context; the test compares only the identity of the object.
  void Bind() override {}
  void Load() override {}
  void Release() override {}
  bool IsLoaded() const override { return false; }
};

TEST(GltfSceneTest, ATextureIsMadeOnceOnFirstUseAndOnlyForACachedIndex) {
  GLTFScene scene;
  scene.textures()[3].image = std::make_shared<orvo_common::SharedImage>();
  int uploads = 0;
  // The callback stores the texture in the entry it is given, and GetTexture returns what it finds
  // there. The counter shows how often it ran.
  auto upload = [&](GLTFTextureEntry& entry) {
    ++uploads;
    entry.texture = std::make_shared<IdleTexture>();
  };
  // Index 2 has no entry, so the callback must not run and null comes back.
  EXPECT_EQ(scene.GetTexture(2, upload), nullptr);
  EXPECT_EQ(uploads, 0);
  const std::shared_ptr<GLTexture> made = scene.GetTexture(3, upload);
  ASSERT_NE(made, nullptr);
  // The second call finds the texture already in the entry and returns the same object without
  // another upload.
  EXPECT_EQ(scene.GetTexture(3, upload), made);
  EXPECT_EQ(uploads, 1);
}

}  // namespace gltf_scene_test
