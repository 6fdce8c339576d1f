// The recording 2D context of a canvas view: every call becomes a packed
// record (or a one-letter string command inside a record) in the context's
// open page, taken from the device's page pool; `renderFlush` hands the
// page to the device, which sends it to the render thread with the view's
// next frame. The context draws nothing itself. The style values a caller
// sets are kept for the getters (write-through: save, restore and reset do
// not change them).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <string>

#include "canvas/canvas_context.h"
#include "canvas/canvas_context_inner.h"
#include "canvas/canvas_executor.h"
#include "canvas/canvas_page.h"
#include "canvas/canvas_render.h"
#include "canvas/canvas_text.h"
#include "canvas/device/canvas_device_ports.h"
#include "canvas/device/canvas_resource_executors.h"
#include "render/base/ref_counted.h"

namespace canvas_2d {

// Caps and joins share one numbering.
enum LineCapType : int32_t { kLineCapButt = 0, kLineCapRound = 1, kLineCapSquare = 2 };
enum LineJoinType : int32_t { kLineJoinRound = 1, kLineJoinBevel = 3, kLineJoinMiter = 4 };
// Direction of `arc`.
enum WindingType : int32_t { kWindingCounterClockwise = 1, kWindingClockwise = 2 };

// The cached font keeps at most this many characters.
inline constexpr size_t kCanvasFontChars = 63;
// A text command (prefix, text and position) is at most this long.
inline constexpr size_t kCanvasTextCommandBytes = 1024;
inline constexpr char kCanvasDefaultFont[] = "10px sans-serif";

// The open page of a context and how records go into it: a page is taken
// from the device's pool on the first record after a flush, stamped with
// the context's id, and handed to the device by `Flush`.
class CanvasPageRecorder {
 public:
  explicit CanvasPageRecorder(CanvasRecordingDevice* device);
  ~CanvasPageRecorder();
  CanvasPageRecorder(const CanvasPageRecorder&) = delete;
  CanvasPageRecorder& operator=(const CanvasPageRecorder&) = delete;

  void Record(uint32_t code, const void* payload, uint32_t length);
  void RecordFloats(uint32_t code, std::initializer_list<float> values);
  void RecordInt(uint32_t code, int32_t value);
  // A text command "<letter><length>,<text><numbers>" as a string record.
  void RecordText(char letter, const char* number_format, const char* text, float x, float y, float max_width);
  // A record naming `object` by its pointer; the page keeps a reference to
  // it until it was replayed.
  void RecordHeld(uint32_t code, vitrel::RefCounted* object);
  // A record of an engine texture's pointer followed by `length` bytes; the
  // page keeps a reference to the texture until it was replayed.
  void RecordTexture(uint32_t code, vitrel::Texture* texture, const void* rest, uint32_t length);
  // Submits the open page (nothing when none is open).
  void Flush();
  // The open page no longer only draws over what is under it.
  void MarkNotOnlyOver();
  // Stamps `command` with the context's id and hands it to the device at
  // once (before the open page).
  void Send(CanvasCommand* command, int32_t type, int32_t executor);

  uint32_t ContextId() const { return context_id_; }
  // The page records go to (null until the first record after a flush).
  const PageCommand* OpenPage() const { return page_.Get(); }

 private:
  uint32_t context_id_;
  vitrel::SmartPtr<PageCommand> page_;
  CanvasRecordingDevice* device_;
  // Reused buffer of the text commands (no allocation once warm).
  std::string text_;
};

// The style values a caller set last, answered by the getters.
class CanvasStyleValues {
 public:
  CanvasStyleValues();
  const Vector4f& getFillColor() const { return fill_color_; }
  const Vector4f& getStrokeColor() const { return stroke_color_; }
  float getMiterLimit() const { return miter_limit_; }
  float getLineWidth() const { return line_width_; }
  LineCapType getLineCap() const { return line_cap_; }
  LineJoinType getLineJoin() const { return line_join_; }
  const char* getFontStyle() const { return font_; }
  int32_t getTextAlign() const { return text_align_; }
  int32_t getTextBaseline() const { return text_baseline_; }
  int32_t getGlobalCompositeOperation() const { return composite_; }
  float getGlobalAlpha() const { return global_alpha_; }

 protected:
  Vector4f fill_color_ = {0.0f, 0.0f, 0.0f, 1.0f};
  Vector4f stroke_color_ = {0.0f, 0.0f, 0.0f, 1.0f};
  float miter_limit_ = 10.0f;
  float line_width_ = 1.0f;
  LineCapType line_cap_ = kLineCapButt;
  LineJoinType line_join_ = kLineJoinMiter;
  char font_[kCanvasFontChars + 1] = {};
  int32_t text_align_ = 0;
  int32_t text_baseline_ = 0;
  int32_t composite_ = 0;
  float global_alpha_ = 1.0f;
};

// The requests of a context other than drawing records: read-backs,
// render targets, render data and text measuring.
class CanvasContextRequests {
 public:
  CanvasContextRequests(CanvasPageRecorder* recorder, CanvasRecordingDevice* device)
      : recorder_(recorder), device_(device) {}

  // Reads (x, y, w, h) of the current target and calls back with the
  // pixels on the render thread; nothing for an empty rectangle or one
  // larger than 65,535 on a side (the target clamps the rest).
  void getImageData(uint32_t x, uint32_t y, uint32_t w, uint32_t h, ImgCallback callback, void* user);
  // Render data: the geometry of the last fill or stroke with the brushes of
  // the moment, called back on the render thread; drawn again by the two
  // others (the page holds a reference until it has run; nothing for null).
  void getRenderData(RenderDataCallback callback, void* user);
  void fillRenderData(CanvasRenderData* data);
  void strokeRenderData(CanvasRenderData* data);

  // Offscreen render targets: a new id (never reused), 0 for a side or
  // scale within 1e-8 of zero. A target that cannot be made is logged and
  // counted by the device; drawing into it then draws into the view.
  int32_t CreateRenderTarget(float width, float height, float scale);
  void DestroyRenderTarget(int32_t id);
  void getRenderTargetTexture(int32_t id, RenderTargetTextureCallback callback, void* user);

  // The width and height (ascent plus descent) of `text` in `font`,
  // answered at once from the device's glyph cache; false without a text,
  // a font or any glyph source answer. Outputs may be null.
  bool measureText(const char* font, const char* text, float* width, float* height);
  bool measureTextEx(const char* font, const char* text, float* width, float* ascent, float* descent);

 private:
  CanvasPageRecorder* recorder_;
  CanvasRecordingDevice* device_;
  // Reused by measuring (no allocation once warm).
  CanvasTextLayout measure_;
};

class Canvas2dContextImpl : public ICanvasContext, public CanvasStyleValues, public CanvasContextRequests {
 public:
  explicit Canvas2dContextImpl(CanvasRecordingDevice* device);
  ~Canvas2dContextImpl() override;
  Canvas2dContextImpl(const Canvas2dContextImpl&) = delete;
  Canvas2dContextImpl& operator=(const Canvas2dContextImpl&) = delete;

  // Colours and gradients (a gradient ends the open page).
  void setFillColor(const Vector4f& color) override;
  void setStrokeColor(const Vector4f& color) override;
  void setFillLinearGradient(float x0, float y0, float x1, float y1, int count, const float* offsets,
                             const Vector4f* colors);
  void setStrokeLinearGradient(float x0, float y0, float x1, float y1, int count, const float* offsets,
                               const Vector4f* colors);
  void setFillRadialGradient(float x0, float y0, float r0, float x1, float y1, float r1, int count,
                             const float* offsets, const Vector4f* colors);
  void setStrokeRadialGradient(float x0, float y0, float r0, float x1, float y1, float r1, int count,
                               const float* offsets, const Vector4f* colors);
  void setFillBoxGradient(float x, float y, float w, float h, float radius, float feather, int count,
                          const float* offsets, const Vector4f* colors);
  void setStrokeBoxGradient(float x, float y, float w, float h, float radius, float feather, int count,
                            const float* offsets, const Vector4f* colors);

  // Line style.
  void setMiterLimit(float limit);
  void setLineWidth(float width) override;
  void setLineCap(LineCapType cap);
  void setLineJoin(LineJoinType join);

  // Rectangles and paths.
  void fillRect(float x, float y, float w, float h);
  void strokeRect(float x, float y, float w, float h);
  void clearRect(float x, float y, float w, float h);
  void scissorRect(float x, float y, float w, float h);
  void fill() override;
  void stroke() override;
  void clip() override;
  void beginPath() override;
  void closePath() override;
  void moveTo(float x, float y) override;
  void lineTo(float x, float y) override;
  void quadraticCurveTo(float cx, float cy, float x, float y);
  void bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void arc(float cx, float cy, float r, float start, float end, WindingType winding);
  void arcTo(float x1, float y1, float x2, float y2, float radius);
  void rect(float x, float y, float w, float h) override;
  void roundedRect(float x, float y, float w, float h, float r) override;
  void ellipse(float cx, float cy, float rx, float ry);
  void circle(float cx, float cy, float r);

  // Transforms.
  void scale(float sx, float sy);
  void rotate(float angle);
  void translate(float x, float y) override;
  void transform(float a, float b, float c, float d, float e, float f);
  void setTransform(float a, float b, float c, float d, float e, float f);

  // Text style and text (recorded without ending the page).
  void setFontStyle(const char* font);
  void setTextAlign(int32_t align);
  void setTextBaseline(int32_t baseline);
  void fillText(const char* text, float x, float y, float max_width);
  void strokeText(const char* text, float x, float y, float max_width);
  void clearFontCache();

  // Images: createImage copies the pixels (whatever the last flag says) and
  // sends them to the render thread at once; refused (false) for a zero
  // side, no pixels, or fewer bytes than the image needs (a byte a pixel
  // for an unknown format, which is drawn as one channel).
  bool createImage(int id, unsigned short w, unsigned short h, ImageFormat format, unsigned char* data,
                   unsigned int size, bool premultiplied, bool copy) override;
  void deleteImage(int id) override;
  void setImageColor(const Vector4f& color);
  void drawImage(int id, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh) override;
  // An engine texture over four vertices in fan order (x, y, u, v each, in
  // canvas units) in one colour (r, g, b, a; times the global alpha).
  // Nothing for a null texture.
  bool drawTexturedQuad(vitrel::Texture* texture, bool premultiplied, const float vertices[16],
                        const float colour[4]) override;

  // Compositing and states.
  void globalCompositeOperation(int32_t operation);
  void globalAlpha(float alpha) override;
  void save() override;
  void restore() override;
  void reset();

  // Render targets drawn by id (0 is the view's own target).
  void BindRenderTarget(int32_t id);
  void DrawRenderTarget(int32_t id, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh);
  // Called during the renderer's flush; nothing for a null callback.
  void addRenderCallback(RenderCallbackFn callback, void* user);

  // String commands: recorded, then the page is flushed.
  void renderCommand(const char* text, size_t length) override;
  // Submits the open page (nothing when none is open).
  void renderFlush() override;

  const CanvasPageRecorder& Recorder() const { return recorder_; }

 private:

  CanvasPageRecorder recorder_;
  // Reused buffer of the gradient commands (no allocation once warm).
  std::string gradient_;
  // Whether the string commands being sent are a gradient's (which only
  // set the brush).
  bool sending_gradient_ = false;
};

}  // namespace canvas_2d
