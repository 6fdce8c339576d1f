#include "canvas/canvas_view.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "map_base/core/node/render_object_commiter.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace canvas_2d {
namespace {

constexpr float kMinSegmentLength = 1e-4f;
constexpr float kMinRadius = 0.5f;
constexpr float kHalfPi = 1.57079632679f;
constexpr int32_t kScissorMax = 32767;
constexpr uint8_t kWhitePixel[kCanvasRgbaBytesPerPixel] = {255, 255, 255, 255};

bool Finite(float v) { return isfinite(v) != 0; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void CopyColor(const float* args, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = Finite(args[i]) ? Clamp01(args[i]) : 0.0f;
}

bool SameColor(const float a[4], const float b[4]) { return memcmp(a, b, 4 * sizeof(float)) == 0; }

}  // namespace

CanvasView::CanvasView(int32_t engineId, int32_t size, std::string name)
    : m_engineId(engineId), m_size(size), m_name(std::move(name)) {}

CanvasView::~CanvasView() {}

void CanvasView::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  m_viewport.x = x;
  m_viewport.y = y;
  m_viewport.width = width < kCanvasMinViewportSide ? 1 : width;
  m_viewport.height = height < kCanvasMinViewportSide ? 1 : height;
}

void CanvasView::setUnitValue(float value) {
  if (value < kCanvasUnitLow) {
    m_unitValue = 0.0f;
  } else if (value > kCanvasUnitHigh) {
    m_unitValue = 1.0f;
  } else {
    m_unitValue = value;
  }
}

void CanvasView::setSwitches(bool first, bool second) {
  m_firstSwitch = first;
  m_secondSwitch = second;
}

void CanvasView::SetClearContentType(bool color, bool depth, bool stencil) {
  m_clearColor = color;
  m_clearDepth = depth;
  m_clearStencil = stencil;
}

ICanvasContext* CanvasView::getContext(int32_t index) {
  if (index != 0) return nullptr;
  if (!m_context) m_context = std::make_unique<RecordingCanvasContext>();
  return m_context.get();
}

bool CanvasView::DrawFrame(vitrel::RenderObjectCommiter* commiter) {
  ++m_frames;
  m_lastRenderers = 0;
  if (!m_context) {
    m_lastFrame.clear();
    return false;
  }
  m_context->swapFrame(m_lastFrame);
  if (commiter == nullptr) return false;
  vitrel::LayoutParameter* layout = commiter->GetLayoutParameter();
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : commiter->GetFramework();
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (rs == nullptr && framework != nullptr) rs = framework->GetRenderSystem();
  if (framework == nullptr || rs == nullptr) return false;

  drawCommands(framework, rs);

  // Canvas pixels (origin top left, y down) onto the viewport.
  CanvasBatchState state;
  memset(state.mvp, 0, sizeof state.mvp);
  state.mvp[0] = 2.0f / static_cast<float>(m_viewport.width);
  state.mvp[5] = -2.0f / static_cast<float>(m_viewport.height);
  state.mvp[10] = 1.0f;
  state.mvp[12] = -1.0f;
  state.mvp[13] = 1.0f;
  state.mvp[15] = 1.0f;
  for (const Batch& batch : m_batches) {
    state.texture = batch.texture;
    memcpy(state.color, batch.color, sizeof state.color);
    state.premultiplied = batch.premultiplied;
    state.scissor = batch.scissored ? &batch.scissor : nullptr;
    const float* vertices =
        m_vertices.data() + static_cast<size_t>(batch.firstQuad) * kCanvasQuadVertices * kCanvasVertexFloats;
    vitrel::SmartPtr<CanvasQuadRenderer> renderer = m_pool.Build(rs, vertices, batch.quads, state);
    if (renderer && commiter->Commit(renderer.Get())) ++m_lastRenderers;
  }
  return m_lastRenderers > 0;
}

void CanvasView::drawCommands(vitrel::Framework* framework, vitrel::RenderSystem* rs) {
  // Fills and strokes draw the white texel in their colour.
  whiteTexture(framework, rs);
  m_states.clear();
  m_states.emplace_back();
  m_droppedSaves = 0;
  m_rects.clear();
  m_points.clear();
  m_vertices.clear();
  m_batches.clear();
  for (const CanvasCall& c : m_lastFrame) {
    DrawState& state = m_states.back();
    const float* a = c.args;
    switch (c.op) {
      case CanvasOp::kSave:
        if (m_states.size() < kCanvasMaxStateDepth) {
          const DrawState copy = state;
          m_states.push_back(copy);
        } else {
          ++m_droppedSaves;
        }
        break;
      case CanvasOp::kRestore:
        if (m_droppedSaves > 0) {
          --m_droppedSaves;
        } else if (m_states.size() > 1) {
          m_states.pop_back();
        }
        break;
      case CanvasOp::kGlobalAlpha:
        if (Finite(a[0])) state.alpha = Clamp01(a[0]);
        break;
      case CanvasOp::kDrawImage:
        drawImage(state, c, framework, rs);
        break;
      case CanvasOp::kBeginPath:
        m_rects.clear();
        m_points.clear();
        break;
      case CanvasOp::kClosePath: {
        // Back to the start of the last sub-path.
        size_t start = m_points.size();
        while (start > 0 && !m_points[start - 1].start) --start;
        if (start > 0 && m_points.size() - (start - 1) >= 2) {
          const PathPoint first = m_points[start - 1];
          const PathPoint& last = m_points.back();
          if (last.x != first.x || last.y != first.y) m_points.push_back({first.x, first.y, false});
        }
        break;
      }
      case CanvasOp::kTranslate:
        if (Finite(a[0]) && Finite(a[1])) {
          state.tx += a[0];
          state.ty += a[1];
        }
        break;
      case CanvasOp::kRoundedRect:
      case CanvasOp::kRect: {
        float x = a[0], y = a[1], w = a[2], h = a[3];
        const float r = c.op == CanvasOp::kRoundedRect && Finite(a[4]) && a[4] > 0.0f ? a[4] : 0.0f;
        if (!Finite(x) || !Finite(y) || !Finite(w) || !Finite(h)) break;
        if (w < 0.0f) {
          x += w;
          w = -w;
        }
        if (h < 0.0f) {
          y += h;
          h = -h;
        }
        m_rects.push_back({x + state.tx, y + state.ty, w, h, r});
        break;
      }
      case CanvasOp::kClip: {
        float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        bool any = false;
        auto grow = [&](float x0, float y0, float x1, float y1) {
          if (!any) {
            box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
            any = true;
            return;
          }
          box[0] = std::min(box[0], x0), box[1] = std::min(box[1], y0);
          box[2] = std::max(box[2], x1), box[3] = std::max(box[3], y1);
        };
        for (const PathRect& r : m_rects) grow(r.x, r.y, r.x + r.w, r.y + r.h);
        for (const PathPoint& p : m_points) grow(p.x, p.y, p.x, p.y);
        if (state.clipped) {
          box[0] = std::max(box[0], state.clip[0]), box[1] = std::max(box[1], state.clip[1]);
          box[2] = std::min(box[2], state.clip[2]), box[3] = std::min(box[3], state.clip[3]);
        }
        // An empty path clips everything away.
        if (!any) box[2] = box[0], box[3] = box[1];
        memcpy(state.clip, box, sizeof box);
        state.clipped = true;
        break;
      }
      case CanvasOp::kFill:
        fillPath(state);
        break;
      case CanvasOp::kStroke:
        strokePath(state);
        break;
      case CanvasOp::kSetFillColor:
        CopyColor(a, state.fill);
        break;
      case CanvasOp::kSetStrokeColor:
        CopyColor(a, state.stroke);
        break;
      case CanvasOp::kSetLineWidth:
        if (Finite(a[0]) && a[0] >= 0.0f) state.lineWidth = a[0];
        break;
      case CanvasOp::kMoveTo:
        if (Finite(a[0]) && Finite(a[1])) m_points.push_back({a[0] + state.tx, a[1] + state.ty, true});
        break;
      case CanvasOp::kLineTo:
        // A line without a sub-path starts one.
        if (Finite(a[0]) && Finite(a[1])) m_points.push_back({a[0] + state.tx, a[1] + state.ty, m_points.empty()});
        break;
      case CanvasOp::kCreateImage:
      case CanvasOp::kDeleteImage:
      case CanvasOp::kRenderFlush:
        break;
    }
  }
}

void CanvasView::fillPath(const DrawState& state) {
  if (m_rects.empty() || m_white == nullptr) return;
  float color[4] = {state.fill[0], state.fill[1], state.fill[2], state.fill[3] * state.alpha};
  if (!(color[3] > 0.0f)) return;
  vitrel::Texture* white = m_white.Get();
  for (const PathRect& r : m_rects) {
    if (!(r.w > 0.0f) || !(r.h > 0.0f)) continue;
    const float radius = std::min(r.r, std::min(r.w, r.h) / 2.0f);
    if (radius < kMinRadius) {
      addRect(state, white, color, r.x, r.y, r.x + r.w, r.y + r.h);
      continue;
    }
    // The band between the corners, then the caps as strips whose ends
    // follow the corner arcs at the strips' middles.
    addRect(state, white, color, r.x, r.y + radius, r.x + r.w, r.y + r.h - radius);
    const int32_t steps = std::min(kCanvasMaxCornerSteps, std::max(1, static_cast<int32_t>(ceilf(radius))));
    const float strip = radius / static_cast<float>(steps);
    for (int32_t i = 0; i < steps; ++i) {
      const float dy = radius - (static_cast<float>(i) + 0.5f) * strip;
      const float inset = radius - sqrtf(std::max(0.0f, radius * radius - dy * dy));
      const float top = r.y + static_cast<float>(i) * strip;
      const float bottom = r.y + r.h - static_cast<float>(i + 1) * strip;
      addRect(state, white, color, r.x + inset, top, r.x + r.w - inset, top + strip);
      addRect(state, white, color, r.x + inset, bottom, r.x + r.w - inset, bottom + strip);
    }
  }
}

void CanvasView::strokePath(const DrawState& state) {
  if (!(state.lineWidth > 0.0f) || m_white == nullptr) return;
  if (!(state.stroke[3] * state.alpha > 0.0f)) return;
  const float half = state.lineWidth / 2.0f;
  for (const PathRect& r : m_rects) {
    const float radius = std::min(r.r, std::min(r.w, r.h) / 2.0f);
    if (radius < kMinRadius) {
      const float xs[4] = {r.x, r.x + r.w, r.x + r.w, r.x};
      const float ys[4] = {r.y, r.y, r.y + r.h, r.y + r.h};
      for (int i = 0; i < 4; ++i) strokeSegment(state, xs[i], ys[i], xs[(i + 1) % 4], ys[(i + 1) % 4], half);
      continue;
    }
    // The outline clockwise from the top edge: each corner as a few
    // segments about its centre.
    const int32_t steps = std::min(kCanvasMaxCornerSteps, std::max(2, static_cast<int32_t>(ceilf(radius / 2.0f))));
    const float cx[4] = {r.x + r.w - radius, r.x + r.w - radius, r.x + radius, r.x + radius};
    const float cy[4] = {r.y + radius, r.y + r.h - radius, r.y + r.h - radius, r.y + radius};
    const float startAngle[4] = {-kHalfPi, 0.0f, kHalfPi, 2.0f * kHalfPi};
    float px = r.x + radius;
    float py = r.y;
    for (int corner = 0; corner < 4; ++corner) {
      for (int32_t s = 0; s <= steps; ++s) {
        const float angle = startAngle[corner] + kHalfPi * static_cast<float>(s) / static_cast<float>(steps);
        const float qx = cx[corner] + radius * cosf(angle);
        const float qy = cy[corner] + radius * sinf(angle);
        strokeSegment(state, px, py, qx, qy, half);
        px = qx;
        py = qy;
      }
    }
    strokeSegment(state, px, py, r.x + radius, r.y, half);
  }
  for (size_t i = 1; i < m_points.size(); ++i) {
    if (m_points[i].start) continue;
    strokeSegment(state, m_points[i - 1].x, m_points[i - 1].y, m_points[i].x, m_points[i].y, 0.0f);
  }
}

void CanvasView::strokeSegment(const DrawState& state, float x0, float y0, float x1, float y1, float extend) {
  const float dx = x1 - x0;
  const float dy = y1 - y0;
  const float length = sqrtf(dx * dx + dy * dy);
  if (!(length > kMinSegmentLength)) return;
  const float ux = dx / length;
  const float uy = dy / length;
  x0 -= ux * extend;
  y0 -= uy * extend;
  x1 += ux * extend;
  y1 += uy * extend;
  const float nx = -uy * state.lineWidth / 2.0f;
  const float ny = ux * state.lineWidth / 2.0f;
  const float corners[8] = {x0 + nx, y0 + ny, x1 + nx, y1 + ny, x0 - nx, y0 - ny, x1 - nx, y1 - ny};
  const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  const float color[4] = {state.stroke[0], state.stroke[1], state.stroke[2], state.stroke[3] * state.alpha};
  addQuad(state, m_white.Get(), color, false, corners, uv);
}

void CanvasView::drawImage(const DrawState& state, const CanvasCall& c, vitrel::Framework* framework,
                           vitrel::RenderSystem* rs) {
  CanvasImage* image = m_context->findImage(c.id);
  if (image == nullptr || image->pixels.empty() || image->width == 0 || image->height == 0) return;
  const float* a = c.args;
  for (int i = 0; i < 8; ++i) {
    if (!Finite(a[i])) return;
  }
  const float sx = a[0], sy = a[1], sw = a[2], sh = a[3];
  const float dx = a[4] + state.tx, dy = a[5] + state.ty, dw = a[6], dh = a[7];
  if (dw == 0.0f || dh == 0.0f || sw == 0.0f || sh == 0.0f || !(state.alpha > 0.0f)) return;
  if (!image->texture && !uploadImage(framework, rs, *image)) return;
  const float iw = static_cast<float>(image->width);
  const float ih = static_cast<float>(image->height);
  const float uv[4] = {sx / iw, sy / ih, (sx + sw) / iw, (sy + sh) / ih};
  const float corners[8] = {dx, dy, dx + dw, dy, dx, dy + dh, dx + dw, dy + dh};
  const float alpha = state.alpha;
  // Premultiplied texels take the opacity in every channel.
  const float color[4] = {image->premultiplied ? alpha : 1.0f, image->premultiplied ? alpha : 1.0f,
                          image->premultiplied ? alpha : 1.0f, alpha};
  addQuad(state, image->texture.Get(), color, image->premultiplied, corners, uv);
}

void CanvasView::addRect(const DrawState& state, vitrel::Texture* texture, const float color[4], float x0, float y0,
                         float x1, float y1) {
  if (!(x1 > x0) || !(y1 > y0)) return;
  const float corners[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
  const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  addQuad(state, texture, color, false, corners, uv);
}

void CanvasView::addQuad(const DrawState& state, vitrel::Texture* texture, const float color[4], bool premultiplied,
                         const float corners[8], const float uv[4]) {
  if (texture == nullptr) return;
  vitrel::ScissorRect scissor;
  const bool scissored = state.clipped;
  if (scissored && !scissorOf(state, scissor)) return;  // clipped away
  Batch* batch = m_batches.empty() ? nullptr : &m_batches.back();
  if (batch == nullptr || batch->texture != texture || !SameColor(batch->color, color) ||
      batch->premultiplied != premultiplied || batch->scissored != scissored ||
      (scissored && batch->scissor != scissor) || batch->quads >= kCanvasMaxQuadsPerBatch) {
    Batch fresh;
    fresh.texture = texture;
    memcpy(fresh.color, color, sizeof fresh.color);
    fresh.premultiplied = premultiplied;
    fresh.scissored = scissored;
    fresh.scissor = scissor;
    fresh.firstQuad = static_cast<uint32_t>(m_vertices.size() / (kCanvasQuadVertices * kCanvasVertexFloats));
    fresh.quads = 0;
    m_batches.push_back(fresh);
    batch = &m_batches.back();
  }
  const float us[4] = {uv[0], uv[2], uv[0], uv[2]};
  const float vs[4] = {uv[1], uv[1], uv[3], uv[3]};
  for (int i = 0; i < 4; ++i) {
    const float v[kCanvasVertexFloats] = {corners[i * 2], corners[i * 2 + 1], 0.0f, us[i], vs[i]};
    m_vertices.insert(m_vertices.end(), v, v + kCanvasVertexFloats);
  }
  ++batch->quads;
}

bool CanvasView::scissorOf(const DrawState& state, vitrel::ScissorRect& out) const {
  const float w = static_cast<float>(m_viewport.width);
  const float h = static_cast<float>(m_viewport.height);
  const float x0 = std::max(0.0f, floorf(state.clip[0]));
  const float y0 = std::max(0.0f, floorf(state.clip[1]));
  const float x1 = std::min(w, ceilf(state.clip[2]));
  const float y1 = std::min(h, ceilf(state.clip[3]));
  if (!(x1 > x0) || !(y1 > y0)) return false;
  // Render-target pixels count rows from the bottom.
  const int32_t gx = m_viewport.x + static_cast<int32_t>(x0);
  const int32_t gy = m_viewport.y + (m_viewport.height - static_cast<int32_t>(y1));
  const int32_t gw = static_cast<int32_t>(x1 - x0);
  const int32_t gh = static_cast<int32_t>(y1 - y0);
  if (gx < 0 || gy < 0 || gx > kScissorMax || gy > kScissorMax || gw > kScissorMax || gh > kScissorMax) return false;
  out.x = static_cast<int16_t>(gx);
  out.y = static_cast<int16_t>(gy);
  out.width = static_cast<int16_t>(gw);
  out.height = static_cast<int16_t>(gh);
  return true;
}

bool CanvasView::uploadImage(vitrel::Framework* framework, vitrel::RenderSystem* rs, CanvasImage& image) {
  vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
  if (queue == nullptr || rs == nullptr) return false;
  const uint64_t bytes = static_cast<uint64_t>(image.width) * image.height * kCanvasRgbaBytesPerPixel;
  if (image.pixels.size() < bytes) return false;
  vitrel::SmartPtr<vitrel::Texture> texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture());
  if (!texture) return false;
  vitrel::ImageData data;
  data.format = vitrel::kPixelFormatRGBA8;
  data.width = image.width;
  data.height = image.height;
  if (!data.data.SetData(image.pixels.data(), static_cast<uint32_t>(bytes), vitrel::kDataBlockBorrow)) return false;
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
  if (!resource->Initialize(texture.Get(), data, false, kCanvasTextureTraceId)) return false;
  resource->SetSamplerPreset(kCanvasSamplerPlain);
  if (!queue->Commit(resource.Get(), false)) return false;
  image.texture = texture;
  return true;
}

vitrel::Texture* CanvasView::whiteTexture(vitrel::Framework* framework, vitrel::RenderSystem* rs) {
  if (m_white && m_whiteSystem == rs) return m_white.Get();
  m_white.Reset();
  CanvasImage white;
  white.width = 1;
  white.height = 1;
  white.pixels.assign(kWhitePixel, kWhitePixel + kCanvasRgbaBytesPerPixel);
  if (!uploadImage(framework, rs, white)) return nullptr;
  m_white = white.texture;
  m_whiteSystem = rs;
  return m_white.Get();
}

}  // namespace canvas_2d
