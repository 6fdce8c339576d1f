// The Gaussian splat technique on a headless OpenGL ES 3 context: its stage
// data against the linked program and GL's reflection, and synthetic splat
// clouds drawn into a 64 x 64 float target and read back against the
// Gaussian of the projected covariance computed here: the footprint and
// falloff of isotropic, elongated, tilted, turned, blurred, capped and
// degenerate splats, the record layout of even and odd splats across texture
// rows, the key and opacity culls, the tile origins (clamped to the block),
// the reveal animation's bands, and overlapping splats blended back to front
// in the order of the depth sort.
#include <GLES3/gl3.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/shading/technique_ids.h"
#include "render/system/shader.h"
#include "techniques/effects/splat_depth_sort.h"
#include "techniques/effects/tech_gaussian_splat.h"
#include "techniques/effects/tests/splat_record_support.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/technique_gl_test_support.h"

namespace vitrel {
namespace {

constexpr int kSize = 64;
constexpr float kSplatClear = 0.25f;
constexpr int kOrigins = 1000;  // vec4 slots of the tile-origin block
const float kSplatIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

using splat_test::AppendRecord;
using splat_test::Halved;
using splat_test::Splat;

// An isotropic splat of variance `v` (world units) at (x, y, -0.5) of tile 0,
// colour nibbles (15, 8, 1, alpha).
Splat Round(float x, float y, float v, int alpha = 15) {
  return Splat{x, y, -0.5f, 15, 8, 1, alpha, 0, 0, 0, v, 0, 0, v, 0, v};
}

// The centre of pixel i in clip space, and clip x as a pixel coordinate.
float PixelNdc(int i) { return (i + 0.5f) / (kSize / 2.0f) - 1.0f; }
double NdcToPixel(double v) { return (v + 1.0) * kSize / 2.0; }

// The expected picture of one splat: centre (pixel coordinates), the
// screen covariance in pixels^2 (sxx, sxy, syy) and the colour it writes
// (bytes). A pixel at offset d has weight exp(-q), q = d^T S^-1 d / 2, and
// is drawn while q <= 4.
struct Expected {
  double cx, cy;
  double sxx, sxy, syy;
  double r, g, b, a;
};
Expected Colour(Expected e, const Splat& s) {
  e.r = s.r * 16;
  e.g = s.g * 16;
  e.b = s.b * 16;
  e.a = s.a * 16;
  return e;
}

// Splat `s` with tile origin (ox, oy) under the identity view and
// projection with focal 5 px, in its own colour: centre (x + ox, y + oy) in
// clip space, and the screen covariance J V J^T of the perspective Jacobian
// at the eye position e, J = [[f / e.z, 0, -f e.x / e.z^2], [0, f / e.z,
// -f e.y / e.z^2]] (off the axis the depth variance widens the splat).
Expected Project(const Splat& s, double ox = 0, double oy = 0) {
  const double f = 5;
  const double x = Halved(s.x) + ox, y = Halved(s.y) + oy, z = Halved(s.z);
  const double J[2][3] = {{f / z, 0, -f * x / (z * z)}, {0, f / z, -f * y / (z * z)}};
  const double V[3][3] = {{Halved(s.c00), Halved(s.c01), Halved(s.c02)},
                          {Halved(s.c01), Halved(s.c11), Halved(s.c12)},
                          {Halved(s.c02), Halved(s.c12), Halved(s.c22)}};
  double S[2][2] = {{0, 0}, {0, 0}};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) S[i][j] += J[i][k] * V[k][l] * J[j][l];
      }
    }
  }
  return Colour({NdcToPixel(x), NdcToPixel(y), S[0][0], S[0][1], S[1][1], 0, 0, 0, 0}, s);
}

// --- fixture ------------------------------------------------------------------------

class GaussianSplatGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenRendererTechniqueTarget(&egl_, kSize, &rs_, &color_, &fbo_));
    rm_ = rs_->GetRenderManager();
    glGenTextures(1, &float_color_);
    glBindTexture(GL_TEXTURE_2D, float_color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kSize, kSize, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &float_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, float_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, float_color_, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glGenBuffers(1, &buffer_);
    glGenBuffers(1, &origins_);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    float_linear_ = extensions != nullptr && strstr(extensions, "GL_OES_texture_float_linear") != nullptr;
  }
  void TearDown() override {
    glDeleteBuffers(1, &buffer_);
    glDeleteBuffers(1, &origins_);
    glDeleteFramebuffers(1, &float_fbo_);
    glDeleteTextures(1, &float_color_);
    gl_test::CloseRendererTechniqueTarget(&rs_, color_, fbo_, textures_);
  }

  // The technique's program in use with a neutral setting: identity view
  // and projection, focal 5 px (a world unit at depth 0.5 is 10 px), the
  // target's viewport, full splats, no blur, every tile origin 0.
  GLuint Use() {
    program_ = gl_test::TechniqueProgramName(rm_, renderer_tech::TECH_GAUSSIAN_RADIX_TEXTURE_16);
    if (program_ == 0) return 0;
    glUseProgram(program_);
    Mat4("projection", kSplatIdentity);
    Mat4("view", kSplatIdentity);
    glUniform2f(Location("focal"), 5, 5);
    glUniform2f(Location("viewport"), kSize, kSize);
    Flags(255);
    glUniform4f(Location("grow_center_distance"), 0, 0, 0, 0);
    glUniform1i(Location("rect_width"), 1);
    glUniform4f(Location("scale_adaptive_ratios"), 0, 0, 0, 0);
    Origins({});
    return program_;
  }
  GLint Location(const char* name) {
    const GLint location = glGetUniformLocation(program_, name);
    EXPECT_GE(location, 0) << name;
    return location;
  }
  void Mat4(const char* name, const float* m) { glUniformMatrix4fv(Location(name), 1, GL_FALSE, m); }
  void Flags(uint32_t flags) { glUniform1i(Location("flags"), static_cast<GLint>(flags)); }

  // The tile-origin block: every slot (0, 0, 0, 0) but the given ones
  // (slot, four values).
  void Origins(const std::vector<std::pair<int, std::vector<float>>>& slots, float fill = 0.0f) {
    std::vector<float> data(kOrigins * 4, fill);
    for (const auto& s : slots) std::copy(s.second.begin(), s.second.end(), data.begin() + s.first * 4);
    const GLuint index = glGetUniformBlockIndex(program_, "TileOriginBlock");
    ASSERT_NE(index, GL_INVALID_INDEX);
    glBindBuffer(GL_UNIFORM_BUFFER, origins_);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glUniformBlockBinding(program_, index, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, origins_);
  }

  // The data texture of `splats`, `width` texels a row, as `dimensions`
  // and `real_count` (the splat count unless given). Filtered linearly
  // where the context can (the technique's sampler): the stage must read
  // the words unblended.
  void Data(const std::vector<Splat>& splats, int width, int real_count = -1) {
    std::vector<uint32_t> words;
    for (const Splat& s : splats) AppendRecord(s, &words);
    const int texels = static_cast<int>((words.size() + 3) / 4);
    const int height = (texels + width - 1) / width;
    words.resize(static_cast<size_t>(width * height * 4), 0u);
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, words.data());
    const GLint filter = float_linear_ ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(Location("cov1"), 1);
    glUniform2f(Location("dimensions"), static_cast<float>(width), static_cast<float>(height));
    glUniform1i(Location("real_count"), real_count >= 0 ? real_count : static_cast<int>(splats.size()));
    words_ = std::move(words);
  }

  // Clears the float target and draws one quad (two triangles) per key,
  // corners (+-corner, +-corner); reads the target back.
  void Draw(const std::vector<float>& keys, float corner = 2.0f) {
    std::vector<float> position, key;
    const float c[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {1, 1}};
    for (float k : keys) {
      for (const auto& v : c) {
        position.insert(position.end(), {v[0] * corner, v[1] * corner});
        key.push_back(k);
      }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, float_fbo_);
    gl_test::ClearPlainTarget(float_fbo_, kSize, kSplatClear);
    gl_test::DrawStreams(program_, buffer_, {{"position", 2, position}, {"key", 1, key}}, GL_TRIANGLES);
    pixels_.assign(kSize * kSize * 4, 0.0f);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, pixels_.data());
  }
  // Clears the float target and draws `vertices` (corner x, corner y, key
  // a vertex) by `indices` with the pass's blending (preset 2: source
  // alpha, one minus source alpha); reads the target back.
  void DrawBlended(const std::vector<float>& vertices, const std::vector<uint32_t>& indices) {
    gl_test::ClearPlainTarget(float_fbo_, kSize, kSplatClear);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLuint index_buffer = 0;
    glGenBuffers(1, &index_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    const GLint position = glGetAttribLocation(program_, "position");
    const GLint key = glGetAttribLocation(program_, "key");
    ASSERT_GE(position, 0);
    ASSERT_GE(key, 0);
    const GLsizei stride = kSplatVertexFloats * sizeof(float);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(key));
    glVertexAttribPointer(static_cast<GLuint>(key), 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
    glDisableVertexAttribArray(static_cast<GLuint>(position));
    glDisableVertexAttribArray(static_cast<GLuint>(key));
    glDisable(GL_BLEND);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &index_buffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    pixels_.assign(kSize * kSize * 4, 0.0f);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, pixels_.data());
  }
  const float* Pixel(int x, int y) const { return &pixels_[static_cast<size_t>((y * kSize + x) * 4)]; }
  bool IsClear(int x, int y) const {
    const float* p = Pixel(x, y);
    return p[0] == kSplatClear && p[1] == kSplatClear && p[2] == kSplatClear && p[3] == kSplatClear;
  }
  int DrawnCount() const {
    int n = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) n += IsClear(x, y) ? 0 : 1;
    }
    return n;
  }

  // Every pixel of the last draw against the splat `e` alone: weight
  // exp(-q) x alpha, colour premultiplied, clear beyond q = 4 (a band
  // around q = 4 is left out). Reports the number of pixels off and the
  // first of them; returns the number of pixels drawn.
  int ExpectSplat(const Expected& e, double tolerance = 2e-4) {
    const double det = e.sxx * e.syy - e.sxy * e.sxy;
    int drawn = 0, off = 0;
    std::string first;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const double dx = x + 0.5 - e.cx, dy = y + 0.5 - e.cy;
        const double q = 0.5 * (e.syy * dx * dx - 2 * e.sxy * dx * dy + e.sxx * dy * dy) / det;
        const float* p = Pixel(x, y);
        bool ok = true;
        double want[4] = {kSplatClear, kSplatClear, kSplatClear, kSplatClear};
        if (q > 4.05) {
          ok = IsClear(x, y);
        } else if (q < 3.95) {
          const double weight = exp(-q) * e.a / 255.0;
          want[0] = e.r / 255.0 * weight;
          want[1] = e.g / 255.0 * weight;
          want[2] = e.b / 255.0 * weight;
          want[3] = weight;
          for (int i = 0; i < 4; ++i) ok = ok && fabs(p[i] - want[i]) <= tolerance;
          ++drawn;
        }
        if (ok) continue;
        if (off++ == 0) {
          first = testing::PrintToString(std::vector<float>(p, p + 4)) + " at (" + std::to_string(x) + ", " +
                  std::to_string(y) + "), q " + std::to_string(q) + ", expected " +
                  testing::PrintToString(std::vector<double>(want, want + 4));
        }
      }
    }
    EXPECT_EQ(off, 0) << "first: " << first;
    return drawn;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
  GLuint color_ = 0, fbo_ = 0;
  GLuint float_color_ = 0, float_fbo_ = 0;
  GLuint buffer_ = 0, origins_ = 0;
  GLuint program_ = 0;
  bool float_linear_ = false;
  std::vector<GLuint> textures_;
  std::vector<uint32_t> words_;  // the last data texture, row padding included
  std::vector<float> pixels_;
};

// --- stage data ---------------------------------------------------------------------

// GL's std140 offsets of the plain members of `block` declared in that
// order inside one block, and the block's size.
void Std140Offsets(const GeneratedParamBlockDesc& block, std::vector<GLint>* offsets, GLint* size) {
  std::string text = "#version 300 es\nprecision highp float;\nlayout(std140) uniform Probe {\n";
  std::string use = "  vec4 s = vec4(0.0);\n";
  std::vector<std::string> names;
  for (uint32_t i = 0; i < block.count; ++i) {
    const GeneratedParamMember& m = block.members[i];
    const char* glsl = m.type == kShaderParamVec2    ? "vec2"
                       : m.type == kShaderParamVec4  ? "vec4"
                       : m.type == kShaderParamMat4  ? "mat4"
                       : m.type == kShaderParamInt   ? "int"
                       : m.type == kShaderParamFloat ? "float"
                                                     : nullptr;
    if (m.type == kGeneratedBlockReference) continue;
    ASSERT_NE(glsl, nullptr) << m.name;
    text += std::string("  ") + glsl + " " + m.name + ";\n";
    names.push_back(m.name);
    use += std::string("  s += vec4(") + (m.type == kShaderParamMat4 ? std::string(m.name) + "[0]" : m.name) +
           (m.type == kShaderParamVec2 ? ", 0.0, 0.0" : "") + ");\n";
  }
  text += "};\nlayout(location = 0) out vec4 o;\nvoid main() {\n" + use + "  o = s;\n}\n";
  const char* vs_text = "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n";
  const char* fs_text = text.c_str();
  const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
  const GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(vs, 1, &vs_text, nullptr);
  glShaderSource(fs, 1, &fs_text, nullptr);
  glCompileShader(vs);
  glCompileShader(fs);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, GL_TRUE) << text;
  const GLuint index = glGetUniformBlockIndex(program, "Probe");
  glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, size);
  offsets->clear();
  for (const std::string& name : names) {
    const char* n = name.c_str();
    GLuint uniform = GL_INVALID_INDEX;
    glGetUniformIndices(program, 1, &n, &uniform);
    GLint offset = -1;
    if (uniform != GL_INVALID_INDEX) glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
    offsets->push_back(offset);
  }
  glDeleteProgram(program);
}

// The technique as built: stage names and values, level 3 only, the two
// attributes at their locations, the own block (its block reference to the
// tile origins first, the plain members at GL's std140 offsets, 224 bytes)
// and its two textures, no pipeline tables; GL's reflection of the program
// lists only members of the block, and the tile-origin block has the
// pipeline layout's size and stride; pass states.
TEST_F(GaussianSplatGlTest, StageDataMatchesTheProgram) {
  const RendererTechniqueDesc* desc =
      FindTechniqueRoute(kTechniqueLibraryRenderer, renderer_tech::TECH_GAUSSIAN_RADIX_TEXTURE_16);
  ASSERT_EQ(desc, &kGaussianRadixTexture16Technique);
  EXPECT_STREQ(desc->name, "TECH_GAUSSIAN_RADIX_TEXTURE_16");
  ASSERT_NE(Use(), 0u);
  Technique* technique = rm_->FindTechnique(renderer_tech::TECH_GAUSSIAN_RADIX_TEXTURE_16);
  TechniquePass* pass = technique->GetPass(0);
  EXPECT_EQ(pass->GetName(), "PassTECH_GAUSSIAN_RADIX_TEXTURE_16");
  ShaderProgram* program = pass->GetProgram();
  EXPECT_EQ(program->GetName(), "TECH_GAUSSIAN_RADIX_TEXTURE_16");
  EXPECT_EQ(program->GetPipelineFeatureMask(), 0u);

  VertexShader* vs = rm_->FindVertexShader("RENDERER_GAUSSIAN_RADIX_TEXTURE_VERT");
  PixelShader* ps = rm_->FindPixelShader("RENDERER_GAUSSIAN_RADIX_TEXTURE_FRAG");
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(program->GetVertexShader(), vs);
  EXPECT_EQ(program->GetPixelShader(), ps);
  EXPECT_EQ(vs->GetAttribute(), 44);
  EXPECT_EQ(ps->GetAttribute(), 44);
  for (const GeneratedStageDesc* stage : {desc->vertex_stage, desc->pixel_stage}) {
    EXPECT_EQ(stage->text_level2, nullptr) << stage->name;
    EXPECT_EQ(stage->pipeline_params.count, 0u) << stage->name;
    EXPECT_EQ(stage->pipeline_textures.count, 0u) << stage->name;
  }
  EXPECT_EQ(desc->pixel_stage->params.count, 0u);
  EXPECT_EQ(desc->pixel_stage->textures.count, 0u);
  EXPECT_EQ(ps->GetParameter(kShaderSetOwn), nullptr);
  EXPECT_EQ(vs->GetParameter(kShaderSetPipeline), nullptr);
  EXPECT_EQ(glGetFragDataLocation(program_, "out_color"), 0);

  // Attributes: name, location, usage none, components; the layout mask
  // holds only the component counts.
  const struct {
    const char* name;
    uint32_t location, components;
    uint64_t format_and_location;
  } attributes[] = {{"position", 0, 2, 0x300202}, {"key", 1, 1, 0x100400201}};
  ASSERT_EQ(desc->vertex_stage->attribute_count, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const VertexAttributeDesc& a = desc->vertex_stage->attributes[i];
    const VertexAttributeDesc packed = RendererAttribute(attributes[i].name, -1, attributes[i].format_and_location);
    EXPECT_STREQ(a.name, attributes[i].name);
    EXPECT_EQ(a.usage, -1);
    EXPECT_EQ(a.location, attributes[i].location);
    EXPECT_EQ(a.components, attributes[i].components);
    EXPECT_EQ(a.component_type, packed.component_type);
    EXPECT_EQ(a.input_size, packed.input_size);
    EXPECT_EQ(glGetAttribLocation(program_, a.name), static_cast<GLint>(attributes[i].location)) << a.name;
  }
  ASSERT_NE(vs->GetVertexLayout(), nullptr);
  EXPECT_EQ(vs->GetVertexLayout()->GetAttributeMask(), 2u | 1u);

  // The own block: the tile-origin reference, then the plain members.
  const GeneratedParamBlockDesc& block = desc->vertex_stage->params;
  EXPECT_EQ(block.size, 224u);
  uint32_t bad = 0;
  EXPECT_TRUE(CheckStd140Block(block, &bad)) << "member " << bad;
  ASSERT_EQ(block.count, 11u);
  EXPECT_EQ(block.members[0].type, kGeneratedBlockReference);
  EXPECT_STREQ(block.members[0].block_name, "TileOriginBlock");
  EXPECT_STREQ(block.members[0].name, "_458");
  EXPECT_EQ(block.members[0].offset, 0);
  ASSERT_NE(block.members[0].block_id, nullptr);
  EXPECT_EQ(*block.members[0].block_id, renderer_tech::TileOriginBlock);
  const struct {
    const char* name;
    uint32_t type;
    int32_t offset;
  } plain[] = {{"dimensions", kShaderParamVec2, 0},  {"projection", kShaderParamMat4, 16},
               {"view", kShaderParamMat4, 80},       {"focal", kShaderParamVec2, 144},
               {"viewport", kShaderParamVec2, 152},  {"real_count", kShaderParamInt, 160},
               {"flags", kShaderParamInt, 164},      {"grow_center_distance", kShaderParamVec4, 176},
               {"rect_width", kShaderParamInt, 192}, {"scale_adaptive_ratios", kShaderParamVec4, 208}};
  std::vector<GLint> offsets;
  GLint probe_size = 0;
  ASSERT_NO_FATAL_FAILURE(Std140Offsets(block, &offsets, &probe_size));
  ASSERT_EQ(offsets.size(), 10u);
  for (uint32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(plain[i].name);
    const GeneratedParamMember& m = block.members[i + 1];
    EXPECT_STREQ(m.name, plain[i].name);
    EXPECT_EQ(m.type, plain[i].type);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(m.offset, plain[i].offset);
    EXPECT_EQ(offsets[i], plain[i].offset);
  }
  EXPECT_EQ(probe_size, 224);

  // The built stage carries the same table and the two textures.
  ShaderParameter* own = vs->GetParameter(kShaderSetOwn);
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(own->GetTextureSlotCount(), 2u);
  EXPECT_EQ(own->GetTextureSlots()[0].sampler_name, "tex_base_color");
  EXPECT_EQ(own->GetTextureSlots()[1].sampler_name, "cov1");
  EXPECT_EQ(own->GetTextureSlots()[0].slot, 0u);
  EXPECT_EQ(own->GetTextureSlots()[1].slot, 1u);
  EXPECT_GE(own->FindMember("scale_adaptive_ratios"), 0);
  EXPECT_EQ(pass->GetStageParameter(0), own);

  // GL's reflection: every active uniform outside blocks is a listed member
  // of its type (tex_base_color is declared, never read).
  GLint active = 0;
  glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &active);
  int listed = 0;
  for (GLuint u = 0; u < static_cast<GLuint>(active); ++u) {
    char name[128] = {0};
    GLint count = 0;
    GLenum type = 0;
    glGetActiveUniform(program_, u, sizeof name, nullptr, &count, &type, name);
    GLint in_block = -1;
    glGetActiveUniformsiv(program_, 1, &u, GL_UNIFORM_BLOCK_INDEX, &in_block);
    if (in_block >= 0) continue;
    SCOPED_TRACE(name);
    if (type == GL_SAMPLER_2D) {
      EXPECT_STREQ(name, "cov1");
      continue;
    }
    const GLenum gl_types[] = {GL_FLOAT_VEC2, GL_FLOAT_MAT4, GL_FLOAT_MAT4, GL_FLOAT_VEC2, GL_FLOAT_VEC2,
                               GL_INT,        GL_INT,        GL_FLOAT_VEC4, GL_INT,        GL_FLOAT_VEC4};
    bool found = false;
    for (uint32_t i = 0; i < 10; ++i) {
      if (strcmp(name, plain[i].name) != 0) continue;
      found = true;
      EXPECT_EQ(type, gl_types[i]);
      EXPECT_EQ(count, 1);
    }
    EXPECT_TRUE(found) << "an active uniform the stage does not list";
    listed += found ? 1 : 0;
  }
  EXPECT_EQ(listed, 10);

  // The tile-origin block: 1000 vec4 at stride 16 from offset 0, the size
  // of the shared layout.
  const GLuint index = glGetUniformBlockIndex(program_, "TileOriginBlock");
  ASSERT_NE(index, GL_INVALID_INDEX);
  GLint gl_size = 0;
  glGetActiveUniformBlockiv(program_, index, GL_UNIFORM_BLOCK_DATA_SIZE, &gl_size);
  EXPECT_EQ(gl_size, 16000);
  const char* member = "TileOriginBlock.uTileOrigins[0]";
  GLuint uniform = GL_INVALID_INDEX;
  glGetUniformIndices(program_, 1, &member, &uniform);
  ASSERT_NE(uniform, GL_INVALID_INDEX);
  GLint offset = -1, stride = 0, size = 0;
  glGetActiveUniformsiv(program_, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
  glGetActiveUniformsiv(program_, 1, &uniform, GL_UNIFORM_ARRAY_STRIDE, &stride);
  glGetActiveUniformsiv(program_, 1, &uniform, GL_UNIFORM_SIZE, &size);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(stride, 16);
  EXPECT_EQ(size, kOrigins);
  UniformBlockDesc layout;
  ASSERT_TRUE(MakePipelineUniformBlockLayout(FindPipelineUniformBlock(renderer_tech::TileOriginBlock), &layout));
  EXPECT_EQ(layout.size, 16000u);
  ASSERT_NE(rm_->FindUniformBlock(renderer_tech::TileOriginBlock), nullptr);

  // Pass states: two vertex samplers of preset 3, none for the pixel stage,
  // blend preset 2, nothing else.
  EXPECT_EQ(pass->GetSamplerCount(), 0u);
  ASSERT_EQ(pass->GetVertexSamplerCount(), 2u);
  EXPECT_EQ(pass->GetVertexSamplerState(0), rm_->GetSamplerStateByIndex(3));
  EXPECT_EQ(pass->GetVertexSamplerState(1), rm_->GetSamplerStateByIndex(3));
  EXPECT_EQ(pass->GetBlendState(), rm_->GetBlendStateByIndex(2));
  EXPECT_EQ(pass->GetRasterizerState(), nullptr);
  EXPECT_EQ(pass->GetDepthStencilState(), nullptr);
}

// --- drawing ------------------------------------------------------------------------

// One splat at the target's centre through a table of covariances and
// views: the drawn pixels are the disc q <= 4 of the screen covariance
// S = J W V W^T J^T (plus the level's blur on the diagonal), weighted
// exp(-q). At depth 0.5 with focal 5 a world variance v is 100 v px^2.
TEST_F(GaussianSplatGlTest, FootprintFollowsTheProjectedCovariance) {
  // The view turned 45 degrees about z: x goes to (1, 1) / sqrt(2).
  const float h = 0.70710678f;
  const float eighth[16] = {h, h, 0, 0, -h, h, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // clang-format off
  struct Case {
    const char* what;
    Splat splat;
    const float* view;
    float blur_ratio;  // scale_adaptive_ratios[2]
    float corner;
    double sxx, sxy, syy;
  } cases[] = {
      // sqrt(2 x 50) = 10 px half-axes: the disc of radius 20 px.
      {"isotropic", Round(0, 0, 0.5f), kSplatIdentity, 0, 2, 50, 0, 50},
      {"isotropic, quad beyond the cut", Round(0, 0, 0.5f), kSplatIdentity, 0, 3, 50, 0, 50},
      {"along x", {0, 0, -0.5f, 15, 8, 1, 15, 0, 0, 0, 0.8f, 0, 0, 0.2f, 0, 0.5f}, kSplatIdentity, 0, 2, 80, 0, 20},
      {"along y", {0, 0, -0.5f, 15, 8, 1, 15, 0, 0, 0, 0.2f, 0, 0, 0.8f, 0, 0.5f}, kSplatIdentity, 0, 2, 20, 0, 80},
      {"tilted", {0, 0, -0.5f, 15, 8, 1, 15, 0, 0, 0, 0.5f, 0.3f, 0, 0.5f, 0, 0.5f}, kSplatIdentity, 0, 2, 50, 30, 50},
      {"tilted the other way", {0, 0, -0.5f, 15, 8, 1, 15, 0, 0, 0, 0.5f, -0.3f, 0, 0.5f, 0, 0.5f}, kSplatIdentity, 0, 3,
       50, -30, 50},
      {"view turned", {0, 0, -0.5f, 15, 8, 1, 15, 0, 0, 0, 0.8f, 0, 0, 0.2f, 0, 0.5f}, eighth, 0, 2, 50, 30, 50},
      // Level 2 reads ratio 10: 0.3 x 10 px^2 more on each axis.
      {"blurred", {0, 0, -0.5f, 15, 8, 1, 15, 0, 0, 2, 0.5f, 0, 0, 0.5f, 0, 0.5f}, kSplatIdentity, 10, 2, 53, 0, 53},
      // Variance 1e6 px^2: both half-axes capped at 1024 px.
      {"capped", Round(0, 0, 10000.0f), kSplatIdentity, 0, 2, 1024.0 * 1024 / 2, 0, 1024.0 * 1024 / 2},
      // A flat splat: the minor eigenvalue is kept at 0.1 px^2, a half-axis
      // of sqrt(0.2) px; centred a quarter pixel below row 32's centre.
      {"degenerate", {0, 0.0078125f, -0.5f, 15, 8, 1, 15, 0, 0, 0, 0.8f, 0, 0, 0, 0, 0}, kSplatIdentity, 0, 2, 80, 0, 0.1},
  };
  // clang-format on
  ASSERT_NE(Use(), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mat4("view", c.view);
    glUniform4f(Location("scale_adaptive_ratios"), 0, 0, c.blur_ratio, 0);
    Data({c.splat}, 4);
    Draw({0}, c.corner);
    const Expected e = Colour(
        {NdcToPixel(Halved(c.splat.x)), NdcToPixel(Halved(c.splat.y)), c.sxx, c.sxy, c.syy, 0, 0, 0, 0}, c.splat);
    const int drawn = ExpectSplat(e);
    EXPECT_GT(drawn, 0);
    if (strcmp(c.what, "isotropic") == 0) {
      // The centre row spans 2 x 2 sqrt(2 x 50) = 40 px.
      int span = 0;
      for (int x = 0; x < kSize; ++x) span += IsClear(x, 32) ? 0 : 1;
      EXPECT_EQ(span, 40);
    }
    if (strcmp(c.what, "degenerate") == 0) {
      // Rows 31 and 32 only (0.75 and 0.25 px from the centre).
      for (int x = 20; x < 44; ++x) {
        EXPECT_FALSE(IsClear(x, 31)) << x;
        EXPECT_FALSE(IsClear(x, 32)) << x;
        EXPECT_TRUE(IsClear(x, 30)) << x;
        EXPECT_TRUE(IsClear(x, 33)) << x;
      }
    }
  }
}

// Four splats in a data texture two texels wide: splat 1 reads the second
// half of texel 1 and texel 2 (the row breaks between them), splat 2 texel 3
// and the first half of texel 4. With real_count 3, key 3 (equal to the
// count) is not drawn, nor is a negative key; each drawn splat shows its own
// colour at its own place.
TEST_F(GaussianSplatGlTest, KeysSelectRecordsAndCullOutsideTheCount) {
  const std::vector<Splat> splats = {
      {-0.5f, -0.5f, -0.5f, 15, 0, 0, 15, 0, 0, 0, 0.02f, 0, 0, 0.02f, 0, 0.02f},
      {0.5f, -0.5f, -0.5f, 0, 15, 0, 12, 0, 0, 0, 0.02f, 0, 0, 0.02f, 0, 0.02f},
      {-0.5f, 0.5f, -0.5f, 0, 0, 15, 15, 0, 0, 0, 0.02f, 0, 0, 0.02f, 0, 0.02f},
      {0.5f, 0.5f, -0.5f, 15, 15, 15, 15, 0, 0, 0, 0.02f, 0, 0, 0.02f, 0, 0.02f},
  };
  ASSERT_NE(Use(), 0u);
  Data(splats, 2, 3);
  Draw({0, 1, 2, 3, -1});
  const std::vector<float> all = pixels_;
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // A small splat around each centre (variance 0.02, widened off the axis).
    Draw({static_cast<float>(k)});
    if (k == 3) {
      EXPECT_EQ(DrawnCount(), 0);
      continue;
    }
    EXPECT_GT(ExpectSplat(Project(splats[k])), 0);
  }
  // The four keys together are the three splats side by side.
  Draw({0, 1, 2});
  EXPECT_EQ(pixels_, all);
  Data(splats, 2, 0);
  Draw({0, 1, 2, 3});
  EXPECT_EQ(DrawnCount(), 0);
}

// flags bits 20-27 drop splats whose alpha x 100, truncated, is below them:
// at 50 nibble 7 (alpha 112 / 255, 43) goes and nibble 8 (128 / 255, 50)
// stays; bits 16-19 change nothing.
TEST_F(GaussianSplatGlTest, OpacityFilterCullsFaintSplats) {
  const struct {
    int alpha;
    uint32_t filter;
    uint32_t extra;
    bool drawn;
  } cases[] = {{7, 50, 0, false}, {8, 50, 0, true},   {8, 50, 0xF0000, true}, {7, 43, 0, true},   {7, 44, 0, false},
               {15, 94, 0, true}, {15, 95, 0, false}, {0, 0, 0, true},        {15, 255, 0, false}};
  ASSERT_NE(Use(), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha nibble " << c.alpha << ", filter " << c.filter);
    Flags(255 | (c.filter << 20) | c.extra);
    const Splat s = Round(0, 0, 0.5f, c.alpha);
    Data({s}, 4);
    Draw({0});
    if (c.drawn) {
      ExpectSplat(Colour({32, 32, 50, 0, 50, 0, 0, 0, 0}, s));
    } else {
      EXPECT_EQ(DrawnCount(), 0);
    }
  }
}

// The tile word picks origin t = row x rect_width + column, two a vec4;
// tile numbers outside the block's 2000 origins use its last (or first)
// origin. Every other slot holds an origin far off the target.
TEST_F(GaussianSplatGlTest, TileOriginsFromTheBlockClamped) {
  const struct {
    int column, row, rect_width;
    int slot;
    bool second;
  } cases[] = {
      {5, 3, 10, 17, true},        // t = 35
      {4, 3, 10, 17, false},       // t = 34
      {0, 0, 10, 0, false},        // t = 0
      {127, 15, 127, 999, true},   // t = 2032
      {127, 127, 100, 999, true},  // t = 12827
      {0, 1, -5, 0, false},        // t = -5
  };
  ASSERT_NE(Use(), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << ", row " << c.row << ", width " << c.rect_width);
    // The origin (-0.25, 0.25) in the expected half of the slot.
    std::vector<float> slot = {5, 5, 5, 5};
    slot[c.second ? 2 : 0] = -0.25f;
    slot[c.second ? 3 : 1] = 0.25f;
    Origins({{c.slot, slot}}, 5.0f);
    glUniform1i(Location("rect_width"), c.rect_width);
    Splat s = Round(0.125f, 0.125f, 0.5f);
    s.column = c.column;
    s.row = c.row;
    Data({s}, 4);
    Draw({0});
    EXPECT_GT(ExpectSplat(Project(s, -0.25, 0.25)), 0);
  }
}

// The reveal: grow value 0 draws points (0.0015 p in clip space, one pixel
// here); 255 full splats whatever the centre; in between the distance to the
// reveal centre over (g / 255) x radius selects a point beyond 1.3, a white
// splat at a fifth of the size up to 1.25, then a splat growing from a
// fifth and from white (colour and alpha mixed, truncated to bytes), full
// inside 1. A reveal radius 0 makes every splat a point.
TEST_F(GaussianSplatGlTest, RevealBandsGrowAndWhitenSplats) {
  // The splat on pixel (32, 32)'s centre, variance 50 px^2 (10 px a unit
  // of p); the reveal centre one unit away along x; g = 51 (s = 0.2).
  const float at = PixelNdc(32);
  const Splat s = Round(at, at, 0.5f);
  const double point = 0.0015 * kSize / 2;  // px per unit of p
  const struct {
    const char* what;
    uint32_t grow;
    double ratio;  // distance / (s x radius); 0: radius 0
    double scale;  // px per unit of p
    double r, g, b, a;
  } cases[] = {
      {"points", 0, 1.0, point, 240, 128, 16, 240},       {"full", 255, 2.0, 10, 240, 128, 16, 240},
      {"far outside", 51, 1.4, point, 240, 128, 16, 240}, {"white rim", 51, 1.27, 2, 255, 255, 255, 255},
      {"growing", 51, 1.125, 6, 247, 191, 135, 247},      {"inside", 51, 0.9, 10, 240, 128, 16, 240},
      {"no radius", 51, 0, point, 240, 128, 16, 240},
  };
  ASSERT_NE(Use(), 0u);
  Data({s}, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Flags(c.grow);
    const double radius = c.ratio == 0 ? 0.0 : 1.0 / (51 / 255.0 * c.ratio);
    glUniform4f(Location("grow_center_distance"), at + 1.0f, at, -0.5f, static_cast<float>(radius));
    Draw({0});
    // The projected covariance scaled by the band's size.
    const Expected full = Project(s);
    const double k = c.scale / 10;
    const int drawn =
        ExpectSplat({32.5, 32.5, k * k * full.sxx, k * k * full.sxy, k * k * full.syy, c.r, c.g, c.b, c.a});
    if (c.scale == point) {
      EXPECT_EQ(drawn, 1);
      EXPECT_EQ(DrawnCount(), 1);
    }
  }
}

// Three splats over one another at eye z -0.5 (red), -0.75 (green) and -1
// (blue), their variances chosen so that each covers about the same disc on
// screen. Whatever order they are given in, the depth sort puts the far one
// first: every given order draws the same picture, and where they overlap
// each nearer splat is blended over the farther ones (the red one's colour
// wins). Drawn unsorted in the order near to far, blue wins instead.
TEST_F(GaussianSplatGlTest, DepthSortedSplatsBlendBackToFront) {
  const std::vector<Splat> splats = {
      {0, 0, -0.5f, 15, 0, 0, 12, 0, 0, 0, 0.3f, 0, 0, 0.3f, 0, 0.3f},
      {0, 0, -0.75f, 0, 15, 0, 12, 0, 0, 0, 0.675f, 0, 0, 0.675f, 0, 0.675f},
      {0, 0, -1.0f, 0, 0, 15, 12, 0, 0, 0, 1.2f, 0, 0, 1.2f, 0, 1.2f},
  };
  const uint32_t count = static_cast<uint32_t>(splats.size());
  ASSERT_NE(Use(), 0u);
  Data(splats, 4);
  const std::vector<float> origins(kSplatTileOriginFloats, 0.0f);
  std::vector<uint32_t> indices(count * kSplatQuadIndices);
  ASSERT_TRUE(WriteSplatQuadIndices(count, indices.data(), indices.size()));
  std::vector<float> vertices(count * kSplatQuadFloats);
  SplatDepthSorter sorter;
  ASSERT_TRUE(
      sorter.KeysFromRecords(words_.data(), words_.size(), count, origins.data(), origins.size(), 1, kSplatIdentity));

  // The expected centre pixel (32, 32): far to near, each splat's weight w
  // blends its colour c as c w^2 + dst (1 - w) (alpha: w^2 + dst (1 - w)).
  double want[4] = {kSplatClear, kSplatClear, kSplatClear, kSplatClear};
  for (uint32_t k = count; k-- > 0;) {
    const Expected e = Project(splats[k]);
    const double dx = 32.5 - e.cx, dy = 32.5 - e.cy;
    const double q = 0.5 * (e.syy * dx * dx - 2 * e.sxy * dx * dy + e.sxx * dy * dy) / (e.sxx * e.syy - e.sxy * e.sxy);
    const double w = exp(-q) * e.a / 255.0;
    const double c[4] = {e.r / 255.0, e.g / 255.0, e.b / 255.0, 1.0};
    for (int i = 0; i < 4; ++i) want[i] = c[i] * w * w + want[i] * (1 - w);
  }

  const std::vector<std::vector<uint32_t>> given = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}};
  std::vector<float> first;
  for (const std::vector<uint32_t>& g : given) {
    SCOPED_TRACE(testing::PrintToString(g));
    std::vector<uint32_t> order = g;
    ASSERT_TRUE(sorter.SortOrder(order.data(), count));
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 1, 0}));
    ASSERT_TRUE(WriteSplatQuads(order.data(), count, vertices.data(), vertices.size()));
    DrawBlended(vertices, indices);
    const float* p = Pixel(32, 32);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], want[i], 1e-3) << "channel " << i;
    EXPECT_GT(p[0], p[1]);
    EXPECT_GT(p[1], p[2]);
    if (first.empty()) {
      first = pixels_;
    } else {
      EXPECT_EQ(pixels_, first);
    }
  }

  const uint32_t unsorted[] = {0, 1, 2};
  ASSERT_TRUE(WriteSplatQuads(unsorted, count, vertices.data(), vertices.size()));
  DrawBlended(vertices, indices);
  EXPECT_GT(Pixel(32, 32)[2], Pixel(32, 32)[0]);
}

}  // namespace
}  // namespace vitrel
