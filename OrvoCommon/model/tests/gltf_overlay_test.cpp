// The glTF model overlay on OpenGL ES 3: the load it queues on its first
// frame, its zoom window, the skinned fixture drawn at two times of its
// animation (an injected clock) against reference images, the joint limit,
// the tap outline of its box and the info window; and the commands it
// gives a render back end other than GL ES (zero inputs, default texture),
// drawn here by a stand-in of that back end with a program of its own.
#include "OrvoCommon/model/gltf_overlay.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_render_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/gl_shader_program.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoEngineOpenAdapter/open_storage/gl_matrix_array.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/model_fixture/skinned_gltf.h"
#include "platform/log.h"

namespace gltf_overlay_test {

constexpr int kFrame = 64;
// 12 world units across the frame about the map centre, y down the screen.
constexpr double kUnitsPerPixel = 12.0 / kFrame;
constexpr float kProjection[16] = {1.0f / 6, 0, 0, 0, 0, -1.0f / 6, 0, 0, 0, 0, -1.0f / 1000, 0, 0, 0, 0, 1};
constexpr double kCentre[2] = {100000000.0, 80000000.0};
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;
constexpr auto kLoadPatience = std::chrono::seconds(60);

int64_t g_now = 0;
int64_t TestClock() { return g_now; }

// A colour and depth target of kFrame x kFrame on the shared context.
class Target : public orvo_render_test::FrameTarget {
 public:
  Target() : FrameTarget(kFrame) {}
  void Clear() {
    glDepthMask(GL_TRUE);
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  }
};

orvo_owner_test::FlatView View() {
  orvo_owner_test::FlatView view(kCentre[0], kCentre[1], kFrame, kUnitsPerPixel);
  view.view = orvo_render_test::kIdentity;
  view.projection = kProjection;
  view.viewProjection = kProjection;
  view.zoom = 16.0f;
  return view;
}

class GltfOverlayTest : public ::testing::Test {
 protected:
  GltfOverlayTest() : owner_(View()), context_(&owner_, nullptr, nullptr) {}
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    target_ = std::make_unique<Target>();
    render_ = std::make_unique<GLRenderContext>();
    context_.SetRenderContext(render_.get());
    context_.UpdateMapState();
    const std::string glb = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
    auto bytes = std::make_shared<GLByteString>(glb.size());
    memcpy(bytes->data(), glb.data(), glb.size());
    options_.SetModelData(bytes);
    options_.SetGlbFormat(true);
    options_.SetPosition(30.0, 120.0, kCentre[0], kCentre[1]);
    g_now = 1000;
  }
  void TearDown() override {
    overlay_.reset();
    render_.reset();
    target_.reset();
  }
  GLTFOverlay& Overlay() {
    if (overlay_ == nullptr) {
      overlay_ = std::make_unique<GLTFOverlay>();
      overlay_->SetOptions(&options_);
      overlay_->SetMapContext(&context_);
      overlay_->SetClock(TestClock);
    }
    return *overlay_;
  }
  // The first frame queues the load; waits for it to end.
  void Load() {
    Overlay().Draw();
    const auto until = std::chrono::steady_clock::now() + kLoadPatience;
    while (Overlay().scene().GetState() == kGltfSceneQueued && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(Overlay().scene().GetState(), kGltfSceneLoaded);
  }
  void ExpectReference(const char* name) {
    bool matches = false;
    const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
        target_->Image(), kFrame, kFrame, std::string(ORVO_MODEL_TEST_DATA_DIR) + "/" + name, kChannelTolerance,
        kMaxDifferingShare, std::string(ORVO_MODEL_TEST_OUTPUT_DIR) + "/diff_" + name, &matches);
    EXPECT_TRUE(matches) << name << ": " << result.differing << " of " << result.total << " pixels differ; diff in "
                         << result.diff_path;
  }

  orvo_owner_test::FlatViewOwner owner_;
  GLOverlayMapContext context_;
  std::unique_ptr<Target> target_;
  std::unique_ptr<GLRenderContext> render_;
  GLTFOverlayOptions options_;
  std::unique_ptr<GLTFOverlay> overlay_;
};

// The lighting's fragments and light stand at absolute world points; the
// camera it reflects towards must too, wherever the map centre is.
TEST(GltfLightingEyeTest, TheEyeOfACentreRelativeViewIsAnAbsoluteWorldPoint) {
  struct Case {
    double centre[2];
    float eye[3];
  };
  const Case cases[] = {
      {{0.0, 0.0}, {0.0f, -500.0f, 800.0f}},
      {{1.5e8, 3.2e8}, {0.0f, -500.0f, 800.0f}},
      {{2.0e8, 1.0e8}, {120.0f, 40.0f, 2000.0f}},
  };
  for (const Case& c : cases) {
    float view[16];
    GLMatrixArray::LookAt(view, 0, c.eye[0], c.eye[1], c.eye[2], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    float eye[3] = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(GltfLightingEye(view, c.centre, eye));
    // Within the float steps of the world coordinates.
    const double step = 64.0;
    EXPECT_NEAR(eye[0], c.centre[0] + c.eye[0], step) << c.centre[0];
    EXPECT_NEAR(eye[1], c.centre[1] + c.eye[1], step) << c.centre[1];
    EXPECT_NEAR(eye[2], c.eye[2], 0.01) << c.centre[0];
  }
  const float singular[16] = {};
  const double centre[2] = {1.0, 2.0};
  float untouched[3] = {7.0f, 8.0f, 9.0f};
  EXPECT_FALSE(GltfLightingEye(singular, centre, untouched));
  EXPECT_EQ(untouched[0], 7.0f);
}

TEST_F(GltfOverlayTest, TheFirstFrameOnlyQueuesTheLoadAndTheModelBendsWithItsClock) {
  target_->Clear();
  Overlay().Draw();
  EXPECT_NE(Overlay().scene().GetState(), kGltfSceneNew);
  EXPECT_EQ(Overlay().PrimitiveDraws(), 0);
  Load();
  EXPECT_FALSE(Overlay().IsSettled());  // the bend plays
  target_->Clear();
  Overlay().Draw();
  EXPECT_EQ(Overlay().PrimitiveDraws(), 1);
  ExpectReference("gltf_overlay_rest.png");
  const std::vector<uint8_t> rest = target_->Image();
  // Half a second on: the bend at its widest.
  g_now += 500;
  target_->Clear();
  Overlay().Draw();
  ExpectReference("gltf_overlay_bent.png");
  const std::vector<uint8_t> bent = target_->Image();
  size_t moved = 0;
  for (size_t i = 0; i < rest.size(); i += 4) moved += std::abs(rest[i] - bent[i]) > kChannelTolerance;
  EXPECT_GT(moved, 20u);
}

TEST_F(GltfOverlayTest, OnlyZoomsWithinTheWindowAndModelBytesStartTheLoad) {
  options_.SetZoomRange(18.0f, 16.0f);
  struct Case {
    float zoom;
    bool loads;
  } cases[] = {{16.0f, true}, {18.0f, true}, {17.0f, true}, {15.99f, false}, {18.01f, false}, {NAN, false}};
  for (const Case& c : cases) {
    orvo_owner_test::FlatView view = View();
    view.zoom = c.zoom;
    orvo_owner_test::FlatViewOwner owner(view);
    GLOverlayMapContext context(&owner, nullptr, nullptr);
    context.SetRenderContext(render_.get());
    context.UpdateMapState();
    GLTFOverlay overlay;
    overlay.SetOptions(&options_);
    overlay.SetMapContext(&context);
    overlay.Draw();
    EXPECT_EQ(overlay.scene().GetState() != kGltfSceneNew, c.loads) << c.zoom;
  }
  GLTFOverlayOptions empty;
  GLTFOverlay overlay;
  overlay.SetOptions(&empty);
  overlay.SetMapContext(&context_);
  overlay.Draw();
  EXPECT_EQ(overlay.scene().GetState(), kGltfSceneNew);
}

TEST_F(GltfOverlayTest, TheSettledQueryFollowsTheLoadAndTheAnimationThatPlays) {
  struct Case {
    int32_t state;
    size_t animations;
    int32_t current;
    bool settled;
  } cases[] = {{kGltfSceneFailed, 2, 0, true}, {kGltfSceneLoaded, 2, 1, false}, {kGltfSceneLoaded, 2, 2, true},
               {kGltfSceneLoaded, 0, 0, true}, {kGltfSceneQueued, 1, 0, false}, {kGltfSceneNew, 0, 0, false},
               {kGltfSceneLoaded, 1, -1, true}};
  for (const Case& c : cases) {
    GLTFOverlay overlay;
    overlay.scene().SetState(c.state);
    overlay.scene().animations().resize(c.animations);
    overlay.scene().SetAnimationIndex(c.current);
    EXPECT_EQ(overlay.IsSettled(), c.settled) << c.state << " " << c.current;
  }
}

// Hand-made primitives of a loaded scene: a triangle with `joints` joint
// matrices.
GLTFPrimitiveRecord Triangle(size_t joints) {
  GLTFPrimitiveRecord record;
  record.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  record.joints = std::vector<float>(12, 0.0f);
  record.weights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  record.jointMatrices.assign(joints, IdentityMatrix());
  for (int i = 0; i < 3; ++i) {
    record.minimum[i] = 0.0f;
    record.maximum[i] = 1.0f;
  }
  return record;
}

TEST_F(GltfOverlayTest, TwoHundredJointsDrawAndMoreEndTheFrameWithTheirLine) {
  platform::LogCapture log;
  GLTFOverlay& overlay = Overlay();
  overlay.scene().primitives() = {Triangle(200), Triangle(24), Triangle(201), Triangle(1)};
  overlay.scene().SetState(kGltfSceneLoaded);
  target_->Clear();
  overlay.Draw();
  EXPECT_EQ(overlay.PrimitiveDraws(), 2);
  EXPECT_TRUE(log.Contains(kGLDrawCommandLogTag, "GlTF 关节矩阵数组长度超限，默认支持200个。"));
  // Each joint count has its own program.
  EXPECT_NE(render_->GetShaderManager()->FindProgram("GltfShader200"), nullptr);
  EXPECT_NE(render_->GetShaderManager()->FindProgram("GltfShader24"), nullptr);
  EXPECT_EQ(render_->GetShaderManager()->FindProgram("GltfShader201"), nullptr);
}

TEST_F(GltfOverlayTest, ATapInsideTheProjectedBoxHitsAndTheInfoWindowDrawsOncePerFrame) {
  auto info = orvo_render_test::WhiteImage(7001);
  options_.SetInfoWindowImages({info});
  GLTFOverlay& overlay = Overlay();
  overlay.scene().primitives() = {Triangle(0), Triangle(0), Triangle(0)};
  overlay.scene().SetState(kGltfSceneLoaded);
  options_.FlipTapState();
  target_->Clear();
  overlay.Draw();
  EXPECT_EQ(overlay.PrimitiveDraws(), 3);
  EXPECT_EQ(overlay.InfoWindowDraws(), 1);
  // The triangle's box, scaled by 5: 5 world units east and south of the
  // anchor, 5 / kUnitsPerPixel pixels on the screen.
  const double reach = 5.0 / kUnitsPerPixel;
  struct Case {
    double dx, dy;
    bool hit;
  } cases[] = {{1, 1, true}, {reach - 1, reach - 1, true}, {reach + 1, 1, false}, {-2, 1, false}, {1, -2, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(overlay.HitTestScreen(kFrame / 2 + c.dx, kFrame / 2 + c.dy), c.hit) << c.dx << " " << c.dy;
  }
}

// What the other back end's program needs of a command: the texture at the
// coordinates, and zeros (not GL's (0, 0, 0, 1) of an unfed input) in the
// normal, weight and joint inputs; any other value turns the pixel black.
class OtherBackEndProgram : public GLShaderProgram {
 public:
  OtherBackEndProgram() {
    DeclareAttribute("inVertex", GLAttributeType::Vec3);
    DeclareAttribute("inTextureCoord", GLAttributeType::Vec2);
    DeclareAttribute("inNormal", GLAttributeType::Vec3);
    DeclareAttribute("inWeight", GLAttributeType::Vec4);
    DeclareAttribute("inJoint", GLAttributeType::Vec4);
    DeclareUniform("inProjectionMatrix", GLUniformType::Mat4);
    DeclareUniform("inViewMatrix", GLUniformType::Mat4);
    DeclareUniform("inTransformMatrix", GLUniformType::Mat4);
    DeclareUniform("inTextureUnit0", GLUniformType::Sampler2D);
  }
  const char* GetVertexSource() const override {
    return "#version 300 es\nin vec3 inVertex;\nin vec2 inTextureCoord;\nin vec3 inNormal;\nin vec4 inWeight;\n"
           "in vec4 inJoint;\nuniform mat4 inProjectionMatrix;\nuniform mat4 inViewMatrix;\n"
           "uniform mat4 inTransformMatrix;\nout vec2 coord;\nout float other;\nvoid main() {\n"
           "  coord = inTextureCoord;\n  other = length(inNormal) + length(inWeight) + length(inJoint);\n"
           "  gl_Position = inProjectionMatrix * inViewMatrix * inTransformMatrix * vec4(inVertex, 1.0);\n}\n";
  }
  const char* GetFragmentSource() const override {
    return "#version 300 es\nprecision highp float;\nuniform sampler2D inTextureUnit0;\nin vec2 coord;\n"
           "in float other;\nout vec4 colour;\nvoid main() {\n"
           "  colour = other == 0.0 ? texture(inTextureUnit0, coord) : vec4(0.0, 0.0, 0.0, 1.0);\n}\n";
  }
};

// A render device of the other back end (no GL worker of its own) that
// keeps what each command carried and hands the command to a GL ES worker
// whose only program is the stand-in's, under the key of 200 joints.
class OtherBackEndDevice : public GLRenderDevice {
 public:
  struct Seen {
    std::string program;
    GLTexture* texture = nullptr;
    std::map<std::string, int32_t> strides;
    bool zeroInputsAreZeros = true;
  };
  OtherBackEndDevice(GLShaderManager* gles, size_t vertexes)
      : GLRenderDevice(nullptr), worker_(gles), vertexes_(vertexes) {}
  void draw(const GLDrawCommand& command) override {
    Seen seen;
    seen.program = command.programName;
    seen.texture = command.texture0;
    for (const auto& [name, attribute] : command.attributes) {
      seen.strides[name] = attribute.stride;
      if (name == "inNormal" || name == "inWeight" || name == "inJoint") {
        // Every byte the input reads for the command's vertexes.
        const auto* bytes = static_cast<const uint8_t*>(attribute.data);
        const size_t read = (vertexes_ - 1) * static_cast<size_t>(attribute.stride) + (name == "inNormal" ? 12 : 16);
        for (size_t i = 0; bytes != nullptr && i < read; ++i) seen.zeroInputsAreZeros &= bytes[i] == 0;
        seen.zeroInputsAreZeros &= bytes != nullptr;
      }
    }
    draws.push_back(seen);
    worker_.draw(command);
  }
  std::vector<Seen> draws;

 private:
  GLESDrawWorker worker_;
  size_t vertexes_;
};

// The map's textures as GL ES makes them; the program cache and the device
// of the other back end.
class OtherBackEndContext : public GLRenderContext {
 public:
  explicit OtherBackEndContext(size_t vertexes) {
    gles_.RegisterProgram(std::make_shared<OtherBackEndProgram>(), "GltfShader200");
    const int32_t before = GetGLOverlayRenderSettings().backendKind;
    GetGLOverlayRenderSettings().backendKind = 1;
    shaders_ = std::make_unique<GLShaderManager>();
    device_ = std::make_unique<OtherBackEndDevice>(&gles_, vertexes);
    GetGLOverlayRenderSettings().backendKind = before;
  }
  GLRenderDevice* GetRenderDevice() const override { return device_.get(); }
  GLShaderManager* GetShaderManager() const override { return shaders_.get(); }
  OtherBackEndDevice& device() { return *device_; }

 private:
  GLShaderManager gles_;
  std::unique_ptr<GLShaderManager> shaders_;
  std::unique_ptr<OtherBackEndDevice> device_;
};

TEST_F(GltfOverlayTest, AnotherBackEndGetsZeroInputsAndOneDefaultTextureOfTheFirstBaseColour) {
  OtherBackEndContext other(3);
  ASSERT_EQ(other.GetRenderDevice()->backendKind(), 1);
  context_.SetRenderContext(&other);
  // Two untextured triangles without normals, weights or joints, east and
  // west of the anchor: green first, then red.
  GLTFPrimitiveRecord east;
  east.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  east.material.doubleSided = true;
  east.material.baseColorFactor[0] = 0.0;
  east.material.baseColorFactor[2] = 0.0;
  GLTFPrimitiveRecord west = east;
  west.positions = {0, 0, 0, -1, 0, 0, 0, 1, 0};
  west.material.baseColorFactor[0] = 1.0;
  west.material.baseColorFactor[1] = 0.0;
  GLTFOverlay& overlay = Overlay();
  overlay.scene().primitives() = {east, west};
  overlay.scene().SetState(kGltfSceneLoaded);
  for (int frame = 0; frame < 2; ++frame) {
    target_->Clear();
    overlay.Draw();
  }
  ASSERT_EQ(other.device().draws.size(), 4u);
  for (const OtherBackEndDevice::Seen& seen : other.device().draws) {
    EXPECT_EQ(seen.program, "GltfShader200");
    // One texture for every untextured primitive of every frame.
    EXPECT_NE(seen.texture, nullptr);
    EXPECT_EQ(seen.texture, other.device().draws[0].texture);
    const std::map<std::string, int32_t> strides = {
        {"inVertex", 12}, {"inNormal", 12}, {"inWeight", 16}, {"inJoint", 16}, {"inTextureCoord", 8}};
    EXPECT_EQ(seen.strides, strides);
    EXPECT_TRUE(seen.zeroInputsAreZeros);
  }
  // Both triangles show the first primitive's colour.
  const std::vector<uint8_t> image = target_->Image();
  const int offset = 4;
  for (int x : {kFrame / 2 + offset, kFrame / 2 - offset}) {
    const uint8_t* pixel = &image[(static_cast<size_t>(kFrame / 2 + offset) * kFrame + x) * 4];
    EXPECT_EQ(pixel[0], 0) << x;
    EXPECT_EQ(pixel[1], 255) << x;
    EXPECT_EQ(pixel[2], 0) << x;
  }
  context_.SetRenderContext(render_.get());
  overlay_.reset();
}

}  // namespace gltf_overlay_test
