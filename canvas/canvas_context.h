// The 2D canvas context: the drawing interface the screen widgets draw into,
// and the context that records one frame's commands in call order.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "canvas/canvas_image_format.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace canvas_2d {

using Vector4f = vitrel::Vector4f;

class ICanvasContext {
 public:
  virtual ~ICanvasContext() {}
  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void globalAlpha(float alpha) = 0;
  virtual void drawImage(int id, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh) = 0;
  virtual bool createImage(int id, unsigned short w, unsigned short h, ImageFormat format, unsigned char* data,
                           unsigned int size, bool premultiplied, bool flipY) = 0;
  virtual void deleteImage(int id) = 0;
  virtual void beginPath() = 0;
  virtual void closePath() = 0;
  virtual void translate(float x, float y) = 0;
  virtual void roundedRect(float x, float y, float w, float h, float r) = 0;
  virtual void rect(float x, float y, float w, float h) = 0;
  virtual void clip() = 0;
  virtual void fill() = 0;
  virtual void stroke() = 0;
  virtual void setFillColor(const Vector4f& color) = 0;
  virtual void setStrokeColor(const Vector4f& color) = 0;
  virtual void setLineWidth(float width) = 0;
  virtual void moveTo(float x, float y) = 0;
  virtual void lineTo(float x, float y) = 0;
  virtual void renderFlush() = 0;
  // Canvas string commands (gradients, arcs, styles, texts of the
  // one-letter command language), drawn in call order with the rest.
  virtual void renderCommand(const char* text, size_t length) {
    (void)text;
    (void)length;
  }
  // An engine texture (its texels premultiplied by their alpha or not) over
  // four vertices in fan order (x, y, u, v each, in canvas units) in one
  // colour (r, g, b, a; the alpha times the global alpha). False when
  // nothing was recorded (a null texture, or a context that cannot draw
  // engine textures).
  virtual bool drawTexturedQuad(vitrel::Texture* texture, bool premultiplied, const float vertices[16],
                                const float colour[4]) {
    (void)texture;
    (void)premultiplied;
    (void)vertices;
    (void)colour;
    return false;
  }
};

enum class CanvasOp : int32_t {
  kSave,
  kRestore,
  kGlobalAlpha,
  kDrawImage,
  kCreateImage,
  kDeleteImage,
  kBeginPath,
  kClosePath,
  kTranslate,
  kRoundedRect,
  kRect,
  kClip,
  kFill,
  kStroke,
  kSetFillColor,
  kSetStrokeColor,
  kSetLineWidth,
  kMoveTo,
  kLineTo,
  kRenderFlush,
  kRenderCommand,
  kDrawTexture,
};

// One recorded command: its operation, the image id where it names one and
// up to nine numbers in argument order.
struct CanvasCall {
  static constexpr int kMaxArgs = 9;
  CanvasOp op = CanvasOp::kSave;
  int32_t id = 0;
  float args[kMaxArgs] = {};
  std::string text;  // the commands of kRenderCommand
};

// What the widget context knows of an image it created: the pixels went
// to the sink context, which sends them to the render thread once.
// `flipY` is kept as given and changes nothing in the drawing.
struct CanvasImageInfo {
  uint16_t width = 0;
  uint16_t height = 0;
  bool premultiplied = false;
  bool flipY = false;
  // Whether the sink took the pixels (an image made without pixels draws
  // nothing).
  bool sent = false;
};

// Records every command of the current frame and passes each drawing call
// on to the sink context when one is set, images too (the sink copies the
// pixels once). Images are known here until deleted.
// createImage refuses an id of 0 or below, an id in use, a format other than
// RGBA and pixel data shorter than width x height x 4; an image may be
// created without pixels (no data or size 0).
class RecordingCanvasContext : public ICanvasContext {
 public:
  void save() override;
  void restore() override;
  void globalAlpha(float alpha) override;
  void drawImage(int id, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh) override;
  bool createImage(int id, unsigned short w, unsigned short h, ImageFormat format, unsigned char* data,
                   unsigned int size, bool premultiplied, bool flipY) override;
  void deleteImage(int id) override;
  void beginPath() override;
  void closePath() override;
  void translate(float x, float y) override;
  void roundedRect(float x, float y, float w, float h, float r) override;
  void rect(float x, float y, float w, float h) override;
  void clip() override;
  void fill() override;
  void stroke() override;
  void setFillColor(const Vector4f& color) override;
  void setStrokeColor(const Vector4f& color) override;
  void setLineWidth(float width) override;
  void moveTo(float x, float y) override;
  void lineTo(float x, float y) override;
  void renderFlush() override;
  void renderCommand(const char* text, size_t length) override;
  // Recorded with the first vertex's position; passed on to the sink.
  bool drawTexturedQuad(vitrel::Texture* texture, bool premultiplied, const float vertices[16],
                        const float colour[4]) override;

  // The context every drawing call is passed on to (none by default; not owned).
  void setSink(ICanvasContext* sink) { m_sink = sink; }

  // The commands since the last takeFrame, in call order.
  const std::vector<CanvasCall>& commands() const { return m_commands; }
  // Moves the recorded commands out and starts an empty frame.
  std::vector<CanvasCall> takeFrame();
  // Swaps the recorded commands into `frame` and starts an empty frame in
  // the buffer `frame` held (so that steady frames allocate nothing).
  void swapFrame(std::vector<CanvasCall>& frame);
  const CanvasImageInfo* findImage(int id) const;
  size_t imageCount() const { return m_images.size(); }

 private:
  void record(CanvasOp op, int32_t id, std::initializer_list<float> args);

  std::vector<CanvasCall> m_commands;
  std::map<int, CanvasImageInfo> m_images;
  ICanvasContext* m_sink = nullptr;
};

}  // namespace canvas_2d
