#include "canvas/device/canvas_2d_context.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "canvas/canvas_executor.h"
#include "canvas/canvas_paint.h"
#include "canvas/device/canvas_image.h"
#include "render/base/log.h"
#include "render/system/technique.h"

namespace canvas_2d {
namespace {

constexpr char kContextTag[] = "canvas";
constexpr size_t kGradientHeadChars = 128;
constexpr size_t kFontCommandChars = 128;

// Bytes of `text` that fit in `room`, not cutting a UTF-8 sequence.
size_t FitUtf8(const char* text, size_t length, size_t room) {
  if (length <= room) return length;
  size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// A colour component as the 0-255 integer of a stop; out-of-range values
// are kept within what the text can say, NaN is 0.
int Channel(float v) {
  const float x = v * 255.0f;
  if (!(x == x)) return 0;
  return static_cast<int>(x < -1.0e6f ? -1.0e6f : (x > 1.0e6f ? 1.0e6f : x));
}

// The text of a gradient command: its head, the stops, ";".
void FormatGradient(const char* head, int count, const float* offsets, const Vector4f* colors, std::string* out) {
  out->assign(head);
  if (offsets != nullptr && colors != nullptr) {
    char stop[96];
    for (int i = 0; i < count; ++i) {
      const Vector4f& c = colors[i];
      const int n = snprintf(stop, sizeof stop, ",%.3f,rgb(%d,%d,%d,%.3f)", offsets[i], Channel(c.x), Channel(c.y),
                             Channel(c.z), c.w);
      if (n > 0) out->append(stop, std::min<size_t>(static_cast<size_t>(n), sizeof stop - 1));
    }
  }
  out->push_back(';');
}

}  // namespace

CanvasPageRecorder::CanvasPageRecorder(CanvasRecordingDevice* device)
    : context_id_(vitrel::NextUniqueId()), device_(device) {}

CanvasPageRecorder::~CanvasPageRecorder() = default;

void CanvasPageRecorder::Flush() {
  if (!page_) return;
  if (device_ != nullptr) device_->Submit(page_);
  page_.Reset();
}

CanvasStyleValues::CanvasStyleValues() { snprintf(font_, sizeof font_, "%s", kCanvasDefaultFont); }

// The requests keep a pointer to the recorder, made right after them.
Canvas2dContextImpl::Canvas2dContextImpl(CanvasRecordingDevice* device)
    : CanvasContextRequests(&recorder_, device), recorder_(device) {}

Canvas2dContextImpl::~Canvas2dContextImpl() = default;

namespace {

// Records after which a page no longer only draws over what is under it
// (PageCommand::OnlyDrawsOver).
bool DrawsNotOnlyOver(uint32_t code, const void* payload, uint32_t length) {
  switch (code) {
    case kRecClip:
    case kRecClearRect:
    case kRecScissorRect:
    case kRecReset:
    case kRecBindRenderTarget:
    case kRecRenderCallback:
    case kRecCaptureRenderData:
    case kRecFillRenderData:
    case kRecStrokeRenderData:
      return true;
    case kRecComposite: {
      int32_t operation = -1;
      if (payload != nullptr && length >= sizeof operation) memcpy(&operation, payload, sizeof operation);
      return operation != kCompositeSourceOver;
    }
    default:
      return false;
  }
}

}  // namespace

void CanvasPageRecorder::Record(uint32_t code, const void* payload, uint32_t length) {
  if (!page_) {
    if (device_ == nullptr) return;
    page_ = device_->TakePage();
    page_->Stamp(static_cast<int32_t>(context_id_), kCanvasCommandTypePage, kCanvasExecutorIdPage);
    page_->Empty();
  }
  if (!page_->Append(code, payload, length)) VITREL_LOGE(kContextTag, "record %u of %u bytes refused", code, length);
  if (DrawsNotOnlyOver(code, payload, length)) page_->MarkNotOnlyOver();
}

void CanvasPageRecorder::MarkNotOnlyOver() {
  if (page_) page_->MarkNotOnlyOver();
}

void CanvasPageRecorder::RecordHeld(uint32_t code, vitrel::RefCounted* object) {
  if (object == nullptr) return;
  Record(code, &object, sizeof object);
  if (page_) page_->Hold(object);
}

void CanvasPageRecorder::RecordTexture(uint32_t code, vitrel::Texture* texture, const void* rest, uint32_t length) {
  if (texture == nullptr) return;
  uint8_t payload[kDrawTexturePayloadBytes];
  if (length > sizeof payload - sizeof texture) return;
  memcpy(payload, &texture, sizeof texture);
  memcpy(payload + sizeof texture, rest, length);
  Record(code, payload, static_cast<uint32_t>(sizeof texture + length));
  if (page_) page_->HoldTexture(texture);
}

void CanvasPageRecorder::Send(CanvasCommand* command, int32_t type, int32_t executor) {
  command->Stamp(static_cast<int32_t>(context_id_), type, executor);
  if (device_ != nullptr) device_->Submit(vitrel::SmartPtr<CanvasCommand>(command));
}

void CanvasPageRecorder::RecordFloats(uint32_t code, std::initializer_list<float> values) {
  float buffer[9] = {};
  size_t n = 0;
  for (float v : values) {
    if (n == sizeof buffer / sizeof buffer[0]) break;
    buffer[n++] = v;
  }
  Record(code, buffer, static_cast<uint32_t>(n * sizeof(float)));
}

void CanvasPageRecorder::RecordInt(uint32_t code, int32_t value) { Record(code, &value, sizeof value); }

// --- colours and gradients ----------------------------------------------------------

void Canvas2dContextImpl::setFillColor(const Vector4f& c) {
  VITREL_LOGI(kContextTag, "C-setFillColor param:%f,%f,%f,%f", c.x, c.y, c.z, c.w);
  fill_color_ = c;
  recorder_.RecordFloats(kRecFillColor, {c.x, c.y, c.z, c.w});
}

void Canvas2dContextImpl::setStrokeColor(const Vector4f& c) {
  VITREL_LOGI(kContextTag, "C-setStrokeColor param:%f,%f,%f,%f", c.x, c.y, c.z, c.w);
  stroke_color_ = c;
  recorder_.RecordFloats(kRecStrokeColor, {c.x, c.y, c.z, c.w});
}

#define CANVAS_LINEAR_GRADIENT(method, letter)                                                              \
  void Canvas2dContextImpl::method(float x0, float y0, float x1, float y1, int count, const float* offsets, \
                                   const Vector4f* colors) {                                                \
    VITREL_LOGI(kContextTag, "C-" #method " param:%f,%f,%f,%f,%d", x0, y0, x1, y1, count);                  \
    char head[kGradientHeadChars];                                                                          \
    snprintf(head, sizeof head, letter "%.3f,%.3f,%.3f,%.3f,%d", x0, y0, x1, y1, count);                    \
    FormatGradient(head, count, offsets, colors, &gradient_);                                               \
    sending_gradient_ = true;                                                                               \
    renderCommand(gradient_.data(), gradient_.size());                                                      \
    sending_gradient_ = false;                                                                              \
  }
#define CANVAS_SIX_GRADIENT(method, letter)                                                          \
  void Canvas2dContextImpl::method(float a, float b, float c, float d, float e, float f, int count,  \
                                   const float* offsets, const Vector4f* colors) {                   \
    VITREL_LOGI(kContextTag, "C-" #method " param:%f,%f,%f,%f,%f,%f,%d", a, b, c, d, e, f, count);   \
    char head[kGradientHeadChars];                                                                   \
    snprintf(head, sizeof head, letter "%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%d", a, b, c, d, e, f, count); \
    FormatGradient(head, count, offsets, colors, &gradient_);                                        \
    sending_gradient_ = true;                                                                        \
    renderCommand(gradient_.data(), gradient_.size());                                               \
    sending_gradient_ = false;                                                                       \
  }
CANVAS_LINEAR_GRADIENT(setFillLinearGradient, "D")
CANVAS_LINEAR_GRADIENT(setStrokeLinearGradient, "I")
CANVAS_SIX_GRADIENT(setFillRadialGradient, "H")
CANVAS_SIX_GRADIENT(setStrokeRadialGradient, "K")
CANVAS_SIX_GRADIENT(setFillBoxGradient, "Q")
CANVAS_SIX_GRADIENT(setStrokeBoxGradient, "R")
#undef CANVAS_LINEAR_GRADIENT
#undef CANVAS_SIX_GRADIENT

// --- line style ---------------------------------------------------------------------

void Canvas2dContextImpl::setMiterLimit(float limit) {
  VITREL_LOGI(kContextTag, "C-setMiterLimit param:%f", limit);
  miter_limit_ = limit;
  recorder_.RecordFloats(kRecMiterLimit, {limit});
}

void Canvas2dContextImpl::setLineWidth(float width) {
  VITREL_LOGI(kContextTag, "C-setLineWidth param:%f", width);
  line_width_ = width;
  recorder_.RecordFloats(kRecStrokeWidth, {width});
}

void Canvas2dContextImpl::setLineCap(LineCapType cap) {
  VITREL_LOGI(kContextTag, "C-setLineCap param:%d", cap);
  line_cap_ = cap;
  recorder_.RecordInt(kRecLineCap, cap);
}

void Canvas2dContextImpl::setLineJoin(LineJoinType join) {
  VITREL_LOGI(kContextTag, "C-setLineJoin param:%d", join);
  line_join_ = join;
  recorder_.RecordInt(kRecLineJoin, join);
}

// --- rectangles and paths -------------------------------------------------------------

#define CANVAS_FOUR(method, code)                                            \
  void Canvas2dContextImpl::method(float x, float y, float w, float h) {     \
    VITREL_LOGI(kContextTag, "C-" #method " param:%f,%f,%f,%f", x, y, w, h); \
    recorder_.RecordFloats(code, {x, y, w, h});                              \
  }
CANVAS_FOUR(fillRect, kRecFillRect)
CANVAS_FOUR(strokeRect, kRecStrokeRect)
CANVAS_FOUR(clearRect, kRecClearRect)
CANVAS_FOUR(scissorRect, kRecScissorRect)
CANVAS_FOUR(rect, kRecRect)
CANVAS_FOUR(quadraticCurveTo, kRecQuadTo)
CANVAS_FOUR(ellipse, kRecEllipse)
#undef CANVAS_FOUR

#define CANVAS_BARE(method, code)           \
  void Canvas2dContextImpl::method() {      \
    VITREL_LOGI(kContextTag, "C-" #method); \
    recorder_.Record(code, nullptr, 0);     \
  }
CANVAS_BARE(fill, kRecFill)
CANVAS_BARE(stroke, kRecStroke)
CANVAS_BARE(clip, kRecClip)
CANVAS_BARE(beginPath, kRecBeginPath)
CANVAS_BARE(closePath, kRecClosePath)
CANVAS_BARE(save, kRecSave)
CANVAS_BARE(restore, kRecRestore)
CANVAS_BARE(reset, kRecReset)
CANVAS_BARE(clearFontCache, kRecClearTextCache)
#undef CANVAS_BARE

void Canvas2dContextImpl::moveTo(float x, float y) {
  VITREL_LOGI(kContextTag, "C-moveTo param:%f,%f", x, y);
  recorder_.RecordFloats(kRecMoveTo, {x, y});
}

void Canvas2dContextImpl::lineTo(float x, float y) {
  VITREL_LOGI(kContextTag, "C-lineTo param:%f,%f", x, y);
  recorder_.RecordFloats(kRecLineTo, {x, y});
}

void Canvas2dContextImpl::bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  VITREL_LOGI(kContextTag, "C-bezierCurveTo param:%f,%f,%f,%f,%f,%f", c1x, c1y, c2x, c2y, x, y);
  recorder_.RecordFloats(kRecBezierTo, {c1x, c1y, c2x, c2y, x, y});
}

void Canvas2dContextImpl::arc(float cx, float cy, float r, float start, float end, WindingType winding) {
  VITREL_LOGI(kContextTag, "C-arc param:%f,%f,%f,%f,%f,%d", cx, cy, r, start, end, winding);
  uint8_t payload[24];
  const float f[5] = {cx, cy, r, start, end};
  const int32_t w = winding;
  memcpy(payload, f, sizeof f);
  memcpy(payload + sizeof f, &w, sizeof w);
  recorder_.Record(kRecArc, payload, sizeof payload);
}

void Canvas2dContextImpl::arcTo(float x1, float y1, float x2, float y2, float radius) {
  VITREL_LOGI(kContextTag, "C-arcTo param:%f,%f,%f,%f,%f", x1, y1, x2, y2, radius);
  recorder_.RecordFloats(kRecArcTo, {x1, y1, x2, y2, radius});
}

void Canvas2dContextImpl::roundedRect(float x, float y, float w, float h, float r) {
  VITREL_LOGI(kContextTag, "C-roundedRect param:%f,%f,%f,%f,%f", x, y, w, h, r);
  recorder_.RecordFloats(kRecRoundedRect, {x, y, w, h, r});
}

void Canvas2dContextImpl::circle(float cx, float cy, float r) {
  VITREL_LOGI(kContextTag, "C-circle param:%f,%f,%f", cx, cy, r);
  recorder_.RecordFloats(kRecCircle, {cx, cy, r});
}

// --- transforms -------------------------------------------------------------------

void Canvas2dContextImpl::scale(float sx, float sy) {
  VITREL_LOGI(kContextTag, "C-scale param:%f,%f", sx, sy);
  recorder_.RecordFloats(kRecScale, {sx, sy});
}

void Canvas2dContextImpl::rotate(float angle) {
  VITREL_LOGI(kContextTag, "C-rotate param:%f", angle);
  recorder_.RecordFloats(kRecRotate, {angle});
}

void Canvas2dContextImpl::translate(float x, float y) {
  VITREL_LOGI(kContextTag, "C-translate param:%f,%f", x, y);
  recorder_.RecordFloats(kRecTranslate, {x, y});
}

void Canvas2dContextImpl::transform(float a, float b, float c, float d, float e, float f) {
  VITREL_LOGI(kContextTag, "C-transform param:%f,%f,%f,%f,%f,%f", a, b, c, d, e, f);
  recorder_.RecordFloats(kRecTransform, {a, b, c, d, e, f});
}

void Canvas2dContextImpl::setTransform(float a, float b, float c, float d, float e, float f) {
  VITREL_LOGI(kContextTag, "C-setTransform param:%f,%f,%f,%f,%f,%f", a, b, c, d, e, f);
  recorder_.Record(kRecResetTransform, nullptr, 0);
  recorder_.RecordFloats(kRecTransform, {a, b, c, d, e, f});
}

// --- text -------------------------------------------------------------------------

void Canvas2dContextImpl::setFontStyle(const char* font) {
  if (font == nullptr) return;
  VITREL_LOGI(kContextTag, "C-setFontStyle param:%s", font);
  snprintf(font_, sizeof font_, "%s", font);
  char command[kFontCommandChars];
  const int n = snprintf(command, sizeof command, "j%s;", font_);
  if (n > 0) recorder_.Record(kRecString, command, static_cast<uint32_t>(n));
}

void Canvas2dContextImpl::setTextAlign(int32_t align) {
  VITREL_LOGI(kContextTag, "C-setTextAlign param:%d", align);
  text_align_ = align;
  recorder_.RecordInt(kRecTextAlign, align);
}

void Canvas2dContextImpl::setTextBaseline(int32_t baseline) {
  VITREL_LOGI(kContextTag, "C-setTextBaseline param:%d", baseline);
  text_baseline_ = baseline;
  recorder_.RecordInt(kRecTextBaseline, baseline);
}

void CanvasPageRecorder::RecordText(char letter, const char* number_format, const char* text, float x, float y,
                                    float max_width) {
  // The command is "<letter><length>,<text>,<x>,<y>,<max width>;". A text
  // too long for one command is cut (whole characters only) and the length
  // states what was kept, so that the reader never takes the position for
  // part of the text.
  char tail[160];
  const int tail_n = snprintf(tail, sizeof tail, number_format, x, y, max_width);
  if (tail_n <= 0 || static_cast<size_t>(tail_n) >= sizeof tail) return;
  const size_t length = strlen(text);
  char head[24];
  // The length prefix takes at most as many digits as the full length.
  const int head_max = snprintf(head, sizeof head, "%c%zu,", letter, length);
  const size_t room = kCanvasTextCommandBytes - static_cast<size_t>(head_max) - static_cast<size_t>(tail_n);
  const size_t kept = FitUtf8(text, length, room);
  const int head_n = snprintf(head, sizeof head, "%c%zu,", letter, kept);
  text_.assign(head, static_cast<size_t>(head_n));
  text_.append(text, kept);
  text_.append(tail, static_cast<size_t>(tail_n));
  Record(kRecString, text_.data(), static_cast<uint32_t>(text_.size()));
}

void Canvas2dContextImpl::fillText(const char* text, float x, float y, float max_width) {
  if (text == nullptr) return;
  VITREL_LOGI(kContextTag, "C-fillText param:%s,%f,%f,%f", text, x, y, max_width);
  recorder_.RecordText('T', ",%f,%f,%f;", text, x, y, max_width);
}

void Canvas2dContextImpl::strokeText(const char* text, float x, float y, float max_width) {
  if (text == nullptr) return;
  VITREL_LOGI(kContextTag, "C-strokeText param:%s,%f,%f,%f", text, x, y, max_width);
  recorder_.RecordText('U', ",%.3f,%.3f,%.3f;", text, x, y, max_width);
}

bool CanvasContextRequests::measureText(const char* font, const char* text, float* width, float* height) {
  VITREL_LOGI(kContextTag, "C-measureText");
  float w = 0.0f, ascent = 0.0f, descent = 0.0f;
  if (!measureTextEx(font, text, &w, &ascent, &descent)) return false;
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = ascent + descent;
  return true;
}

bool CanvasContextRequests::measureTextEx(const char* font, const char* text, float* width, float* ascent,
                                          float* descent) {
  VITREL_LOGI(kContextTag, "C-measureTextEx");
  if (font == nullptr || text == nullptr || device_ == nullptr) return false;
  FontDescriptor descriptor;
  ParseFontString(&descriptor, font);
  descriptor.size *= device_->UserScale();
  if (!LayoutText(text, strlen(text), descriptor, &device_->Glyphs(), 1.0f, &measure_)) return false;
  // Nothing answered for any character: nothing to measure with.
  bool any = measure_.entries.empty();
  for (const auto& e : measure_.entries) any = any || e.glyph;
  if (!any) return false;
  if (width != nullptr) *width = measure_.advance;
  if (ascent != nullptr) *ascent = measure_.above;
  if (descent != nullptr) *descent = measure_.below;
  return true;
}

// --- images -------------------------------------------------------------------------

bool Canvas2dContextImpl::createImage(int id, unsigned short w, unsigned short h, ImageFormat format,
                                      unsigned char* data, unsigned int size, bool premultiplied, bool copy) {
  if (w == 0 || h == 0 || data == nullptr || size == 0) return false;
  auto image = vitrel::MakeSmart<CanvasImage>();
  if (!image->SetPixels(id, w, h, format, data, size, premultiplied)) return false;
  VITREL_LOGI(kContextTag, "C-createImage param:%d,%d,%d,%d,%p,%u,%d,%d ptr=%p", id, w, h, format,
              static_cast<void*>(data), size, premultiplied ? 1 : 0, copy ? 1 : 0, static_cast<void*>(image.Get()));
  auto command = vitrel::MakeSmart<ImageCommand>();
  command->image_id = id;
  command->image = image;
  command->SetAction(kImageActionCreate);
  recorder_.Send(command.Get(), kCanvasCommandTypeImage, kCanvasExecutorIdImage);
  return true;
}

void Canvas2dContextImpl::deleteImage(int id) {
  VITREL_LOGI(kContextTag, "C-deleteImage param:%d", id);
  auto command = vitrel::MakeSmart<ImageCommand>();
  command->image_id = id;
  command->SetAction(kImageActionDelete);
  recorder_.Send(command.Get(), kCanvasCommandTypeImage, kCanvasExecutorIdImage);
}

void CanvasContextRequests::getImageData(uint32_t x, uint32_t y, uint32_t w, uint32_t h, ImgCallback callback,
                                         void* user) {
  if (w == 0 || h == 0 || callback == nullptr) return;
  VITREL_LOGI(kContextTag, "C-getImageData param:%u,%u,%u,%u", x, y, w, h);
  if (w > kCanvasMaxReadSide || h > kCanvasMaxReadSide || x > INT32_MAX || y > INT32_MAX) {
    VITREL_LOGE(kContextTag, "getImageData of %u x %u at %u, %u refused", w, h, x, y);
    return;
  }
  auto command = vitrel::MakeSmart<RenderTargetCommand>();
  command->x = x;
  command->y = y;
  command->w = w;
  command->h = h;
  command->pixels_callback = callback;
  command->user = user;
  command->SetAction(kRenderTargetActionReadPixels);
  recorder_->Send(command.Get(), kCanvasCommandTypeRenderTarget, kCanvasExecutorIdRenderTarget);
}

void CanvasContextRequests::getRenderData(RenderDataCallback callback, void* user) {
  if (callback == nullptr) return;
  VITREL_LOGI(kContextTag, "C-getRenderData");
  uint8_t payload[16];
  memcpy(payload, &callback, sizeof callback);
  memcpy(payload + 8, &user, sizeof user);
  recorder_->Record(kRecCaptureRenderData, payload, sizeof payload);
}

void CanvasContextRequests::fillRenderData(CanvasRenderData* data) { recorder_->RecordHeld(kRecFillRenderData, data); }

void CanvasContextRequests::strokeRenderData(CanvasRenderData* data) {
  recorder_->RecordHeld(kRecStrokeRenderData, data);
}

int32_t CanvasContextRequests::CreateRenderTarget(float width, float height, float scale) {
  constexpr float kZero = 1e-8f;
  if (!(fabsf(width) > kZero) || !(fabsf(height) > kZero) || !(fabsf(scale) > kZero)) return 0;
  auto command = vitrel::MakeSmart<RenderTargetCommand>();
  const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId() & 0x7fffffff);
  command->target_id = id;
  command->width = width;
  command->height = height;
  command->scale = scale;
  command->SetAction(kRenderTargetActionCreate);
  recorder_->Send(command.Get(), kCanvasCommandTypeRenderTarget, kCanvasExecutorIdRenderTarget);
  VITREL_LOGI(kContextTag, "C-createRT param:%f,%f,%f ID:%d", width, height, scale, id);
  return id;
}

void CanvasContextRequests::DestroyRenderTarget(int32_t id) {
  if (id == 0) return;
  VITREL_LOGI(kContextTag, "C-destroyRT param:%d", id);
  auto command = vitrel::MakeSmart<RenderTargetCommand>();
  command->target_id = id;
  command->SetAction(kRenderTargetActionDestroy);
  recorder_->Send(command.Get(), kCanvasCommandTypeRenderTarget, kCanvasExecutorIdRenderTarget);
}

void CanvasContextRequests::getRenderTargetTexture(int32_t id, RenderTargetTextureCallback callback, void* user) {
  if (callback == nullptr) return;
  VITREL_LOGI(kContextTag, "C-getRTTexture param:%d", id);
  auto command = vitrel::MakeSmart<RenderTargetCommand>();
  command->target_id = id;
  command->texture_callback = callback;
  command->user = user;
  command->SetAction(kRenderTargetActionTexture);
  recorder_->Send(command.Get(), kCanvasCommandTypeRenderTarget, kCanvasExecutorIdRenderTarget);
}

void Canvas2dContextImpl::setImageColor(const Vector4f& c) {
  VITREL_LOGI(kContextTag, "C-setImageColor param:%f,%f,%f,%f", c.x, c.y, c.z, c.w);
  recorder_.RecordFloats(kRecImageColor, {c.x, c.y, c.z, c.w});
}

bool Canvas2dContextImpl::drawTexturedQuad(vitrel::Texture* texture, bool premultiplied, const float vertices[16],
                                           const float colour[4]) {
  if (texture == nullptr || vertices == nullptr || colour == nullptr) return false;
  VITREL_LOGI(kContextTag, "C-drawTexturedQuad texture:%p premultiplied:%d", static_cast<void*>(texture),
              premultiplied ? 1 : 0);
  constexpr int32_t kVertexFloats = kTexturedQuadVertices * kTexturedVertexFloats;
  uint8_t rest[kDrawTexturePayloadBytes - sizeof(void*)];
  const int32_t flags = premultiplied ? 1 : 0;
  memcpy(rest, &flags, sizeof flags);
  memcpy(rest + sizeof flags, vertices, sizeof(float) * kVertexFloats);
  memcpy(rest + sizeof flags + sizeof(float) * kVertexFloats, colour, sizeof(float) * 4);
  recorder_.RecordTexture(kRecDrawTexture, texture, rest, sizeof rest);
  return true;
}

void Canvas2dContextImpl::drawImage(int id, float sx, float sy, float sw, float sh, float dx, float dy, float dw,
                                    float dh) {
  VITREL_LOGI(kContextTag, "C-drawImage param:%d,%f,%f,%f,%f,%f,%f,%f,%f", id, sx, sy, sw, sh, dx, dy, dw, dh);
  uint8_t payload[36];
  const int32_t i = id;
  const float f[8] = {sx, sy, sw, sh, dx, dy, dw, dh};
  memcpy(payload, &i, sizeof i);
  memcpy(payload + sizeof i, f, sizeof f);
  recorder_.Record(kRecDrawImage, payload, sizeof payload);
}

// --- compositing, states, targets ---------------------------------------------------

void Canvas2dContextImpl::globalCompositeOperation(int32_t operation) {
  VITREL_LOGI(kContextTag, "C-globalCompositeOperation param:%d", operation);
  composite_ = operation;
  recorder_.RecordInt(kRecComposite, operation);
}

void Canvas2dContextImpl::globalAlpha(float alpha) {
  VITREL_LOGI(kContextTag, "C-globalAlpha param:%f", alpha);
  global_alpha_ = alpha;
  recorder_.RecordFloats(kRecGlobalAlpha, {alpha});
}

void Canvas2dContextImpl::BindRenderTarget(int32_t id) {
  VITREL_LOGI(kContextTag, "C-bindRT param:%d", id);
  recorder_.RecordInt(kRecBindRenderTarget, id);
}

void Canvas2dContextImpl::DrawRenderTarget(int32_t id, float sx, float sy, float sw, float sh, float dx, float dy,
                                           float dw, float dh) {
  VITREL_LOGI(kContextTag, "C-drawRT param:%d,%f,%f,%f,%f,%f,%f,%f,%f", id, sx, sy, sw, sh, dx, dy, dw, dh);
  uint8_t payload[36];
  const float f[8] = {sx, sy, sw, sh, dx, dy, dw, dh};
  memcpy(payload, &id, sizeof id);
  memcpy(payload + sizeof id, f, sizeof f);
  recorder_.Record(kRecDrawRenderTarget, payload, sizeof payload);
}

void Canvas2dContextImpl::addRenderCallback(RenderCallbackFn callback, void* user) {
  if (callback == nullptr) return;
  uint8_t payload[16];
  memcpy(payload, &callback, sizeof callback);
  memcpy(payload + 8, &user, sizeof user);
  recorder_.Record(kRecRenderCallback, payload, sizeof payload);
}

// --- string commands and flush -----------------------------------------------------

void Canvas2dContextImpl::renderCommand(const char* text, size_t length) {
  if (text == nullptr || length == 0 || length > UINT32_MAX - kRecordHeaderBytes - 3) return;
  VITREL_LOGI(kContextTag, "C-renderCommand param:%.*s, %d", static_cast<int>(std::min<size_t>(length, INT32_MAX)),
              text, static_cast<int>(std::min<size_t>(length, INT32_MAX)));
  recorder_.Record(kRecString, text, static_cast<uint32_t>(length));
  // A caller's commands may composite, clip or clear; a gradient only sets
  // the brush.
  if (!sending_gradient_) recorder_.MarkNotOnlyOver();
  renderFlush();
}

void Canvas2dContextImpl::renderFlush() {
  VITREL_LOGI(kContextTag, "C-renderFlush");
  recorder_.Flush();
}

}  // namespace canvas_2d
