// Replay of recorded canvas calls on the render thread: the records of a
// page's memory pages and the one-letter string commands inside records of
// code 40 (gradients, font and text, and any text a caller hands over) are
// decoded and become calls of the drawing state machine.
//
// Coordinates marked as scaled are multiplied by the active scale: the
// scale of the render target bound in the current drawing state when it
// has one, else the user scale times the density.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "canvas/canvas_context_inner.h"
#include "canvas/canvas_page.h"

namespace canvas_2d {

// Record codes.
enum CanvasRecordCode : uint32_t {
  kRecLineCap = 0,
  kRecLineJoin = 1,
  kRecStrokeWidth = 2,
  kRecBeginPath = 3,
  kRecMoveTo = 4,
  kRecLineTo = 5,
  kRecClosePath = 6,
  kRecClip = 7,
  kRecQuadTo = 8,
  kRecBezierTo = 9,
  kRecRect = 10,
  kRecRoundedRect = 11,
  kRecEllipse = 12,
  kRecCircle = 13,
  kRecArc = 14,
  kRecArcTo = 15,
  kRecStroke = 16,
  kRecStrokeColor = 17,
  kRecStrokeBrush = 18,
  kRecFill = 19,
  kRecFillColor = 20,
  kRecFillBrush = 21,
  kRecSave = 22,
  kRecRestore = 23,
  kRecReset = 24,
  kRecMiterLimit = 25,
  kRecGlobalAlpha = 26,
  kRecComposite = 27,
  kRecTransform = 28,
  kRecResetTransform = 29,
  kRecTranslate = 30,
  kRecRotate = 31,
  kRecScale = 32,
  kRecFillRect = 34,
  kRecStrokeRect = 35,
  kRecClearRect = 36,
  kRecScissorRect = 37,
  kRecImageColor = 38,
  kRecDrawImage = 39,
  kRecString = 40,
  kRecTextAlign = 41,
  kRecTextBaseline = 42,
  kRecBindRenderTarget = 43,
  kRecDrawRenderTarget = 44,
  kRecClearTextCache = 45,
  kRecRenderCallback = 46,
  kRecCaptureRenderData = 47,
  kRecFillRenderData = 48,
  kRecStrokeRenderData = 49,
  kRecDrawTexture = 50,
};

// Record 50: an engine texture (by pointer; the page holds a reference),
// its flags (bit 0: premultiplied texels), four vertices in fan order, each
// x, y (scaled), u, v, then one colour (r, g, b, a) for all four.
inline constexpr int32_t kTexturedVertexFloats = 4;
inline constexpr int32_t kTexturedQuadVertices = 4;
inline constexpr int32_t kDrawTexturePremultiplied = 1;
inline constexpr uint32_t kDrawTexturePayloadBytes =
    8 + 4 + (kTexturedQuadVertices * kTexturedVertexFloats + 4) * sizeof(float);

// Limits of the string commands.
inline constexpr int32_t kStringListFields = 10;
inline constexpr size_t kStringColorChars = 63;
inline constexpr size_t kStringTextBytes = 1024;
inline constexpr size_t kStringFontChars = 255;

// Called with the captured render data of record 47 and the caller's
// pointer; the callee keeps the data by taking a reference.
typedef void (*RenderDataCallback)(const vitrel::SmartPtr<CanvasRenderData>& data, void* user);

// Text draws of the string commands (T fill, U stroke): text bytes, scaled
// position and maximum width.
class CanvasTextDrawer {
 public:
  virtual ~CanvasTextDrawer() = default;
  virtual void DrawText(const char* text, size_t length, float x, float y, float max_width, bool stroke) = 0;
  virtual void ClearTextCache() = 0;
};

// The images of draw-image records: the texture of image `id` and its size
// in pixels; false when there is no such image.
class CanvasImageResolver {
 public:
  virtual ~CanvasImageResolver() = default;
  virtual bool Resolve(int32_t id, int32_t* texture, float* width, float* height) = 0;
};

class Canvas2dExecutor {
 public:
  explicit Canvas2dExecutor(CanvasContextInner* inner) : inner_(inner) {}

  void SetScales(float user_scale, float density) {
    user_scale_ = user_scale;
    density_ = density;
  }
  // The target that id 0 of bind records stands for.
  void SetOwnTarget(int32_t id) { own_target_ = id; }
  void SetTextDrawer(CanvasTextDrawer* drawer) { text_ = drawer; }
  // Without a resolver, draw-image records name textures and their source
  // rectangle is in texture coordinates.
  void SetImageResolver(CanvasImageResolver* images) { images_ = images; }

  // Every memory page of `page` from the first to the current one.
  void ParserPage(const PageCommand& page);
  void ParserMemory(const MemoryPage* page);
  // `length` bytes of text (no terminator needed; a zero byte ends it).
  void ParserStringCommand(const char* text, int length);

  float ScaleCoordinate(float v) const { return v * ActiveScale(); }
  float ActiveScale() const;

 private:
  void Dispatch(uint32_t code, const uint8_t* payload, uint32_t length);

  CanvasContextInner* inner_;
  CanvasTextDrawer* text_ = nullptr;
  CanvasImageResolver* images_ = nullptr;
  float user_scale_ = 1.0f;
  float density_ = 1.0f;
  int32_t own_target_ = 0;
};

}  // namespace canvas_2d
