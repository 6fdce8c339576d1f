// Full-screen spheres of the model techniques on Mesa (llvmpipe): one UV
// sphere of 64 x 128 segments whose front half covers a 1080 x 1920 RGBA8
// target (back faces culled, no depth buffer, so every pixel is shaded
// once), drawn with each technique of kSphereCases on the same headless
// ES 3 context, the same vertex and index buffers and the same target.
// Time per iteration is the GPU side of one frame: the draw and glFinish.
//
//   BM_SphereDraw/color_light  TECH_COLOR_LIGHT_PASSLIGHTPS (the reference):
//                              ambient and the main light, no point lights
//   BM_SphereDraw/gltf_pbr     TECH_SKELETON_ANIM_PBR: image-based light
//                              (16 x 16 cube maps with mips, split-sum
//                              table), a directional, a point and a spot
//                              light, every material texture (64 x 64),
//                              the 33-bone palette
//   BM_SphereDraw/pbr_pro      TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS
//                              (skeleton PBR library): the main light of
//                              the light pass, image-based light from a
//                              16 x 16 irradiance and a radiance cube map
//                              with mips, clear coat, filmic tone mapping,
//                              every material texture (64 x 64), the
//                              250-bone palette
//
// After the runs the program prints each sphere's time over the
// reference's. Before them it times the cold build of each technique
// (its first request on a fresh render system with the shader cache off:
// compile and link) and its first two draws (llvmpipe compiles the draw's
// shader variant in the first).
//
// A further sphere is one more row of kSphereCases: the technique id and a
// function that sets its parameters on the program in use.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace {

const int kSphereWidth = benchsmoke::Pick(1080, benchsmoke::kSmokeSide);
const int kSphereHeight = benchsmoke::Pick(1920, benchsmoke::kSmokeSide);
constexpr int kSphereRings = 64;
constexpr int kSphereSegments = 128;
// Floats of one vertex: position 3, normal 3, tangent 4, two texture
// coordinates 2 each, bone weights 4, bone indices 4.
constexpr int kSphereStride = 22;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Where each attribute of the stages lies in the interleaved vertex (the
// skinned stages of the light pass name theirs with an m_ prefix).
struct SphereAttribute {
  const char* name;
  int components, offset;
};
const SphereAttribute kSphereAttributes[] = {
    {"a_position", 3, 0},    {"vertex_attrib", 3, 0}, {"a_normal", 3, 3},        {"a_tangent", 4, 6},
    {"a_texcoord_0", 2, 10}, {"a_texcoord_1", 2, 12}, {"boneweight", 4, 14},     {"boneindex", 4, 18},
    {"m_a_normal", 3, 3},    {"m_a_tangent", 4, 6},   {"m_a_texcoord_0", 2, 10}, {"m_a_texcoord_1", 2, 12},
    {"m_boneweight", 4, 14}, {"m_boneindex", 4, 18},
};

// The context, render system, renderer library, target and sphere every
// benchmark draws with.
class SphereScene {
 public:
  SphereScene() = default;
  SphereScene(const SphereScene&) = delete;
  SphereScene& operator=(const SphereScene&) = delete;
  ~SphereScene() {
    if (!rs_) return;
    EndCase();
    rs_->Destroy();
    rs_.Reset();
  }

  bool Init() {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl_, 8, &rs_)) return false;
    using LibraryFactory = vitrel::TechniqueLibrary* (*)();
    for (LibraryFactory create :
         {&vitrel::CreateRendererTechniqueLibrary, &vitrel::CreateSkeletonPbrTechniqueLibrary}) {
      vitrel::TechniqueLibrary* library = create();
      const bool added = rs_->GetRenderManager()->AddTechniqueLibrary(library);
      library->Release();
      if (!added) return false;
    }
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSphereWidth, kSphereHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    BuildSphere();
    return glGetError() == GL_NO_ERROR;
  }

  vitrel::RenderManager* rm() { return rs_->GetRenderManager(); }

  // The linked program of technique `id`, in use, with the frame's fixed
  // state; 0 when there is none.
  GLuint Use(uint64_t id) {
    vitrel::Technique* technique = rm()->FindTechnique(id);
    if (technique == nullptr || technique->GetPass(0) == nullptr) return 0;
    vitrel::ShaderProgram* program = technique->GetPass(0)->GetProgram();
    if (program == nullptr) return 0;
    program_ = static_cast<vitrel::OGLShaderProgram*>(program)->GetProgramName();
    glUseProgram(program_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, kSphereWidth, kSphereHeight);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    BindAttributes();
    return program_;
  }

  // The sphere with the program in use.
  void Draw() { glDrawElements(GL_TRIANGLES, index_count_, GL_UNSIGNED_INT, nullptr); }

  // Uniforms by name; ones the program does not have are skipped.
  void Mat4(const char* name, const float* m, int count = 1) {
    glUniformMatrix4fv(glGetUniformLocation(program_, name), count, GL_FALSE, m);
  }
  void Vec4(const char* name, float x, float y, float z, float w) {
    glUniform4f(glGetUniformLocation(program_, name), x, y, z, w);
  }
  void Vec4Array(const char* name, const std::vector<float>& v) {
    glUniform4fv(glGetUniformLocation(program_, name), static_cast<GLsizei>(v.size() / 4), v.data());
  }
  void Vec2(const char* name, float x, float y) { glUniform2f(glGetUniformLocation(program_, name), x, y); }
  void Float(const char* name, float v) { glUniform1f(glGetUniformLocation(program_, name), v); }
  void Int(const char* name, int v) { glUniform1i(glGetUniformLocation(program_, name), v); }

  // A `size` x `size` RGBA texture of `texel` everywhere with a full mip
  // chain and trilinear filtering, on `unit` for `sampler`; a cube map of
  // six such faces when `cube`.
  void Texture(const char* sampler, int unit, int size, const uint8_t texel[4], bool cube = false) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(target, t);
    std::vector<uint8_t> pixels;
    for (int i = 0; i < size * size; ++i) {
      // A little variation, so that neighbouring texels differ.
      const uint8_t shade = static_cast<uint8_t>((i * 37) & 15);
      pixels.insert(pixels.end(), {static_cast<uint8_t>(texel[0] ^ shade), texel[1], texel[2], texel[3]});
    }
    for (int face = 0; face < (cube ? 6 : 1); ++face) {
      const GLenum image = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
      glTexImage2D(image, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glGenerateMipmap(target);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, cube ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, cube ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    Int(sampler, unit);
  }
  // A uniform buffer of `data` bound to the program's block `block` at
  // binding point `binding`; false when the program has no such block.
  bool Block(const char* block, GLuint binding, const std::vector<float>& data) {
    const GLuint index = glGetUniformBlockIndex(program_, block);
    if (index == GL_INVALID_INDEX) return false;
    GLuint ubo = 0;
    glGenBuffers(1, &ubo);
    buffers_.push_back(ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glUniformBlockBinding(program_, index, binding);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, ubo);
    return true;
  }

  // Deletes the textures and buffers of the last setup.
  void EndCase() {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    for (GLuint b : buffers_) glDeleteBuffers(1, &b);
    textures_.clear();
    buffers_.clear();
    for (GLuint i = 0; i < 8; ++i) glDisableVertexAttribArray(i);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
  }

  // The sphere's scale in clip space: its outline circle holds the whole
  // target (a radius of 1 covers the half diagonal).
  static float ClipScaleX() { return static_cast<float>(hypot(kSphereWidth, kSphereHeight) / kSphereWidth); }
  static float ClipScaleY() { return static_cast<float>(hypot(kSphereWidth, kSphereHeight) / kSphereHeight); }

 private:
  void BuildSphere() {
    std::vector<float> v;
    for (int r = 0; r <= kSphereRings; ++r) {
      const double theta = M_PI * r / kSphereRings;  // from +y down
      for (int s = 0; s <= kSphereSegments; ++s) {
        const double phi = 2 * M_PI * s / kSphereSegments;
        const float x = static_cast<float>(sin(theta) * sin(phi));
        const float y = static_cast<float>(cos(theta));
        const float z = static_cast<float>(sin(theta) * cos(phi));
        const float u = static_cast<float>(s) / kSphereSegments;
        const float t = static_cast<float>(r) / kSphereRings;
        const float vertex[kSphereStride] = {x,
                                             y,
                                             z,
                                             x,
                                             y,
                                             z,
                                             static_cast<float>(cos(phi)),
                                             0,
                                             static_cast<float>(-sin(phi)),
                                             1,
                                             u * 4,
                                             t * 4,
                                             u,
                                             t,
                                             1,
                                             0,
                                             0,
                                             0,
                                             static_cast<float>(s % 33),
                                             0,
                                             0,
                                             0};
        v.insert(v.end(), vertex, vertex + kSphereStride);
      }
    }
    std::vector<uint32_t> indices;
    const uint32_t row = kSphereSegments + 1;
    for (uint32_t r = 0; r < kSphereRings; ++r) {
      for (uint32_t s = 0; s < kSphereSegments; ++s) {
        const uint32_t a = r * row + s, b = a + row;
        // Counter-clockwise seen from outside.
        indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
      }
    }
    index_count_ = static_cast<GLsizei>(indices.size());
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
  }
  void BindAttributes() {
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    for (const SphereAttribute& a : kSphereAttributes) {
      const GLint location = glGetAttribLocation(program_, a.name);
      if (location < 0) continue;
      glEnableVertexAttribArray(static_cast<GLuint>(location));
      glVertexAttribPointer(static_cast<GLuint>(location), a.components, GL_FLOAT, GL_FALSE,
                            kSphereStride * sizeof(float), reinterpret_cast<const void*>(a.offset * sizeof(float)));
    }
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  GLuint color_ = 0, fbo_ = 0, vbo_ = 0, ibo_ = 0, program_ = 0;
  GLsizei index_count_ = 0;
  std::vector<GLuint> textures_, buffers_;
};

// --- parameter setups -----------------------------------------------------------------
// Each sets every input of its technique for one frame of the sphere on
// the program in use; false when something it needs is missing.
using SphereSetup = bool (*)(SphereScene& scene);

// Ambient light and the main light of the light pass, no fog, shadow, SSAO
// or reflection; a plain colour.
bool SetupColorLight(SphereScene& scene) {
  std::vector<float> vp(64, 0.0f);
  for (int m = 0; m < 4; ++m) std::copy(kIdentity, kIdentity + 16, vp.begin() + m * 16);
  vp[0] = SphereScene::ClipScaleX();  // projection_matrix
  vp[5] = SphereScene::ClipScaleY();
  vp[10] = -0.5f;
  std::vector<float> viewport = {static_cast<float>(kSphereWidth),
                                 static_cast<float>(kSphereHeight),
                                 1.0f / kSphereWidth,
                                 1.0f / kSphereHeight,
                                 0,
                                 0,
                                 0,
                                 0};
  std::vector<float> sh(52, 0.0f), env(20, 0.0f), direct(16, 0.0f);
  env[0] = env[1] = env[2] = 0.3f;   // ambient colour
  env[8] = env[9] = env[10] = 1.0f;  // ambient energy
  direct[4] = -0.4f;                 // light_direction_attenuation
  direct[5] = -0.4f;
  direct[6] = -0.8f;
  direct[8] = direct[9] = direct[10] = 1.0f;  // light_color_energy
  const char* names[] = {"PipelineVPMatrix", "PipelineViewport", "PipelineSHParams", "PipelineEnvParam",
                         "PipelineDirectLight"};
  const std::vector<float>* data[] = {&vp, &viewport, &sh, &env, &direct};
  for (GLuint i = 0; i < 5; ++i) scene.Block(names[i], i, *data[i]);
  scene.Mat4("world_transform", kIdentity);
  scene.Vec4("plane_reflection_config", 0.5f, 0, 0, 0);
  scene.Float("radiance_ambient_contribution", 0.0f);
  scene.Vec4("shadow_color", 0, 0, 0, 0);
  scene.Int("omni_light_count", 0);
  scene.Float("useEmissiveForBloom", 1.0f);
  scene.Vec2("reflection_general_param", 1.0f, 0.0f);
  scene.Vec4("m_far_fade_param", 300, 600, 1, 0);
  scene.Vec4("m_far_fade_color_param", 300, 600, 1, 0);
  scene.Vec4("m_g_color", 0.8f, 0.6f, 0.4f, 1.0f);
  scene.Vec4("m_g_bloomColor", 0, 0, 0, 0);
  const uint8_t black[4] = {0, 0, 0, 255}, white[4] = {255, 255, 255, 255};
  scene.Texture("pre_fog", 0, 4, black);
  scene.Texture("pre_shadow", 1, 4, white);
  scene.Texture("ssao_map", 2, 4, white);
  scene.Texture("plane_reflection_atlas", 3, 4, white);
  return true;
}

// The glTF material with every texture, image-based light and three
// lights (directional, point, spot), skinned from the 33-bone palette.
bool SetupGltfPbr(SphereScene& scene) {
  float vp[16];
  std::copy(kIdentity, kIdentity + 16, vp);
  vp[0] = SphereScene::ClipScaleX();
  vp[5] = SphereScene::ClipScaleY();
  vp[10] = -0.5f;
  scene.Mat4("u_ViewProjectionMatrix", vp);
  scene.Mat4("u_ModelMatrix", kIdentity);
  scene.Float("g_normMulti", 0.0f);
  std::vector<float> palette;
  for (int i = 0; i < 33; ++i) palette.insert(palette.end(), kIdentity, kIdentity + 16);
  scene.Mat4("g_boneMatrix", palette.data(), 33);
  scene.Int("u_Debug", 0);
  scene.Int("u_MaterialUnlit", 0);
  scene.Int("u_AlphaMode", 0);
  scene.Float("u_AlphaCutoff", 0.5f);
  scene.Float("u_Exposure", 1.0f);
  scene.Int("u_UseIBL", 1);
  scene.Int("u_MipCount", 5);
  scene.Mat4("u_EnvRotation", kIdentity);
  scene.Int("u_HasNormalMap", 1);
  scene.Float("u_NormalScale", 1.0f);
  scene.Int("u_NormalUVSet", 0);
  scene.Vec4("u_EmissiveFactor", 0.1f, 0.1f, 0.1f, 1);
  scene.Int("u_EmissiveUVSet", 0);
  scene.Int("u_OcclusionUVSet", 1);
  scene.Float("u_OcclusionStrength", 1.0f);
  scene.Int("u_BaseColorUVSet", 0);
  scene.Int("u_MetallicRoughnessUVSet", 0);
  scene.Vec4("u_CustomLightFactor", 0.05f, 0.05f, 0.05f, 1);
  scene.Int("u_CustomLightUVSet", 1);
  const std::vector<float> lights = {// Directional, travelling down and away.
                                     0.3f, -0.5f, -0.8f, 0, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                                     // Point light of range 10 in front.
                                     0, 0, 0, 10, 1, 0.8f, 0.6f, 20, 0.5f, 0.5f, 2, 0, 0, 1, 0, 0,
                                     // Spot light looking down -z.
                                     0, 0, -1, 0, 0.6f, 0.8f, 1, 10, -0.5f, 0, 3, 0.95f, 0.8f, 2, 0, 0};
  scene.Vec4Array("u_Lights", lights);
  scene.Int("u_LightsCount", 3);
  scene.Float("u_MetallicFactor", 0.8f);
  scene.Float("u_RoughnessFactor", 0.6f);
  scene.Vec4("u_BaseColorFactor", 1, 1, 1, 1);
  scene.Vec4("u_Camera", 0, 0, 5, 1);
  const uint8_t sky[4] = {120, 160, 220, 255}, lut[4] = {200, 40, 0, 255}, normal[4] = {128, 128, 255, 255};
  const uint8_t grey[4] = {60, 60, 60, 255}, white[4] = {255, 255, 255, 255}, base[4] = {200, 150, 100, 255};
  const uint8_t mr[4] = {0, 160, 220, 255};
  scene.Texture("u_LambertianEnvSampler", 0, 16, sky, true);
  scene.Texture("u_GGXEnvSampler", 1, 16, sky, true);
  scene.Texture("u_GGXLUT", 2, 64, lut);
  scene.Texture("u_NormalSampler", 3, 64, normal);
  scene.Texture("u_EmissiveSampler", 4, 64, grey);
  scene.Texture("u_OcclusionSampler", 5, 64, white);
  scene.Texture("u_BaseColorSampler", 6, 64, base);
  scene.Texture("u_MetallicRoughnessSampler", 7, 64, mr);
  scene.Texture("u_CustomLightSampler", 8, 64, grey);
  return true;
}

// An int stored in a float slot of a uniform block.
float IntBits(int32_t v) {
  float f = 0.0f;
  memcpy(&f, &v, sizeof f);
  return f;
}

// The physically based skinned model of the light pass with its blocks as
// the full light pass fills them: the main light (specular on), ambient
// and background, the radiance map in use with a 16 x 16 irradiance cube
// map and a five-level radiance cube map, clear coat 0.3, tone mode 4; no
// auxiliary or point light, fog, shadow, SSAO or reflection. The sphere
// is moved 3 units down the view axis, so that the eye looks at its front
// half; every material texture, the 250-bone palette at the identity.
bool SetupPbrPro(SphereScene& scene) {
  std::vector<float> vp(64, 0.0f);
  for (int m = 0; m < 4; ++m) std::copy(kIdentity, kIdentity + 16, vp.begin() + m * 16);
  vp[0] = SphereScene::ClipScaleX();  // projection_matrix: eye z -2..-4 to clip z -0.5..0.5
  vp[5] = SphereScene::ClipScaleY();
  vp[10] = -0.5f;
  vp[14] = -1.5f;
  std::vector<float> viewport = {static_cast<float>(kSphereWidth),
                                 static_cast<float>(kSphereHeight),
                                 1.0f / kSphereWidth,
                                 1.0f / kSphereHeight,
                                 0,
                                 0,
                                 0,
                                 0};
  std::vector<float> env(20, 0.0f);
  env[0] = env[1] = env[2] = 0.2f;              // ambient_light_color
  env[4] = 0.3f, env[5] = 0.4f, env[6] = 0.5f;  // bg_color
  env[8] = env[9] = env[10] = 1.0f;             // ambient_energy
  env[12] = env[13] = env[14] = 1.0f;           // bg_energy
  env[16] = 1.0f;                               // reflection_multiplier
  env[17] = 1.0f;                               // use_radiance_map
  const std::vector<float> tone = {1.0f, 1.0f, IntBits(4), 0.0f};
  std::vector<float> direct(16, 0.0f);
  direct[4] = -0.4f;  // light_direction_attenuation
  direct[5] = -0.4f;
  direct[6] = -0.8f;
  direct[8] = direct[9] = direct[10] = 1.5f;  // light_color_energy
  direct[14] = 1.0f;                          // light_params: specular on, light on
  std::vector<float> ibl(kIdentity, kIdentity + 16);
  ibl.insert(ibl.end(), {1.0f, IntBits(5), 0.0f, 0.0f});  // ambient contribution, mip count
  std::vector<float> palette;
  for (int i = 0; i < 250; ++i) palette.insert(palette.end(), kIdentity, kIdentity + 16);
  const char* names[] = {"PipelineVPMatrix",    "PipelineViewport", "PipelineEnvParam", "PipelineColorAdjustment",
                         "PipelineDirectLight", "PipelineIBL",      "m_BoneMatrixBlock"};
  const std::vector<float>* data[] = {&vp, &viewport, &env, &tone, &direct, &ibl, &palette};
  for (GLuint i = 0; i < 7; ++i) {
    if (!scene.Block(names[i], i, *data[i])) return false;
  }
  float world[16];
  std::copy(kIdentity, kIdentity + 16, world);
  world[14] = -3.0f;
  scene.Mat4("world_transform", world);
  scene.Vec4("plane_reflection_config", 0.5f, 0, 0, 0);
  scene.Float("plane_reflection_base_z", 0.0f);
  scene.Vec2("reflection_general_param", 1.0f, 0.0f);
  scene.Vec4("material", 0, 0, 0.3f, 0);
  scene.Int("auxil_lights_count", 0);
  scene.Vec4("shadow_color", 0, 0, 0, 0);
  scene.Int("omni_light_count", 0);
  scene.Float("useEmissiveForBloom", 1.0f);
  scene.Float("m_g_normMulti", 0.0f);
  scene.Vec4("m_reflectionFactor", 0, 0, 0, 0);
  scene.Int("m_u_Debug", 0);
  scene.Int("m_u_AlphaMode", 0);
  scene.Float("m_u_AlphaCutoff", 0.5f);
  scene.Int("m_u_HasNormalMap", 1);
  scene.Vec4("m_u_materialParas", 1.0f, 1.0f, 0.8f, 0.6f);  // normal scale, occlusion, metallic, roughness
  scene.Vec4("m_u_BaseColorFactor", 1, 1, 1, 1);
  scene.Vec4("m_u_EmissiveFactor", 0.1f, 0.1f, 0.1f, 1);
  scene.Mat4("m_g_uvMatrix", kIdentity);
  scene.Int("m_u_BaseColorUseLinear", 0);
  scene.Int("m_u_NormalUVSet", 0);
  scene.Int("m_u_EmissiveUVSet", 0);
  scene.Int("m_u_OcclusionUVSet", 1);
  scene.Int("m_u_BaseColorUVSet", 0);
  scene.Int("m_u_MetallicRoughnessUVSet", 0);
  const uint8_t sky[4] = {120, 160, 220, 255}, ground[4] = {90, 80, 60, 255}, normal[4] = {128, 128, 255, 255};
  const uint8_t grey[4] = {60, 60, 60, 255}, white[4] = {255, 255, 255, 255}, base[4] = {200, 150, 100, 255};
  const uint8_t black[4] = {0, 0, 0, 255}, mr[4] = {0, 160, 220, 255};
  scene.Texture("m_u_BaseColorSampler", 0, 64, base);
  scene.Texture("m_u_MetallicRoughnessSampler", 1, 64, mr);
  scene.Texture("m_u_OcclusionSampler", 2, 64, white);
  scene.Texture("m_u_EmissiveSampler", 3, 64, grey);
  scene.Texture("m_u_NormalSampler", 4, 64, normal);
  scene.Texture("pre_fog", 5, 4, black);
  scene.Texture("pre_shadow", 6, 4, white);
  scene.Texture("ssao_map", 7, 4, white);
  scene.Texture("plane_reflection_atlas", 8, 4, white);
  scene.Texture("irradiance_cube_map", 9, 16, ground, true);
  scene.Texture("radiance_cube_map", 10, 16, sky, true);
  return true;
}

struct SphereCase {
  const char* name;
  const uint64_t* id;
  SphereSetup setup;
};
// The first row is the reference the others are compared with.
const SphereCase kSphereCases[] = {
    {"color_light", &vitrel::renderer_tech::TECH_COLOR_LIGHT_PASSLIGHTPS, SetupColorLight},
    {"gltf_pbr", &vitrel::renderer_tech::TECH_SKELETON_ANIM_PBR, SetupGltfPbr},
    {"pbr_pro", &vitrel::renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS, SetupPbrPro},
};

SphereScene* Scene() {
  static SphereScene* scene = [] {
    auto* s = new SphereScene();
    if (!s->Init()) {
      delete s;
      return static_cast<SphereScene*>(nullptr);
    }
    return s;
  }();
  return scene;
}

void BM_SphereDraw(benchmark::State& state, const SphereCase* c) {
  SphereScene* scene = Scene();
  if (scene == nullptr) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  if (scene->Use(*c->id) == 0 || !c->setup(*scene)) {
    state.SkipWithError("no program");
    scene->EndCase();
    return;
  }
  // The first draw compiles llvmpipe's variant; it is not timed.
  scene->Draw();
  glFinish();
  for (auto _ : state) {
    scene->Draw();
    glFinish();
  }
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
  state.counters["pixels_per_second"] = benchmark::Counter(static_cast<double>(kSphereWidth) * kSphereHeight,
                                                           benchmark::Counter::kIsIterationInvariantRate);
  scene->EndCase();
}

double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Each technique's cold build on its own fresh render system (the stages
// and programs of one technique share nothing with another's), its first
// draw and a second one; the difference of the two draws is llvmpipe's
// compile of the draw's shader variant. A throwaway build of TECH_COLOR
// first pays what the process pays once (the compiler's start-up).
void PrintColdBuilds() {
  {
    SphereScene warm;
    if (!warm.Init()) return;
    warm.rm()->FindTechnique(vitrel::renderer_tech::TECH_COLOR);
  }
  for (const SphereCase& c : kSphereCases) {
    SphereScene fresh;
    if (!fresh.Init()) return;
    auto start = std::chrono::steady_clock::now();
    vitrel::Technique* technique = fresh.rm()->FindTechnique(*c.id);
    const double build = MillisSince(start);
    const bool linked =
        technique != nullptr && technique->GetPass(0) != nullptr && technique->GetPass(0)->GetProgram() != nullptr;
    double draws[2] = {0, 0};
    if (linked && fresh.Use(*c.id) != 0 && c.setup(fresh)) {
      for (double& draw : draws) {
        start = std::chrono::steady_clock::now();
        fresh.Draw();
        glFinish();
        draw = MillisSince(start);
      }
    }
    fresh.EndCase();
    printf("cold build of %s: %.1f ms (compile and link%s); first draw %.1f ms, second %.1f ms\n", c.name, build,
           linked ? "" : ", NO program", draws[0], draws[1]);
  }
}

class SphereReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const std::string prefix = "BM_SphereDraw/";
    const benchsummary::RunFigures* reference = Find(prefix + kSphereCases[0].name);
    if (reference == nullptr || reference->real_time <= 0) return;
    for (const SphereCase& c : kSphereCases) {
      const benchsummary::RunFigures* run = Find(prefix + c.name);
      if (run == nullptr || &c == &kSphereCases[0]) continue;
      char line[256];
      snprintf(line, sizeof line, "%s / %s sphere (%dx%d, draw + glFinish): %.2fx\n", c.name, kSphereCases[0].name,
               kSphereWidth, kSphereHeight, run->real_time / reference->real_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A cold build compiles; Mesa's disk cache would answer from an earlier run.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  for (const SphereCase& c : kSphereCases) {
    benchmark::RegisterBenchmark((std::string("BM_SphereDraw/") + c.name).c_str(), BM_SphereDraw, &c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  SphereReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter, PrintColdBuilds);
}
