/*
 * Records a frame's canvas calls in call order and repeats them on an optional sink context. Plain
 * drawing methods append to `m_commands` through `record` and then call the same method on
 * `m_sink`, while `drawTexturedQuad` asks the sink first and records only what it accepted. Image
 * calls also keep a table of live images, which outlasts the frame. The frame's commands leave
 * through `takeFrame` or `swapFrame`, and recording goes on in an empty list.
 */
#include "canvas/canvas_context.h"

#include <utility>

namespace canvas_2d {

void RecordingCanvasContext::record(CanvasOp op, int32_t id, std::initializer_list<float> args) {
  CanvasCall command;
  command.op = op;
  command.id = id;
  int i = 0;
  for (float v : args) {
    // Numbers past the ninth are dropped silently; slots that get no number keep the 0 they were
    // initialised with.
    if (i == CanvasCall::kMaxArgs) break;
    command.args[i++] = v;
  }
  m_commands.push_back(command);
}

void RecordingCanvasContext::save() {
  record(CanvasOp::kSave, 0, {});
  if (m_sink != nullptr) m_sink->save();
}
void RecordingCanvasContext::restore() {
  record(CanvasOp::kRestore, 0, {});
  if (m_sink != nullptr) m_sink->restore();
}
void RecordingCanvasContext::globalAlpha(float alpha) {
  record(CanvasOp::kGlobalAlpha, 0, {alpha});
  if (m_sink != nullptr) m_sink->globalAlpha(alpha);
}

void RecordingCanvasContext::drawImage(int id, float sx, float sy, float sw, float sh, float dx, float dy, float dw,
                                       float dh) {
  record(CanvasOp::kDrawImage, id, {sx, sy, sw, sh, dx, dy, dw, dh});
  if (m_sink != nullptr) m_sink->drawImage(id, sx, sy, sw, sh, dx, dy, dw, dh);
}

bool RecordingCanvasContext::drawTexturedQuad(vitrel::Texture* texture, bool premultiplied, const float vertices[16],
                                              const float colour[4]) {
  // Without a sink the quad is refused, so a caller can fall back to something else on false. The
  // sink is asked before recording, which keeps refused quads out of the frame.
  if (texture == nullptr || m_sink == nullptr) return false;
  if (!m_sink->drawTexturedQuad(texture, premultiplied, vertices, colour)) return false;
  record(CanvasOp::kDrawTexture, 0, {vertices[0], vertices[1]});
  return true;
}

bool RecordingCanvasContext::createImage(int id, unsigned short w, unsigned short h, ImageFormat format,
                                         unsigned char* data, unsigned int size, bool premultiplied, bool flipY) {
  if (id <= 0 || format != kImageFormatRGBA8888 || m_images.count(id) != 0) return false;
  CanvasImageInfo image;
  image.width = w;
  image.height = h;
  image.premultiplied = premultiplied;
  image.flipY = flipY;
  if (data != nullptr && size != 0) {
    // 64 bits, because 65535 x 65535 x 4 does not fit in 32. Once `size` has passed the check
    // below, `needed` is no larger than an unsigned int and the cast in the sink call loses
    // nothing.
    const uint64_t needed = static_cast<uint64_t>(w) * h * kCanvasRgbaBytesPerPixel;
    if (size < needed) return false;
    // A sink that refuses the pixels does not fail the call: the image is still registered, with
    // `sent` false.
    image.sent = m_sink != nullptr &&
                 m_sink->createImage(id, w, h, format, data, static_cast<unsigned int>(needed), premultiplied, flipY);
  }
  m_images.emplace(id, image);
  record(CanvasOp::kCreateImage, id, {static_cast<float>(w), static_cast<float>(h)});
  return true;
}

void RecordingCanvasContext::deleteImage(int id) {
  auto it = m_images.find(id);
  // The sink hears of the delete only if it took the pixels. The command is recorded even for an
  // unknown id.
  if (it != m_images.end() && it->second.sent && m_sink != nullptr) m_sink->deleteImage(id);
  if (it != m_images.end()) m_images.erase(it);
  record(CanvasOp::kDeleteImage, id, {});
}

// The variadic arguments are used twice, as the float list for `record` and as the sink call's
// arguments, so this fits methods that take floats or nothing.
#define CANVAS_FORWARD(method, op, params, ...)         \
  void RecordingCanvasContext::method params {          \
    record(CanvasOp::op, 0, {__VA_ARGS__});             \
    if (m_sink != nullptr) m_sink->method(__VA_ARGS__); \
  }
CANVAS_FORWARD(beginPath, kBeginPath, ())
CANVAS_FORWARD(closePath, kClosePath, ())
CANVAS_FORWARD(translate, kTranslate, (float x, float y), x, y)
CANVAS_FORWARD(roundedRect, kRoundedRect, (float x, float y, float w, float h, float r), x, y, w, h, r)
CANVAS_FORWARD(rect, kRect, (float x, float y, float w, float h), x, y, w, h)
CANVAS_FORWARD(clip, kClip, ())
CANVAS_FORWARD(fill, kFill, ())
CANVAS_FORWARD(stroke, kStroke, ())
CANVAS_FORWARD(setLineWidth, kSetLineWidth, (float width), width)
CANVAS_FORWARD(moveTo, kMoveTo, (float x, float y), x, y)
CANVAS_FORWARD(lineTo, kLineTo, (float x, float y), x, y)
CANVAS_FORWARD(renderFlush, kRenderFlush, ())
#undef CANVAS_FORWARD

void RecordingCanvasContext::setFillColor(const Vector4f& c) {
  record(CanvasOp::kSetFillColor, 0, {c.x, c.y, c.z, c.w});
  if (m_sink != nullptr) m_sink->setFillColor(c);
}
void RecordingCanvasContext::setStrokeColor(const Vector4f& c) {
  record(CanvasOp::kSetStrokeColor, 0, {c.x, c.y, c.z, c.w});
  if (m_sink != nullptr) m_sink->setStrokeColor(c);
}

void RecordingCanvasContext::renderCommand(const char* text, size_t length) {
  if (text == nullptr || length == 0) return;
  record(CanvasOp::kRenderCommand, 0, {});
  // `record` has just appended the command, so `back()` is the one the text belongs to.
  m_commands.back().text.assign(text, length);
  if (m_sink != nullptr) m_sink->renderCommand(text, length);
}

std::vector<CanvasCall> RecordingCanvasContext::takeFrame() {
  std::vector<CanvasCall> frame;
  frame.swap(m_commands);
  return frame;
}

void RecordingCanvasContext::swapFrame(std::vector<CanvasCall>& frame) {
  frame.swap(m_commands);
  // The clear drops the old commands that came in with `frame` but keeps the vector's capacity.
  m_commands.clear();
}

// The pointer stays valid while other images come and go, but not after this image is deleted.
const CanvasImageInfo* RecordingCanvasContext::findImage(int id) const {
  auto it = m_images.find(id);
  return it == m_images.end() ? nullptr : &it->second;
}

}  // namespace canvas_2d
