/*
 * Turns a path and its draw style into a mesh and issues the draw commands for it. prepare or
 * prepareImage must run first: they tessellate the path, fill m_mesh and record the bounds, and
 * for gradients the uniform block. draw then computes the matrix, rewrites the vertex colours in
 * place, resolves the texture, sets the uniforms and submits the mesh. With merged paths it goes
 * through drawMerged instead, which counts windings in the stencil and covers the result with one
 * quad. Mattes work through the depth buffer, so a matte source has to be drawn before the content
 * that tests against it.
 */
#include "lottie/lottie_render_obj.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <type_traits>

#include "lottie/lottie_log.h"
#include "render/scene/renderer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"

namespace orvo {
namespace lottie {

namespace {

constexpr int32_t kMeshFill = 1;
constexpr int32_t kMeshStroke = 2;
// Texture coordinates for points that have none of their own from the stroke: the fill vertices
// and the cover quad of drawMerged.
constexpr float kFringeU = 0.5f;
constexpr float kFringeV = 1.0f;
// Boxes start inverted, with the low sides at this value and the high sides at its negative, so
// the first point grown into one sets all four sides.
constexpr float kOpenBoundLow = 2147483648.0f;
constexpr uint32_t kCommonVertexFloats = 6;    // x, y, z, colour word, u, v
constexpr uint32_t kGradientVertexFloats = 5;  // x, y, z, u, v

void PutFloat(std::vector<uint8_t>* bytes, float v) {
  uint8_t raw[sizeof(float)];
  memcpy(raw, &v, sizeof v);
  bytes->insert(bytes->end(), raw, raw + sizeof raw);
}

void PutColor(std::vector<uint8_t>* bytes, uint32_t rgba) {
  uint8_t raw[4];
  memcpy(raw, &rgba, sizeof raw);
  bytes->insert(bytes->end(), raw, raw + sizeof raw);
}

// The negated comparison also sends NaN to 0, which a plain v <= 0 would let through to the cast.
// Fractions are cut off, not rounded: 127.9 gives 127.
uint8_t ByteOf(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

}  // namespace

// The division depends on m_drawKind agreeing with the format the mesh was built in: 480 bytes are
// 20 common vertices of 24 bytes, or 24 gradient vertices of 20 bytes.
uint32_t RenderObj::vertexCount() const {
  const uint32_t floats = m_drawKind == kLottieDrawLinearGradient || m_drawKind == kLottieDrawRadialGradient
                              ? kGradientVertexFloats
                              : kCommonVertexFloats;
  return m_mesh.GetVertexSize() / (floats * sizeof(float));
}

// Has to run before a stroke is tessellated, since cap, join and width shape the triangles.
// Unlisted caps become butt and unlisted joins become miter.
void RenderObj::strokeSettings() {
  m_path->setLineCap(m_style.lineCap == kStyleCapRound        ? vitrel::CanvasPath::kCapRound
                     : m_style.lineCap == kStyleCapProjecting ? vitrel::CanvasPath::kCapSquare
                                                              : vitrel::CanvasPath::kCapButt);
  m_path->setLineJoin(m_style.lineJoin == kStyleJoinRound   ? vitrel::CanvasPath::kJoinRound
                      : m_style.lineJoin == kStyleJoinBevel ? vitrel::CanvasPath::kJoinBevel
                                                            : vitrel::CanvasPath::kJoinMiter);
  m_path->setLineWidth(m_style.width);
}

void RenderObj::resetVertexBounds() {
  m_vertexBounds[0] = m_vertexBounds[1] = kOpenBoundLow;
  m_vertexBounds[2] = m_vertexBounds[3] = -kOpenBoundLow;
}

void RenderObj::growVertexBounds(float x, float y) {
  m_vertexBounds[0] = std::min(m_vertexBounds[0], x);
  m_vertexBounds[1] = std::min(m_vertexBounds[1], y);
  m_vertexBounds[2] = std::max(m_vertexBounds[2], x);
  m_vertexBounds[3] = std::max(m_vertexBounds[3], y);
}

// Returns false only when the device cannot index the vertices. The old mesh is cleared before
// that check, so a refusal leaves an empty mesh, which draw skips. A path without points also
// leaves an empty mesh but counts as success.
bool RenderObj::buildMesh(const LottieRenderParam& param, int32_t mode, bool textured, bool gradient) {
  std::vector<float> fill, stroke, strokeUvs;
  std::vector<int32_t> fillIndexes, strokeIndexes;
  const uint32_t flags = mode == kMeshFill ? vitrel::CanvasPath::kFill : vitrel::CanvasPath::kStroke;
  if (textured && !gradient) {
    m_path->tessellate(flags, &fill, &fillIndexes, &stroke, &strokeIndexes);
  } else {
    m_path->tessellateSmooth(flags, &fill, &fillIndexes, &stroke, &strokeIndexes, &strokeUvs);
  }
  m_mesh.vertex_format = gradient ? kLottieGradientMeshFormat : kLottieCommonMeshFormat;
  // A prepare replaces what an earlier one built (a trim prepares again).
  m_mesh.SetVertexData(nullptr, 0, true);
  m_mesh.SetIndexData(nullptr, 0, true);
  m_mesh.sub_meshes.clear();
  // The mesh keeps exactly one texture slot: setTexture refuses any other number, draw writes slot
  // 0, and the sub mesh below names it by index. It is made before the early return, so an empty
  // mesh has it too.
  m_mesh.textures.assign(1, vitrel::MeshTexture());
  m_mesh.textures[0].texture = m_texture;
  const uint32_t fillPoints = static_cast<uint32_t>(fill.size() / 2);
  const uint32_t points = fillPoints + static_cast<uint32_t>(stroke.size() / 2);
  if (points == 0) return true;
  const bool wide = points > kMaxShortIndexVertices;
  if (wide && !param.wideIndexes) {
    LOTTIE_LOGW("render object of %u vertices refused: the device draws 16-bit indexes only", points);
    return false;
  }
  resetVertexBounds();
  const uint32_t stride = gradient ? kGradientVertexFloats : kCommonVertexFloats;
  std::vector<float> vertices(static_cast<size_t>(points) * stride);
  float* out = vertices.data();
  // Appends one vertex through the running pointer. The floats written here must match the stride
  // that sized the buffer, 6 for common and 5 for gradient vertices; one more would run past its
  // end.
  auto put = [&](float x, float y, float u, float v) {
    *out++ = x;
    *out++ = y;
    *out++ = 0.0f;
    if (!gradient) *out++ = 0.0f;  // the colour word, written by each draw
    *out++ = u;
    *out++ = v;
    growVertexBounds(x, y);
  };
  for (uint32_t i = 0; i < fillPoints; ++i) put(fill[2 * i], fill[2 * i + 1], kFringeU, kFringeV);
  // Stroke coordinates are used only when there is one pair for each stroke point; otherwise the
  // constants stand in.
  const bool strokeUv = strokeUvs.size() == stroke.size();
  for (size_t i = 0; i < stroke.size() / 2; ++i) {
    put(stroke[2 * i], stroke[2 * i + 1], strokeUv ? strokeUvs[2 * i] : kFringeU,
        strokeUv ? strokeUvs[2 * i + 1] : kFringeV);
  }
  const uint16_t indexSize = wide ? 4 : 2;
  const size_t indexCount = fillIndexes.size() + strokeIndexes.size();
  std::vector<uint8_t> indexes(indexCount * indexSize);
  auto fillIndexBytes = [&](auto* target) {
    using Index = std::remove_pointer_t<decltype(target)>;
    for (int32_t index : fillIndexes) *target++ = static_cast<Index>(index);
    // Stroke indexes count from 0 in their own list, while their vertices come after the fill's:
    // with 10 fill points, stroke index 3 becomes 13.
    for (int32_t index : strokeIndexes) *target++ = static_cast<Index>(static_cast<uint32_t>(index) + fillPoints);
  };
  if (wide) {
    std::vector<uint32_t> wideIndexes(indexCount);
    fillIndexBytes(wideIndexes.data());
    if (!indexes.empty()) memcpy(indexes.data(), wideIndexes.data(), indexes.size());
  } else {
    std::vector<uint16_t> shortIndexes(indexCount);
    fillIndexBytes(shortIndexes.data());
    if (!indexes.empty()) memcpy(indexes.data(), shortIndexes.data(), indexes.size());
  }
  m_mesh.SetVertexData(reinterpret_cast<uint8_t*>(vertices.data()),
                       static_cast<uint32_t>(vertices.size() * sizeof(float)), true);
  m_mesh.SetIndexData(indexes.data(), static_cast<uint32_t>(indexes.size()), true);
  m_mesh.index_size = indexSize;
  vitrel::SubMesh part;
  // Both lists hold triangles, three indexes apiece, so 12 indexes make 4 primitives.
  part.primitive_count = static_cast<uint32_t>((fillIndexes.size() + strokeIndexes.size()) / 3);
  part.textures.push_back(0);
  m_mesh.sub_meshes.push_back(part);
  return true;
}

bool RenderObj::prepare(const LottieRenderParam& param, const DrawStyle& style) {
  m_style = style;
  // Stays true for a style that is neither fill nor stroke, which builds no mesh and is no
  // failure.
  bool built = true;
  const bool stroke = m_style.style == kStyleStroke;
  const bool fill = m_style.style == kStyleFill;
  if (m_style.shaderKind == kShaderRadialGradient || m_style.shaderKind == kShaderLinearGradient) {
    const bool radial = m_style.shaderKind == kShaderRadialGradient;
    m_drawKind = radial ? kLottieDrawRadialGradient : kLottieDrawLinearGradient;
    if (stroke) strokeSettings();
    if (fill || stroke) built = buildMesh(param, fill ? kMeshFill : kMeshStroke, false, true);
    // The gradient in the path's own coordinates.
    GradientRampInput g = m_style.gradient;
    // Moves the gradient by the same origin the path is relative to: with the origin at (100, 50),
    // a start of (120, 50) becomes (20, 0).
    g.startX -= m_gradientOrigin[0];
    g.endX -= m_gradientOrigin[0];
    g.startY -= m_gradientOrigin[1];
    g.endY -= m_gradientOrigin[1];
    if (radial) {
      m_gradientBlock.assign(kRadialBlockFloats, 0.0f);
      // The distance from start to end is the radius, and the matrix maps it to 1. With start (20,
      // 0) and end (70, 0), r is 50 and s is 0.02, so the point (70, 0) lands at 1.4 - 0.4 = 1. A
      // zero radius takes scale 0 to avoid the division, and every point then maps to the centre.
      const float r = hypotf(g.endX - g.startX, g.endY - g.startY);
      const float s = r > 0.0f ? 1.0f / r : 0.0f;
      // M = scale(1 / r) * translate(-start), in columns.
      const float m[12] = {s, 0, 0, 0, 0, s, 0, 0, -g.startX * s, -g.startY * s, 1, 0};
      std::copy(m, m + 12, m_gradientBlock.begin());
      m_gradientBlock[12] = 0.0f;
      // A starting value: setUniforms overwrites this slot with the alpha of the draw at hand.
      m_gradientBlock[kRadialAlphaFloat] = m_style.alpha;
    } else {
      m_gradientBlock.assign(kLinearBlockFloats, 0.0f);
      m_gradientBlock[0] = g.startX;
      m_gradientBlock[1] = g.startY;
      m_gradientBlock[2] = g.endX;
      m_gradientBlock[3] = g.endY;
      m_gradientBlock[kLinearAlphaFloat] = m_style.alpha;
    }
  } else if (stroke) {
    strokeSettings();
    built = buildMesh(param, kMeshStroke, false, false);
  } else if (fill) {
    built = buildMesh(param, kMeshFill, false, false);
  }
  // Taken from the path and not from the mesh, also when the mesh was refused. drawMerged sizes
  // its cover from these bounds.
  m_path->getBounds(m_bounds);
  return built;
}

// Cleared first, so a path without the requested points leaves an empty outline rather than an old
// one. The loop takes whole x, y pairs and ignores an odd float at the end.
void RenderObj::rebuildOutline() {
  m_outline.clear();
  std::vector<float> points;
  if (!m_path->getSubPathPoints(1, &points)) return;
  for (size_t i = 0; i + 1 < points.size(); i += 2) m_outline.push_back(Vector2_f{points[i], points[i + 1]});
}

// Builds a fill without the smoothed edge, for pictures. As in buildMesh, the mesh is emptied
// before anything can fail, so a refused image draws nothing.
bool RenderObj::prepareImage(const LottieRenderParam& param, float width, float height) {
  std::vector<float> fill;
  std::vector<int32_t> fillIndexes;
  m_path->tessellate(vitrel::CanvasPath::kFill, &fill, &fillIndexes, nullptr, nullptr);
  m_mesh.vertex_format = kLottieCommonMeshFormat;
  m_mesh.SetVertexData(nullptr, 0, true);
  m_mesh.SetIndexData(nullptr, 0, true);
  m_mesh.sub_meshes.clear();
  m_mesh.textures.assign(1, vitrel::MeshTexture());
  m_mesh.textures[0].texture = m_texture;
  if (!fill.empty()) {
    const uint32_t points = static_cast<uint32_t>(fill.size() / 2);
    if (points > kMaxShortIndexVertices && !param.wideIndexes) {
      LOTTIE_LOGW("image of %u vertices refused: the device draws 16-bit indexes only", points);
      return false;
    }
    resetVertexBounds();
    // Given coordinates are used only when they match the points one to one. Otherwise the
    // position is divided by the size, so x = 50 in a width of 200 gives u = 0.25; a size of zero
    // or less gives 0.
    const bool given = m_texcoords.size() == fill.size();
    std::vector<uint8_t> vertices;
    for (uint32_t i = 0; i < points; ++i) {
      const float x = fill[2 * i], y = fill[2 * i + 1];
      PutFloat(&vertices, x);
      PutFloat(&vertices, y);
      PutFloat(&vertices, 0.0f);
      // Opaque white holds the place of the colour word, which writeVertexColors replaces at draw
      // time.
      PutColor(&vertices, 0xFFFFFFFFu);
      PutFloat(&vertices, given ? m_texcoords[2 * i] : (width > 0.0f ? x / width : 0.0f));
      PutFloat(&vertices, given ? m_texcoords[2 * i + 1] : (height > 0.0f ? y / height : 0.0f));
      growVertexBounds(x, y);
    }
    std::vector<uint8_t> indexes;
    const bool wide = points > kMaxShortIndexVertices;
    for (int32_t index : fillIndexes) {
      const uint32_t value = static_cast<uint32_t>(index);
      if (wide) {
        indexes.insert(indexes.end(), reinterpret_cast<const uint8_t*>(&value),
                       reinterpret_cast<const uint8_t*>(&value) + 4);
      } else {
        const uint16_t shortIndex = static_cast<uint16_t>(value);
        indexes.insert(indexes.end(), reinterpret_cast<const uint8_t*>(&shortIndex),
                       reinterpret_cast<const uint8_t*>(&shortIndex) + 2);
      }
    }
    m_mesh.SetVertexData(vertices.data(), static_cast<uint32_t>(vertices.size()), true);
    m_mesh.SetIndexData(indexes.data(), static_cast<uint32_t>(indexes.size()), true);
    m_mesh.index_size = wide ? 4 : 2;
    vitrel::SubMesh part;
    part.primitive_count = static_cast<uint32_t>(fillIndexes.size() / 3);
    part.textures.push_back(0);
    m_mesh.sub_meshes.push_back(part);
  }
  m_path->getBounds(m_bounds);
  return true;
}

// Maps viewport pixels to clip space, in columns, with y turned over. For a viewport at x = 50 and
// 200 wide, x = 50 gives -1 and x = 250 gives 1; the top edge gives y = 1 and the bottom -1. A
// width or height of zero or less counts as 1, so nothing is divided by zero.
void RenderObj::ViewportProjection(const LottieRenderParam& p, float out[16]) {
  const float w = p.viewportWidth > 0.0f ? p.viewportWidth : 1.0f;
  const float h = p.viewportHeight > 0.0f ? p.viewportHeight : 1.0f;
  const float o[16] = {
      2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1.0f - 2.0f * p.viewportX / w, 1.0f + 2.0f * p.viewportY / h,
      0,        1};
  std::copy(o, o + 16, out);
}

void RenderObj::VertexColor(const DrawStyle& style, int32_t drawKind, float alpha, const LottieRenderParam& param,
                            uint8_t out[4]) {
  // A tint replaces the style's colour altogether, including its alpha byte; the alpha passed in
  // still scales the tint's own.
  if (param.tint == kLottieTintOn) {
    const uint8_t* tint = reinterpret_cast<const uint8_t*>(&param.tintColor);  // a, r, g, b
    out[0] = tint[1];
    out[1] = tint[2];
    out[2] = tint[3];
    out[3] = ByteOf(alpha * tint[0]);
    return;
  }
  const uint8_t a = ByteOf(alpha * style.color.a);
  out[3] = a;
  // Shapes carry colour already multiplied by alpha, to suit the premultiplied blend that draw
  // picks for them. With alpha 0.5 and colour alpha 200, a is 100 and a red of 200 is stored as
  // 78. Images keep the colour unscaled.
  if (drawKind == kLottieDrawNormal) {
    const float h = static_cast<float>(a) / 255.0f;
    out[0] = ByteOf(h * style.color.r);
    out[1] = ByteOf(h * style.color.g);
    out[2] = ByteOf(h * style.color.b);
  } else {
    out[0] = style.color.r;
    out[1] = style.color.g;
    out[2] = style.color.b;
  }
}

void RenderObj::setTexture(vitrel::Texture* texture, bool premultiplied) {
  // Without the one slot made by a prepare, the call changes nothing, not even m_texture. When it
  // succeeds, m_texture keeps the picture so that a later prepare can put it back into the new
  // slot.
  if (m_mesh.textures.size() != 1) return;
  m_mesh.textures[0].texture = texture;
  m_texture = texture;
  m_premultiplied = premultiplied;
  m_hasImage = texture != nullptr;
}

// A picture set by setTexture wins over the gradient and default textures. A null result, as
// without a texture manager, makes draw submit nothing.
vitrel::Texture* RenderObj::resolveTexture(const LottieRenderParam& param) {
  if (m_hasImage) return m_texture.Get();
  LottieTextureManager* textures = param.textureManager;
  if (textures == nullptr) return nullptr;
  if (m_drawKind == kLottieDrawLinearGradient || m_drawKind == kLottieDrawRadialGradient) {
    return textures->getGradientTexture(m_style.gradient);
  }
  return textures->getDefaultTexture();
}

void RenderObj::writeVertexColors(const LottieRenderParam& param, float alpha) {
  // Gradient vertices have no colour word; writing at that offset would overwrite their u
  // coordinate.
  if (m_drawKind != kLottieDrawNormal && m_drawKind != kLottieDrawImage) return;
  uint8_t rgba[4];
  VertexColor(m_style, m_drawKind, alpha, param, rgba);
  uint32_t word = 0;
  memcpy(&word, rgba, sizeof word);
  // The colour word of every vertex (the fourth float of each), written in
  // place: the mesh owns its vertex block.
  uint8_t* bytes = const_cast<uint8_t*>(m_mesh.GetVertexData());
  const size_t size = m_mesh.GetVertexSize();
  const size_t stride = kCommonVertexFloats * sizeof(float);
  // Starts at byte 12, past x, y and z, and moves on 24 bytes per vertex. The bound keeps the last
  // write inside the block, and an empty mesh is not touched.
  for (size_t at = 3 * sizeof(float); at + sizeof word <= size; at += stride) memcpy(bytes + at, &word, sizeof word);
}

namespace {

// Uniform members of the stages (in their tables' order).
constexpr uint32_t kStageVertex = 0;
constexpr uint32_t kStagePixel = 1;
// Member numbers count within one stage of one technique, which is why the matrix, the stroke
// degree and the gradient block can all be 0.
constexpr uint32_t kMemberMvp = 0;
constexpr uint32_t kMemberStrokeDegree = 0;
constexpr uint32_t kMemberCommonStrokeMult = 1;
constexpr uint32_t kMemberBlendMode = 2;
constexpr uint32_t kMemberFrag = 0;
constexpr uint32_t kMemberGradientStrokeMult = 1;
// Render-state presets of the render manager.
constexpr uint32_t kRasterizerNoCull = 0;
constexpr int32_t kBlendNoColor = 1;
constexpr int32_t kBlendAlpha = 2;
constexpr int32_t kBlendPremultiplied = 4;
constexpr int32_t kBlendAlphaKeepDestAlpha = 10;
constexpr int32_t kBlendUnset = -1;
// The numbering used by the render parameters, separate from the presets above: image mode 1
// selects preset 2. draw translates between the two.
constexpr int32_t kImageBlendAlpha = 1;
constexpr int32_t kImageBlendSeparateAlpha = 2;
constexpr int32_t kImageBlendPremultiplied = 3;
constexpr uint32_t kClearDepth = 2;
constexpr uint16_t kStencilMask = 0xFF;
constexpr uint16_t kStencilCoverWriteMask = 0xFFFF;
constexpr int32_t kModeNormal = 1;
constexpr int32_t kModeMatteSource = 2;
constexpr int32_t kModeInsideMatte = 3;

// Computes o times m in column order, so m acts on a point first. The output must not share
// storage with either input, because they are still read while it is written.
void Multiply(const float o[16], const float m[16], float out[16]) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += o[k * 4 + r] * m[c * 4 + k];
      out[c * 4 + r] = sum;
    }
  }
}

void ModelViewProjection(const float o[16], const Matrix& model, float out[16]) {
  float m4[16];
  model.toMatrix4(m4);
  Multiply(o, m4, out);
}

// A matte source stamps its depth wherever it covers. Inside content passes where the depth is
// equal, which works because the vertices built here all have z = 0; any other mode number passes
// where it differs. Pixels the source missed keep the value of the depth clear.
vitrel::DepthStencilDesc DepthForMode(int32_t mode) {
  vitrel::DepthStencilDesc desc;
  if (mode == kModeMatteSource) {
    desc.depth_test = 1;
    desc.depth_write = 1;
    desc.depth_compare = vitrel::kCompareAlways;
  } else if (mode == kModeInsideMatte) {
    desc.depth_test = 1;
    desc.depth_compare = vitrel::kCompareEqual;
  } else if (mode != kModeNormal) {
    desc.depth_test = 1;
    desc.depth_compare = vitrel::kCompareNotEqual;
  }
  return desc;
}

// Both faces of `desc` test the stencil against 0 under the stencil mask
// with `compare`, writing the bits of `write_mask`: a failed stencil or
// depth test does `fail_op`, a pass `pass_op`.
void SetStencilFaces(vitrel::DepthStencilDesc* desc, uint16_t write_mask, uint32_t compare, uint32_t fail_op,
                     uint32_t pass_op) {
  for (vitrel::StencilFaceDesc* face : {&desc->front, &desc->back}) {
    face->enable = 1;
    face->reference = 0;
    face->read_mask = kStencilMask;
    face->write_mask = write_mask;
    face->compare = compare;
    face->stencil_fail_op = fail_op;
    face->depth_fail_op = fail_op;
    face->pass_op = pass_op;
  }
}

// Draws `mesh` once with the states given; false when the render system
// takes no command.
bool DrawOnce(vitrel::RenderSystem* rs, vitrel::Technique* technique, const vitrel::MeshData& mesh, int32_t blend,
              const vitrel::DepthStencilDesc& depth) {
  vitrel::RenderManager* manager = rs->GetRenderManager();
  const vitrel::SmartPtr<vitrel::RenderCommand> command =
      vitrel::SmartPtr<vitrel::RenderCommand>::Adopt(rs->CreateRenderObject());
  if (command == nullptr || manager == nullptr) return false;
  vitrel::ShaderParameterSet* set = command->GetShaderParameterSet();
  set->technique = technique;
  set->rasterizer = manager->GetRasterizerStateByIndex(kRasterizerNoCull);
  // An unset blend gives the command no blend state, instead of looking up -1 as an index.
  set->blend = blend == kBlendUnset ? nullptr : manager->GetBlendStateByIndex(static_cast<uint32_t>(blend));
  set->depth_stencil = manager->GetDepthStencilState(depth);
  command->SetMode(vitrel::RenderCommand::kModeTechnique);
  // Geometry has to be built before the command is submitted. Callers add to m_lastCommands only
  // on true, so a failed build is not counted.
  if (!mesh.BuildGeometry(command->GetOrCreateRenderGeometry(), nullptr)) return false;
  rs->Render(command.Get());
  return true;
}

}  // namespace

void RenderObj::setUniforms(vitrel::TechniquePass* pass, const float mvp[16], float alpha, int32_t mode,
                            const LottieRenderParam& param) {
  vitrel::SetPassMat4(pass, kStageVertex, kMemberMvp, mvp);
  // The factor must match the way the path was tessellated, so fill and stroke ask for their own;
  // other styles keep 1.
  float fringe = 1.0f;
  if (m_style.style == kStyleFill) fringe = m_path->getFringeFactor(vitrel::CanvasPath::kFill);
  if (m_style.style == kStyleStroke) fringe = m_path->getFringeFactor(vitrel::CanvasPath::kStroke);
  if (m_drawKind == kLottieDrawNormal || m_drawKind == kLottieDrawImage) {
    // Switches the edge treatment on for shapes and off for images, whose mesh comes from the
    // plain tessellation.
    const float degree = m_drawKind == kLottieDrawNormal ? 1.0f : 0.0f;
    const float mult = m_drawKind == kLottieDrawNormal ? fringe : 1.0f;
    // The tint switch in every mode: a matte pass leaves no earlier draw's.
    const float blendMode = static_cast<float>(param.tint);
    (void)mode;
    vitrel::SetPassFloat(pass, kStagePixel, kMemberStrokeDegree, &degree);
    vitrel::SetPassFloat(pass, kStagePixel, kMemberCommonStrokeMult, &mult);
    vitrel::SetPassFloat(pass, kStagePixel, kMemberBlendMode, &blendMode);
    return;
  }
  const bool radial = m_drawKind == kLottieDrawRadialGradient;
  // The block is uploaded only at the size its draw kind needs. A block that prepare never filled,
  // or filled for the other gradient kind, is skipped, though the matrix is already set by then.
  if (m_gradientBlock.size() != (radial ? kRadialBlockFloats : kLinearBlockFloats)) return;
  m_gradientBlock[radial ? kRadialAlphaFloat : kLinearAlphaFloat] = alpha;
  vitrel::SetPassArray(pass, kStagePixel, kMemberFrag, m_gradientBlock.data(),
                       static_cast<uint32_t>(m_gradientBlock.size() * sizeof(float)));
  vitrel::SetPassFloat(pass, kStagePixel, kMemberGradientStrokeMult, &fringe);
}

void RenderObj::draw(const LottieRenderParam& param, const Matrix& matrix, int32_t mode, float alpha) {
  m_lastCommands = 0;
  if (m_mesh.GetVertexSize() == 0 || m_mesh.GetIndexSize() == 0 || m_mesh.textures.empty()) return;
  // The alphas multiply: 0.5 in the style and 0.5 from the caller draw at 0.25. For shapes,
  // VertexColor multiplies the colour's own alpha byte in afterwards.
  const float drawAlpha = m_style.alpha * alpha;
  Matrix model = matrix;
  model.preConcat(m_matrix);
  float o[16];
  ViewportProjection(param, o);
  ModelViewProjection(o, model, m_lastMvp);
  writeVertexColors(param, drawAlpha);
  vitrel::RenderSystem* rs = param.renderSystem;
  // Without a render system the matrix and vertex colours are still brought up to date, and no
  // command is counted.
  if (rs == nullptr) return;
  vitrel::Technique* technique = GetLottieTechnique(rs->GetRenderManager(), m_drawKind);
  vitrel::TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  vitrel::Texture* texture = resolveTexture(param);
  if (pass == nullptr || texture == nullptr) return;
  // prepare stored m_texture in the slot, which may be null for a shape, so the resolved texture
  // goes in before the mesh is submitted.
  m_mesh.textures[0].texture = texture;
  setUniforms(pass, m_lastMvp, drawAlpha, mode, param);
  if (!m_merged.empty() && m_drawKind != kLottieDrawImage) {
    drawMerged(param, model, o, mode, technique, texture);
    return;
  }
  int32_t blend = kBlendPremultiplied;
  if (m_drawKind == kLottieDrawImage) {
    // A premultiplied picture overrides the blend asked for in the parameters. An unknown mode
    // ends up with no blend state.
    const int32_t m = m_premultiplied ? kImageBlendPremultiplied : param.imageBlendMode;
    blend = m == kImageBlendAlpha           ? kBlendAlpha
            : m == kImageBlendSeparateAlpha ? kBlendAlphaKeepDestAlpha
            : m == kImageBlendPremultiplied ? kBlendPremultiplied
                                            : kBlendUnset;
  }
  if (mode == kModeMatteSource) {
    // Old depth must go first, or content drawn inside this matte could also pass where an earlier
    // one had been. The blend chosen above is then replaced, for images as well.
    rs->Clear(kClearDepth, vitrel::Vector4f(), 0, 1.0f);
    // A matte source shapes the depth buffer alone.
    blend = kBlendNoColor;
  }
  if (DrawOnce(rs, technique, m_mesh, blend, DepthForMode(mode))) ++m_lastCommands;
}

// Fills this path and the merged ones as a single shape. They first add their windings to the
// stencil without touching colour, then one quad paints where the count is not 0. Overlaps are
// thus blended once; drawn one by one, two paths at alpha 0.5 would reach 0.75 where they meet.
// The count relies on a stencil of 0 at the start, which the cover pass restores within its box.
void RenderObj::drawMerged(const LottieRenderParam& param, const Matrix& model, const float o[16], int32_t mode,
                           vitrel::Technique* technique, vitrel::Texture* texture) {
  vitrel::RenderSystem* rs = param.renderSystem;
  vitrel::TechniquePass* pass = technique->GetPass(0);
  // The box of every path on the screen.
  float box[4] = {kOpenBoundLow, kOpenBoundLow, -kOpenBoundLow, -kOpenBoundLow};
  // All four corners are mapped because a rotation can make any of them the extreme: a 10 by 10
  // box turned by 45 degrees spans about 14.1 each way.
  auto grow = [&box](const Matrix& m, const float* b) {
    const float xs[2] = {b[0], b[2]}, ys[2] = {b[1], b[3]};
    for (float x : xs) {
      for (float y : ys) {
        const Vector2_f p = m.mapPoint(x, y);
        box[0] = std::min(box[0], p.x);
        box[1] = std::min(box[1], p.y);
        box[2] = std::max(box[2], p.x);
        box[3] = std::max(box[3], p.y);
      }
    }
  };
  grow(model, m_bounds);
  // The other modes test against the depth a matte source left behind, so clearing it here would
  // lose the matte.
  if (mode == kModeNormal || mode == kModeMatteSource) rs->Clear(kClearDepth, vitrel::Vector4f(), 0, 1.0f);
  // Stencil pass: every path counts its windings, colour untouched.
  vitrel::DepthStencilDesc winding;
  SetStencilFaces(&winding, kStencilMask, vitrel::kCompareAlways, vitrel::kStencilOpKeep, vitrel::kStencilOpKeep);
  // Front faces add 1 and back faces subtract 1: two overlapping paths wound alike count 2 and are
  // filled, wound oppositely they cancel to 0 and leave a hole. Wrapping lets the count pass below
  // zero and come back, so the order of the paths does not matter; clamping at 0 would break that.
  winding.front.pass_op = vitrel::kStencilOpIncrementWrap;
  winding.back.pass_op = vitrel::kStencilOpDecrementWrap;
  if (DrawOnce(rs, technique, m_mesh, kBlendNoColor, winding)) ++m_lastCommands;
  for (const vitrel::SmartPtr<RenderObj>& merged : m_merged) {
    if (!merged || merged->m_mesh.GetVertexSize() == 0 || merged->m_mesh.GetIndexSize() == 0 ||
        merged->m_mesh.textures.empty()) {
      continue;
    }
    Matrix mm = model;
    mm.preConcat(merged->m_matrix);
    float mvp[16];
    ModelViewProjection(o, mm, mvp);
    // The pass is shared by all these draws, so the matrix has to be set again for each merged
    // path.
    vitrel::SetPassMat4(pass, kStageVertex, kMemberMvp, mvp);
    merged->m_mesh.textures[0].texture = texture;
    if (DrawOnce(rs, technique, merged->m_mesh, kBlendNoColor, winding)) ++m_lastCommands;
    grow(mm, merged->m_bounds);
  }
  // Puts back this object's matrix, since the cover quad is given in its coordinates.
  vitrel::SetPassMat4(pass, kStageVertex, kMemberMvp, m_lastMvp);
  // Cover: the box, where the windings are not zero, returning them to 0.
  vitrel::DepthStencilDesc cover = DepthForMode(mode);
  // The reference is 0, so replacing resets the count. It is done on a failed test as well as on a
  // pass: pixels rejected by the matte's depth test are cleaned too and cannot leak into the next
  // merged draw.
  SetStencilFaces(&cover, kStencilCoverWriteMask, vitrel::kCompareNotEqual, vitrel::kStencilOpReplace,
                  vitrel::kStencilOpReplace);
  float corners[4][2];
  const float xs[2] = {box[0], box[2]}, ys[2] = {box[1], box[3]};
  float l = kOpenBoundLow, t = kOpenBoundLow, r = -kOpenBoundLow, b = -kOpenBoundLow;
  int n = 0;
  for (float x : xs) {
    for (float y : ys) {
      // The box is in screen space but the quad goes through the model matrix again, so its
      // corners are taken back first. Under a rotation the upright box around them is larger than
      // needed, which is harmless because the stencil limits what is painted.
      model.mapPointInverse(x, y, &corners[n][0], &corners[n][1]);
      l = std::min(l, corners[n][0]);
      t = std::min(t, corners[n][1]);
      r = std::max(r, corners[n][0]);
      b = std::max(b, corners[n][1]);
      ++n;
    }
  }
  const bool gradient = m_drawKind != kLottieDrawNormal;
  const uint32_t stride = gradient ? kGradientVertexFloats : kCommonVertexFloats;
  float colorWord = 0.0f;
  // writeVertexColors has just filled the first vertex, so the cover takes on the same colour,
  // tint included. The bits are copied, not converted to a number.
  if (!gradient) memcpy(&colorWord, m_mesh.GetVertexData() + 3 * sizeof(float), sizeof colorWord);
  // Strip order: the first three corners form one triangle and the last three the other. Going
  // around the edge instead would leave part of the rectangle uncovered.
  const float quad[4][2] = {{l, t}, {l, b}, {r, t}, {r, b}};
  float vertices[4 * kCommonVertexFloats];
  float* out = vertices;
  for (const auto& p : quad) {
    *out++ = p[0];
    *out++ = p[1];
    *out++ = 0.0f;
    if (!gradient) *out++ = colorWord;
    *out++ = kFringeU;
    *out++ = kFringeV;
  }
  vitrel::MeshData coverMesh;
  coverMesh.vertex_format = m_mesh.vertex_format;
  // The array has room for the larger format; a gradient quad fills 20 of its 24 floats, so the
  // size comes from the stride and not from the array.
  coverMesh.SetVertexData(reinterpret_cast<uint8_t*>(vertices), static_cast<uint32_t>(4 * stride * sizeof(float)),
                          true);
  coverMesh.textures.push_back(m_mesh.textures[0]);
  vitrel::SubMesh part;
  part.primitive_type = vitrel::kPrimitiveTriangleStrip;
  part.primitive_count = 2;
  part.textures.push_back(0);
  coverMesh.sub_meshes.push_back(part);
  // For a matte source the cover writes depth without colour, just as the unmerged draw does.
  const int32_t blend = mode == kModeMatteSource ? kBlendNoColor : kBlendPremultiplied;
  if (DrawOnce(rs, technique, coverMesh, blend, cover)) ++m_lastCommands;
}

}  // namespace lottie
}  // namespace orvo
