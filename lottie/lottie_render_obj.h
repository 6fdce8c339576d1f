// One drawable thing of a Lottie frame: a path that a shape, a solid or an
// image layer built, with the style it is painted with. The path is
// tessellated through the content's canvas path into a CPU mesh in the
// vertex format of its Lottie technique (solid and image: position, colour
// bytes, texture coordinate; gradients: position, texture coordinate), with
// the gradient block of the gradient techniques and the vertex colours of a
// draw. A draw runs its render commands at once: plain, as a track-matte
// source or through a matte (by the depth buffer), and merged paths filled
// together by the non-zero rule through the stencil buffer.
#pragma once

#include <stdint.h>

#include <vector>

#include "lottie/lottie_composition.h"
#include "lottie/lottie_gradient_ramp.h"
#include "lottie/lottie_matrix.h"
#include "lottie/lottie_render_param.h"
#include "lottie/lottie_techniques.h"
#include "lottie/render/lottie_texture_manager.h"
#include "render/base/ref_counted.h"
#include "render/geometry/canvas_path.h"
#include "render/system/mesh_data.h"
#include "render/system/texture.h"

namespace vitrel {
class Technique;
class TechniquePass;
}  // namespace vitrel

namespace orvo {
namespace lottie {

// Shader kinds and styles of a drawing style.
inline constexpr int32_t kShaderSolid = 0;
inline constexpr int32_t kShaderLinearGradient = 1;
inline constexpr int32_t kShaderRadialGradient = 2;
inline constexpr int32_t kStyleFill = 0;
inline constexpr int32_t kStyleStroke = 1;
// Line caps and joins of a style.
inline constexpr int32_t kStyleCapButt = 0;
inline constexpr int32_t kStyleCapRound = 1;
inline constexpr int32_t kStyleCapProjecting = 2;
inline constexpr int32_t kStyleJoinMiter = 0;
inline constexpr int32_t kStyleJoinRound = 1;
inline constexpr int32_t kStyleJoinBevel = 2;
// Mesh vertex formats of the two vertex layouts.
inline constexpr uint32_t kLottieCommonMeshFormat = 0x1001013;
inline constexpr uint32_t kLottieGradientMeshFormat = 0x1013;
// Bytes of the gradient block of each gradient kind, and of its alpha.
inline constexpr uint32_t kLinearBlockFloats = 8;
inline constexpr uint32_t kRadialBlockFloats = 16;
inline constexpr uint32_t kLinearAlphaFloat = 4;
inline constexpr uint32_t kRadialAlphaFloat = 13;
// The largest vertex count of 16-bit indexes.
inline constexpr uint32_t kMaxShortIndexVertices = 65535;

struct DrawStyle {
  int32_t shaderKind = kShaderSolid;
  int32_t style = kStyleFill;
  Color color{255, 255, 255, 255};
  float alpha = 1.0f;
  float width = 1.0f;
  int32_t lineCap = kStyleCapButt;
  int32_t lineJoin = kStyleJoinMiter;
  float miterLimit = 0.0f;
  // The gradient's start and end points and stops.
  GradientRampInput gradient;
};

class RenderObj : public vitrel::RefCounted {
 public:
  static constexpr int32_t kType = 2;

  explicit RenderObj(vitrel::CanvasPath* path) : m_path(path) {}

  int32_t getType() const { return kType; }
  void resetPath() { m_path->reset(); }
  void moveTo(float x, float y) { m_path->moveTo(x, y); }
  void lineTo(float x, float y) { m_path->lineTo(x, y); }
  void cubicTo(float x1, float y1, float x2, float y2, float x, float y) { m_path->cubicTo(x1, y1, x2, y2, x, y); }
  void quadTo(float x1, float y1, float x, float y) { m_path->quadTo(x1, y1, x, y); }
  void arc(int32_t direction, float cx, float cy, float r, float a0, float a1) {
    m_path->arc(direction, cx, cy, r, a0, a1);
  }
  void arcTo(float x1, float y1, float x2, float y2, float r) { m_path->arcTo(x1, y1, x2, y2, r); }
  void closePath() { m_path->closePath(); }

  // Builds the mesh for the style; false (mesh left empty, logged) when the
  // mesh would need 32-bit indexes the device does not draw.
  bool prepare(const LottieRenderParam& param, const DrawStyle& style);
  void rebuildOutline();
  // An image quad of `width` x `height` from the path's fill.
  bool prepareImage(const LottieRenderParam& param, float width, float height);
  // Draws now through the render system of `param` (render thread).
  // Modes: 1 normal, 2 a matte source, 3 inside the matte, 4 outside it.
  void draw(const LottieRenderParam& param, const Matrix& matrix, int32_t mode, float alpha);
  // An image's texture (the mesh's only binding), with whether it holds
  // premultiplied colours; nothing for a mesh of another binding count.
  void setTexture(vitrel::Texture* texture, bool premultiplied);
  const DrawStyle& style() const { return m_style; }
  DrawStyle& mutableStyle() { return m_style; }
  const Matrix& matrix() const { return m_matrix; }
  Matrix& mutableMatrix() { return m_matrix; }
  // The shape's offset inside the coordinates its gradient is given in (an
  // ellipse or polystar built around the origin and moved by its matrix).
  void setGradientOrigin(float x, float y) {
    m_gradientOrigin[0] = x;
    m_gradientOrigin[1] = y;
  }
  const std::vector<vitrel::SmartPtr<RenderObj>>& mergedPaths() const { return m_merged; }
  vitrel::CanvasPath* path() const { return m_path; }
  // The render commands the last draw ran.
  int32_t lastCommandCount() const { return m_lastCommands; }

  void setDrawKind(int32_t kind) { m_drawKind = kind; }
  int32_t drawKind() const { return m_drawKind; }
  void setMatrix(const Matrix& matrix) { m_matrix = matrix; }
  void setTextureCoordinates(std::vector<float> uvs) { m_texcoords = std::move(uvs); }
  void addMergedPath(vitrel::SmartPtr<RenderObj> path) { m_merged.push_back(std::move(path)); }
  const vitrel::MeshData& mesh() const { return m_mesh; }
  const float* bounds() const { return m_bounds; }
  const float* vertexBounds() const { return m_vertexBounds; }
  const std::vector<float>& gradientBlock() const { return m_gradientBlock; }
  const std::vector<Vector2_f>& outline() const { return m_outline; }
  // The mesh's vertex count.
  uint32_t vertexCount() const;
  // The projection of the last draw, column-major.
  const float* lastMvp() const { return m_lastMvp; }

  // The projection of a viewport: pixels with the origin at its top left.
  static void ViewportProjection(const LottieRenderParam& param, float out[16]);
  // The colour bytes (R, G, B, A) of the vertices of a draw.
  static void VertexColor(const DrawStyle& style, int32_t drawKind, float alpha, const LottieRenderParam& param,
                          uint8_t out[4]);

 private:
  ~RenderObj() override {}
  bool buildMesh(const LottieRenderParam& param, int32_t mode, bool textured, bool gradient);
  void strokeSettings();
  void resetVertexBounds();
  void growVertexBounds(float x, float y);
  vitrel::Texture* resolveTexture(const LottieRenderParam& param);
  void writeVertexColors(const LottieRenderParam& param, float alpha);
  void setUniforms(vitrel::TechniquePass* pass, const float mvp[16], float alpha, int32_t mode,
                   const LottieRenderParam& param);
  void drawMerged(const LottieRenderParam& param, const Matrix& model, const float o[16], int32_t mode,
                  vitrel::Technique* technique, vitrel::Texture* texture);

  vitrel::CanvasPath* m_path;
  float m_bounds[4] = {0, 0, 0, 0};
  DrawStyle m_style;
  Matrix m_matrix;
  std::vector<vitrel::SmartPtr<RenderObj>> m_merged;
  std::vector<Vector2_f> m_outline;
  vitrel::MeshData m_mesh;
  int32_t m_drawKind = kLottieDrawNormal;
  std::vector<float> m_gradientBlock;
  float m_vertexBounds[4] = {0, 0, 0, 0};
  std::vector<float> m_texcoords;
  float m_lastMvp[16] = {};
  // The texture a draw binds: an image's, or the default or gradient one
  // the texture manager makes on the render thread.
  vitrel::SmartPtr<vitrel::Texture> m_texture;
  bool m_premultiplied = false;
  float m_gradientOrigin[2] = {0.0f, 0.0f};
  bool m_hasImage = false;
  int32_t m_lastCommands = 0;
};

}  // namespace lottie
}  // namespace orvo
