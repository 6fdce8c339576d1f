// A whole frame of the model and globe techniques on a headless OpenGL ES 3
// context (Mesa), with the renderer library and the skeleton PBR library
// installed, compared with a checked-in reference image: at most 1 percent
// of the pixels may differ by more than 8 in a channel. On a mismatch the
// diff image is written to the build directory (model_globe_frame_diff.png);
// ENGINE_UPDATE_REFERENCE_IMAGES=1 rewrites the reference.
//
// Three 256 x 256 panels side by side, 768 x 256 in all:
//   - a skinned two-bone box, TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS:
//     its upper half follows the second bone, turned 50 degrees about the
//     joint, the weights blended over the joint; ambient and the main light;
//   - a sphere of the skeleton PBR library,
//     TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS, under the main light
//     with specular on, image-based light from an irradiance and a
//     radiance cube map (sky above, ground below), a thin clear coat and
//     filmic tone mapping;
//   - the globe between its stars and its halo (DrawGlobeFrame).
// The pipeline blocks are filled here by hand with the layouts and values
// the full light pass binds (the camera, the environment, the main light,
// the tone mapping and the image-based light; no auxiliary or point light,
// no fog, shadow, occlusion or reflection), not through the pass itself.
// The models are depth-tested against a depth buffer of their own.
#include <GLES3/gl3.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "gtest/gtest.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/technique_ids.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/globe_frame_support.h"
#include "techniques/tests/technique_gl_test_support.h"

namespace vitrel {
namespace {

constexpr int kFramePanel = gl_test::kGlobeFrameSize;
constexpr int kFrameWidth = 3 * kFramePanel;
constexpr int kFrameHeight = kFramePanel;
constexpr int kFrameChannelTolerance = 8;
constexpr double kFrameMaxDifferingShare = 0.01;
constexpr int kFramePaletteBones = 250;
constexpr float kFramePi = 3.14159265f;

using gl_test::GlobeMat4;
using gl_test::GlobeMultiply;
using gl_test::GlobeTranslation;

GlobeMat4 FrameRotationY(float radians) {
  GlobeMat4 r = gl_test::GlobeIdentity();
  r.m[0] = cosf(radians);
  r.m[2] = -sinf(radians);
  r.m[8] = sinf(radians);
  r.m[10] = cosf(radians);
  return r;
}
GlobeMat4 FrameRotationZ(float radians) {
  GlobeMat4 r = gl_test::GlobeIdentity();
  r.m[0] = cosf(radians);
  r.m[1] = sinf(radians);
  r.m[4] = -sinf(radians);
  r.m[5] = cosf(radians);
  return r;
}

// An int stored in a float slot of a block.
float FrameIntBits(int32_t v) {
  float f = 0.0f;
  memcpy(&f, &v, sizeof f);
  return f;
}

// The two models' streams: position, normal, first texture coordinate,
// bone indices and weights.
struct FrameMesh {
  std::vector<float> positions, normals, texcoords, indices, weights;
  void Add(const float p[3], const float n[3], float u, float v, float weight1) {
    positions.insert(positions.end(), p, p + 3);
    normals.insert(normals.end(), n, n + 3);
    texcoords.insert(texcoords.end(), {u, v});
    indices.insert(indices.end(), {0, 1, 0, 0});
    weights.insert(weights.end(), {1.0f - weight1, weight1, 0, 0});
  }
};

// A box of half width 0.2 from y -0.8 to 0.8 in 16 rings, as a triangle
// list with flat side normals and caps. Bone 0 holds the lower half, bone 1
// the upper half; the weight of bone 1 rises smoothly from y -0.2 to 0.2.
FrameMesh MakeFrameBentBox() {
  constexpr int kRings = 16;
  constexpr float kHalf = 0.2f, kBottom = -0.8f, kTop = 0.8f;
  auto weight1 = [](float y) {
    const float t = std::min(1.0f, std::max(0.0f, (y + 0.2f) / 0.4f));
    return t * t * (3 - 2 * t);
  };
  // The four sides: outward normal and the two corner directions (x, z)
  // in counter-clockwise order seen from outside.
  const float sides[4][3][2] = {
      {{0, 1}, {-1, 1}, {1, 1}}, {{1, 0}, {1, 1}, {1, -1}}, {{0, -1}, {1, -1}, {-1, -1}}, {{-1, 0}, {-1, -1}, {-1, 1}}};
  FrameMesh mesh;
  for (int s = 0; s < 4; ++s) {
    const float n[3] = {sides[s][0][0], 0, sides[s][0][1]};
    for (int r = 0; r < kRings; ++r) {
      const float y0 = kBottom + (kTop - kBottom) * r / kRings;
      const float y1 = kBottom + (kTop - kBottom) * (r + 1) / kRings;
      const float a[3] = {kHalf * sides[s][1][0], y0, kHalf * sides[s][1][1]};
      const float b[3] = {kHalf * sides[s][2][0], y0, kHalf * sides[s][2][1]};
      const float c[3] = {kHalf * sides[s][1][0], y1, kHalf * sides[s][1][1]};
      const float d[3] = {kHalf * sides[s][2][0], y1, kHalf * sides[s][2][1]};
      const float v0 = static_cast<float>(r) / kRings, v1 = static_cast<float>(r + 1) / kRings;
      mesh.Add(a, n, 0, v0, weight1(y0));
      mesh.Add(b, n, 1, v0, weight1(y0));
      mesh.Add(c, n, 0, v1, weight1(y1));
      mesh.Add(c, n, 0, v1, weight1(y1));
      mesh.Add(b, n, 1, v0, weight1(y0));
      mesh.Add(d, n, 1, v1, weight1(y1));
    }
  }
  for (float y : {kBottom, kTop}) {
    const float n[3] = {0, y > 0 ? 1.0f : -1.0f, 0};
    const float corners[4][3] = {{-kHalf, y, -kHalf}, {kHalf, y, -kHalf}, {kHalf, y, kHalf}, {-kHalf, y, kHalf}};
    // Counter-clockwise seen from outside: the top cap turns the other way.
    const int order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
    for (int i : order[y > 0 ? 1 : 0]) mesh.Add(corners[i], n, 0.5f, 0.5f, weight1(y));
  }
  return mesh;
}

// A unit sphere wholly on bone 0, its normals the positions. The globe's
// sphere winds clockwise seen from outside; the skinned stages take the
// counter-clockwise side as the front (they flip the normal of back
// faces), so each triangle's last two corners swap.
FrameMesh MakeFrameSphere() {
  const gl_test::SphereMesh sphere = gl_test::MakeSphereMesh(32, 64, 1.0f);
  FrameMesh mesh;
  for (size_t i = 0; i < sphere.VertexCount(); ++i) {
    const size_t k = i % 3 == 0 ? i : i % 3 == 1 ? i + 1 : i - 1;
    const float* p = &sphere.positions[k * 4];
    mesh.Add(p, p, sphere.texcoords[k * 2], sphere.texcoords[k * 2 + 1], 0.0f);
  }
  return mesh;
}

class ModelGlobeFrameGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, 8, &rs_));
    rm_ = rs_->GetRenderManager();
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateRendererTechniqueLibrary()));
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateSkeletonPbrTechniqueLibrary()));
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2 * kFramePanel, kFramePanel, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 2 * kFramePanel, kFramePanel);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glGenBuffers(1, &buffer_);
  }
  void TearDown() override {
    if (!blocks_.empty()) glDeleteBuffers(static_cast<GLsizei>(blocks_.size()), blocks_.data());
    glDeleteBuffers(1, &buffer_);
    glDeleteRenderbuffers(1, &depth_);
    gl_test::CloseRendererTechniqueTarget(&rs_, color_, fbo_, textures_);
  }

  void Use(uint64_t id) {
    program_ = gl_test::TechniqueProgramName(rm_, id);
    ASSERT_NE(program_, 0u);
    glUseProgram(program_);
    for (GLuint i = 0; i < 8; ++i) glDisableVertexAttribArray(i);
  }
  // Uniforms a stage may have dropped are skipped.
  void Mat4(const char* name, const float* m) { glUniformMatrix4fv(glGetUniformLocation(program_, name), 1, 0, m); }
  void Vec4(const char* name, float x, float y, float z, float w) {
    glUniform4f(glGetUniformLocation(program_, name), x, y, z, w);
  }
  void Vec2(const char* name, float x, float y) { glUniform2f(glGetUniformLocation(program_, name), x, y); }
  void Float(const char* name, float v) { glUniform1f(glGetUniformLocation(program_, name), v); }
  void Int(const char* name, int v) { glUniform1i(glGetUniformLocation(program_, name), v); }
  void Const(const char* name, float x, float y, float z, float w) {
    const GLint location = glGetAttribLocation(program_, name);
    if (location >= 0) glVertexAttrib4f(static_cast<GLuint>(location), x, y, z, w);
  }
  // Binds `data` as block `name` of the program in use (which must have
  // it); one buffer and binding point per draw and block.
  void Block(const char* name, const std::vector<float>& data) {
    const GLuint index = glGetUniformBlockIndex(program_, name);
    ASSERT_NE(index, GL_INVALID_INDEX) << name;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    blocks_.push_back(buffer);
    const GLuint binding = static_cast<GLuint>(blocks_.size());
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
    glUniformBlockBinding(program_, index, binding);
  }
  // A 2D texture of RGBA bytes on `unit`, linear, repeated.
  void Texture(const char* sampler, int unit, int w, int h, const std::vector<uint8_t>& texels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    Int(sampler, unit);
    glActiveTexture(GL_TEXTURE0);
  }
  void Flat(const char* sampler, int unit, uint8_t r, uint8_t g, uint8_t b) {
    Texture(sampler, unit, 1, 1, {r, g, b, 255});
  }
  // An environment cube map of `size` texels a face with its mip chain:
  // the sky above, the ground below, a horizon colour on the four sides
  // that fades from the sky at the top to the ground at the bottom.
  void EnvironmentCube(const char* sampler, int unit, int size) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_CUBE_MAP, t);
    const std::array<float, 3> sky = {0.55f, 0.7f, 0.95f}, ground = {0.3f, 0.22f, 0.14f};
    for (int face = 0; face < 6; ++face) {
      std::vector<uint8_t> texels;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          // Side faces run from +y (row 0) down to -y.
          const float s = face == 2 ? 1.0f : face == 3 ? 0.0f : 1.0f - (y + 0.5f) / size;
          for (int c = 0; c < 3; ++c)
            texels.push_back(static_cast<uint8_t>(lroundf(255 * (ground[c] + (sky[c] - ground[c]) * s))));
          texels.push_back(255);
        }
      }
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   texels.data());
    }
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    Int(sampler, unit);
    glActiveTexture(GL_TEXTURE0);
  }

  // The light pass's camera (eye at the origin looking down -z, a 45 degree
  // perspective), viewport, environment and main light, travelling from the
  // upper left front; the palette with bone 1 as given.
  void PipelineBlocks(const GlobeMat4& bone1, float light_energy, float specular, bool radiance) {
    std::vector<float> vp;
    const GlobeMat4 projection = gl_test::GlobePerspective(kFramePi / 4, 1.0f, 0.5f, 20.0f);
    const GlobeMat4 identity = gl_test::GlobeIdentity();
    for (const GlobeMat4* m : {&projection, &identity, &identity, &identity}) vp.insert(vp.end(), m->m, m->m + 16);
    Block("PipelineVPMatrix", vp);
    Block("PipelineViewport", {kFramePanel, kFramePanel, 1.0f / kFramePanel, 1.0f / kFramePanel, 0, 0, 0, 0});
    std::vector<float> env(20, 0.0f);
    env[0] = env[1] = env[2] = 0.22f;               // ambient_light_color
    env[4] = 0.3f, env[5] = 0.35f, env[6] = 0.45f;  // bg_color
    env[8] = env[9] = env[10] = 1.0f;               // ambient_energy
    env[12] = env[13] = env[14] = 1.0f;             // bg_energy
    env[16] = 1.0f;                                 // reflection_multiplier
    env[17] = radiance ? 1.0f : 0.0f;               // use_radiance_map
    Block("PipelineEnvParam", env);
    const float dir[3] = {0.55f, -0.55f, -0.63f};
    const float length = sqrtf(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    std::vector<float> direct(16, 0.0f);
    for (int i = 0; i < 3; ++i) direct[4 + i] = dir[i] / length;  // light_direction_attenuation
    direct[8] = direct[9] = direct[10] = light_energy;            // light_color_energy
    direct[14] = specular;                                        // light_params: specular switch, on
    Block("PipelineDirectLight", direct);
    std::vector<float> palette;
    for (int i = 0; i < kFramePaletteBones; ++i) {
      const GlobeMat4& m = i == 1 ? bone1 : identity;
      palette.insert(palette.end(), m.m, m.m + 16);
    }
    Block("m_BoneMatrixBlock", palette);
    Float("m_g_normMulti", 0.0f);
    Vec4("m_reflectionFactor", 0, 0, 0, 0);
    Vec4("plane_reflection_config", 0.5f, 0, 0, 0);
    Float("plane_reflection_base_z", 0.0f);
    Vec2("reflection_general_param", 1.0f, 0.0f);
    Vec4("shadow_color", 0, 0, 0, 0);
    Int("omni_light_count", 0);
    Int("auxil_lights_count", 0);
    Float("useEmissiveForBloom", 0.0f);
  }
  // The material uniforms of the skinned stages: opaque, no normal map,
  // the given metallic and roughness factors.
  void MaterialUniforms(float metallic, float roughness) {
    Int("m_u_Debug", 0);
    Int("m_u_AlphaMode", 0);
    Float("m_u_AlphaCutoff", 0.0f);
    Int("m_u_HasNormalMap", 0);
    Vec4("m_u_materialParas", 1.0f, 1.0f, metallic, roughness);
    Vec4("m_u_BaseColorFactor", 1, 1, 1, 1);
    Vec4("m_u_EmissiveFactor", 0, 0, 0, 0);
    Mat4("m_g_uvMatrix", gl_test::GlobeIdentity().m);
    Int("m_u_BaseColorUseLinear", 0);
    for (const char* set : {"m_u_NormalUVSet", "m_u_EmissiveUVSet", "m_u_OcclusionUVSet", "m_u_BaseColorUVSet",
                            "m_u_MetallicRoughnessUVSet"}) {
      Int(set, 0);
    }
  }
  // The pipeline textures: no fog colour, no shadow, no occlusion, no
  // reflection.
  void PipelineTextures(int first_unit) {
    Flat("pre_fog", first_unit, 0, 0, 0);
    Flat("pre_shadow", first_unit + 1, 255, 255, 255);
    Flat("ssao_map", first_unit + 2, 255, 255, 255);
    Flat("plane_reflection_atlas", first_unit + 3, 0, 0, 0);
  }
  void DrawModel(const FrameMesh& mesh) {
    Const("m_a_tangent", 1, 0, 0, 1);
    Const("m_a_texcoord_1", 0.5f, 0.5f, 0, 0);
    gl_test::DrawStreams(program_, buffer_,
                         {{"vertex_attrib", 3, mesh.positions},
                          {"m_a_normal", 3, mesh.normals},
                          {"m_a_texcoord_0", 2, mesh.texcoords},
                          {"m_boneindex", 4, mesh.indices},
                          {"m_boneweight", 4, mesh.weights}},
                         GL_TRIANGLES);
  }

  // Panel 0: the box turned 35 degrees about y, its upper half bent 50
  // degrees to the right about the joint at its middle; orange, striped
  // across its length.
  void DrawSkinnedBox() {
    glViewport(0, 0, kFramePanel, kFramePanel);
    Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS);
    PipelineBlocks(FrameRotationZ(-50 * kFramePi / 180), 1.0f, 0.0f, false);
    Block("PipelineSHParams", std::vector<float>(52, 0.0f));
    Float("radiance_ambient_contribution", 0.0f);
    const GlobeMat4 world = GlobeMultiply(GlobeTranslation(-0.2f, -0.15f, -3.2f), FrameRotationY(35 * kFramePi / 180));
    Mat4("world_transform", world.m);
    MaterialUniforms(0.0f, 1.0f);
    std::vector<uint8_t> stripes;
    for (int y = 0; y < 8; ++y) {
      const bool dark = y % 2 == 1;
      stripes.insert(stripes.end(), {static_cast<uint8_t>(dark ? 170 : 235), static_cast<uint8_t>(dark ? 80 : 140),
                                     static_cast<uint8_t>(dark ? 40 : 60), 255});
    }
    Texture("m_u_BaseColorSampler", 0, 1, 8, stripes);
    Flat("m_u_MetallicRoughnessSampler", 1, 255, 255, 255);
    Flat("m_u_OcclusionSampler", 2, 255, 255, 255);
    Flat("m_u_EmissiveSampler", 3, 255, 255, 255);
    Flat("m_u_NormalSampler", 4, 128, 128, 255);
    PipelineTextures(5);
    DrawModel(MakeFrameBentBox());
  }

  // Panel 1: the sphere 3.2 in front of the eye; a red, half metallic
  // surface of roughness 0.35 with a clear coat of 0.2, tone mode 4.
  void DrawPbrProSphere() {
    glViewport(kFramePanel, 0, kFramePanel, kFramePanel);
    Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS);
    PipelineBlocks(gl_test::GlobeIdentity(), 1.6f, 1.0f, true);
    Block("PipelineColorAdjustment", {1.0f, 1.0f, FrameIntBits(4), 0.0f});
    const GlobeMat4 radiance_xform = gl_test::GlobeIdentity();
    std::vector<float> ibl(radiance_xform.m, radiance_xform.m + 16);
    ibl.insert(ibl.end(), {1.0f, FrameIntBits(4), 0.0f, 0.0f});  // ambient contribution, radiance levels
    Block("PipelineIBL", ibl);
    const GlobeMat4 world = GlobeTranslation(0, 0, -3.2f);
    Mat4("world_transform", world.m);
    Vec4("material", 0, 0, 0.2f, 0);
    MaterialUniforms(0.5f, 0.35f);
    Flat("m_u_BaseColorSampler", 0, 170, 25, 20);
    Flat("m_u_MetallicRoughnessSampler", 1, 255, 255, 255);
    Flat("m_u_OcclusionSampler", 2, 255, 255, 255);
    Flat("m_u_EmissiveSampler", 3, 255, 255, 255);
    Flat("m_u_NormalSampler", 4, 128, 128, 255);
    PipelineTextures(5);
    EnvironmentCube("irradiance_cube_map", 9, 1);
    EnvironmentCube("radiance_cube_map", 10, 8);
    DrawModel(MakeFrameSphere());
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
  GLuint program_ = 0;
  GLuint color_ = 0, depth_ = 0, fbo_ = 0, buffer_ = 0;
  std::vector<GLuint> textures_;
  std::vector<GLuint> blocks_;
};

TEST_F(ModelGlobeFrameGlTest, FrameMatchesTheReference) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, 2 * kFramePanel, kFramePanel);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glClearColor(0.08f, 0.08f, 0.1f, 1.0f);
  glClearDepthf(1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ASSERT_NO_FATAL_FAILURE(DrawSkinnedBox());
  ASSERT_NO_FATAL_FAILURE(DrawPbrProSphere());
  std::vector<uint8_t> models(static_cast<size_t>(2 * kFramePanel) * kFramePanel * 4);
  glReadPixels(0, 0, 2 * kFramePanel, kFramePanel, GL_RGBA, GL_UNSIGNED_BYTE, models.data());
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDisable(GL_DEPTH_TEST);

  std::vector<uint8_t> globe;
  ASSERT_NO_FATAL_FAILURE(gl_test::DrawGlobeFrame(rm_, gl_test::GlobeFrameScene(), &globe));
  ASSERT_EQ(globe.size(), static_cast<size_t>(kFramePanel) * kFramePanel * 4);

  // The frame from the top: the models' rows (read from the bottom), then
  // the globe's (already from the top).
  std::vector<uint8_t> image(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
  const size_t frame_row = static_cast<size_t>(kFrameWidth) * 4;
  const size_t models_row = static_cast<size_t>(2 * kFramePanel) * 4;
  const size_t panel_row = static_cast<size_t>(kFramePanel) * 4;
  for (int y = 0; y < kFrameHeight; ++y) {
    uint8_t* out = &image[static_cast<size_t>(y) * frame_row];
    memcpy(out, &models[static_cast<size_t>(kFrameHeight - 1 - y) * models_row], models_row);
    memcpy(out + models_row, &globe[static_cast<size_t>(y) * panel_row], panel_row);
  }
  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kFrameWidth, kFrameHeight, std::string(TECHNIQUES_TEST_DATA_DIR) + "/model_globe_frame.png",
      kFrameChannelTolerance, kFrameMaxDifferingShare,
      std::string(TECHNIQUES_TEST_OUTPUT_DIR) + "/model_globe_frame_diff.png", &matches);
  EXPECT_TRUE(c.reference_read) << "no reference image";
  EXPECT_TRUE(c.same_size);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

}  // namespace
}  // namespace vitrel
