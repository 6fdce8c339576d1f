#include "map_modules/components/canvas_card_drawing_context.h"

#include <limits>

#include "canvas/device/canvas_2d_context.h"

namespace veld {
namespace {

// Ids passed as floats are whole numbers below 2^24 (exact in a float).
constexpr float kCardFloatIdLimit = 16777216.0f;

// The i-th float, integer or pointer of a call (0 or null past its end;
// callers check the counts with Has first).
class CardCallArgs {
 public:
  explicit CardCallArgs(const CardDrawCall& call) : m_call(call) {}
  float F(size_t i) const { return i < m_call.floats.size() ? m_call.floats[i] : 0.0f; }
  uint32_t U(size_t i) const { return i < m_call.integers.size() ? m_call.integers[i] : 0u; }
  int32_t I(size_t i) const { return static_cast<int32_t>(U(i)); }
  const void* P(size_t i) const { return i < m_call.pointers.size() ? m_call.pointers[i] : nullptr; }
  bool Has(size_t floats, size_t integers = 0, size_t pointers = 0) const {
    return m_call.floats.size() >= floats && m_call.integers.size() >= integers && m_call.pointers.size() >= pointers;
  }

 private:
  const CardDrawCall& m_call;
};

// The id of a call that names an object (an image or a render target): its
// first integer, else its first float; the floats after the id then start
// at `*first`. False when the call has no id or fewer than `floats` floats
// after it.
bool CardIdAndFloats(const CardCallArgs& a, size_t floats, int32_t* id, size_t* first) {
  if (a.Has(floats, 1)) {
    *id = a.I(0);
    *first = 0;
    return true;
  }
  if (!a.Has(floats + 1)) return false;
  const float value = a.F(0);
  if (!(value >= 0.0f && value < kCardFloatIdLimit)) return false;
  *id = static_cast<int32_t>(value);
  *first = 1;
  return true;
}

canvas_2d::Vector4f CardColour(const CardCallArgs& a, size_t at) {
  return {a.F(at), a.F(at + 1), a.F(at + 2), a.F(at + 3)};
}

}  // namespace

void* CanvasCardDrawingContext::invoke(int32_t op, const CardDrawCall& call) {
  if (m_context == nullptr) return nullptr;
  canvas_2d::Canvas2dContextImpl* c = m_context;
  const CardCallArgs a(call);
  int32_t id = 0;
  size_t f = 0;  // the first float after an id
  switch (op) {
    case kCanvasOpSetFillColor:
      if (a.Has(4)) c->setFillColor(CardColour(a, 0));
      break;
    case kCanvasOpSetStrokeColor:
      if (a.Has(4)) c->setStrokeColor(CardColour(a, 0));
      break;
    case kCanvasOpSetFillLinearGradient:
      // Two colours, their two stop positions, then x0, y0, x1, y1.
      if (a.Has(14)) {
        const canvas_2d::Vector4f colours[2] = {CardColour(a, 0), CardColour(a, 4)};
        const float offsets[2] = {a.F(8), a.F(9)};
        c->setFillLinearGradient(a.F(10), a.F(11), a.F(12), a.F(13), 2, offsets, colours);
      }
      break;
    case kCanvasOpSetLineWidth:
      if (a.Has(1)) c->setLineWidth(a.F(0));
      break;
    case kCanvasOpFillRect:
      if (a.Has(4)) c->fillRect(a.F(0), a.F(1), a.F(2), a.F(3));
      break;
    case kCanvasOpStrokeRect:
      if (a.Has(4)) c->strokeRect(a.F(0), a.F(1), a.F(2), a.F(3));
      break;
    case kCanvasOpClearRect:
      if (a.Has(4)) c->clearRect(a.F(0), a.F(1), a.F(2), a.F(3));
      break;
    case kCanvasOpFill:
      c->fill();
      break;
    case kCanvasOpStroke:
      c->stroke();
      break;
    case kCanvasOpClip:
      c->clip();
      break;
    case kCanvasOpBeginPath:
      c->beginPath();
      break;
    case kCanvasOpClosePath:
      c->closePath();
      break;
    case kCanvasOpMoveTo:
      if (a.Has(2)) c->moveTo(a.F(0), a.F(1));
      break;
    case kCanvasOpLineTo:
      if (a.Has(2)) c->lineTo(a.F(0), a.F(1));
      break;
    case kCanvasOpArcTo:
      if (a.Has(5)) c->arcTo(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
      break;
    case kCanvasOpRect:
      if (a.Has(4)) c->rect(a.F(0), a.F(1), a.F(2), a.F(3));
      break;
    case kCanvasOpRoundedRect:
      if (a.Has(5)) c->roundedRect(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
      break;
    case kCanvasOpEllipse:
      if (a.Has(4)) c->ellipse(a.F(0), a.F(1), a.F(2), a.F(3));
      break;
    case kCanvasOpCircle:
      if (a.Has(3)) c->circle(a.F(0), a.F(1), a.F(2));
      break;
    case kCanvasOpScale:
      if (a.Has(2)) c->scale(a.F(0), a.F(1));
      break;
    case kCanvasOpTranslate:
      if (a.Has(2)) c->translate(a.F(0), a.F(1));
      break;
    case kCanvasOpTransform:
      if (a.Has(6)) c->transform(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5));
      break;
    case kCanvasOpSetTransform:
      if (a.Has(6)) c->setTransform(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5));
      break;
    case kCanvasOpDrawImage:
      // The image id, then the source and destination rectangles.
      if (CardIdAndFloats(a, 8, &id, &f)) {
        c->drawImage(id, a.F(f), a.F(f + 1), a.F(f + 2), a.F(f + 3), a.F(f + 4), a.F(f + 5), a.F(f + 6), a.F(f + 7));
      }
      break;
    case kCanvasOpGetImageData:
      // x, y, w, h; the callback and its user pointer.
      if (a.Has(0, 4, 2) && a.P(0) != nullptr) {
        c->getImageData(a.U(0), a.U(1), a.U(2), a.U(3),
                        reinterpret_cast<canvas_2d::ImgCallback>(const_cast<void*>(a.P(0))), const_cast<void*>(a.P(1)));
      }
      break;
    case kCanvasOpSave:
      c->save();
      break;
    case kCanvasOpRestore:
      c->restore();
      break;
    case kCanvasOpReset:
      c->reset();
      break;
    case kCanvasOpCreateRenderTarget:
      if (a.Has(3)) {
        const int32_t id = c->CreateRenderTarget(a.F(0), a.F(1), a.F(2));
        return id > 0 ? reinterpret_cast<void*>(static_cast<intptr_t>(id)) : nullptr;
      }
      break;
    case kCanvasOpDestroyRenderTarget:
      if (CardIdAndFloats(a, 0, &id, &f)) c->DestroyRenderTarget(id);
      break;
    case kCanvasOpBindRenderTarget:
      if (CardIdAndFloats(a, 0, &id, &f)) c->BindRenderTarget(id);
      break;
    case kCanvasOpGetRenderTargetTexture:
      // The target id; the callback and its user pointer.
      if (CardIdAndFloats(a, 0, &id, &f) && a.Has(0, 0, 2) && a.P(0) != nullptr) {
        c->getRenderTargetTexture(id,
                                  reinterpret_cast<canvas_2d::RenderTargetTextureCallback>(const_cast<void*>(a.P(0))),
                                  const_cast<void*>(a.P(1)));
      }
      break;
    case kCanvasOpDrawRenderTarget:
      if (CardIdAndFloats(a, 8, &id, &f)) {
        c->DrawRenderTarget(id, a.F(f), a.F(f + 1), a.F(f + 2), a.F(f + 3), a.F(f + 4), a.F(f + 5), a.F(f + 6),
                            a.F(f + 7));
      }
      break;
    case kCanvasOpRenderFlush:
      c->renderFlush();
      break;
    default:
      break;
  }
  return nullptr;
}

bool CanvasCardDrawingContext::uploadImage(int64_t id, int32_t width, int32_t height, int32_t level,
                                           const uint8_t* data, size_t size, int32_t format, bool premultiplied) {
  if (m_context == nullptr || data == nullptr || level != 0) return false;
  if (id <= 0 || id > std::numeric_limits<int32_t>::max()) return false;
  if (width <= 0 || height <= 0 || width > std::numeric_limits<uint16_t>::max() ||
      height > std::numeric_limits<uint16_t>::max() || size > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  // The canvas copies the pixels before it returns: they are only read.
  return m_context->createImage(static_cast<int>(id), static_cast<unsigned short>(width),
                                static_cast<unsigned short>(height), static_cast<canvas_2d::ImageFormat>(format),
                                const_cast<unsigned char*>(data), static_cast<unsigned int>(size), premultiplied, true);
}

void CanvasCardDrawingContext::deleteImage(int64_t id) {
  if (m_context == nullptr || id <= 0 || id > std::numeric_limits<int32_t>::max()) return;
  m_context->deleteImage(static_cast<int>(id));
}

}  // namespace veld
