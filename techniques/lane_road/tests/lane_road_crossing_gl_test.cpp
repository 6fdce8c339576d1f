// A synthetic lane-level crossing against a checked-in reference image
// (lane_road_crossing.png; at most 1 % of the pixels may differ by more
// than 8 levels; on a mismatch the diff image goes to the build directory):
// two road arms crossing, lane lines, stop lines before the crossing and a
// guidance arrow, drawn with the road, lane and stop-line techniques and
// the VLM arrow, once unlit (left) and once lit under a main light (right).
// The roads overlap at the crossing; their stencil lets each pixel take one
// road fragment, so the half-transparent crossing shows no darker square.
#include <GLES3/gl3.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "gtest/gtest.h"
#include "techniques/lane_road/lane_road_technique_library.h"
#include "techniques/tests/technique_gl_test_support.h"

namespace vitrel {
namespace {

using namespace lane_road_tech;  // NOLINT: the library's ids

constexpr int kCrossingSize = 48;
constexpr int kCrossingTolerance = 8;
// The compared image is 96 by 48, or 4608 pixels, so at most 46 of them may exceed the tolerance.
constexpr double kCrossingMaxShare = 0.01;
// Used for every matrix the techniques read, so the positions below are already clip coordinates
// from -1 to 1.
const float kCrossingIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Opposite corners in clip coordinates with y pointing up; one unit is 24 pixels in a 48-pixel
// frame.
struct Rect {
  float x0, y0, x1, y1;
};

// Draws the same scene through the unlit and the lit techniques into one offscreen target. Frame
// clears the target and calls DrawCrossing, which for each layer calls Begin, then the setters,
// then a draw. The setters look names up in program_, which Begin sets, so they can't be called
// before it.
class LaneRoadCrossingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenRendererTechniqueTarget(&egl_, kCrossingSize, &rs_, &target_, &fbo_));
    rm_ = rs_->GetRenderManager();
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateLaneRoadTechniqueLibrary()));
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    // The stencil part is essential: with no stencil buffer the stencil test passes everywhere,
    // and the second road arm would be blended over the first at the crossing.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kCrossingSize, kCrossingSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glGenBuffers(1, &buffer_);
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = MakeTexture(white);
    const uint8_t fog[4] = {0, 0, 0, 255};
    fog_ = MakeTexture(fog);
    const uint8_t clear[4] = {255, 0, 0, 255};
    unshadowed_ = MakeTexture(clear);
  }
  // The buffers and the renderbuffer are released first, while the render system is still open;
  // the textures are left to the closing call.
  void TearDown() override {
    glDeleteBuffers(1, &buffer_);
    if (!blocks_.empty()) glDeleteBuffers(static_cast<GLsizei>(blocks_.size()), blocks_.data());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &depth_);
    gl_test::CloseRendererTechniqueTarget(&rs_, target_, fbo_, textures_);
  }

  // A single texel, so texture coordinates have no influence on the sampled colour. The name is
  // recorded in textures_ for TearDown.
  GLuint MakeTexture(const uint8_t* rgba) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return t;
  }
  // Uniform setters that pass over what the stage pair does not read.
  GLint At(const char* name) { return glGetUniformLocation(program_, name); }
  // The location comes from program_ but glUniform writes to the program in use; Begin makes them
  // the same.
  void F(const std::string& name, float v) {
    if (At(name.c_str()) >= 0) glUniform1f(At(name.c_str()), v);
  }
  void V4(const std::string& name, float x, float y, float z, float w) {
    if (At(name.c_str()) >= 0) glUniform4f(At(name.c_str()), x, y, z, w);
  }
  void M4(const std::string& name) {
    if (At(name.c_str()) >= 0) glUniformMatrix4fv(At(name.c_str()), 1, GL_FALSE, kCrossingIdentity);
  }
  // Fills n vec4 entries with one colour, so whichever palette index a stage picks gives the same
  // result. For n = 69 that is 276 floats.
  void Palette(const std::string& name, int n, const float* c) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.insert(v.end(), c, c + 4);
    if (At(name.c_str()) >= 0) glUniform4fv(At(name.c_str()), n, v.data());
  }
  void Ones(const std::string& name, int n) {
    std::vector<float> v(static_cast<size_t>(n), 1.0f);
    if (At(name.c_str()) >= 0) glUniform1fv(At(name.c_str()), n, v.data());
  }
  // Leaves the given unit active. The texture stays bound there until a later call replaces it.
  void Sampler(const char* name, int unit, GLuint texture) {
    if (At(name) < 0) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(At(name), unit);
  }
  void Attrib(const char* name, float x, float y, float z, float w) {
    const GLint location = glGetAttribLocation(program_, name);
    if (location < 0) return;
    // An array left enabled at this location would take precedence over the constant value set
    // next. Locations differ between programs, so an earlier draw may have used this one for a
    // stream.
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttrib4f(static_cast<GLuint>(location), x, y, z, w);
  }
  void Block(const char* name, std::vector<float> data) {
    const GLuint index = glGetUniformBlockIndex(program_, name);
    if (index == GL_INVALID_INDEX) return;
    GLint size = 0;
    glGetActiveUniformBlockiv(program_, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    // Pads with zeros up to the size the linked block reports, because a buffer smaller than its
    // block is not valid to draw with. Six floats for a 32-byte block become eight.
    data.resize(std::max(data.size(), static_cast<size_t>(size) / 4), 0.0f);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    blocks_.push_back(buffer);
    const GLuint binding = index + 1;  // one binding point per block of the program
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data.size() * 4), data.data(), GL_STATIC_DRAW);
    glUniformBlockBinding(program_, index, binding);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
  }

  // Puts technique `id` in use with its pass's blend and depth-stencil
  // states; `lit` also binds the frame's light and pipeline inputs.
  void Begin(uint64_t id, bool lit) {
    // The ASSERT macros only leave this function, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    Technique* technique = rm_->FindTechnique(id);
    ASSERT_NE(technique, nullptr);
    TechniquePass* pass = technique->GetPass(0);
    program_ = gl_test::TechniqueProgramName(rm_, id);
    // A technique can be registered without a program, for instance a lit variant at level 2; the
    // test stops here in that case.
    ASSERT_NE(program_, 0u);
    glUseProgram(program_);
    if (pass->GetBlendState() != nullptr) pass->GetBlendState()->Apply();
    if (pass->GetDepthStencilState() != nullptr) {
      pass->GetDepthStencilState()->Apply();
    } else {
      // Keeps the previous technique's depth and stencil tests from carrying over into a pass that
      // has no state of its own.
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_STENCIL_TEST);
    }
    M4("g_mvpMatrix");
    if (!lit) return;
    std::vector<float> vp;
    for (int m = 0; m < 4; ++m) vp.insert(vp.end(), kCrossingIdentity, kCrossingIdentity + 16);
    Block("PipelineVPMatrix", vp);
    Block("PipelineViewport", {kCrossingSize, kCrossingSize, 1.0f / kCrossingSize, 1.0f / kCrossingSize, 0, 0});
    std::vector<float> sh(52, 0.0f);
    // The identity fills floats 36 to 51, the last 16 of the 52; the 36 before it stay zero.
    for (int i = 0; i < 16; ++i) sh[36 + i] = kCrossingIdentity[i];
    Block("PipelineSHParams", sh);
    Block("PipelineEnvParam", {0.35f, 0.35f, 0.4f, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0});
    // The main light from the upper left, warm.
    Block("PipelineDirectLight", {0, 0, 0, 0, 0.4f, -0.3f, -0.866f, 0, 0.9f, 0.8f, 0.65f, 1, 0, 0, 0, 0});
    M4("world_transform");
    V4("plane_reflection_config", 0.5f, 0, 0, 0);
    F("plane_reflection_base_z", 0);
    F("radiance_ambient_contribution", 0);
    V4("shadow_color", 0, 0, 0, 0);
    if (At("omni_light_count") >= 0) glUniform1i(At("omni_light_count"), 0);
    if (At("reflection_general_param") >= 0) glUniform2f(At("reflection_general_param"), 1, 1);
    F("useEmissiveForBloom", 1);
    // The frame's inputs take units 1 to 4, leaving unit 0 for the texture each layer sets after
    // Begin.
    Sampler("pre_fog", 1, fog_);
    Sampler("pre_shadow", 2, unshadowed_);
    Sampler("ssao_map", 3, white_);
    Sampler("plane_reflection_atlas", 4, fog_);
    Attrib("m_normal", 0, 0, 1, 0);
  }
  void DrawRects(const char* position, const std::vector<Rect>& rects) {
    std::vector<float> v;
    // All rectangles go into one draw, six vertices each, so the two road arms make 12 vertices or
    // 36 floats.
    for (const Rect& r : rects) {
      // Two triangles per rectangle.
      const float corners[6][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
      for (const auto& c : corners) v.insert(v.end(), {c[0], c[1], 0.0f});
    }
    gl_test::DrawStreams(program_, buffer_, {{position, 3, v}}, GL_TRIANGLES);
  }

  // The road, lane, stop-line and arrow layers; P is the uniform prefix of
  // the surface techniques ("m_" lit).
  void DrawCrossing(bool lit) {
    // Every layer lies at z 0, so depth can't put paint above asphalt; the order of the draws
    // below does.
    const std::string P = lit ? "m_" : "";
    const char* position = lit ? "vertex_attrib" : "position";
    const char* texcoord = lit ? "m_texcoord" : "texcoord";
    // Roads: asphalt at alpha 0.9, both arms over the crossing.
    ASSERT_NO_FATAL_FAILURE(Begin(lit ? TECH_LR_ROAD_SIMPLE_LIGHT_PASSLIGHTPS : TECH_LR_ROAD_SIMPLE, lit));
    const float asphalt[4] = {0.33f, 0.34f, 0.37f, 1.0f};
    Palette(P + "g_roadSubKeycolors", 69, asphalt);
    Ones(P + "g_vectorModelFlags", 69);
    F(P + "g_offset", 0);
    V4(P + "shiftParam", 0, 0, 0, 0);
    F(P + "g_gradientAlpha", 0.9f);
    V4(P + "g_cameraPos", 0, 0, 10, 0);
    F(P + "g_dotLineSpaceRatio", 0);
    Sampler(lit ? "m_g_texSampler" : "g_texSampler", 0, white_);
    Attrib(texcoord, 0.5f, 0.5f, 0, 0);
    // The arms share the square from -0.45 to 0.45 on both axes, where the stencil has to drop the
    // second arm's fragments.
    DrawRects(position, {{-1, -0.45f, 1, 0.45f}, {-0.45f, -1, 0.45f, 1}});

    // Lane lines on the four arms.
    ASSERT_NO_FATAL_FAILURE(Begin(lit ? TECH_LR_SIMPLE_SINGLE_LIGHT_PASSLIGHTPS : TECH_LR_SIMPLE_SINGLE, lit));
    const float paint[4] = {0.95f, 0.95f, 0.92f, 1.0f};
    Palette(P + "g_vectorModelcolors", 14, paint);
    Ones(P + "g_vectorModelFlags", 14);
    V4(P + "shiftParam", 0, 0, 0, 0);
    F(P + "g_shrink_x", 0);
    F(P + "g_shrink_y", 0);
    F(P + "g_gradientAlpha", 1);
    Sampler(lit ? "m_g_texSampler" : "g_texSampler", 0, white_);
    Attrib(texcoord, 0.5f, 0.5f, 0, 0);
    // The lines start 0.55 from the centre, just where the stop lines end. A width of 0.06 spans
    // 23.28 to 24.72 in pixels, which covers the centres of two pixel columns.
    DrawRects(position, {{-0.03f, 0.55f, 0.03f, 1},
                         {-0.03f, -1, 0.03f, -0.55f},
                         {0.55f, -0.03f, 1, 0.03f},
                         {-1, -0.03f, -0.55f, 0.03f}});

    // Stop lines before the crossing, seen from above (no angle fade).
    ASSERT_NO_FATAL_FAILURE(
        Begin(lit ? TECH_LR_SIMPLE_STOPLINE_FIXED_NORMAL_PASSLIGHTPS : TECH_LR_SIMPLE_STOPLINE, lit));
    const float stop[4] = {1.0f, 0.85f, 0.2f, 1.0f};
    Palette(P + "g_vectorModelcolors", 14, stop);
    Ones(P + "g_vectorModelFlags", 14);
    F(P + "g_gradientAlpha", 1);
    V4(P + "g_cameraPos", 0, 0, 10, 0);
    Sampler(lit ? "m_g_texSampler" : "g_texSampler", 0, white_);
    Attrib(texcoord, 1, 0, 0, 0);
    // Each line covers only one half of its arm, the southern one left of the centre line and the
    // northern one right of it. Their height covers a single pixel row: 10.8 to 12.48 contains
    // only the centre 11.5.
    DrawRects(position, {{-0.42f, -0.55f, 0, -0.48f}, {0, 0.48f, 0.42f, 0.55f}});

    // The guidance arrow in the southern arm: a shaft, unlit in both halves.
    ASSERT_NO_FATAL_FAILURE(Begin(TECH_VLM_ARROW, false));
    F("fadeAlpha", 0.85f);
    F("arrowDis", -1000);
    F("arrowLength", 1);
    F("recipArrowLength", 1);
    F("endShowDis", 100);
    F("recipGradientLength", 1);
    Sampler("g_texSampler", 0, white_);
    Attrib("vColor", 0.1f, 0.55f, 1.0f, 1.0f);
    Attrib("vDis", 50, 0, 0, 0);
    Attrib("vTexCoord", 0.5f, 0.5f, 0, 0);
    DrawRects("position", {{-0.3f, -0.95f, -0.18f, -0.7f}});
    // The head's base, 0.24 wide, sits on the top edge of the 0.12 wide shaft at y -0.7, and its
    // tip at -0.58 stays below the stop line.
    std::vector<float> head = {-0.36f, -0.7f, 0, -0.12f, -0.7f, 0, -0.24f, -0.58f, 0};
    gl_test::DrawStreams(program_, buffer_, {{"position", 3, head}}, GL_TRIANGLES);
  }

  // The frame, top row first.
  std::vector<uint8_t> Frame(bool lit) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, kCrossingSize, kCrossingSize);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    // Clears obey the write masks and the scissor, and a technique's state from the frame before
    // may have closed a mask, so all are opened before glClear.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.45f, 0.55f, 0.4f, 1.0f);  // verge
    glClearDepthf(1.0f);
    // Marks left in the stencil by the first frame's roads would otherwise affect the road
    // fragments of the second.
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // A fatal failure inside only ends DrawCrossing. The pixels drawn so far are still read and
    // returned, and the test counts as failed.
    DrawCrossing(lit);
    std::vector<uint8_t> bottom_up(static_cast<size_t>(kCrossingSize) * kCrossingSize * 4);
    glReadPixels(0, 0, kCrossingSize, kCrossingSize, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<uint8_t> image(bottom_up.size());
    const size_t row = static_cast<size_t>(kCrossingSize) * 4;
    for (int y = 0; y < kCrossingSize; ++y) {
      // GL returns the bottom row first, so row 0 of the result is copied from row 47. Rows are
      // 192 bytes, a multiple of the default pack alignment, and have no padding.
      memcpy(&image[static_cast<size_t>(y) * row], &bottom_up[static_cast<size_t>(kCrossingSize - 1 - y) * row], row);
    }
    return image;
  }

  // Declared before rs_, so it is destroyed after it.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
  // program_ changes with every Begin; the other names last from SetUp to TearDown.
  GLuint program_ = 0, target_ = 0, fbo_ = 0, buffer_ = 0, depth_ = 0;
  GLuint white_ = 0, fog_ = 0, unshadowed_ = 0;
  std::vector<GLuint> textures_;
  // Grows by up to five buffers per lit Begin, so up to 15 for the lit frame's three lit layers.
  // They are kept until TearDown because the draws read from them.
  std::vector<GLuint> blocks_;
};

TEST_F(LaneRoadCrossingTest, CrossingMatchesTheReference) {
  const std::vector<uint8_t> unlit = Frame(false);
  const std::vector<uint8_t> lit = Frame(true);
  // Side by side, unlit on the left.
  const size_t row = static_cast<size_t>(kCrossingSize) * 4;
  std::vector<uint8_t> image;
  for (int y = 0; y < kCrossingSize; ++y) {
    // Each output row is 96 pixels or 384 bytes, so x from 0 to 47 is unlit and x from 48 to 95 is
    // lit.
    image.insert(image.end(), unlit.begin() + y * row, unlit.begin() + (y + 1) * row);
    image.insert(image.end(), lit.begin() + y * row, lit.begin() + (y + 1) * row);
  }
  // The crossing took one road fragment: it has the arms' colour.
  const auto at = [&](int x, int y) { return &image[(static_cast<size_t>(y) * kCrossingSize * 2 + x) * 4]; };
  // Column 30 is at clip x 0.27; row 24 lies in the crossing and row 6 in the northern arm, both
  // clear of paint. The comparison is exact because the tolerance of 8 could hide a double blend:
  // with source-alpha blending at 0.9, unlit red would go from about 87 to 84.
  for (int x : {30, 30 + kCrossingSize}) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(at(x, 24)[c], at(x, 6)[c]) << x;
  }
  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kCrossingSize * 2, kCrossingSize, std::string(TECHNIQUES_TEST_DATA_DIR) + "/lane_road_crossing.png",
      kCrossingTolerance, kCrossingMaxShare, std::string(TECHNIQUES_TEST_OUTPUT_DIR) + "/lane_road_crossing_diff.png",
      &matches);
  // These checks don't stop the test, so a missing reference, a wrong size and differing pixels
  // are each reported on their own.
  EXPECT_TRUE(c.reference_read) << "no reference image";
  EXPECT_TRUE(c.same_size);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

}  // namespace
}  // namespace vitrel
