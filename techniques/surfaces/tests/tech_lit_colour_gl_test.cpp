// The roof light, highlight wall, colour-index, fake-light colour and lit
// colour techniques on a headless OpenGL ES 3 context: their interfaces
// against GL's reflection, and pixels against the CPU port of the light
// frameworks (techniques/surfaces/tests/lit_cpu_reference.h). The target has a
// second colour attachment for the bloom output of the default-light
// stages.
#include <GLES3/gl3.h>
#include <math.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/surfaces/tests/lit_cpu_reference.h"
#include "techniques/tests/std140_reflection.h"
#include "techniques/tests/technique_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::DrawPixel;
using gl_test::DrawStream;
using gl_test::ExpectPixelNear;
using lit_cpu::V3;

constexpr double kLcClear = 0.25;  // the fixture's clear value: a discarded fragment leaves it

// The default tolerance of one byte step covers the rounding between the shader's float result and
// the reference, which is computed in double on the CPU.
void LcExpectRgba(const DrawPixel& px, const lit_cpu::Rgba& c, int tolerance = 1) {
  ExpectPixelNear(px, c.r, c.g, c.b, c.a, tolerance);
}
// Tolerance 0: a discarded fragment leaves the cleared bytes untouched, so no shader rounding can
// enter. A fragment that was drawn, even with a near-zero alpha, must not pass as discarded.
void LcExpectCleared(const DrawPixel& px) { ExpectPixelNear(px, kLcClear, kLcClear, kLcClear, kLcClear, 0); }

// Draws one quad per case and compares the centre pixel with the CPU port. A test first calls UseL
// (frame lights in uniform blocks) or UseF (fake light in plain uniforms), then sets the
// technique's own uniforms, attributes and textures, and draws. Centre() reads the colour output
// and Bloom() the second attachment. The setters write to the current program, so none of them may
// come before the Use call.
class LitColourGlTest : public gl_test::TechniqueDrawTest {
 protected:
  void SetUp() override {
    // The base fixture creates the framebuffer fbo_ that gets its second attachment below, so it
    // has to run first. A failure there ends this SetUp as well.
    ASSERT_NO_FATAL_FAILURE(gl_test::TechniqueDrawTest::SetUp());
    glGenTextures(1, &emission_);
    glBindTexture(GL_TEXTURE_2D, emission_);
    // Storage without content, in the fixture's size. The texture is drawn to and read back
    // through the framebuffer and not sampled here, so it gets no filter settings.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, gl_test::kDrawFixtureSize, gl_test::kDrawFixtureSize, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, emission_, 0);
    // A framebuffer object starts with attachment 0 as its single draw buffer, and without this
    // list the output at location 1 would be dropped. The list is state of the framebuffer, so
    // setting it once in SetUp is enough.
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, buffers);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  }
  // Releases in the reverse order of SetUp: this class's own objects first, then the base fixture.
  // The uniform buffers exist only if the test called UseL; a test that stays with UseF leaves the
  // names at 0.
  void TearDown() override {
    if (blocks_[0] != 0) glDeleteBuffers(kBlocks, blocks_);
    glDeleteTextures(1, &emission_);
    gl_test::TechniqueDrawTest::TearDown();
  }

  // Sets the uniform if the linked program has it. One UseL serves techniques with different
  // inputs, and GL gives location -1 for a uniform that is absent or was optimised away. The price
  // is that a misspelled name is skipped in silence too, so use these setters for inputs that may
  // be missing.
  void Opt4(const char* name, float x, float y, float z, float w) {
    const GLint l = glGetUniformLocation(program_, name);
    if (l >= 0) glUniform4f(l, x, y, z, w);
  }
  void OptF(const char* name, float v) {
    const GLint l = glGetUniformLocation(program_, name);
    if (l >= 0) glUniform1f(l, v);
  }
  void OptI(const char* name, int v) {
    const GLint l = glGetUniformLocation(program_, name);
    if (l >= 0) glUniform1i(l, v);
  }
  // m points to 16 floats in column-major order, as GL_FALSE asks for no transposition: elements
  // 12 to 14 are the translation.
  void OptMat(const char* name, const float* m) {
    const GLint l = glGetUniformLocation(program_, name);
    if (l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, m);
  }

  // Fade-away off (value 1) or at a constant value `distant`.
  void SetFade(const lit_cpu::Fade& f) {
    // The w component is the switch. A fade that is on but at value 1 is sent as off, since both
    // leave the pixel unchanged; `distant` 0.5 sends w = 1.
    Opt4("anchor_pos", 0, 0, 0, f.on && f.distant != 1.0 ? 1.0f : 0.0f);
    Opt4("look_dir", 0, 0, 0, 0);
    // Both value components carry the same `distant`, so the fade value does not depend on how far
    // a fragment lies from the anchor, and the reference can use one constant.
    Opt4("fade_away_info", 5, 5, static_cast<float>(f.distant), static_cast<float>(f.distant));
    OptI("fade_away_color_enable", f.color_enable);
    Opt4("fade_away_color", static_cast<float>(f.color.r), static_cast<float>(f.color.g), static_cast<float>(f.color.b),
         static_cast<float>(f.color.a));
  }
  // Keeps the far fade neutral, with a zero anchor and colour and 1 for both values of each
  // parameter pair. The reference functions are given no far-fade data, so a test that compares
  // with them must leave it like this.
  void NoFarFade() {
    Opt4("m_far_fade_anchor", 0, 0, 0, 0);
    Opt4("m_far_fade_vec", 0, 0, 0, 0);
    Opt4("m_far_fade_param", 300, 600, 1, 1);
    Opt4("m_far_fade_color_param", 300, 600, 1, 1);
    Opt4("m_far_fade_color", 0, 0, 0, 0);
  }

  // The program of `id` with the pipeline blocks and inputs of frame `fr`
  // (identity camera: view space is model space).
  void UseL(uint64_t id, const lit_cpu::LFrame& fr) {
    // An ASSERT leaves just this helper, not the test that called it. Callers therefore wrap UseL
    // and UseF in ASSERT_NO_FATAL_FAILURE, or they would go on drawing without a program.
    ASSERT_NE(Use(id), 0u);
    // CPU images of the uniform blocks as flat float arrays: index 4 is byte 16, the second vec4.
    // Whatever is not filled in below stays 0.
    std::vector<float> vp(64, 0.0f), viewport(8, 0.0f), sh(52, 0.0f), env(20, 0.0f), direct(16, 0.0f);
    // Makes four identity matrices in a row. Steps of 5 walk the diagonal, so matrix m gets ones
    // at m x 16 + 0, 5, 10 and 15.
    for (int m = 0; m < 4; ++m)
      for (int i = 0; i < 4; ++i) vp[static_cast<size_t>(m * 16 + i * 5)] = 1.0f;
    // Element 10 is the z scale of the first matrix. It is read here, so a test must set proj_z_
    // before it calls UseL. With 0.05 a height of 9.5 lands at 0.475, inside the clip range; with
    // 1 it would be clipped away.
    vp[10] = proj_z_;
    // The matrix starts at float 36 (byte 144) and its last diagonal element is float 51, the end
    // of the 52 floats.
    for (int i = 0; i < 4; ++i) sh[static_cast<size_t>(36 + i * 5)] = 1.0f;  // camera_rotate_matrix
    // The first vec4 holds the ambient colour and the third, from index 8, the ambient energy; the
    // second stays 0.
    env[0] = static_cast<float>(fr.ambient_color.x);
    env[1] = static_cast<float>(fr.ambient_color.y);
    env[2] = static_cast<float>(fr.ambient_color.z);
    env[8] = static_cast<float>(fr.ambient_energy.x);
    env[9] = static_cast<float>(fr.ambient_energy.y);
    env[10] = static_cast<float>(fr.ambient_energy.z);
    direct[4] = static_cast<float>(fr.light_direction.x);
    direct[5] = static_cast<float>(fr.light_direction.y);
    direct[6] = static_cast<float>(fr.light_direction.z);
    direct[8] = static_cast<float>(fr.light_color.x);
    direct[9] = static_cast<float>(fr.light_color.y);
    direct[10] = static_cast<float>(fr.light_color.z);
    // The last float of the block is the light's switch, 0 for on and -1 for off. Direction and
    // colour are filled in either way, so this value alone turns the light off.
    direct[15] = fr.light_on ? 0.0f : -1.0f;
    // names and data run in parallel, and the position of an entry is also its binding point. A
    // new block must be added to both arrays and to kBlocks.
    const char* names[kBlocks] = {"PipelineVPMatrix", "PipelineViewport", "PipelineSHParams", "PipelineEnvParam",
                                  "PipelineDirectLight"};
    const std::vector<float>* data[kBlocks] = {&vp, &viewport, &sh, &env, &direct};
    // The buffers are made by the first UseL of a test and refilled by later calls, so a test may
    // switch techniques or frames as often as it likes.
    if (blocks_[0] == 0) glGenBuffers(kBlocks, blocks_);
    for (GLuint i = 0; i < kBlocks; ++i) {
      const GLuint index = glGetUniformBlockIndex(program_, names[i]);
      // A program that does not use a block reports no index for it, and the loop goes on to the
      // next one.
      if (index == GL_INVALID_INDEX) continue;
      // The program maps its block to binding point i, and glBindBufferBase below connects buffer
      // i to that point. The first is state of the program, the second of the context, and the
      // draw needs both.
      glUniformBlockBinding(program_, index, i);
      glBindBuffer(GL_UNIFORM_BUFFER, blocks_[i]);
      glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data[i]->size() * sizeof(float)), data[i]->data(),
                   GL_DYNAMIC_DRAW);
      glBindBufferBase(GL_UNIFORM_BUFFER, i, blocks_[i]);
    }
    Mat4("world_transform", gl_test::kDrawFixtureIdentity);
    Opt4("plane_reflection_config", 0.5f, 0, 0, 0);  // neither reflection mode
    OptF("plane_reflection_base_z", 0.0f);
    OptF("radiance_ambient_contribution", static_cast<float>(fr.radiance_contribution));
    // The w component switches the shadow colour on, separately from the light itself.
    Opt4("shadow_color", static_cast<float>(fr.shadow_color.x), static_cast<float>(fr.shadow_color.y),
         static_cast<float>(fr.shadow_color.z), fr.shadow_on ? 1.0f : 0.0f);
    OptF("useEmissiveForBloom", static_cast<float>(fr.use_emissive_for_bloom));
    const GLint general = glGetUniformLocation(program_, "reflection_general_param");
    // This uniform is a vec2, so Opt4 and OptF do not fit and the presence check is written out.
    if (general >= 0) glUniform2f(general, 1.0f, 0.0f);
    OptI("omni_light_count", 0);
    // The 8-bit textures hold fog, shadow and occlusion in steps of 1/255, while the frame given
    // to the reference keeps the exact values. The tolerance of the pixel comparison has to absorb
    // that difference.
    const auto byte = [](double v) { return static_cast<uint8_t>(gl_test::DrawByte(v)); };
    const uint8_t shadow = byte(fr.shadow_texel), ssao = byte(fr.ssao);
    if (glGetUniformLocation(program_, "pre_fog") >= 0) {  // not in the unlit pass
      Texture("pre_fog", 0, 1, 1, {byte(fr.fog.r), byte(fr.fog.g), byte(fr.fog.b), byte(fr.fog.a)}, false);
      Texture("pre_shadow", 1, 1, 1, {shadow, shadow, shadow, 255}, false);
    }
    // Units 0 to 3 are taken by the pipeline textures here. The tests bind their own textures from
    // unit 4 upwards, so the two do not overwrite each other.
    Texture("ssao_map", 2, 1, 1, {ssao, ssao, ssao, 255}, false);
    Texture("plane_reflection_atlas", 3, 1, 1, {255, 255, 255, 255}, false);
    // Both fades start neutral after this call. A test that wants a fade must call SetFade after
    // UseL, or this line undoes it.
    SetFade(lit_cpu::Fade{});
    NoFarFade();
  }

  // The program of `id` with the fake light of `fr` and an identity camera.
  void UseF(uint64_t id, const lit_cpu::FFrame& fr) {
    // The fake-light techniques take camera and light as plain uniforms, so no buffer is filled
    // here and blocks_ stays untouched.
    ASSERT_NE(Use(id), 0u);
    for (const char* m : {"projection_matrix", "camera_inverse_matrix", "world_transform"}) {
      OptMat(m, gl_test::kDrawFixtureIdentity);
    }
    // The reference works in double and GL takes floats, so the matrix is copied element by
    // element in the same column-major order.
    float matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(fr.light_matrix[i]);
    OptMat("lightMatrix", matrix);
    // Replaces the identity sent in the loop above by one with its z scaled by proj_z_, as UseL
    // does in its block. The member must be set before the call here too.
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, proj_z_, 0, 0, 0, 0, 1};
    OptMat("projection_matrix", projection);
    const char* dirs[3] = {"lightDir1", "lightDir2", "lightDir3"};
    for (int i = 0; i < 3; ++i) {
      Opt4(dirs[i], static_cast<float>(fr.dir[i].x), static_cast<float>(fr.dir[i].y), static_cast<float>(fr.dir[i].z),
           0);
    }
    SetFade(lit_cpu::Fade{});
    NoFarFade();
  }

  // Reads the centre pixel of the second attachment. Centre() and Read() take whatever buffer is
  // selected for reading, so the selection must return to attachment 0, or later colour checks
  // would look at the bloom output.
  DrawPixel Bloom() {
    glReadBuffer(GL_COLOR_ATTACHMENT1);
    const DrawPixel px = Centre();
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return px;
  }

  static constexpr GLsizei kBlocks = 5;
  // Buffer names, index for index with the block names in UseL. A 0 in the first element means
  // that UseL has not run yet in this test.
  GLuint blocks_[kBlocks] = {};
  GLuint emission_ = 0;
  float proj_z_ = 1.0f;  // the projection's z scale, for tall models
};

// A frame lit from above: ambient 0.2, a white light of 0.6 falling along -z.
lit_cpu::LFrame LcFromAbove() {
  lit_cpu::LFrame fr;
  fr.ambient_color = {0.2, 0.2, 0.2};
  fr.light_on = true;
  // This is the way the light travels, not the way towards it: a surface facing (0, 0, 1) gets all
  // of it. Ambient 0.2 plus light 0.6 makes 0.8, so a colour of 0.5 is drawn as 0.4.
  fr.light_direction = {0, 0, -1};
  fr.light_color = {0.6, 0.6, 0.6};
  return fr;
}

// The fake light: direction 1 along +x with colour 0.5, direction 2 along
// +z with colour 0.3 in red only, ambient column 0.1.
lit_cpu::FFrame LcFakeFrame() {
  lit_cpu::FFrame fr;
  // Columns 0 and 1 hold the colours that go with dir[0] and dir[1], and column 3 the ambient
  // term. As the second light is red only, a swapped normal shows up as a tint and not just as a
  // change in brightness.
  fr.light_matrix[0] = fr.light_matrix[1] = fr.light_matrix[2] = 0.5;
  fr.light_matrix[4] = 0.3;
  fr.light_matrix[12] = fr.light_matrix[13] = fr.light_matrix[14] = 0.1;
  fr.light_matrix[15] = 1.0;
  fr.dir[0] = {1, 0, 0};
  fr.dir[1] = {0, 0, 1};
  return fr;
}

// --- interfaces --------------------------------------------------------------------------

struct LcAttribute {
  const char* name;
  // The location in the linked program. It is -1 where the stage declares the attribute but the
  // program does not use it, as with m_colorIndex in the pre-pass row; glGetAttribLocation reports
  // the same -1.
  int location;
};
struct LcRow {
  // Held by address, so the id is read when the test runs and not while this table is being
  // initialised.
  const uint64_t* id;
  const char* name;
  // The pipeline feature bits expected of the program. The test also checks them bit by bit
  // against the inputs that the stages declare.
  uint32_t mask;
  // One value for both stages: the vertex and the pixel stage of a row must carry the same tag.
  int32_t stage_value;
  std::vector<LcAttribute> attributes;
};
// clang-format off
const LcRow kLcRows[] = {
    {&renderer_tech::TECH_BUILD_ROOF_LIGHT_PASSLIGHTPS, "TECH_BUILD_ROOF_LIGHT_PASSLIGHTPS", 0x391CA, 92, {{"vertex_attrib", 0}}},
    {&renderer_tech::TECH_BUILD_HIGHTLIGHT_PASSLIGHTPS, "TECH_BUILD_HIGHTLIGHT_PASSLIGHTPS", 0x8020, 76,
     {{"vertex_attrib", 0}, {"m_texcoord", 1}, {"m_normal", 2}}},
    {&renderer_tech::TECH_COLOR_BATCH_PIPELINE_LOW_PASSLIGHTPS, "TECH_COLOR_BATCH_PIPELINE_LOW_PASSLIGHTPS", 0x20, 104,
     {{"vertex_attrib", 0}, {"m_normal", 1}, {"m_colorIndex", 2}}},
    {&renderer_tech::TECH_COLOR_INDEX_PASSLIGHTPS, "TECH_COLOR_INDEX_PASSLIGHTPS", 0x8020, 80,
     {{"vertex_attrib", 0}, {"m_colorIndex", 1}}},
    {&renderer_tech::TECH_COLOR_INDEX_PASSPREZ, "TECH_COLOR_INDEX_PASSPREZ", 0x8000, 80,
     {{"vertex_attrib", 0}, {"m_colorIndex", -1}}},
    {&renderer_tech::TECH_COLOR_FLIGHT_PASSLIGHTPS, "TECH_COLOR_FLIGHT_PASSLIGHTPS", 0x8020, 64,
     {{"vertex_attrib", 0}, {"m_normal", 1}}},
    {&renderer_tech::TECH_COLOR_INDEX_LIGHT_PASSLIGHTPS, "TECH_COLOR_INDEX_LIGHT_PASSLIGHTPS", 0x391CA, 108,
     {{"vertex_attrib", 0}, {"m_colorIndex", 1}}},
    {&renderer_tech::TECH_COLOR_INDEX_LIGHT_NORMAL_PASSLIGHTPS, "TECH_COLOR_INDEX_LIGHT_NORMAL_PASSLIGHTPS", 0x391CA, 108,
     {{"vertex_attrib", 0}, {"m_colorIndex", 1}, {"m_normal", 2}}},
    {&renderer_tech::TECH_COLOR_LIGHT_BATCH_PASSLIGHTPS, "TECH_COLOR_LIGHT_BATCH_PASSLIGHTPS", 0x311CA, 148,
     {{"vertex_attrib", 0}, {"m_normal", 1}, {"m_colorIndex", 2}}},
    {&renderer_tech::TECH_COLOR_LIGHT_NORMAL_PASSLIGHTPS, "TECH_COLOR_LIGHT_NORMAL_PASSLIGHTPS", 0x391CA, 92,
     {{"vertex_attrib", 0}, {"m_normal", 1}}},
    {&renderer_tech::TECH_COLOR_LIGHT_WITH_REFLECTION_PASSLIGHTPS, "TECH_COLOR_LIGHT_WITH_REFLECTION_PASSLIGHTPS", 0x311CA,
     140, {{"vertex_attrib", 0}}},
    {&renderer_tech::TECH_COLOR_LIGHT_COMMON, "TECH_COLOR_LIGHT_COMMON", 0, 32, {{"aPos", 0}}},
    {&renderer_tech::TECH_BUILD_WALL_TEXTURE_FOCUS_PASSLIGHTPS, "TECH_BUILD_WALL_TEXTURE_FOCUS_PASSLIGHTPS", 0x8020, 144,
     {{"vertex_attrib", 0}, {"m_in_normal", 1}, {"m_colorIndex", 2}, {"m_texcoord", 3}, {"m_in_tangent", 4}}},
    {&renderer_tech::TECH_BUILD_WALL_TEXTURE_LIGHT_FOCUS_PASSLIGHTPS, "TECH_BUILD_WALL_TEXTURE_LIGHT_FOCUS_PASSLIGHTPS",
     0x311CA, 168, {{"vertex_attrib", 0}, {"m_in_normal", 1}, {"m_colorIndex", 2}, {"m_texcoord", 3}, {"m_in_tangent", 4}}},
    {&renderer_tech::TECH_RISING_WINDOW_KVR_LIGHT_PASSLIGHTPS, "TECH_RISING_WINDOW_KVR_LIGHT_PASSLIGHTPS", 0x311CA, 156,
     {{"vertex_attrib", 0}, {"m_in_TEXCOORD0", 1}, {"m_in_NORMAL", 2}, {"m_in_TANGENT", 3}}},
    {&renderer_tech::TECH_WALL_WINDOW_LIGHT_PASSLIGHTPS, "TECH_WALL_WINDOW_LIGHT_PASSLIGHTPS", 0x311CA, 144,
     {{"vertex_attrib", 0}, {"m_in_textureCoord", 1}, {"m_in_TANGENT", 2}, {"m_in_normal", 3}}},
    {&renderer_tech::TECH_WALL_WINDOW_LIGHT_PASSLIGHTVS, "TECH_WALL_WINDOW_LIGHT_PASSLIGHTVS", 0x311CB, 160,
     {{"vertex_attrib", 0}, {"m_in_textureCoord", 1}, {"m_in_TANGENT", 2}, {"m_in_normal", 3}}},
    {&renderer_tech::TECH_HIGHLIGHT_MODEL_MESH_PASSLIGHTPS, "TECH_HIGHLIGHT_MODEL_MESH_PASSLIGHTPS", 0x8020, 68,
     {{"vertex_attrib", 0}, {"m_normal", -1}}},
    {&renderer_tech::TECH_HIGHLIGHT_MODEL_MESH_LIGHT_PASSLIGHTPS, "TECH_HIGHLIGHT_MODEL_MESH_LIGHT_PASSLIGHTPS", 0x391CA, 96,
     {{"vertex_attrib", 0}, {"m_normal", 1}}},
    {&renderer_tech::TECH_HIGHLIGHT_MODEL_VECTOR_PASSLIGHTPS, "TECH_HIGHLIGHT_MODEL_VECTOR_PASSLIGHTPS", 0x8020, 68,
     {{"vertex_attrib", 0}, {"m_normal", 1}, {"m_height", 2}}},
    {&renderer_tech::TECH_HIGHLIGHT_MODEL_VECTOR_LIGHT_PASSLIGHTPS, "TECH_HIGHLIGHT_MODEL_VECTOR_LIGHT_PASSLIGHTPS", 0x391CA,
     96, {{"vertex_attrib", 0}, {"m_normal", 1}, {"m_height", 2}}},
    {&renderer_tech::TECH_HIGHT_GROUND_PASSLIGHTPS, "TECH_HIGHT_GROUND_PASSLIGHTPS", 0x311CA, 96, {{"vertex_attrib", 0}}},
    {&renderer_tech::TECH_COLOR_NM_BATCH_PASSLIGHTPS, "TECH_COLOR_NM_BATCH_PASSLIGHTPS", 0x20, 152,
     {{"vertex_attrib", 0}, {"m_normal", 1}, {"m_colorIndex", 2}, {"m_texcoord", 3}, {"m_tangent", 4}}},
    {&renderer_tech::TECH_COLOR_NM_LIGHT_BATCH_PASSLIGHTPS, "TECH_COLOR_NM_LIGHT_BATCH_PASSLIGHTPS", 0x311CA, 196,
     {{"vertex_attrib", 0}, {"m_normal", 1}, {"m_colorIndex", 2}, {"m_texcoord", 3}, {"m_tangent", 4}}},
    {&renderer_tech::TECH_COLOR_TEXTURE_NM_BATCH_PASSLIGHTPS, "TECH_COLOR_TEXTURE_NM_BATCH_PASSLIGHTPS", 0x20, 164,
     {{"vertex_attrib", 0}, {"m_normal", 1}, {"m_colorIndex", 2}, {"m_texcoord", 3}, {"m_tangent", 4}}},
    {&renderer_tech::TECH_COLOR_TEXTURE_NM_LIGHT_BATCH_PASSLIGHTPS, "TECH_COLOR_TEXTURE_NM_LIGHT_BATCH_PASSLIGHTPS",
     0x311CA, 208,
     {{"vertex_attrib", 0}, {"m_normal", 1}, {"m_colorIndex", 2}, {"m_texcoord", 3}, {"m_tangent", 4},
      {"m_lightTexcoord", 5}}},
    {&renderer_tech::TECH_BUILDING_WINDOW_UNITY_FRESNEL_LIGHT_PASSLIGHTPS,
     "TECH_BUILDING_WINDOW_UNITY_FRESNEL_LIGHT_PASSLIGHTPS", 0x391CA, 156,
     {{"vertex_attrib", 0}, {"m_in_TEXCOORD0", 1}, {"m_in_NORMAL", 2}, {"m_in_TANGENT", 3}}},
    {&renderer_tech::TECH_BUILDING_WINDOW_UNITY_LIGHT_PASSLIGHTPS, "TECH_BUILDING_WINDOW_UNITY_LIGHT_PASSLIGHTPS",
     0x391CA, 156, {{"vertex_attrib", 0}, {"m_in_TEXCOORD0", 1}, {"m_in_NORMAL", 2}, {"m_in_TANGENT", 3}}},
    {&renderer_tech::TECH_BULID_WALL_FOCUS_PASSLIGHTPS, "TECH_BULID_WALL_FOCUS_PASSLIGHTPS", 0x311CA, 108,
     {{"vertex_attrib", 0}, {"m_normal", 1}, {"m_colorIndex", 2}}},
    {&renderer_tech::TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS, "TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS", 0x20, 160,
     {{"vertex_attrib", 0}, {"m_normal", 1}, {"m_colorIndex", 2}, {"m_texcoord", 3}, {"m_tangent", 4}}},
    {&renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS, "TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS", 0x311CA,
     212, {{"vertex_attrib", 0}, {"m_normal", 1}, {"m_colorIndex", 2}, {"m_texcoord", 3}, {"m_tangent", 4}}},
    {&renderer_tech::TECH_COLOR_TEXTURE_LIGHT_WITH_REFLECTION_PASSLIGHTPS,
     "TECH_COLOR_TEXTURE_LIGHT_WITH_REFLECTION_PASSLIGHTPS", 0x311CA, 200,
     {{"vertex_attrib", 0}, {"m_normal", 1}, {"m_colorIndex", 2}, {"m_texcoord", 3}}},
};
// clang-format on

bool LcDeclaresMember(const GeneratedParamBlockDesc& block, const char* name) {
  for (uint32_t i = 0; i < block.count; ++i) {
    const GeneratedParamMember& m = block.members[i];
    // An entry that refers to a whole uniform block carries its name in block_name, a plain member
    // in name. Looking at the right one lets callers ask for "PipelineDirectLight" and
    // "fade_away_info" in the same way.
    const char* member = m.type == kGeneratedBlockReference ? m.block_name : m.name;
    if (member != nullptr && strcmp(member, name) == 0) return true;
  }
  return false;
}
bool LcDeclaresTexture(const GeneratedTextureTableDesc& table, const char* name) {
  for (uint32_t i = 0; i < table.count; ++i) {
    if (strcmp(table.slots[i].sampler_name, name) == 0) return true;
  }
  return false;
}

// Each stored mask is the table's, and its bits are exactly the pipeline
// inputs the stages declare; attributes sit at their locations; the own and
// pipeline members are at GL's std140 offsets; every active plain uniform
// of the program is a declared member.
TEST_F(LitColourGlTest, InterfacesMatchTablesAndGlReflection) {
  for (const LcRow& row : kLcRows) {
    SCOPED_TRACE(row.name);
    // The description comes from the library's table and the program from the built technique.
    // Both are looked up by the same id, so the test compares what is declared with what was
    // linked.
    const RendererTechniqueDesc* desc = FindTechniqueRoute(kTechniqueLibraryRenderer, *row.id);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->name, row.name);
    Technique* technique = rm_->FindTechnique(*row.id);
    ASSERT_NE(technique, nullptr);
    ShaderProgram* program = technique->GetPass(0)->GetProgram();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetPipelineFeatureMask(), row.mask);
    EXPECT_EQ(desc->vertex_stage->tag, row.stage_value);
    EXPECT_EQ(desc->pixel_stage->tag, row.stage_value);

    const GeneratedStageDesc& vs = *desc->vertex_stage;
    const GeneratedStageDesc& ps = *desc->pixel_stage;
    // For most features it does not matter which stage reads the input, so a declaration in either
    // one counts.
    const auto either = [&](const char* member) {
      return LcDeclaresMember(vs.pipeline_params, member) || LcDeclaresMember(ps.pipeline_params, member);
    };
    // Pairs each feature bit with the declaration that must go with it. The direct light needs
    // two, its block and the shadow texture. The last entry looks at the vertex stage alone, since
    // it is about where the SH block is read and not whether.
    const struct {
      uint32_t bit;
      bool declared;
    } inputs[] = {
        {kLitFeatureDirectLight,
         either("PipelineDirectLight") && LcDeclaresTexture(ps.pipeline_textures, "pre_shadow")},
        {kLitFeaturePointLights, either("ominiLightData")},
        {kLitFeatureExtraLights, either("lightMatrix")},
        {kLitFeatureSHAmbient, either("PipelineSHParams")},
        {kLitFeatureFog, LcDeclaresTexture(ps.pipeline_textures, "pre_fog")},
        {kLitFeaturePlaneReflection, either("plane_reflection_config")},
        {kLitFeatureEnvParam, either("PipelineEnvParam")},
        {kLitFeatureFadeAway, either("fade_away_info")},
        {kLitFeatureSSAO, LcDeclaresTexture(ps.pipeline_textures, "ssao_map")},
        {kLitFeatureSHInVertex, LcDeclaresMember(vs.pipeline_params, "PipelineSHParams")},
    };
    for (const auto& input : inputs) {
      // Compares in both directions: a bit without its input fails, and so does an input without
      // its bit.
      EXPECT_EQ((row.mask & input.bit) != 0, input.declared) << "bit 0x" << std::hex << input.bit;
    }

    const GLuint name = static_cast<OGLShaderProgram*>(program)->GetProgramName();
    // Fatal on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(vs.attribute_count, row.attributes.size());
    for (size_t i = 0; i < row.attributes.size(); ++i) {
      EXPECT_STREQ(vs.attributes[i].name, row.attributes[i].name);
      EXPECT_EQ(glGetAttribLocation(name, row.attributes[i].name), row.attributes[i].location)
          << row.attributes[i].name;
    }

    std::set<std::string> members;
    for (const GeneratedStageDesc* stage : {&vs, &ps}) {
      for (const GeneratedParamBlockDesc* block : {&stage->params, &stage->pipeline_params}) {
        SCOPED_TRACE(stage->name);
        if (block->count == 0) continue;
        std::vector<GLint> offsets;
        GLint size = 0;
        ASSERT_NO_FATAL_FAILURE(gl_test::RfStd140(*block, &offsets, &size));
        // GL's offsets cover plain members only, as references to whole blocks have none. k
        // therefore counts separately from m and advances only for members that are compared.
        size_t k = 0;
        for (uint32_t m = 0; m < block->count; ++m) {
          const GeneratedParamMember& member = block->members[m];
          if (member.type == kGeneratedBlockReference) continue;
          // Collects the names of both stages, own and pipeline, for the check of the active
          // uniforms after this loop.
          members.insert(member.name);
          EXPECT_EQ(member.offset, offsets[k++]) << member.name;
        }
        // GL reports the block size as a multiple of 16, so the declared size is rounded up before
        // the comparison: 20 becomes (20 + 15) & ~15 = 32, while 32 stays 32.
        EXPECT_EQ((block->size + 15u) & ~15u, static_cast<uint32_t>(size));
      }
    }
    GLint active = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &active);
    for (GLuint u = 0; u < static_cast<GLuint>(active); ++u) {
      char uniform[128] = {0};
      GLint count = 0;
      GLenum type = 0;
      glGetActiveUniform(name, u, sizeof uniform, nullptr, &count, &type, uniform);
      GLint block = -1;
      glGetActiveUniformsiv(name, 1, &u, GL_UNIFORM_BLOCK_INDEX, &block);
      // Members of uniform blocks are reported in this list as well, with a block index of 0 or
      // more. They and the samplers are no plain uniforms and are skipped.
      if (block >= 0 || type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE) continue;
      std::string key = uniform;
      // GL reports an array under its first element, so "m_uSubKeycolors[0]" is cut to
      // "m_uSubKeycolors" before the lookup.
      if (key.size() > 3 && key.compare(key.size() - 3, 3, "[0]") == 0) key.resize(key.size() - 3);
      // The check runs one way only. A declared member may well be missing from the active
      // uniforms, because the linker may drop what the shader does not use.
      EXPECT_EQ(members.count(key), 1u) << "an active uniform the stages do not list: " << key;
    }
  }
}

// --- roof light and the colour-light pixel stage -----------------------------------------

TEST_F(LitColourGlTest, RoofAlphaTestFadeAwayAndFaceUp) {
  const lit_cpu::LFrame fr = LcFromAbove();
  ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_BUILD_ROOF_LIGHT_PASSLIGHTPS, fr));
  // No bloom colour, so the drawn pixel is the lit colour with no emission added to it.
  Vec4("m_g_bloomColor", 0, 0, 0, 0);
  const struct {
    // The tested value is alpha times fade, and 0.01 itself is still drawn. Alpha 0.015 at fade
    // 0.5 gives 0.0075 and is discarded, unless a fade colour is enabled: then the fragment is
    // kept and blended towards that colour.
    const char* name;
    double alpha;
    double distant;
    int color_enable;
    bool drawn;
  } cases[] = {
      {"alpha at the scissor is drawn", 0.01, 1.0, 0, true},
      {"alpha below the scissor is discarded", 0.009, 1.0, 0, false},
      {"the fade value scales the tested alpha", 0.015, 0.5, 0, false},
      {"a fade colour keeps the fragment and blends it", 0.015, 0.5, 1, true},
      {"opaque", 1.0, 1.0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lit_cpu::Fade fade;
    fade.on = true;
    fade.distant = c.distant;
    fade.color_enable = c.color_enable;
    fade.color = {1.0, 0.0, 0.0, 1.0};
    // Called for each case, since the fade uniforms keep their values from one draw to the next.
    SetFade(fade);
    Vec4("m_g_color", 0.5f, 0.25f, 1.0f, static_cast<float>(c.alpha));
    DrawQuad("vertex_attrib");
    if (!c.drawn) {
      LcExpectCleared(Centre());
      continue;
    }
    lit_cpu::Rgba want{}, bloom{};
    // The reference takes the frame, the surface as colour, alpha and emission, the normal and the
    // fade, and writes the colour and the bloom pixel.
    lit_cpu::LPixel(fr, {{0.5, 0.25, 1.0}, c.alpha, {0, 0, 0}}, {0, 0, 1}, fade, &want, &bloom);
    LcExpectRgba(Centre(), want);
  }
  // The roof faces the world's up axis: an object transform that would
  // tilt a transformed normal leaves the light full.
  SetFade(lit_cpu::Fade{});
  // Column-major, so the third column is (1, 0, 1, 0) and x becomes x + z. The vector (0, 0, 1)
  // would turn into (1, 0, 1), 45 degrees off the light, and the pixel would be darker than the
  // 0.5 x 0.8 = 0.4 expected below.
  const float shear[16] = {1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1};
  Mat4("world_transform", shear);
  Vec4("m_g_color", 0.5f, 0.25f, 1.0f, 1.0f);
  DrawQuad("vertex_attrib");
  ExpectPixelNear(Centre(), 0.4, 0.2, 0.8, 1.0);
}

TEST_F(LitColourGlTest, ColourLightBloomAndFog) {
  const struct {
    const char* name;
    // The alpha of the fog is the share of the surface that still shows: 1 is clear air and 0
    // leaves the fog colour alone.
    lit_cpu::Rgba fog;
    double use_bloom;
  } cases[] = {
      {"clear fog leaves the colour", {0, 0, 0, 1}, 1.0},
      {"no bloom switch: bloom output black, colour still brightened", {0, 0, 0, 1}, 0.0},
      {"opaque fog: fog colour, no bloom", {0.3, 0.4, 0.5, 0}, 1.0},
      {"half fog", {0.2, 0.2, 0.2, 0.5}, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lit_cpu::LFrame fr = LcFromAbove();
    fr.fog = c.fog;
    fr.use_emissive_for_bloom = c.use_bloom;
    ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_COLOR_LIGHT_NORMAL_PASSLIGHTPS, fr));
    Vec4("m_g_color", 0.5f, 0.25f, 0.125f, 1.0f);
    Vec4("m_g_bloomColor", 0.2f, 0.1f, 0.0f, 0.0f);
    // A wall facing -x, lit by a light falling along +x.
    fr.light_direction = {1, 0, 0};
    // UseL copies the frame into the buffers at the moment of the call, so a change to `fr`
    // reaches the shader only through another call before the draw.
    ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_COLOR_LIGHT_NORMAL_PASSLIGHTPS, fr));
    Vec4("m_g_color", 0.5f, 0.25f, 0.125f, 1.0f);
    Vec4("m_g_bloomColor", 0.2f, 0.1f, 0.0f, 0.0f);
    Attrib("m_normal", -1, 0, 0, 0);
    DrawQuad("vertex_attrib");
    lit_cpu::Rgba want{}, bloom{};
    // The normal points against the way the light travels, so the wall is fully lit. The reference
    // gets the same changed frame that was just uploaded.
    lit_cpu::LPixel(fr, {{0.5, 0.25, 0.125}, 1.0, {0.2, 0.1, 0.0}}, {-1, 0, 0}, lit_cpu::Fade{true}, &want, &bloom);
    LcExpectRgba(Centre(), want);
    // The second output is checked in each case, because the fog and the bloom switch change it
    // separately from the colour.
    LcExpectRgba(Bloom(), bloom);
  }
}

// --- highlight wall (fake light) ---------------------------------------------------------

TEST_F(LitColourGlTest, HighlightStripeRepeatsUpTheWallUnderTheOverlay) {
  const lit_cpu::FFrame fr = LcFakeFrame();
  ASSERT_NO_FATAL_FAILURE(UseF(renderer_tech::TECH_BUILD_HIGHTLIGHT_PASSLIGHTPS, fr));
  // Stripe: two rows, red below v 0.5, green above; repeats (wrap) up.
  Texture("m_g_texSampler", 4, 1, 2, {255, 0, 0, 0, 0, 255, 0, 0}, false);
  // Acts on the texture that the Texture call just before left bound, so it has to follow that
  // call directly. Without the wrap a height above one repeat would not start the stripe again.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  Vec4("m_g_color", 1.0f, 1.0f, 1.0f, 0.5f);
  // Model heights up to 2 inside the clip volume.
  const float squash[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1};
  // Overrides the projection that UseF has set: a height of 2 lands at 0.2. It must stay after
  // UseF, which would put its own matrix back.
  Mat4("projection_matrix", squash);
  const struct {
    const char* name;
    float height;
    float repeat;
    uint8_t overlay_alpha;
    V3 albedo;
  } cases[] = {
      {"foot of the wall: overlay row 0 transparent, red stripe", 0.25f, 1.0f, 0, {1, 0, 0}},
      {"one repeat per 0.5 height: the next stripe row", 0.75f, 1.0f, 0, {0, 1, 0}},
      {"two repeats per unit: height 0.75 wraps to v 0.5", 0.75f, 2.0f, 0, {0, 1, 0}},
      {"two repeats per unit: height 0.6 wraps to v 0.2", 0.6f, 2.0f, 0, {1, 0, 0}},
      {"top of the wall: an opaque overlay hides the stripe", 2.0f, 1.0f, 255, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Overlay: row 0 (foot) clear, row 1 (top) blue with alpha per case.
    Texture("m_g_texSampler2", 5, 1, 2, {0, 0, 0, 0, 0, 0, 255, c.overlay_alpha}, false);
    // The expected colours depend on x alone. A stage that read one of the 7s as its repeat would
    // show in the first case: 0.25 x 7 = 1.75 wraps to 0.75, the green row instead of the red one.
    Vec4("m_g_TextureParam", c.repeat, 7.0f, 7.0f, 7.0f);
    Attrib("m_normal", 1, 0, 0, 0);
    // The corners share one height and one texture coordinate, so the whole quad shows a single
    // point of the wall and the centre pixel does not depend on interpolation.
    Draw({{"vertex_attrib", 3, {-1, -1, c.height, 1, -1, c.height, -1, 1, c.height, 1, 1, c.height}},
          {"m_texcoord", 2, {0.5f, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0}}});
    LcExpectRgba(Centre(), lit_cpu::FPixel(fr, c.albedo, 0.5, {0, 0, 0}, {1, 0, 0}, lit_cpu::Fade{true}));
  }
}

// --- colour index ------------------------------------------------------------------------

std::vector<float> LcPalette(int entries) {
  std::vector<float> p;
  // Red rises and green falls by 1/31 per entry, so a neighbouring entry gives another colour.
  // Entry 0 is (0, 1, 0.5) and entry 31 is (1, 0, 0.5); more than 32 entries would leave the range
  // 0..1.
  for (int i = 0; i < entries; ++i) p.insert(p.end(), {i / 31.0f, 1.0f - i / 31.0f, 0.5f, 1.0f});
  return p;
}

TEST_F(LitColourGlTest, ColourIndexPicksItsEntryAndLightsAsFacingUp) {
  const lit_cpu::FFrame fr = LcFakeFrame();
  ASSERT_NO_FATAL_FAILURE(UseF(renderer_tech::TECH_COLOR_INDEX_PASSLIGHTPS, fr));
  Vec4Array("m_g_subKeycolors", LcPalette(32));
  Float("m_g_alphaRatio", 0.5f);
  // The index is rounded to the nearest entry and then held inside the palette: 0.5 gives 1, 31.4
  // gives 31, 40 is cut to 31 and -3 is raised to 0.
  const struct {
    const char* name;
    float index;
    int entry;
  } cases[] = {{"31.4 rounds to 31", 31.4f, 31},
               {"0.5 rounds up to 1", 0.5f, 1},
               {"past the palette: the last entry", 40.0f, 31},
               {"below: the first", -3.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A constant attribute: every vertex gets the same index, so no interpolated value between two
    // entries can reach the pixel.
    Attrib("m_colorIndex", c.index, 0, 0, 0);
    DrawQuad("vertex_attrib");
    // This technique has no normal attribute, so the reference gets the up axis. The alpha of 0.5
    // is the palette's 1 times m_g_alphaRatio.
    LcExpectRgba(Centre(), lit_cpu::FPixel(fr, {c.entry / 31.0, 1.0 - c.entry / 31.0, 0.5}, 0.5, {0, 0, 0}, {0, 0, 1},
                                           lit_cpu::Fade{true}));
  }
}

TEST_F(LitColourGlTest, ColourIndexPrePassPacksClampedDepthAndMask) {
  ASSERT_NE(Use(renderer_tech::TECH_COLOR_INDEX_PASSPREZ), 0u);
  // The pre-pass needs neither lights nor pipeline blocks, so the test sets the camera itself
  // instead of going through UseL or UseF. The fade anchor must then be zeroed by hand as well.
  IdentityCamera();
  Opt4("anchor_pos", 0, 0, 0, 0);
  Float("mask_type", 0.6f);
  // A depth of 0 and a negative one must give the same pixel: the depth is clamped at 0 before it
  // is packed, and the mask goes to alpha.
  for (float z : {0.0f, -0.5f}) {
    SCOPED_TRACE(z);
    DrawQuad("vertex_attrib", z);
    ExpectPixelNear(Centre(), 0, 0, 0, 0.6);
  }
  // A positive depth lands in the coarse (blue) channel.
  DrawQuad("vertex_attrib", 0.5f);
  // Half of the byte range, 0.5 x 255 = 127.5, with one step allowed for the way it is rounded.
  EXPECT_NEAR(Centre().b, 128, 1);
}

TEST_F(LitColourGlTest, FakeLightColourGradesThroughTheLut) {
  const lit_cpu::FFrame fr = LcFakeFrame();
  ASSERT_NO_FATAL_FAILURE(UseF(renderer_tech::TECH_COLOR_FLIGHT_PASSLIGHTPS, fr));
  // An identity table: 32 slices of 32 x 32, texel (r, g) of slice b.
  std::vector<uint8_t> lut;
  // The loop order is the memory layout. A row of the texture is one green value and runs through
  // the 32 slices of blue with 32 red texels each, which makes the width of 1024. With the b and g
  // loops swapped, the two channels would trade places.
  for (int g = 0; g < 32; ++g)
    for (int b = 0; b < 32; ++b)
      for (int r = 0; r < 32; ++r) {
        lut.insert(lut.end(),
                   {static_cast<uint8_t>(lround(r * 255.0 / 31)), static_cast<uint8_t>(lround(g * 255.0 / 31)),
                    static_cast<uint8_t>(lround(b * 255.0 / 31)), 255});
      }
  Texture("m_g_texSamplerLut", 4, 1024, 32, lut, true);
  Vec4("m_vColor", 0.0f, 0.0f, 0.0f, 0.75f);
  Attrib("m_normal", 1, 0, 0, 0);
  // The curve at input 0, traced: log10(0.047996) is -1.3188, times 0.244161 is -0.3220, plus
  // 0.386036 is 0.0640.
  const double hdr_zero = 0.244161 * log10(0.047996) + 0.386036;
  // Checks the constant of the test itself, so that a typing error in the formula is not taken for
  // a fault of the shader.
  ASSERT_NEAR(hdr_zero, 0.0640, 0.0001);
  const struct {
    const char* name;
    float grade, hdr;
    double value;
  } cases[] = {{"grading off", 0.0f, 0.0f, 0.0},
               {"identity grade of 0", 1.0f, 0.0f, 0.0},
               {"HDR curve encodes 0 first", 1.0f, 1.0f, hdr_zero}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The uniform is a vec2: x switches the grading and y the HDR encoding before the lookup.
    glUniform2f(Location("m_g_lutParam"), c.grade, c.hdr);
    DrawQuad("vertex_attrib");
    // Black is the input on purpose: a lookup that skips the encoding returns 0 and not 0.064. The
    // second byte of tolerance allows for the table, whose entries are already rounded to bytes.
    LcExpectRgba(Centre(),
                 lit_cpu::FPixel(fr, {c.value, c.value, c.value}, 0.75, {0, 0, 0}, {1, 0, 0}, lit_cpu::Fade{true}), 2);
  }
}

TEST_F(LitColourGlTest, LitColourIndexUnderTheFrameLight) {
  const lit_cpu::LFrame fr = LcFromAbove();
  ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_COLOR_INDEX_LIGHT_PASSLIGHTPS, fr));
  Vec4Array("m_g_subKeycolors", LcPalette(32));
  Float("m_g_alphaRatio", 1.0f);
  Attrib("m_colorIndex", 99.0f, 0, 0, 0);  // clamped to the last entry
  DrawQuad("vertex_attrib");
  lit_cpu::Rgba want{}, bloom{};
  lit_cpu::LPixel(fr, {{1.0, 0.0, 0.5}, 1.0, {0, 0, 0}}, {0, 0, 1}, lit_cpu::Fade{true}, &want, &bloom);
  LcExpectRgba(Centre(), want);
  // The palette colour must not leak into the bloom output: without emission it is black, with
  // alpha 1.
  ExpectPixelNear(Bloom(), 0, 0, 0, 1);
  // Fade colour at fade value 0: the colour output is the fade colour.
  lit_cpu::Fade fade;
  fade.on = true;
  fade.distant = 0.0;
  fade.color_enable = 1;
  fade.color = {0.1, 0.2, 0.3, 0.4};
  // Only the fade changes here. Uniforms stay in the program, so the palette, the ratio and the
  // index from above still hold for this draw.
  SetFade(fade);
  DrawQuad("vertex_attrib");
  ExpectPixelNear(Centre(), 0.1, 0.2, 0.3, 0.4);
  ExpectPixelNear(Bloom(), 0, 0, 0, 1);

  // Walls: the horizontal normal faces the light, or away from it.
  lit_cpu::LFrame side = LcFromAbove();
  // The light now travels along -x, so the normal +x faces it and gets light and ambient, while -x
  // is turned away and is left with the ambient 0.2.
  side.light_direction = {-1, 0, 0};
  ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_COLOR_INDEX_LIGHT_NORMAL_PASSLIGHTPS, side));
  Vec4Array("m_g_subKeycolors", LcPalette(32));
  Float("m_g_alphaRatio", 1.0f);
  Attrib("m_colorIndex", 0.0f, 0, 0, 0);
  for (float nx : {1.0f, -1.0f}) {
    SCOPED_TRACE(nx);
    Attrib("m_normal", nx, 0, 0, 0);
    DrawQuad("vertex_attrib");
    lit_cpu::LPixel(side, {{0.0, 1.0, 0.5}, 1.0, {0, 0, 0}}, {nx, 0, 0}, lit_cpu::Fade{true}, &want, &bloom);
    LcExpectRgba(Centre(), want);
  }
}

// --- wall focus ----------------------------------------------------------------------------

std::vector<float> LcWallPalette() {
  std::vector<float> p;
  // Only red differs between the entries, in steps of 0.1. Entry 2 is (0.2, 0.2, 0.3), the wall's
  // own colour in the focus tests, and entry 0 is (0, 0.2, 0.3).
  for (int i = 0; i < 5; ++i) p.insert(p.end(), {0.1f * i, 0.2f, 0.3f, 1.0f});
  return p;
}
constexpr float kLcTop[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr float kLcBottom[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kLcStripe[4] = {0.0f, 1.0f, 0.0f, 1.0f};

TEST_F(LitColourGlTest, ColourFocusGradesTheLowestFloors) {
  // Set before UseL, which copies it into the projection. The highest quad of this test, at 9.5,
  // lands at 0.475.
  proj_z_ = 0.05f;
  const lit_cpu::LFrame fr = LcFromAbove();
  ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_BULID_WALL_FOCUS_PASSLIGHTPS, fr));
  Vec4Array("m_uSubKeycolors", LcWallPalette());
  Attrib("m_colorIndex", 2.0f, 0, 0, 0);
  Attrib("m_normal", 0, 0, 1, 0);
  Float("m_g_alphaRatio", 1.0f);
  Float("m_g_height", 3.0f);
  Vec4("m_g_topColor", kLcTop[0], kLcTop[1], kLcTop[2], kLcTop[3]);
  Vec4("m_g_bottomColor", kLcBottom[0], kLcBottom[1], kLcBottom[2], kLcBottom[3]);
  Vec4("m_g_stripeColor", kLcStripe[0], kLcStripe[1], kLcStripe[2], kLcStripe[3]);
  // The same colours as the uniforms above, for the reference. `own` is entry 2 of the wall
  // palette, picked by the index 2 set earlier.
  const V3 top{1, 0, 0}, bottom{0, 0, 1}, stripe{0, 1, 0}, own{0.2, 0.2, 0.3};
  // With a floor height of 3, z 4.5 is on floor 1, 9.5 on floor 3 and so above a band of three,
  // and -0.5 on floor -1. The stripe fills the top share `ratio` of a floor: 0.1 x 3 = 0.3, so 2.8
  // lies in it and 2.6 does not.
  const struct {
    const char* name;
    float idx, ratio, z;
    V3 albedo;
  } cases[] = {
      {"floor 0: the bottom colour", 3, 0, 1.5f, bottom},
      {"floor 1: two thirds towards the top", 3, 0, 4.5f, lit_cpu::Mix(bottom, top, 2.0 / 3.0)},
      {"floor 2: the top colour", 3, 0, 7.5f, top},
      {"above the band: the wall's own colour", 3, 0, 9.5f, own},
      {"below the ground: floor -1 takes the bottom colour", 3, 0, -0.5f, bottom},
      {"a single floor takes the top colour", 1, 0, 1.5f, top},
      {"0.2 below a floor's top: the stripe", 3, 0.1f, 2.8f, stripe},
      {"0.4 below it: no stripe", 3, 0.1f, 2.6f, bottom},
      {"no floors: guarded, the wall keeps its colour", 0, 0, 1.5f, own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Float("m_g_idx", c.idx);
    Float("m_g_ratio", c.ratio);
    DrawQuad("vertex_attrib", c.z);
    lit_cpu::Rgba want{}, bloom{};
    lit_cpu::LPixel(fr, {c.albedo, 1.0, {0, 0, 0}}, {0, 0, 1}, lit_cpu::Fade{}, &want, &bloom);
    LcExpectRgba(Centre(), want);
    // Emission stays black in each case: the focus colours are surface colour and must not glow.
    ExpectPixelNear(Bloom(), 0, 0, 0, 1);
  }
  // A half-transparent focus colour is an even mix with the wall colour.
  Vec4("m_g_bottomColor", kLcBottom[0], kLcBottom[1], kLcBottom[2], 0.5f);
  Float("m_g_idx", 3.0f);
  Float("m_g_ratio", 0.0f);
  DrawQuad("vertex_attrib", 1.5f);
  lit_cpu::Rgba want{}, bloom{};
  // The alpha is mixed like the colour: halfway between 0.5 of the focus colour and 1 of the wall
  // is 0.75. The colour comes to (0.1, 0.1, 0.65) before the light.
  lit_cpu::LPixel(fr, {lit_cpu::Mix(bottom, own, 0.5), 0.75, {0, 0, 0}}, {0, 0, 1}, lit_cpu::Fade{}, &want, &bloom);
  LcExpectRgba(Centre(), want);
}

// The textured walls: a wall along x facing -y, 10 long, 30 high.
class LcTexturedWall {
 public:
  static std::vector<DrawStream> Quad(float z) {
    // The whole quad stands for one point, 5 along the wall and 30 as its height. The height of
    // that point is z, and the x and y positions serve only to cover the target.
    return {{"vertex_attrib", 3, {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z}},
            {"m_texcoord", 2, {5, 30, 5, 30, 5, 30, 5, 30}}};
  }
};

TEST_F(LitColourGlTest, TexturedFocusShowsThePictureAndItsNormalMap) {
  proj_z_ = 0.05f;
  // The two directions are changed so that the wall normal catches the first light and the tangent
  // the second. As the lights differ in colour, the pixel tells which way the shaded normal
  // points.
  lit_cpu::FFrame fr = LcFakeFrame();
  fr.dir[0] = {0, -1, 0};  // light 1 along the wall normal
  fr.dir[1] = {1, 0, 0};   // light 2 along the wall
  ASSERT_NO_FATAL_FAILURE(UseF(renderer_tech::TECH_BUILD_WALL_TEXTURE_FOCUS_PASSLIGHTPS, fr));
  Vec4Array("m_uSubKeycolors", LcWallPalette());
  Attrib("m_colorIndex", 2.0f, 0, 0, 0);
  Attrib("m_in_normal", 0, -1, 0, 0);
  // x and y are the direction of the tangent and z is the wall's length, 10.
  Attrib("m_in_tangent", 1, 0, 10, 0);
  Float("m_g_alphaRatio", 1.0f);
  Float("m_g_height", 3.0f);
  // With both ratios at 0 no stripe is drawn, so the cases see just the band, the picture and the
  // palette colour.
  Float("m_g_ratio", 0.0f);
  Float("m_g_botratio", 0.0f);
  Vec4("m_g_topColor", kLcTop[0], kLcTop[1], kLcTop[2], kLcTop[3]);
  Vec4("m_g_bottomColor", kLcBottom[0], kLcBottom[1], kLcBottom[2], kLcBottom[3]);
  Vec4("m_g_stripeColor", kLcStripe[0], kLcStripe[1], kLcStripe[2], kLcStripe[3]);
  const struct {
    const char* name;
    float idx;
    uint8_t picture_alpha;
    // Bytes map to -1..1: (128, 128, 255) is about (0, 0, 1) and keeps the wall normal, (255, 128,
    // 128) is about (1, 0, 0) and turns it onto the tangent.
    std::vector<uint8_t> normal_texel;
    V3 albedo;
    V3 normal;
  } cases[] = {
      {"no picture, flat normal: palette colour facing the wall normal",
       0,
       0,
       {128, 128, 255, 255},
       {0.2, 0.2, 0.3},
       {0, -1, 0}},
      {"opaque picture", 0, 255, {128, 128, 255, 255}, {1.0, 0.5, 0.0}, {0, -1, 0}},
      {"the normal map turns the normal onto the tangent", 0, 255, {255, 128, 128, 255}, {1.0, 0.5, 0.0}, {1, 0, 0}},
      {"in the focus band: the bottom colour over the picture", 3, 255, {128, 128, 255, 255}, {0, 0, 1}, {0, -1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Texture("m_g_texSampler", 4, 1, 1, {255, 128, 0, c.picture_alpha}, false);
    Texture("m_g_normalSampler", 5, 1, 1, c.normal_texel, false);
    Float("m_g_idx", c.idx);
    Draw(LcTexturedWall::Quad(1.5f));
    // 128 stands for 0.004 and not exactly 0, so even the flat texel tilts the normal a little;
    // the tolerance of 2 makes room for that.
    LcExpectRgba(Centre(), lit_cpu::FPixel(fr, c.albedo, 1.0, {0, 0, 0}, c.normal, lit_cpu::Fade{true}), 2);
  }
}

// --- window light ------------------------------------------------------------------------------

class LcWindowWall {
 public:
  // A wall quad at height z of a building `height` high.
  static std::vector<DrawStream> Quad(float z, float height) {
    // The second texture coordinate carries the building's height, the same at all corners.
    // Together with z it gives the place on the wall, z / height, that the tests below reason
    // about.
    return {{"vertex_attrib", 3, {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z}},
            {"m_in_textureCoord", 2, {10, height, 10, height, 10, height, 10, height}}};
  }
};

TEST_F(LitColourGlTest, WindowLightRampAndFloorLayout) {
  // The highest quad is at 0.7 x 80 = 56 and lands at 0.56. It has to be set before UseL.
  proj_z_ = 0.01f;
  lit_cpu::LFrame fr;  // ambient only
  // White ambient and no other light: the drawn pixel equals the surface colour plus the emission,
  // so expected values can be written down without the reference.
  fr.ambient_color = {1, 1, 1};
  ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_WALL_WINDOW_LIGHT_PASSLIGHTPS, fr));
  Mat4("m_u_modelviewMatrix", gl_test::kDrawFixtureIdentity);
  Mat4("m_u_normalMatrix", gl_test::kDrawFixtureIdentity);
  Attrib("m_in_normal", 0, -1, 0, 0);
  Attrib("m_in_TANGENT", 1, 0, 100, 0);
  Texture("m_windowNormal", 4, 1, 1, {128, 128, 255, 255}, false);
  Texture("m_windowEmission", 5, 1, 1, {255, 255, 255, 255}, false);
  // Picture rows bottom to top: red, green, blue, white.
  Texture("m_windowColor", 6, 1, 4, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}, false);

  // The ramp on a dark wall: a 60 high building has two floors, the
  // picture two, so the picture height is the wall's; lit height 30 (0.5),
  // feather 1.2 m (0.1).
  Vec4("m_u_color", 0, 0, 0, 1);
  Float("m_u_emissionIntersity", 1.0f);
  Vec4("m_u_vecParam2", 2, 0, 0, 0);
  // The ramp falls from 1 to 0 over the feather just below the lit height. In fractions of the
  // wall that is from 0.4 to 0.5, so 0.45 gives (0.5 - 0.45) / 0.1 = 0.5, and 0.3 is fully lit.
  Vec4("m_u_vecParam", 1, 30, 1.2f, 0);
  const struct {
    float v;
    double light;
  } ramp[] = {{0.3f, 1.0}, {0.45f, 0.5}, {0.5f, 0.0}, {0.6f, 0.0}};
  for (const auto& c : ramp) {
    SCOPED_TRACE(c.v);
    Draw(LcWindowWall::Quad(c.v * 60.0f, 60.0f));
    ExpectPixelNear(Centre(), c.light, c.light, c.light, 1.0);
  }
  // A lit height of 0 leaves every window dark.
  Vec4("m_u_vecParam", 1, 0, 1.2f, 0);
  // z 3 is 0.05 of the height, well inside the part that was lit before, so the dark pixel comes
  // from the lit height of 0.
  Draw(LcWindowWall::Quad(3.0f, 60.0f));
  ExpectPixelNear(Centre(), 0, 0, 0, 1);

  // Floors: one picture floor repeated over the building's floors; at 0.7
  // of the height the picture is read at 1 - fract(0.7 x floors).
  Float("m_u_emissionIntersity", 0.0f);
  Vec4("m_u_vecParam2", 1, 0, 0, 0);
  Vec4("m_u_vecParam", 1, 0, 1, 1);  // the picture's colour
  // The picture has four rows. One floor: 1 - 0.7 = 0.3, times 4 is row 1, green. Two floors: 1 -
  // fract(1.4) = 0.6, row 2, blue. Three floors: 1 - fract(2.1) = 0.9, row 3, white.
  const struct {
    float height;
    int floors;
    V3 row;
  } floors[] = {{10, 1, {0, 1, 0}}, {30, 2, {0, 0, 1}}, {60, 2, {0, 0, 1}}, {80, 3, {1, 1, 1}}};
  for (const auto& c : floors) {
    SCOPED_TRACE(c.height);
    Draw(LcWindowWall::Quad(0.7f * c.height, c.height));
    ExpectPixelNear(Centre(), c.row.x, c.row.y, c.row.z, 1.0);
  }
}

// --- highlight models ----------------------------------------------------------------------

TEST_F(LitColourGlTest, HighlightMeshGradientFollowsTheAbsoluteHeight) {
  const lit_cpu::FFrame fr = LcFakeFrame();
  ASSERT_NO_FATAL_FAILURE(UseF(renderer_tech::TECH_HIGHLIGHT_MODEL_MESH_PASSLIGHTPS, fr));
  Texture("m_g_texSampler1", 4, 1, 1, {255, 255, 255, 255}, false);
  Texture("m_g_texSampler2", 5, 1, 1, {128, 128, 128, 128}, false);
  Vec4("m_g_bottomColor", 0, 0, 1, 1);
  Vec4("m_g_topColor", 1, 0, 0, 1);
  Vec4("m_g_emissionColor", 0, 0.5f, 0, 0);
  Vec4("m_g_param0", 1, 1, 0, 0);
  Vec4("m_g_param1", 0, 0, 0, 0);
  Vec4("m_g_param2", 0, 0.5f, 0, 0);
  Float("m_g_total_height", 2.0f);  // the unlit stage reads no normal
  // The gradient uses the distance from height 0 without its sign: 0.5 and -0.5 over a total of 2
  // both give h = 0.25, so both draws must yield the same pixel.
  for (float z : {0.5f, -0.5f}) {
    SCOPED_TRACE(z);
    DrawQuad("vertex_attrib", z);
    // h = 0.25: half the gradient plus half the emission colour (unlit).
    const double band = 0.5 * 128 / 255.0;
    // A quarter of the way from blue to red is (0.25, 0, 0.75), and half of it is drawn. Green
    // comes from the emission colour alone: 0.5 x 128 / 255 = 0.251.
    ExpectPixelNear(Centre(), 0.5 * 0.25, band * 1.0, 0.5 * 0.75, 0.5, 1);
  }
}

TEST_F(LitColourGlTest, GroundHighlightDiscIsLitAndCutAtItsRadius) {
  const lit_cpu::LFrame fr = LcFromAbove();
  ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_HIGHT_GROUND_PASSLIGHTPS, fr));
  Mat4("m_g_modelMatrix", gl_test::kDrawFixtureIdentity);
  glUniform2f(Location("m_m_pos"), 0.0f, 0.0f);
  Vec4("m_m_color", 0.5f, 0.25f, 1.0f, 0.8f);
  Float("m_m_innerScale", 0.5f);
  Float("m_m_alpha", 0.0f);
  // An offset added to the alpha: 0.8 - 0.2 gives the 0.6 expected below.
  Float("m_m_blendAlpha", -0.2f);
  // The centre pixel lies 0.125 x sqrt(2) from the disc's centre.
  const double r = 0.125 * sqrt(2.0);
  // With radius 1 and inner scale 0.5 the pixel, about 0.177 from the centre, is inside the inner
  // part, where the disc has its full alpha.
  Float("m_m_curRadius", 1.0f);
  DrawQuad("vertex_attrib");
  lit_cpu::Rgba want{}, bloom{};
  lit_cpu::LPixel(fr, {{0.5, 0.25, 1.0}, 0.6, {0, 0, 0}}, {0, 0, 1}, lit_cpu::Fade{}, &want, &bloom);
  LcExpectRgba(Centre(), want);
  ExpectPixelNear(Bloom(), 0, 0, 0, 1);
  // Just inside the radius: drawn, its edge alpha 0 before the offsets.
  Float("m_m_curRadius", static_cast<float>(r * 1.001));
  Float("m_m_blendAlpha", 0.2f);
  DrawQuad("vertex_attrib");
  // At the rim the disc's own alpha has run out, so what is left is the offset of 0.2. The radius
  // is 0.1 percent larger than the distance, which leaves a tiny rest for the tolerance.
  EXPECT_NEAR(Centre().a, gl_test::DrawByte(0.2), 2);
  // Beyond it: discarded.
  Float("m_m_curRadius", static_cast<float>(r * 0.99));
  // The offset is still 0.2 here, so the fragment would be visible if the stage went by alpha. The
  // cleared pixel shows that the cut is made by the radius.
  DrawQuad("vertex_attrib");
  LcExpectCleared(Centre());
}

// --- normal-mapped batches -------------------------------------------------------------------

TEST_F(LitColourGlTest, NormalMappedBatchReadsTheFloorCoordinate) {
  const lit_cpu::FFrame fr = LcFakeFrame();
  ASSERT_NO_FATAL_FAILURE(UseF(renderer_tech::TECH_COLOR_NM_BATCH_PASSLIGHTPS, fr));
  Vec4Array("m_uSubKeycolors", LcWallPalette());
  Int("m_is3dView", 0);
  Float("m_g_2d_height", 1000.0f);
  Float("m_g_build_scale", 1.0f);
  Vec4("m_reduce_heights", 100, 200, 300, 400);
  // Scales of 1 leave the heights as they are, whichever height band applies.
  Vec4("m_reduce_scales", 1, 1, 1, 1);
  Float("m_g_alphaRatio", 1.0f);
  Attrib("m_normal", 0, 0, 1, 0);
  Attrib("m_colorIndex", 0, 0, 0, 0);
  Attrib("m_tangent", 1, 0, 0, 0);
  // Texel (0, 0) turns the normal onto the tangent; the others are flat.
  Texture("m_g_normalSampler", 4, 2, 2, {255, 128, 0, 255, 128, 128, 255, 255, 128, 128, 255, 255, 128, 128, 255, 255},
          false);
  // u is 0.75, the right column, which is flat. The first case still sees the corner texel, so
  // there the coordinate is replaced and not just flipped. On floor 2, v 0.25 is flipped to 0.75;
  // on floor 3, v 1.25 wraps to 0.25 and is flipped to 0.75 as well.
  const struct {
    const char* name;
    float floor_value, v;
    V3 normal;
  } cases[] = {
      {"above floor 2 below v 1: the map's corner", 3, 0.25f, {1, 0, 0}},
      {"floor 2: v flipped, (0.75, 0.75)", 2, 0.25f, {0, 0, 1}},
      {"v wraps: 1.25 reads 0.75", 3, 1.25f, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The third component is the floor value, not a texture coordinate.
    Attrib("m_texcoord", 0.75f, c.v, c.floor_value, 0);
    DrawQuad("vertex_attrib");
    LcExpectRgba(Centre(), lit_cpu::FPixel(fr, {0.0, 0.2, 0.3}, 1.0, {0, 0, 0}, c.normal, lit_cpu::Fade{}), 2);
  }
}

// --- building windows --------------------------------------------------------------------------

TEST_F(LitColourGlTest, BuildingWindowTopFloorsAndRimClamp) {
  lit_cpu::LFrame fr;  // ambient only
  fr.ambient_color = {1, 1, 1};
  proj_z_ = 0.005f;
  // Sets what the two techniques share, once in each program. Uniforms stay with their program, so
  // the UseL calls further down refresh the pipeline inputs and leave these values in place. The
  // tangent and units 5 and 6 are context state, and they carry over because m_in_TANGENT has
  // location 3 in both programs.
  for (uint64_t id : {renderer_tech::TECH_BUILDING_WINDOW_UNITY_LIGHT_PASSLIGHTPS,
                      renderer_tech::TECH_BUILDING_WINDOW_UNITY_FRESNEL_LIGHT_PASSLIGHTPS}) {
    ASSERT_NO_FATAL_FAILURE(UseL(id, fr));
    Mat4("m_u_modelviewMatrix", gl_test::kDrawFixtureIdentity);
    Mat4("m_u_normalMatrix", gl_test::kDrawFixtureIdentity);
    glUniform2f(Location("m_u_texScale"), 1.0f, 1.0f);
    Float("m_g_build_scale", 1.0f);
    Float("m_g_2d_height", 1000.0f);
    for (const char* c : {"m_u_bottomColor", "m_u_topColor", "m_u_falseA0Color1", "m_u_falseA0Color2"}) {
      Vec4(c, 1, 1, 1, 1);
    }
    Vec4("m_u_emissionColor", 0, 0, 0, 0);
    Vec4("m_u_param0", 1, 1, 1, 1);
    Float("m_u_spacefloorNum", 0.0f);
    Vec4("m_u_specColor", 0, 0, 0, 0);
    Float("m_u_specStrength", 0.0f);
    Attrib("m_in_TANGENT", 0, 1, 100, 0);
    Texture("m_texNormal", 5, 1, 1, {128, 128, 255, 255}, false);
    Texture("m_texCombinedMRE", 6, 1, 1, {0, 0, 0, 255}, false);
  }

  // The second technique: the top floors read one column of the picture
  // (red left, green right); without a floor count there are none.
  ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_BUILDING_WINDOW_UNITY_LIGHT_PASSLIGHTPS, fr));
  Texture("m_texColor", 4, 2, 1, {255, 0, 0, 255, 0, 255, 0, 255}, false);
  Vec4("m_u_rimColor", 0, 0, 0, 0);
  Float("m_u_rimStrength", 0.0f);
  Float("m_u_rimPower", 1.0f);
  Float("m_u_spacefloorColorU", 0.75f);
  Attrib("m_in_NORMAL", 1, 0, 0, 0);
  // The point lies at 25 of 100 along the wall, the red left half of the picture. At height 90 of
  // 100 with ten floors it belongs to the top floors, which read the column u = 0.75, the green
  // half, wherever the point is along the wall.
  const struct {
    float floors;
    V3 colour;
  } tops[] = {{0.0f, {1, 0, 0}}, {10.0f, {0, 1, 0}}};
  for (const auto& c : tops) {
    SCOPED_TRACE(c.floors);
    Float("m_u_texfloorNum", c.floors);
    Draw({{"vertex_attrib", 3, {-1, -1, 90, 1, -1, 90, -1, 1, 90, 1, 1, 90}},
          {"m_in_TEXCOORD0", 2, {25, 100, 25, 100, 25, 100, 25, 100}}});
    ExpectPixelNear(Centre(), c.colour.x, c.colour.y, c.colour.z, 1.0);
  }

  // The Fresnel technique: a black picture lit only by the rim term, whose
  // factor (1000 x 1.707) is clamped at 100.
  ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_BUILDING_WINDOW_UNITY_FRESNEL_LIGHT_PASSLIGHTPS, fr));
  Texture("m_texColor", 4, 1, 1, {0, 0, 0, 255}, false);
  // Small on purpose: times the clamped factor of 100 it gives 0.1, 0.2 and 0.3. Without the clamp
  // 0.001 x 1707 would saturate the channels at 1.
  Vec4("m_u_rimColor", 0.001f, 0.002f, 0.003f, 0);
  Float("m_u_rimStrength", 1000.0f);
  Float("m_u_rimPower", 1.0f);
  Float("m_u_texfloorNum", 1.0f);
  Attrib("m_in_NORMAL", 1, 0, 0, 0);
  Draw({{"vertex_attrib", 3, {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0}},
        {"m_in_TEXCOORD0", 2, {25, 100, 25, 100, 25, 100, 25, 100}}});
  ExpectPixelNear(Centre(), 0.1, 0.2, 0.3, 1.0);
}

// --- lit batch, reflection and the self-contained light ----------------------------------

TEST_F(LitColourGlTest, LitBatchDiscardsBelowTheScissorAndAddsBloom) {
  const lit_cpu::LFrame fr = LcFromAbove();
  ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_COLOR_LIGHT_BATCH_PASSLIGHTPS, fr));
  std::vector<float> colors, blooms;
  for (int i = 0; i < 5; ++i) {
    // The palette alpha of 0.02 puts the scissor of 0.01 within reach of the ratio. Halving a
    // float is exact, so 0.02 x 0.5 meets the limit and does not fall just below it.
    colors.insert(colors.end(), {0.2f * i, 0.5f, 1.0f - 0.2f * i, 0.02f});
    blooms.insert(blooms.end(), {0.0f, 0.05f * i, 0.0f, 0.0f});
  }
  Vec4Array("m_uSubKeycolors", colors);
  Vec4Array("m_uSubKeyBloomcolors", blooms);
  Int("m_is3dView", 1);
  Mat4("m_g_normalRTS", gl_test::kDrawFixtureIdentity);
  Float("m_g_normalZ", 1.0f);
  Float("m_g_2d_height", 1000.0f);
  Float("m_g_build_scale", 1.0f);
  Vec4("m_reduce_heights", 100, 200, 300, 400);
  Vec4("m_reduce_scales", 1, 1, 1, 1);
  Attrib("m_normal", 0, 0, 1, 0);
  // The index and the expected entry are separate fields because the index may lie outside the
  // five entries: 9 is held at 4.
  const struct {
    const char* name;
    float index;
    float ratio;  // alpha 0.02 x ratio
    int entry;
    bool drawn;
  } cases[] = {{"0.01 is drawn", 2.0f, 0.5f, 2, true},
               {"0.009 is discarded", 2.0f, 0.45f, 2, false},
               {"index past the palette: the last entry", 9.0f, 1.0f, 4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Attrib("m_colorIndex", c.index, 0, 0, 0);
    Float("m_g_alphaRatio", c.ratio);
    DrawQuad("vertex_attrib", 0.5f);
    if (!c.drawn) {
      LcExpectCleared(Centre());
      continue;
    }
    lit_cpu::Rgba want{}, bloom{};
    lit_cpu::LPixel(fr, {{0.2 * c.entry, 0.5, 1.0 - 0.2 * c.entry}, 0.02 * c.ratio, {0, 0.05 * c.entry, 0}}, {0, 0, 1},
                    lit_cpu::Fade{}, &want, &bloom);
    LcExpectRgba(Centre(), want);
    LcExpectRgba(Bloom(), bloom);
  }
}

TEST_F(LitColourGlTest, CubeReflectionIsAddedAsEmission) {
  const lit_cpu::LFrame fr = LcFromAbove();
  // The plain colour technique as the reference.
  ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_COLOR_LIGHT_PASSLIGHTPS, fr));
  Vec4("m_g_color", 0.5f, 0.25f, 0.125f, 1.0f);
  Vec4("m_g_bloomColor", 0.1f, 0.0f, 0.0f, 0.0f);
  DrawQuad("vertex_attrib");
  // Kept before the next technique draws over the target; the weight-0 draw is compared with it.
  const DrawPixel plain = Centre();

  ASSERT_NO_FATAL_FAILURE(UseL(renderer_tech::TECH_COLOR_LIGHT_WITH_REFLECTION_PASSLIGHTPS, fr));
  GLuint cube = 0;
  glGenTextures(1, &cube);
  // Added to the fixture's list of textures, as this test does not delete the cube map itself.
  textures_.push_back(cube);
  glActiveTexture(GL_TEXTURE4);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  const uint8_t texel[4] = {0, 64, 128, 255};
  // The six face targets are consecutive enum values. A cube map is complete only with all six
  // faces, and as they share one texel here, the direction of the reflection does not influence
  // the result.
  for (int f = 0; f < 6; ++f) {
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  }
  // The default minification filter needs mipmaps. Only level 0 exists, so without this the cube
  // map would be incomplete and read as black.
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  Int("m_g_texSampler", 4);
  Mat4("m_g_iblMatrix", gl_test::kDrawFixtureIdentity);
  Float("m_g_iblRoughness", 0.0f);
  // The colours are set again because this is another program with uniforms of its own.
  Vec4("m_g_color", 0.5f, 0.25f, 0.125f, 1.0f);
  Vec4("m_g_bloomColor", 0.1f, 0.0f, 0.0f, 0.0f);
  Float("m_g_iblWeight", 0.0f);
  DrawQuad("vertex_attrib", -0.5f);
  const DrawPixel weightless = Centre();
  // Exact equality, with no tolerance: a weight of 0 must leave nothing of the cube map in the
  // pixel.
  EXPECT_EQ(weightless.r, plain.r);
  EXPECT_EQ(weightless.g, plain.g);
  EXPECT_EQ(weightless.b, plain.b);
  EXPECT_EQ(weightless.a, plain.a);
  Float("m_g_iblWeight", 0.5f);
  DrawQuad("vertex_attrib", -0.5f);
  lit_cpu::Rgba want{}, bloom{};
  // The cube texel is added to the bloom colour as emission, scaled by the weight of 0.5 and
  // otherwise linear: 0.5 x 64 / 255 = 0.125 in green.
  lit_cpu::LPixel(fr, {{0.5, 0.25, 0.125}, 1.0, {0.1, 0.5 * 64 / 255.0, 0.5 * 128 / 255.0}}, {0, 0, 1}, lit_cpu::Fade{},
                  &want, &bloom);
  LcExpectRgba(Centre(), want);
  LcExpectRgba(Bloom(), bloom);
}

// --- textured wall batches ----------------------------------------------------------------

// Palette entry i of the wall tests and its bloom colour.
lit_cpu::V3 LcWallColour(int i) { return {0.1 + 0.2 * i, 0.5, 0.9 - 0.2 * i}; }
// Green only, at most 0.08 for entry 4, so the sum with a lit palette colour can be told apart
// from the colour alone.
lit_cpu::V3 LcWallBloom(int i) { return {0.0, 0.02 * i, 0.0}; }

// Adds the setup shared by the textured wall tests. UseWalls puts each optional effect (strip,
// facade picture, normal map, rim, specular, emissive switch) in its neutral state, so a test
// states only what it wants to differ, after the call.
class LitWallBatchGlTest : public LitColourGlTest {
 protected:
  // The technique `id` lit by `fr`, a five-entry palette, no height bands,
  // the 3D view with an identity normal matrix, a clear strip, and no
  // facade picture or normal map.
  void UseWalls(uint64_t id, const lit_cpu::LFrame& fr) {
    // Must come before UseL, which copies the scale into the projection block.
    proj_z_ = kLcWallProjectionZ;
    ASSERT_NO_FATAL_FAILURE(UseL(id, fr));
    std::vector<float> colors, blooms;
    for (int i = 0; i < 5; ++i) {
      const lit_cpu::V3 c = LcWallColour(i), b = LcWallBloom(i);
      colors.insert(colors.end(), {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z), 1.0f});
      blooms.insert(blooms.end(), {static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z), 0.0f});
    }
    Vec4Array("m_uSubKeycolors", colors);
    Vec4Array("m_uSubKeyBloomcolors", blooms);
    Int("m_is3dView", 1);
    Mat4("m_g_normalRTS", gl_test::kDrawFixtureIdentity);
    Float("m_g_normalZ", 1.0f);
    Float("m_g_2d_height", 1000.0f);
    Float("m_g_build_scale", 1.0f);
    // The first band starts at 1000, above the heights drawn in these tests, so the wall is not
    // scaled.
    Vec4("m_reduce_heights", 1000, 2000, 3000, 4000);
    Vec4("m_reduce_scales", 1, 1, 1, 1);
    Float("m_g_alphaRatio", 1.0f);
    // These inputs exist in some of the wall techniques only, so the optional setters are used.
    OptF("m_g_useEmissiveChannel", 0.0f);
    OptF("m_g_useWallColorTex", 0.0f);
    OptF("m_g_useNormalMap", 0.0f);
    OptF("m_g_normalIntersity", 1.0f);
    for (const char* m : {"m_u_rimColor", "m_u_specColor"}) Opt4(m, 0, 0, 0, 0);
    OptF("m_u_rimPower", 1.0f);
    OptF("m_u_rimStrength", 0.0f);
    OptF("m_u_specStrength", 0.0f);
    // A fully transparent strip leaves the wall colour visible.
    Texture("m_g_texSampler", 4, 1, 1, {0, 0, 0, 0}, false);
    if (id == renderer_tech::TECH_COLOR_TEXTURE_LIGHT_WITH_REFLECTION_PASSLIGHTPS) {
      // The cube map on a unit of its own (a 2D and a cube sampler may not
      // share one); black until a test fills it.
      Cube(kLcWallCubeUnit, {0, 0, 0, 255});
    }
    Attrib("m_normal", 0, 0, 37.0f, 0);  // z: the wall length, not part of the normal
    Attrib("m_colorIndex", 1, 0, 0, 0);
    Attrib("m_texcoord", 0, 0, 0, 0);
    // The reflection variant has no m_tangent attribute, so the location is -1 there and the value
    // is skipped.
    const GLint tangent = glGetAttribLocation(program_, "m_tangent");
    if (tangent >= 0) Attrib("m_tangent", 1, 0, 0, 0);
  }
  // A 1 x 1 cube map of `texel` on `unit` for m_g_texSampler2.
  void Cube(int unit, const std::vector<uint8_t>& texel) {
    // Each call makes a new texture and leaves it bound to `unit`, so the last call decides what
    // the shader samples. The sampler uniform goes to the current program, which is why the call
    // belongs after UseL.
    GLuint cube = 0;
    glGenTextures(1, &cube);
    textures_.push_back(cube);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    for (int f = 0; f < 6; ++f) {
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Int("m_g_texSampler2", unit);
  }
  // The quad at final height `z` (the projection's z scale keeps heights up
  // to 1000 inside the clip volume).
  void DrawAt(float z) { DrawQuad("vertex_attrib", z); }

  static constexpr float kLcWallProjectionZ = 1.0f / 1000.0f;
  static constexpr int kLcWallCubeUnit = 5;
};

// The default-light walls take the palette colour, are lit by the frame
// along the normal (x, y of the stream, z the normal-z switch), emit the
// palette's bloom colour (or their own colour with the emissive switch),
// and are discarded below alpha 0.01 (after the alpha ratio); the unlit
// pass writes the colour and the emission without the lights.
TEST_F(LitWallBatchGlTest, WallsAreLitByTheFrameAndDiscardedBelowTheScissor) {
  const lit_cpu::LFrame fr = LcFromAbove();
  const struct {
    const char* name;
    uint64_t id;
    // normal_x goes into the attribute and normal_z into m_g_normalZ; the z of the attribute
    // itself holds the wall's length.
    float normal_x, normal_z;
    float index;
    int entry;
    float ratio;
    bool emissive;
    bool drawn;
  } cases[] = {
      {"roof faces the light", renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS, 0, 1, 1, 1, 1, false, true},
      {"wall across the light: ambient only", renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS, 1, 0, 2.4f, 2,
       1, false, true},
      {"emissive switch emits the colour", renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS, 0, 1, 3, 3, 1,
       true, true},
      {"index past the palette: the last entry", renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS, 0, 1, 9, 4,
       1, false, true},
      {"alpha 0.01 is drawn", renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS, 0, 1, 1, 1, 0.01f, false,
       true},
      {"alpha 0.009 is discarded", renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS, 0, 1, 1, 1, 0.009f, false,
       false},
      {"reflection variant discards too", renderer_tech::TECH_COLOR_TEXTURE_LIGHT_WITH_REFLECTION_PASSLIGHTPS, 0, 1, 1,
       1, 0.009f, false, false},
      {"unlit pass", renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTUNLIT, 0, 1, 1, 1, 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs anew for each case, so the ratio, the index or the emissive switch of one case cannot
    // carry over into the next.
    ASSERT_NO_FATAL_FAILURE(UseWalls(c.id, fr));
    Float("m_g_normalZ", c.normal_z);
    Attrib("m_normal", c.normal_x, 0, 37.0f, 0);
    Attrib("m_colorIndex", c.index, 0, 0, 0);
    Float("m_g_alphaRatio", c.ratio);
    OptF("m_g_useEmissiveChannel", c.emissive ? 1.0f : 0.0f);
    DrawAt(0.5f);
    if (!c.drawn) {
      LcExpectCleared(Centre());
      continue;
    }
    const lit_cpu::V3 colour = LcWallColour(c.entry);
    const lit_cpu::V3 emission = c.emissive ? colour : LcWallBloom(c.entry);
    lit_cpu::Rgba want{}, bloom{};
    if (c.id == renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTUNLIT) {
      // No light and no ambient: surface colour and emission are simply added. The bloom output is
      // not compared for this pass.
      const lit_cpu::V3 rgb = emission + colour;
      want = {rgb.x, rgb.y, rgb.z, c.ratio};
    } else {
      // The wall turned along x is at right angles to the light from above, so it is left with the
      // ambient 0.2 and its emission.
      lit_cpu::LPixel(fr, {colour, c.ratio, emission}, {c.normal_x, 0, c.normal_z}, lit_cpu::Fade{}, &want, &bloom);
      LcExpectRgba(Bloom(), bloom);
    }
    LcExpectRgba(Centre(), want);
  }
}

// The facade picture repeats a whole number of times along the wall (about
// one per 400 units) and holds whole rows of 40 up the building (ten rows a
// picture); the strip is read at v 0 at the foot (below height 1) and v 1
// above; without the facade switch the picture is not seen. Lit by an
// ambient of 1 only, the pixel is the surface colour.
TEST_F(LitWallBatchGlTest, FacadePictureRepeatsAlongAndUpTheWallAndTheStripOverlaysIt) {
  lit_cpu::LFrame fr;
  fr.ambient_color = {1, 1, 1};
  ASSERT_NO_FATAL_FAILURE(UseWalls(renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS, fr));
  // The picture: 8 columns x 10 rows, red the column, green the row.
  constexpr int kCols = 8, kRows = 10;
  std::vector<uint8_t> picture;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      // Column and row can be read off the pixel: steps of 30 in red and 25 in green are far wider
      // than the tolerance, and the largest values, 226 and 237, still fit in a byte.
      picture.insert(picture.end(), {static_cast<uint8_t>(16 + 30 * col), static_cast<uint8_t>(12 + 25 * row), 0, 255});
    }
  }
  Texture("m_g_texSampler2", 5, kCols, kRows, picture, false);
  Texture("m_g_normalSampler", 6, 1, 1, {128, 128, 255, 255}, false);
  // Colour-fade factor 1: the near (picture) colour.
  Vec4("m_far_fade_param", 300, 600, 1, 1);
  Vec4("m_far_fade_color_param", 300, 600, 1, 1);
  Attrib("m_normal", 0, 0, 37.0f, 0);
  // 1000 / 400 = 2.5 is rounded to 3 pictures of 333.3 each, so 416.7 along the wall is 1.25
  // pictures: 0.25 x 8 gives column 2. Up a 400 high wall fit 400 / 40 = 10 rows, the whole
  // picture, and z 248 is row 6.2. A wall 20 high shows one row, so its heights stay in row 0.
  const struct {
    const char* name;
    float along, height, length;  // m_texcoord x, y; the wall length
    float z;                      // final height
    bool facade;
    int col, row;  // the picture texel seen; -1: the palette colour or the strip
    bool strip;
  } cases[] = {
      {"1000 long: 3 pictures, a quarter into the second", 1000.0f / 3 * 1.25f, 400, 1000, 0.5f, true, 2, 0, false},
      {"100 long: one picture over the whole wall", 25, 400, 100, 0.5f, true, 2, 0, false},
      {"400 high: 10 rows, one picture up the wall", 25, 400, 100, 0.62f * 400, true, 2, 6, false},
      {"20 high: one row, the first tenth of the picture", 25, 20, 100, 0.75f, true, 2, 0, false},
      {"20 high at the top: still inside the first tenth", 25, 20, 100, 0.9f, true, 2, 0, false},
      {"no facade switch: the palette colour", 25, 400, 100, 0.5f, false, -1, -1, false},
      {"no facade switch above the foot: the strip", 25, 400, 100, 50, false, -1, -1, true},
      {"the strip covers the picture above the foot", 25, 400, 100, 50, true, -1, -1, true},
  };
  // The strip: its lower row clear, its upper row opaque blue, or clear
  // where the case looks at the picture.
  const std::vector<uint8_t> blue_top = {0, 0, 0, 0, 0, 0, 255, 255};
  const std::vector<uint8_t> clear = {0, 0, 0, 0, 0, 0, 0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Attrib("m_texcoord", c.along, c.height, 0, 0);
    Attrib("m_normal", 0, 0, c.length, 0);
    OptF("m_g_useWallColorTex", c.facade ? 1.0f : 0.0f);
    // Without the facade switch the strip is blue on top even where the palette colour is
    // expected: at z 0.5 the foot row, which is clear, must be the one that is read.
    Texture("m_g_texSampler", 4, 1, 2, c.strip || !c.facade ? blue_top : clear, false);
    DrawAt(c.z);
    if (c.strip) {
      // An opaque strip replaces the surface colour but not the emission, so the bloom colour of
      // entry 1 is still added.
      const lit_cpu::V3 colour = lit_cpu::V3{0, 0, 1} + LcWallBloom(1);
      ExpectPixelNear(Centre(), colour.x, colour.y, colour.z, 1);
      continue;
    }
    if (c.col < 0) {
      const lit_cpu::V3 colour = LcWallColour(1) + LcWallBloom(1);
      ExpectPixelNear(Centre(), colour.x, colour.y, colour.z, 1);
      continue;
    }
    const DrawPixel px = Centre();
    // The emission is added to the picture texel, so its byte value is part of the expected
    // channel.
    EXPECT_NEAR(px.r, 16 + 30 * c.col + gl_test::DrawByte(LcWallBloom(1).x), 1);
    EXPECT_NEAR(px.g, 12 + 25 * c.row + gl_test::DrawByte(LcWallBloom(1).y), 1);
  }
}

// Rim and specular terms of the view angle, added to the surface colour
// before the light: f = 1 - n . d with d the horizontal direction to the
// eye (identity camera: the pixel's position seen from the origin); the rim
// is strength x f^power (clamped at 100) of its colour, the specular term
// (1 - strength x f) clamped to 0..1 of its colour.
TEST_F(LitWallBatchGlTest, RimAndSpecularTermsFollowTheViewAngle) {
  const lit_cpu::LFrame fr = LcFromAbove();
  ASSERT_NO_FATAL_FAILURE(UseWalls(renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS, fr));
  // A wall turned to -x, read at the left edge's middle pixel (the centre
  // pixel looks straight down the view axis, where d has no direction).
  const lit_cpu::V3 n{-1, 0, 0};
  Float("m_g_normalZ", 0.0f);
  Attrib("m_normal", -1, 0, 37.0f, 0);
  constexpr int kPx = 0, kPy = gl_test::kDrawFixtureSize / 2;
  // From the pixel's centre to the range -1..1. With the fixture's 8 pixels this is x = -0.875 and
  // y = 0.125.
  const double x = (kPx + 0.5) / gl_test::kDrawFixtureSize * 2 - 1, y = (kPy + 0.5) / gl_test::kDrawFixtureSize * 2 - 1;
  const lit_cpu::V3 d = lit_cpu::Normalize({-x, -y, 0});
  // The wall faces away from the eye direction here: n . d is -0.99, so f is 1.99. It exceeds 1,
  // which is the reason why the terms below need their upper limits.
  const double f = std::max(1.0 - lit_cpu::Dot(n, d), 0.0);
  const struct {
    const char* name;
    float rim_strength, rim_power;
    lit_cpu::V3 rim_colour;
    float spec_strength;
    lit_cpu::V3 spec_colour;
  } cases[] = {
      {"neither", 0, 1, {0, 0, 0}, 0, {0, 0, 0}},
      {"specular at strength 0 adds its whole colour", 0, 1, {0, 0, 0}, 0, {0.1, 0.2, 0.0}},
      {"specular fades with the angle", 0, 1, {0, 0, 0}, 0.3f, {0.1, 0.2, 0.0}},
      {"rim", 0.2f, 2, {0.2, 0.0, 0.1}, 0, {0, 0, 0}},
      {"rim of a colour but no strength adds nothing", 0, 2, {0.2, 0.0, 0.1}, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Float("m_u_rimStrength", c.rim_strength);
    Float("m_u_rimPower", c.rim_power);
    Vec4("m_u_rimColor", static_cast<float>(c.rim_colour.x), static_cast<float>(c.rim_colour.y),
         static_cast<float>(c.rim_colour.z), 0);
    Float("m_u_specStrength", c.spec_strength);
    Vec4("m_u_specColor", static_cast<float>(c.spec_colour.x), static_cast<float>(c.spec_colour.y),
         static_cast<float>(c.spec_colour.z), 0);
    DrawAt(0.5f);
    // With strength 0.2 and power 2 the rim factor is 0.2 x 1.99 x 1.99 = 0.79, far below the
    // limit of 100.
    const double rim = std::min(100.0, std::max(0.0, c.rim_strength * pow(f, c.rim_power)));
    // Strength 0 gives the factor 1, the whole specular colour; strength 0.3 gives 1 - 0.3 x 1.99
    // = 0.40.
    const double spec = std::min(1.0, std::max(0.0, 1.0 - c.spec_strength * f));
    const lit_cpu::V3 albedo = LcWallColour(1) + c.rim_colour * rim + c.spec_colour * spec;
    lit_cpu::Rgba want{}, bloom{};
    lit_cpu::LPixel(fr, {albedo, 1.0, LcWallBloom(1)}, n, lit_cpu::Fade{}, &want, &bloom);
    // Reads the pixel for which f was computed. The terms vary over the quad, so the centre pixel
    // would not match.
    LcExpectRgba(Read(kPx, kPy), want);
  }
}

// The reflection variant: with weight 0 it draws what the plain lit batch
// draws without a facade picture; a cube texel is added as emission after
// the 1/2.2 power.
TEST_F(LitWallBatchGlTest, ReflectionVariantAddsTheCubeAsEmission) {
  const lit_cpu::LFrame fr = LcFromAbove();
  ASSERT_NO_FATAL_FAILURE(UseWalls(renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS, fr));
  DrawAt(0.5f);
  const DrawPixel plain = Centre();

  ASSERT_NO_FATAL_FAILURE(UseWalls(renderer_tech::TECH_COLOR_TEXTURE_LIGHT_WITH_REFLECTION_PASSLIGHTPS, fr));
  // Takes the place of the black cube map bound by UseWalls, on the same unit.
  Cube(kLcWallCubeUnit, {0, 64, 128, 255});
  Mat4("m_g_iblMatrix", gl_test::kDrawFixtureIdentity);
  Float("m_g_iblRoughness", 0.0f);
  Float("m_g_iblWeight", 0.0f);
  DrawAt(0.5f);
  const DrawPixel weightless = Centre();
  EXPECT_EQ(weightless.r, plain.r);
  EXPECT_EQ(weightless.g, plain.g);
  EXPECT_EQ(weightless.b, plain.b);
  EXPECT_EQ(weightless.a, plain.a);
  Float("m_g_iblWeight", 0.5f);
  DrawAt(0.5f);
  // The power is applied before the weight: 64 / 255 = 0.251 becomes 0.53, and half of it, 0.27,
  // is added. The technique in CubeReflectionIsAddedAsEmission adds its texel without this power.
  const lit_cpu::V3 reflection{0.0, 0.5 * pow(64 / 255.0, 0.454545), 0.5 * pow(128 / 255.0, 0.454545)};
  lit_cpu::Rgba want{}, bloom{};
  lit_cpu::LPixel(fr, {LcWallColour(1), 1.0, LcWallBloom(1) + reflection}, {0, 0, 1}, lit_cpu::Fade{}, &want, &bloom);
  LcExpectRgba(Centre(), want);
}

TEST_F(LitColourGlTest, CommonLightUsesTheFaceNormalAndWritesOpaque) {
  // This technique reads no pipeline inputs, so the plain Use is enough and the test supplies
  // matrices and lights itself.
  ASSERT_NE(Use(renderer_tech::TECH_COLOR_LIGHT_COMMON), 0u);
  Mat4("uModel", gl_test::kDrawFixtureIdentity);
  Mat4("uViewProjection", gl_test::kDrawFixtureIdentity);
  // The quad in z = 0 drawn counter-clockwise: the negated derivative cross
  // product is -z.
  const std::vector<float> dirs = {0, 0, -1, 0, 1, 0, 0, 0};
  const std::vector<float> colors = {3, 3, 3, 1, 0, 0, 0, 0};
  glUniform4fv(Location("uLightDirs"), 2, dirs.data());
  glUniform4fv(Location("ulightColors"), 2, colors.data());
  // The colour's alpha is 0 while alpha 1 is expected, which shows that the stage does not pass it
  // on.
  Vec4("uModelColor", 1.0f, 0.5f, 0.25f, 0.0f);
  DrawQuad("aPos");
  // The ambient polynomial for the normal (0, 0, -1): -0.407 - 1.300 - 0.497 = -2.203. The first
  // light faces the surface and adds its 3, which leaves 0.797 as the factor on the model colour.
  // The light is that strong to bring the sum above 0 and below 1.
  const double a = 0.282095 * -1.44119819 + 0.488603 * -1.0 * 2.65969994 + (0.946176 - 0.315392) * -0.78831863;
  ExpectPixelNear(Centre(), (a + 3.0) * 1.0, (a + 3.0) * 0.5, (a + 3.0) * 0.25, 1.0);
}

}  // namespace
}  // namespace vitrel
