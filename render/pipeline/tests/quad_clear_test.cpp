// Quad clears and target commands on a real OpenGL ES 3 context: the quad
// writes exactly the colour, depth and stencil a clear would (checked with
// depth-test and stencil-test probes drawn afterwards), the two-colour form
// falls back to the native clear where it must, and a render-to-target
// stage opens an offscreen target or the screen rectangle with viewport,
// clear and scissor.
#include "render/pipeline/quad_clear.h"

#include <GLES3/gl3.h>

#include <functional>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/system/clear_technique_library.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"

namespace vitrel {
namespace {

// Runs quad clears and target commands on a headless 16 by 16 context and reads the results back
// from the GPU. Colour is read directly, while depth and stencil, which are not read back here,
// are inferred from whether a probe quad passes a chosen test. BindTarget opens the offscreen
// frame buffer and the test closes it with EndRender. Raw GL calls sit beside the render system's
// own, so ResetState follows where they have changed state behind its back. The stage tests record
// commands through a stage, replay its queue and inspect GL after each command.
constexpr int kQcSize = 16;

class QuadClearTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devkit::HeadlessEglOptions options;
    options.width = kQcSize;
    options.height = kQcSize;
    ASSERT_TRUE(egl_.Init(options));
    ASSERT_EQ(egl_.es_major_version(), 3);
    rs_ = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES3));
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
    parameter_.render_system = rs_.Get();
    color0_ = MakeTexture();
    color1_ = MakeTexture();
    // 16-bit depth and a stencil attachment.
    fb_ = MakeSmart<RenderFrameBuffer>(false, 2, kKeepColor, 10);
  }
  // The frame buffer and textures go before the render system is destroyed, and egl_, a member,
  // outlives them all, so the context still exists while GL objects are deleted.
  void TearDown() override {
    fb_.Reset();
    color0_.Reset();
    color1_.Reset();
    rs_->Destroy();
    rs_.Reset();
  }

  SmartPtr<RenderTexture> MakeTexture() {
    return SmartPtr<RenderTexture>::Adopt(new RenderTexture(false, kGraphicsFormatRGBA8, kQcSize, kQcSize,
                                                            SamplerDesc(), false, kRenderTextureUsageColor));
  }

  void BindTarget(bool two) {
    AttachmentSet set;
    set.Set(0, color0_.Get(), -1);
    if (two) set.Set(1, color1_.Get(), -1);
    BeginTargetRenderObj* begin = new BeginTargetRenderObj(fb_.Get(), set, 2, 1);
    begin->Render(&parameter_);
    // The command object is done once it has run; the target it opened stays bound until
    // EndRender.
    begin->Release();
    ASSERT_TRUE(fb_->GetRenderTarget()->IsValid());
  }

  // Draws a probe quad at window depth `depth` through raw GL with the given
  // depth and stencil tests and answers whether it reached pixel (8, 8).
  bool Probe(GLenum depth_func, float depth, GLenum stencil_func, int reference) {
    // The probe borrows the program of the clear technique, which takes a position and a flat
    // colour and so needs no shader of its own.
    Technique* t = rs_->GetRenderManager()->FindTechnique(TECH_CLEAR_EFFECT);
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return false;
    const GLuint program = static_cast<OGLShaderProgram*>(t->GetPass(0)->GetProgram())->GetProgramName();
    glViewport(0, 0, kQcSize, kQcSize);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glClearColor(0, 0, 0, 0);
    // Only colour is cleared, because the stored depth and stencil are what the probe is about to
    // test. The scissor test is off by now, as it would limit this clear too.
    glClear(GL_COLOR_BUFFER_BIT);
    if (depth_func != GL_NONE) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(depth_func);
      // Writes to depth are masked here and writes to stencil below, so several probes in a row
      // can test the same stored values.
      glDepthMask(GL_FALSE);
    }
    if (stencil_func != GL_NONE) {
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(stencil_func, reference, 0xFF);
      glStencilMask(0);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
    // Maps window depth from 0..1 to clip space -1..1, with w being 1: a depth of 0.6 gives z =
    // 0.2.
    const float z = 2.0f * depth - 1.0f;
    const float quad[12] = {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z};
    glUseProgram(program);
    glUniform4f(glGetUniformLocation(program, "g_color"), 0.0f, 1.0f, 0.0f, 1.0f);
    const GLint position = glGetAttribLocation(program, "position");
    // With no array buffer bound, the last argument of glVertexAttribPointer is an address in
    // client memory; with one bound it would be read as an offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 12, quad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(static_cast<GLuint>(position));
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    // glClear obeys the depth and stencil masks, so leaving them off would make the next clear
    // skip both.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    const bool passed = egl_test::ReadPixel(8, 8) == std::vector<int>{0, 255, 0, 255};
    // Tell the render system that foreign GL code ran.
    rs_->ResetState();
    return passed;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderDrawParameter parameter_;
  SmartPtr<RenderTexture> color0_;
  SmartPtr<RenderTexture> color1_;
  SmartPtr<RenderFrameBuffer> fb_;
};

// Starting from blue / depth 0.1 / stencil 3, a quad clear with red, depth
// 0.6 (above the stored depth: the draw must not depth-test) and stencil
// 0x5A changes exactly what its flags name.
TEST_F(QuadClearTest, WritesExactlyTheFlaggedColourDepthAndStencil) {
  struct Case {
    uint32_t flags;
    std::vector<int> color;
    float depth;
    int stencil;
  };
  const std::vector<int> blue{0, 0, 255, 255};
  const std::vector<int> red{255, 0, 0, 255};
  // The rows show the flag bits: 1 is colour, 2 is depth and 4 is stencil. Flags 6 therefore keep
  // the blue and change depth to 0.6 and stencil to 0x5A, and flags 0 change nothing.
  const Case cases[] = {
      {7, red, 0.6f, 0x5A},  {1, red, 0.1f, 3},  {2, blue, 0.6f, 3},
      {4, blue, 0.1f, 0x5A}, {0, blue, 0.1f, 3}, {6, blue, 0.6f, 0x5A},
  };
  BindTarget(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Every case starts from a native clear of all three values, so no case inherits the result of
    // the one before.
    rs_->Clear(7, Vector4f{0.0f, 0.0f, 1.0f, 1.0f}, 3, 0.1f);
    ClearByQuad(rs_.Get(), c.flags, Vector4f{1.0f, 0.0f, 0.0f, 1.0f}, 0x5A, 0.6f);
    // The centre and two opposite corners show that the quad covers the whole target. They are
    // read before the probes, which overwrite the colour.
    EXPECT_EQ(egl_test::ReadPixel(8, 8), c.color);
    EXPECT_EQ(egl_test::ReadPixel(0, 0), c.color);
    EXPECT_EQ(egl_test::ReadPixel(kQcSize - 1, kQcSize - 1), c.color);
    // Two probes bracket the stored depth. For 0.6, a quad at 0.58 passes GL_LESS and one at 0.62
    // fails; the margin of 0.02 is far above the rounding of a 16-bit depth value.
    EXPECT_TRUE(Probe(GL_LESS, c.depth - 0.02f, GL_NONE, 0));
    EXPECT_FALSE(Probe(GL_LESS, c.depth + 0.02f, GL_NONE, 0));
    // The depth given here has no effect, as GL_NONE leaves the depth test off. Reference 0x5A
    // must match and 0x5B must not.
    EXPECT_TRUE(Probe(GL_NONE, 0.5f, GL_EQUAL, c.stencil));
    EXPECT_FALSE(Probe(GL_NONE, 0.5f, GL_EQUAL, c.stencil + 1));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  fb_->EndRender();
}

TEST_F(QuadClearTest, DepthStencilDescriptorFollowsTheFlags) {
  const DepthStencilDesc none = QuadClearDepthStencil(1, 9);
  EXPECT_EQ(none.depth_test, 0u);
  EXPECT_EQ(none.depth_write, 0u);
  EXPECT_EQ(none.front.enable, 0);
  const DepthStencilDesc all = QuadClearDepthStencil(6, 9);
  // The depth test has to be on even though nothing may be rejected, because OpenGL writes no
  // depth while the test is disabled.
  EXPECT_EQ(all.depth_test, 1u);
  EXPECT_EQ(all.depth_write, 1u);
  EXPECT_EQ(all.depth_compare, 7u);
  // Both faces carry the same state, so the winding of the quad does not matter.
  for (const StencilFaceDesc& face : {all.front, all.back}) {
    EXPECT_EQ(face.enable, 1);
    EXPECT_EQ(face.reference, 9);
    EXPECT_EQ(face.pass_op, 2u);
    EXPECT_EQ(face.compare, 7u);
    EXPECT_EQ(face.write_mask, 0xFFFF);
  }
}

// The quad honours the viewport, the native clear does not: a half-width
// viewport tells the two forms apart.
TEST_F(QuadClearTest, TwoColoursUseTheQuadOnlyForAttachmentsZeroAndOneOnES3) {
  const Vector4f colors[2] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}};
  const int32_t in_order[2] = {0, 1};
  // Entry i of this list names the attachment that receives colour i, so the reversed list sends
  // red to attachment 1 and green to attachment 0.
  const int32_t reversed[2] = {1, 0};
  const std::vector<int> black{0, 0, 0, 255};
  const std::vector<int> red{255, 0, 0, 255};
  const std::vector<int> green{0, 255, 0, 255};
  BindTarget(true);
  Viewport half;
  half.width = kQcSize / 2;
  half.height = kQcSize;

  auto reset = [&]() {
    const Vector4f blacks[2] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    // Black is laid over the whole target before the viewport is halved, so a pixel still black at
    // x = 12 means that only the left half, x 0 to 7, was drawn.
    rs_->ClearBuffers(1, blacks, in_order, 2, 0, 1.0f);
    rs_->SetViewport(half);
  };
  auto read = [&](int attachment, int x) {
    // Pixel reads come from one colour attachment at a time, chosen by this call.
    glReadBuffer(GL_COLOR_ATTACHMENT0 + attachment);
    return egl_test::ReadPixel(x, 8);
  };

  // Quad: left half only, each attachment its colour.
  reset();
  ClearByQuad2(rs_.Get(), 1, colors, in_order, 2, 0, 1.0f);
  EXPECT_EQ(read(0, 2), red);
  EXPECT_EQ(read(1, 2), green);
  EXPECT_EQ(read(0, 12), black);
  EXPECT_EQ(read(1, 12), black);

  // Attachments out of order: the native clear, over the whole target.
  reset();
  ClearByQuad2(rs_.Get(), 1, colors, reversed, 2, 0, 1.0f);
  EXPECT_EQ(read(0, 12), green);
  EXPECT_EQ(read(1, 12), red);

  // A version-2 render system falls back to the native clear as well.
  reset();
  // This changes only the version the render system goes by; the context itself stays ES 3. The
  // version is put back right after the clear so that the rest of the test runs as before.
  rs_->SetContextVersion(kRenderSystemGLES2, 0);
  ClearByQuad2(rs_.Get(), 1, colors, in_order, 2, 0, 1.0f);
  rs_->SetContextVersion(kRenderSystemGLES3, 2);
  // Red in the right half proves the native path, since the quad would have left it black.
  EXPECT_EQ(read(0, 12), red);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  fb_->EndRender();
}

TEST_F(QuadClearTest, ClearObjectWithTheQuadFlagDrawsIntoTheViewportOnly) {
  BindTarget(false);
  rs_->Clear(1, Vector4f{0, 0, 0, 1}, 0, 1.0f);
  Viewport quarter;
  quarter.width = 8;
  quarter.height = 8;
  ViewportRenderObj* vp = new ViewportRenderObj(quarter);
  // The 1 before the depth value asks for the quad form. A native clear would ignore the 8 by 8
  // viewport and turn pixel (12, 12) white as well.
  ClearRenderObj* clear = new ClearRenderObj(7, Vector4f{1, 1, 1, 1}, 0, 1, 1.0f);
  vp->Render(&parameter_);
  clear->Render(&parameter_);
  EXPECT_EQ(egl_test::ReadPixel(2, 2), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(egl_test::ReadPixel(12, 12), (std::vector<int>{0, 0, 0, 255}));
  vp->Release();
  clear->Release();

  ClearQuadRenderObj* reusable = new ClearQuadRenderObj();
  reusable->Set(1, Vector4f{1, 0, 1, 1}, 0, 1.0f);
  // The viewport set above is still in force, so pixel (2, 2) lies inside this quad too.
  reusable->Render(&parameter_);
  EXPECT_EQ(egl_test::ReadPixel(2, 2), (std::vector<int>{255, 0, 255, 255}));
  reusable->Release();
  fb_->EndRender();
}

// --- render-to-target stage on GL --------------------------------------------

class QcTargetStage : public RenderToTargetStage {
 public:
  // Nothing is drawn between the two calls, so the queue holds just the commands that open and
  // close the target.
  void RunPass() override {
    BeginTarget(set);
    EndTarget(set);
  }
  // Filled by the test before RunStage; left empty, the stage works on the screen rectangle
  // instead.
  AttachmentSet set;
};

class QcStageTest : public QuadClearTest {
 protected:
  void RunStage() {
    const int32_t index = registry_->GetWriteIndex();
    stage_->GetStageNode()->BeginFrame(index);
    // Execute only records. The commands run in the loop below, which must read the queue of the
    // same index that BeginFrame was given.
    stage_->Execute();
    for (const StageNode::Entry& e : stage_->GetStageNode()->GetQueue(index)) {
      e.object->Render(&parameter_);
      after_each_(e.object.Get());
    }
  }
  void SetUp() override {
    // The base goes first, because output_ is set from the frame buffer it creates.
    QuadClearTest::SetUp();
    registry_ = MakeSmart<StageRegistry>(false);
    stage_ = MakeSmart<QcTargetStage>();
    stage_->SetRegistry(registry_.Get());
    screen_.x = 4;
    screen_.y = 4;
    screen_.width = 8;
    screen_.height = 8;
    output_ = fb_;
    // The stage receives addresses of fixture members, so it has to be gone before they are;
    // TearDown drops it first.
    stage_->SetSharedInputs(&clear_, &screen_, nullptr, &output_, &quad_);
  }
  void TearDown() override {
    stage_.Reset();
    registry_.Reset();
    // This second reference to the frame buffer must be released before the base destroys the
    // render system, or the frame buffer would outlive it.
    output_.Reset();
    QuadClearTest::TearDown();
  }

  SmartPtr<StageRegistry> registry_;
  SmartPtr<QcTargetStage> stage_;
  ClearColorSlot clear_ = Vector4f{1.0f, 0.0f, 0.0f, 1.0f};
  Viewport screen_;
  FrameBufferSlot output_;
  uint8_t quad_ = 1;
  // A default that does nothing, as calling an empty std::function is an error.
  std::function<void(RenderObj*)> after_each_ = [](RenderObj*) {};
};

TEST_F(QcStageTest, OffscreenTargetIsBoundClearedAndLeft) {
  stage_->set.Set(0, color0_.Get(), -1);
  // Starts at -1, so the later check for a value above 0 also proves that a clear command was
  // seen.
  GLint bound_inside = -1;
  after_each_ = [&](RenderObj* object) {
    if (dynamic_cast<ClearRenderObj*>(object) != nullptr) {
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound_inside);
      EXPECT_EQ(egl_test::ReadPixel(0, 0), (std::vector<int>{255, 0, 0, 255}));
      // Both corners lie outside screen_, which covers 4 to 11, so an offscreen target is cleared
      // at its full size and not in the screen rectangle.
      EXPECT_EQ(egl_test::ReadPixel(kQcSize - 1, kQcSize - 1), (std::vector<int>{255, 0, 0, 255}));
      EXPECT_EQ(rs_->GetViewport().width, kQcSize);
    }
  };
  RunStage();
  EXPECT_GT(bound_inside, 0);
  GLint bound_after = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound_after);
  // Framebuffer 0 is the default one, so the stage has left the offscreen target.
  EXPECT_EQ(bound_after, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(QcStageTest, ScreenRectangleIsClearedByQuadInsideTheScissorAndThePopRestoresIt) {
  glViewport(0, 0, kQcSize, kQcSize);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The blue background was painted with raw GL, so the render system must forget the state it had
  // cached.
  rs_->ResetState();
  bool checked = false;
  after_each_ = [&](RenderObj* object) {
    if (dynamic_cast<PushScissorRenderObj*>(object) != nullptr) {
      EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
      GLint box[4] = {0, 0, 0, 0};
      glGetIntegerv(GL_SCISSOR_BOX, box);
      EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{4, 4, 8, 8}));
      // The clear has already run when the scissor is pushed. The box starts at 4 and is 8 wide,
      // covering pixels 4 to 11: (6, 6) is red, while (1, 1) and (14, 14) keep the blue.
      EXPECT_EQ(egl_test::ReadPixel(6, 6), (std::vector<int>{255, 0, 0, 255}));
      EXPECT_EQ(egl_test::ReadPixel(1, 1), (std::vector<int>{0, 0, 255, 255}));
      EXPECT_EQ(egl_test::ReadPixel(14, 14), (std::vector<int>{0, 0, 255, 255}));
      checked = true;
    }
  };
  RunStage();
  // Without this flag the test would pass even if no scissor command had been queued.
  EXPECT_TRUE(checked);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vitrel
