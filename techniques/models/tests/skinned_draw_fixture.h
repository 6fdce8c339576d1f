// A fixture for pixel tests of the skinned model techniques, on top of
// TechniqueDrawTest: uniform blocks bound by name, the 250-matrix palette,
// a camera translated along z, a flat strip facing +z skinned by one bone
// set, and a second colour target for the stages' second output.
#pragma once

#include <GLES3/gl3.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "techniques/tests/technique_draw_fixture.h"

namespace vitrel {
namespace gl_test {

inline constexpr int kSkinnedBones = 250;

inline std::vector<float> SkinIdentity() { return std::vector<float>(kDrawFixtureIdentity, kDrawFixtureIdentity + 16); }
inline std::vector<float> SkinTranslation(float x, float y, float z) {
  std::vector<float> m = SkinIdentity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

class SkinnedDrawTest : public TechniqueDrawTest {
 protected:
  void TearDown() override {
    if (!blocks_.empty()) glDeleteBuffers(static_cast<GLsizei>(blocks_.size()), blocks_.data());
    if (second_ != 0) glDeleteTextures(1, &second_);
    TechniqueDrawTest::TearDown();
  }

  // Binds `data` as uniform block `name` of the program in use (the block
  // must be active); one buffer and binding point per block name.
  void Block(const char* name, const std::vector<float>& data) {
    const GLuint index = glGetUniformBlockIndex(program_, name);
    ASSERT_NE(index, GL_INVALID_INDEX) << name;
    size_t slot = 0;
    while (slot < block_names_.size() && block_names_[slot] != name) ++slot;
    if (slot == block_names_.size()) {
      GLuint buffer = 0;
      glGenBuffers(1, &buffer);
      blocks_.push_back(buffer);
      block_names_.push_back(name);
    }
    const GLuint binding = static_cast<GLuint>(slot + 1);
    glBindBuffer(GL_UNIFORM_BUFFER, blocks_[slot]);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, blocks_[slot]);
    glUniformBlockBinding(program_, index, binding);
  }
  // Uploads the palette: every bone at the identity except those in `bones`.
  void Palette(const std::vector<std::pair<int, std::vector<float>>>& bones) {
    std::vector<float> palette;
    for (int i = 0; i < kSkinnedBones; ++i) {
      const std::vector<float> id = SkinIdentity();
      palette.insert(palette.end(), id.begin(), id.end());
    }
    for (const auto& b : bones) std::copy(b.second.begin(), b.second.end(), palette.begin() + b.first * 16);
    Block("m_BoneMatrixBlock", palette);
  }
  // A constant attribute; the stage may have dropped it.
  void Const(const char* name, float x, float y, float z, float w) {
    const GLint location = glGetAttribLocation(program_, name);
    if (location < 0) return;
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttrib4f(static_cast<GLuint>(location), x, y, z, w);
  }
  // Camera blocks at the identity; the view translated by `view_z`.
  void Camera(float view_z = 0.0f) {
    std::vector<float> vp;
    for (int m = 0; m < 4; ++m) {
      const std::vector<float> mat = m == 2 ? SkinTranslation(0, 0, view_z) : SkinIdentity();
      vp.insert(vp.end(), mat.begin(), mat.end());
    }
    if (view_z != 0.0f) vp[3 * 16 + 14] = -view_z;  // camera_matrix: the inverse
    Block("PipelineVPMatrix", vp);
    Block("PipelineViewport", std::vector<float>(8, 0.0f));
  }
  // Vertex inputs of a flat strip facing +z; the bone streams as given.
  void SkinConstants(float norm_multi, float fade_x = 0.0f, float fade_y = 0.0f) {
    Float("m_g_normMulti", norm_multi);
    // The depth passes drop the height fade.
    const GLint fade = glGetUniformLocation(program_, "m_reflectionFactor");
    if (fade >= 0) glUniform4f(fade, fade_x, fade_y, 0, 0);
    Const("m_a_tangent", 1, 0, 0, 1);
    Const("m_a_texcoord_0", 0.5f, 0.5f, 0, 0);
    Const("m_a_texcoord_1", 0.5f, 0.5f, 0, 0);
  }
  // Draws the strip x in [x0, x1], y full, with one bone index and weight
  // set for all vertices and normal `normal`.
  void DrawStrip(float x0, float x1, const std::vector<float>& index, const std::vector<float>& weight,
                 const float normal[3]) {
    std::vector<float> p, n, bi, bw;
    const float corners[4][2] = {{x0, -1}, {x1, -1}, {x0, 1}, {x1, 1}};
    for (const auto& c : corners) {
      p.insert(p.end(), {c[0], c[1], 0.0f});
      n.insert(n.end(), normal, normal + 3);
      bi.insert(bi.end(), index.begin(), index.end());
      bw.insert(bw.end(), weight.begin(), weight.end());
    }
    Draw({{"vertex_attrib", 3, p}, {"m_a_normal", 3, n}, {"m_boneindex", 4, bi}, {"m_boneweight", 4, bw}}, 0.25f);
  }
  // The columns of the middle row the last draw covered (alpha 255).
  std::string CoveredColumns() {
    std::string covered;
    for (int x = 0; x < kDrawFixtureSize; ++x) covered += Read(x, kDrawFixtureSize / 2).a == 255 ? '#' : '.';
    return covered;
  }

  // Adds a second RGBA8 colour target at location 1 (kept for the test).
  void SecondTarget() {
    glGenTextures(1, &second_);
    glBindTexture(GL_TEXTURE_2D, second_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kDrawFixtureSize, kDrawFixtureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, second_, 0);
    const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, both);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  }
  // The centre pixel of the second target.
  DrawPixel SecondCentre() {
    glReadBuffer(GL_COLOR_ATTACHMENT1);
    const DrawPixel px = Centre();
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return px;
  }

  std::vector<GLuint> blocks_;
  std::vector<std::string> block_names_;
  GLuint second_ = 0;
};

}  // namespace gl_test
}  // namespace vitrel
