// The drawing context of a canvas view as the card toolkit draws into it:
// each operation number of the card drawing interface is the matching call
// of the canvas's recording context, with its arguments taken in order from
// the call's floats (coordinates, colours as red, green, blue, alpha, then
// gradient stop positions), integers (ids, read-back rectangles) and
// pointers (callbacks and their user pointers); an image or render-target
// id is the first integer, or else the first float. Operations the canvas
// does not have, and calls that lack arguments, do nothing and answer null.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_modules/components/drawing_context_adapter.h"

namespace canvas_2d {
class Canvas2dContextImpl;
}  // namespace canvas_2d

namespace veld {

// Operation numbers of the canvas recording context the card interface
// reaches.
inline constexpr int32_t kCanvasOpSetFillColor = 2;
inline constexpr int32_t kCanvasOpSetStrokeColor = 3;
inline constexpr int32_t kCanvasOpSetFillLinearGradient = 4;
inline constexpr int32_t kCanvasOpSetLineWidth = 13;
inline constexpr int32_t kCanvasOpFillRect = 20;
inline constexpr int32_t kCanvasOpStrokeRect = 21;
inline constexpr int32_t kCanvasOpClearRect = 22;
inline constexpr int32_t kCanvasOpFill = 24;
inline constexpr int32_t kCanvasOpStroke = 25;
inline constexpr int32_t kCanvasOpClip = 26;
inline constexpr int32_t kCanvasOpBeginPath = 27;
inline constexpr int32_t kCanvasOpClosePath = 28;
inline constexpr int32_t kCanvasOpMoveTo = 29;
inline constexpr int32_t kCanvasOpLineTo = 30;
inline constexpr int32_t kCanvasOpArcTo = 34;
inline constexpr int32_t kCanvasOpRect = 35;
inline constexpr int32_t kCanvasOpRoundedRect = 36;
inline constexpr int32_t kCanvasOpEllipse = 37;
inline constexpr int32_t kCanvasOpCircle = 38;
inline constexpr int32_t kCanvasOpScale = 39;
inline constexpr int32_t kCanvasOpTranslate = 41;
inline constexpr int32_t kCanvasOpTransform = 42;
inline constexpr int32_t kCanvasOpSetTransform = 43;
inline constexpr int32_t kCanvasOpDrawImage = 58;
inline constexpr int32_t kCanvasOpGetImageData = 59;
inline constexpr int32_t kCanvasOpSave = 67;
inline constexpr int32_t kCanvasOpRestore = 68;
inline constexpr int32_t kCanvasOpReset = 69;
inline constexpr int32_t kCanvasOpCreateRenderTarget = 70;
inline constexpr int32_t kCanvasOpDestroyRenderTarget = 71;
inline constexpr int32_t kCanvasOpBindRenderTarget = 72;
inline constexpr int32_t kCanvasOpGetRenderTargetTexture = 73;
inline constexpr int32_t kCanvasOpDrawRenderTarget = 74;
inline constexpr int32_t kCanvasOpRenderFlush = 77;

class CanvasCardDrawingContext : public ICardDrawingContext {
 public:
  // `context` is not owned; it must outlive this object.
  explicit CanvasCardDrawingContext(canvas_2d::Canvas2dContextImpl* context) : m_context(context) {}

  // Null, except for CreateRenderTarget: the new target's id as a pointer
  // value (null when refused).
  void* invoke(int32_t op, const CardDrawCall& call) override;
  // The pixels are copied; `format` is the canvas image format, `level`
  // must be 0. False for an id outside the canvas's int range, a size
  // beyond 65,535 on a side or beyond 4 GiB, and whatever the canvas
  // refuses.
  bool uploadImage(int64_t id, int32_t width, int32_t height, int32_t level, const uint8_t* data, size_t size,
                   int32_t format, bool premultiplied) override;
  void deleteImage(int64_t id) override;

 private:
  canvas_2d::Canvas2dContextImpl* m_context;
};

}  // namespace veld
