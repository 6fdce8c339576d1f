// The effect configuration (present keys only, refused ranges) and the
// screen camera computed from it.
#include "scene/particle/particle_config.h"

#include <gtest/gtest.h>
#include <math.h>

namespace veld {
namespace {

// Column-major matrix times point (w = 1), divided by w.
void Transform(const float m[16], const float p[3], float out[3]) {
  float r[4];
  for (int row = 0; row < 4; ++row) {
    r[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
  }
  for (int i = 0; i < 3; ++i) out[i] = r[i] / r[3];
}

TEST(ParticleConfigTest, PresentKeysOverwriteAndTheRestKeepTheirValues) {
  ParticleConfig config;
  ASSERT_TRUE(config.parse(R"({"frameRate": 24, "scale": {"y": 3}, "animateTime": 5000,
                               "perspectiveParam": {"fov": 45}, "isPerspective": false,
                               "orthoParam": {"left": -2, "right": 2}})"));
  EXPECT_EQ(config.frameRate, 24);
  EXPECT_EQ(config.animateTime, 5000);
  EXPECT_FLOAT_EQ(config.scale[0], 1.0f);
  EXPECT_FLOAT_EQ(config.scale[1], 3.0f);
  EXPECT_FLOAT_EQ(config.fov, 45.0f);
  EXPECT_FLOAT_EQ(config.perspectiveNear, 0.1f);
  EXPECT_FALSE(config.isPerspective);
  EXPECT_FLOAT_EQ(config.left, -2.0f);
  EXPECT_FLOAT_EQ(config.orthoNear, -1.0f);
  EXPECT_EQ(config.maxParticleCount, 3000);
  EXPECT_EQ(config.maxPitchAngle, 90);
  // A second text changes only what it names.
  ASSERT_TRUE(config.parse(R"({"maxPitchAngle": 40})"));
  EXPECT_EQ(config.frameRate, 24);
  EXPECT_EQ(config.maxPitchAngle, 40);
  config.reset();
  EXPECT_EQ(config.frameRate, -1);
  EXPECT_FALSE(config.parse("[1, 2]"));
  EXPECT_FALSE(config.parse("not json"));
  EXPECT_FALSE(config.parse(""));
}

TEST(ParticleConfigTest, OutOfRangeValuesAreRefused) {
  struct Case {
    const char* json;
    int32_t count;
    float fov, zn, zf;
  } cases[] = {
      {R"({"maxParticleCount": 0})", 3000, 60.0f, 0.1f, 1000.0f},
      {R"({"maxParticleCount": 100001})", 3000, 60.0f, 0.1f, 1000.0f},
      {R"({"maxParticleCount": 100000})", 100000, 60.0f, 0.1f, 1000.0f},
      {R"({"maxParticleCount": 1})", 1, 60.0f, 0.1f, 1000.0f},
      {R"({"perspectiveParam": {"zn": 0}})", 3000, 60.0f, 0.1f, 1000.0f},
      {R"({"perspectiveParam": {"zn": 5, "zf": 5}})", 3000, 60.0f, 0.1f, 1000.0f},
      {R"({"perspectiveParam": {"zf": 0.05}})", 3000, 60.0f, 0.1f, 1000.0f},
      {R"({"perspectiveParam": {"fov": 180}})", 3000, 60.0f, 0.1f, 1000.0f},
      {R"({"perspectiveParam": {"fov": 0}})", 3000, 60.0f, 0.1f, 1000.0f},
      {R"({"perspectiveParam": {"fov": 90, "zn": 1, "zf": 10}})", 3000, 90.0f, 1.0f, 10.0f},
  };
  for (const Case& c : cases) {
    ParticleConfig config;
    EXPECT_TRUE(config.parse(c.json)) << c.json;
    EXPECT_EQ(config.maxParticleCount, c.count) << c.json;
    EXPECT_FLOAT_EQ(config.fov, c.fov) << c.json;
    EXPECT_FLOAT_EQ(config.perspectiveNear, c.zn) << c.json;
    EXPECT_FLOAT_EQ(config.perspectiveFar, c.zf) << c.json;
  }
}

TEST(ParticleScreenCameraTest, PerspectiveProjectionAndLookAt) {
  ParticleConfig config;
  config.fov = 90.0f;
  config.perspectiveNear = 1.0f;
  config.perspectiveFar = 3.0f;
  float view[16], projection[16], boxMin[3], boxMax[3];
  // Portrait: the plain look-at from the camera position to the target.
  ComputeScreenCamera(config, 0.5f, view, projection, boxMin, boxMax);
  EXPECT_NEAR(projection[0], 2.0f, 1e-5f);  // g / a with g = 1
  EXPECT_NEAR(projection[5], 1.0f, 1e-5f);
  EXPECT_NEAR(projection[10], -1.5f, 1e-5f);
  EXPECT_NEAR(projection[11], -1.0f, 1e-5f);
  EXPECT_NEAR(projection[14], -1.5f, 1e-5f);
  float target[3];
  Transform(view, config.cameraTarget, target);
  const float d = sqrtf(40.0f * 40.0f + 10.0f * 10.0f);
  EXPECT_NEAR(target[0], 0.0f, 1e-4f);
  EXPECT_NEAR(target[1], 0.0f, 1e-4f);
  EXPECT_NEAR(target[2], -d, 1e-3f);
  // The culling box holds the eye's frustum: the far corners lie beyond
  // the target seen from the eye.
  for (int i = 0; i < 3; ++i) EXPECT_LE(boxMin[i], boxMax[i]);
  EXPECT_LE(boxMin[1], 50.0f - 3.0f * 40.0f / d + 1e-3f);

  // Landscape: the eye comes to d / a of the target and both rise by
  // tan(fov / 2) * (d - d / a).
  ComputeScreenCamera(config, 2.0f, view, projection, boxMin, boxMax);
  const float rise = d - d / 2.0f;
  const float raisedTarget[3] = {0.0f, 10.0f + rise, 0.0f};
  Transform(view, raisedTarget, target);
  EXPECT_NEAR(target[0], 0.0f, 1e-3f);
  EXPECT_NEAR(target[1], 0.0f, 1e-3f);
  EXPECT_NEAR(target[2], -d / 2.0f, 1e-3f);
}

TEST(ParticleScreenCameraTest, OrthographicScreenCamera) {
  ParticleConfig config;
  config.isPerspective = false;
  config.left = -10.0f;
  config.right = 10.0f;
  config.bottom = -5.0f;
  config.top = 5.0f;
  config.orthoNear = 1.0f;
  config.orthoFar = 100.0f;
  float view[16], projection[16], boxMin[3], boxMax[3];
  struct Case {
    float aspect;
    int32_t layoutMode;
    float width, height;
  } cases[] = {
      {0.5f, 0, 20.0f, 10.0f},  // portrait: the configured box
      {0.5f, 1, 5.0f, 10.0f},   // layout mode 1 scales the width by (top - bottom) * a / (right - left)
      {2.0f, 0, 10.0f, 5.0f},   // landscape: 2e wide, 2e / a high around the middle
  };
  for (const Case& c : cases) {
    config.layoutMode = c.layoutMode;
    ComputeScreenCamera(config, c.aspect, view, projection, boxMin, boxMax);
    EXPECT_NEAR(projection[0], 2.0f / c.width, 1e-5f) << c.aspect << " " << c.layoutMode;
    EXPECT_NEAR(projection[5], 2.0f / c.height, 1e-5f) << c.aspect << " " << c.layoutMode;
    EXPECT_NEAR(projection[15], 1.0f, 1e-6f);
  }
}

}  // namespace
}  // namespace veld
