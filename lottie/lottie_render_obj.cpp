#include "lottie/lottie_render_obj.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <type_traits>

#include "lottie/lottie_log.h"

namespace orvo {
namespace lottie {

namespace {

constexpr int32_t kMeshFill = 1;
constexpr int32_t kMeshStroke = 2;
constexpr float kFringeU = 0.5f;
constexpr float kFringeV = 1.0f;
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

uint8_t ByteOf(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

}  // namespace

uint32_t RenderObj::vertexCount() const {
  const uint32_t floats = m_drawKind == kLottieDrawLinearGradient || m_drawKind == kLottieDrawRadialGradient
                              ? kGradientVertexFloats
                              : kCommonVertexFloats;
  return m_mesh.GetVertexSize() / (floats * sizeof(float));
}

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
  m_mesh.textures.push_back(vitrel::MeshTexture());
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
    for (int32_t index : strokeIndexes) *target++ = static_cast<Index>(static_cast<uint32_t>(index) + fillPoints);
  };
  if (wide) {
    std::vector<uint32_t> wideIndexes(indexCount);
    fillIndexBytes(wideIndexes.data());
    memcpy(indexes.data(), wideIndexes.data(), indexes.size());
  } else {
    std::vector<uint16_t> shortIndexes(indexCount);
    fillIndexBytes(shortIndexes.data());
    memcpy(indexes.data(), shortIndexes.data(), indexes.size());
  }
  m_mesh.SetVertexData(reinterpret_cast<uint8_t*>(vertices.data()),
                       static_cast<uint32_t>(vertices.size() * sizeof(float)), true);
  m_mesh.SetIndexData(indexes.data(), static_cast<uint32_t>(indexes.size()), true);
  m_mesh.index_size = indexSize;
  vitrel::SubMesh part;
  part.primitive_count = static_cast<uint32_t>((fillIndexes.size() + strokeIndexes.size()) / 3);
  part.textures.push_back(0);
  m_mesh.sub_meshes.push_back(part);
  return true;
}

bool RenderObj::prepare(const LottieRenderParam& param, const DrawStyle& style) {
  m_style = style;
  bool built = true;
  const bool stroke = m_style.style == kStyleStroke;
  const bool fill = m_style.style == kStyleFill;
  if (m_style.shaderKind == kShaderRadialGradient || m_style.shaderKind == kShaderLinearGradient) {
    const bool radial = m_style.shaderKind == kShaderRadialGradient;
    m_drawKind = radial ? kLottieDrawRadialGradient : kLottieDrawLinearGradient;
    if (stroke) strokeSettings();
    if (fill || stroke) built = buildMesh(param, fill ? kMeshFill : kMeshStroke, false, true);
    const GradientRampInput& g = m_style.gradient;
    if (radial) {
      m_gradientBlock.assign(kRadialBlockFloats, 0.0f);
      const float r = hypotf(g.endX - g.startX, g.endY - g.startY);
      const float s = r > 0.0f ? 1.0f / r : 0.0f;
      // M = scale(1 / r) * translate(-start), in columns.
      const float m[12] = {s, 0, 0, 0, 0, s, 0, 0, -g.startX * s, -g.startY * s, 1, 0};
      std::copy(m, m + 12, m_gradientBlock.begin());
      m_gradientBlock[12] = 0.0f;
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
  m_path->getBounds(m_bounds);
  return built;
}

void RenderObj::rebuildOutline() {
  m_outline.clear();
  std::vector<float> points;
  if (!m_path->getSubPathPoints(1, &points)) return;
  for (size_t i = 0; i + 1 < points.size(); i += 2) m_outline.push_back(Vector2_f{points[i], points[i + 1]});
}

bool RenderObj::prepareImage(const LottieRenderParam& param, float width, float height) {
  std::vector<float> fill;
  std::vector<int32_t> fillIndexes;
  m_path->tessellate(vitrel::CanvasPath::kFill, &fill, &fillIndexes, nullptr, nullptr);
  m_mesh.vertex_format = kLottieCommonMeshFormat;
  m_mesh.textures.push_back(vitrel::MeshTexture());
  if (!fill.empty()) {
    const uint32_t points = static_cast<uint32_t>(fill.size() / 2);
    if (points > kMaxShortIndexVertices && !param.wideIndexes) {
      LOTTIE_LOGW("image of %u vertices refused: the device draws 16-bit indexes only", points);
      return false;
    }
    resetVertexBounds();
    const bool given = m_texcoords.size() == fill.size();
    std::vector<uint8_t> vertices;
    for (uint32_t i = 0; i < points; ++i) {
      const float x = fill[2 * i], y = fill[2 * i + 1];
      PutFloat(&vertices, x);
      PutFloat(&vertices, y);
      PutFloat(&vertices, 0.0f);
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
  if (param.tint == 1) {
    const uint8_t* tint = reinterpret_cast<const uint8_t*>(&param.tintColor);  // a, r, g, b
    out[0] = tint[1];
    out[1] = tint[2];
    out[2] = tint[3];
    out[3] = ByteOf(alpha * tint[0]);
    return;
  }
  const uint8_t a = ByteOf(alpha * style.color.a);
  out[3] = a;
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

void RenderObj::draw(const LottieRenderParam& param, const Matrix& matrix, int32_t mode, float alpha) {
  (void)mode;
  if (m_mesh.GetVertexSize() == 0 || m_mesh.GetIndexSize() == 0) return;
  Matrix model = matrix;
  model.preConcat(m_matrix);
  float m4[16];
  model.toMatrix4(m4);
  float o[16];
  ViewportProjection(param, o);
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += o[k * 4 + r] * m4[c * 4 + k];
      m_lastMvp[c * 4 + r] = sum;
    }
  }
  if (m_drawKind == kLottieDrawNormal || m_drawKind == kLottieDrawImage) {
    uint8_t rgba[4];
    VertexColor(m_style, m_drawKind, m_style.alpha * alpha, param, rgba);
    uint32_t word = 0;
    memcpy(&word, rgba, sizeof word);
    // The colour word of every vertex (the fourth float of each).
    std::vector<uint8_t> bytes(m_mesh.GetVertexData(), m_mesh.GetVertexData() + m_mesh.GetVertexSize());
    const size_t stride = kCommonVertexFloats * sizeof(float);
    for (size_t at = 3 * sizeof(float); at + sizeof word <= bytes.size(); at += stride) {
      memcpy(&bytes[at], &word, sizeof word);
    }
    m_mesh.SetVertexData(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  }
}

}  // namespace lottie
}  // namespace orvo
