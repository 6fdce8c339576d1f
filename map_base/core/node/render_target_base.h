// Off-screen targets of the map core's render commands: the frame-buffer
// target (a GPU render target with a colour attachment and, by default,
// depth and stencil) and the capture target (a texture that a rectangle of
// the current frame buffer is copied into). Both can draw their texture back
// over the frame as a screen quad. GPU objects are made lazily on the render
// thread; sizes are set on the logic thread before the frame is handed over.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/system/render_system.h"

namespace vitrel {
class RenderTarget;
class Texture;
class VertexBuffer;
}  // namespace vitrel

namespace maco {

struct ViewportRect;

// Draw order of a target that names none.
inline constexpr int32_t kTargetDefaultDrawOrder = 2147483647;
// Format word and draw order of a typical whole-frame capture target.
inline constexpr uint32_t kCaptureFormatWord = 2099219;
inline constexpr int32_t kCaptureDrawOrder = 22;

// Vertices of a textured quad: four of x, y, z, u, v, drawn as a
// two-triangle strip (corners in the order bottom-left, bottom-right,
// top-left, top-right of the texture, or any order that makes a strip).
inline constexpr uint32_t kTexturedQuadVertexCount = 4;
inline constexpr uint32_t kTexturedQuadVertexFloats = 5;

// The screen-quad draw of the targets, for any caller: draws `texture` over
// the quad in `quad` (see above), its positions transformed by `matrix`
// (column-major, 16 floats), with the render manager's blend preset
// `blend_index`, no depth test and no culling. Runs on the render thread.
// False, drawing nothing, when an argument is null or the render system
// lacks the screen-quad technique or a render object.
bool DrawTexturedQuad(vitrel::RenderSystem* rs, vitrel::Texture* texture, vitrel::VertexBuffer* quad,
                      const float matrix[16], uint32_t blend_index);

class RenderTargetBase : public vitrel::RefCounted {
 public:
  RenderTargetBase() = default;
  ~RenderTargetBase() override;

  // The base implementations do nothing and return false / null.
  virtual void Begin(vitrel::RenderSystem* rs) { (void)rs; }
  virtual void End(vitrel::RenderSystem* rs) { (void)rs; }
  // Draws the target's texture as a screen quad over the target-sized pixel
  // area (nothing when the opacity is not positive or there is no valid
  // texture); below an opacity of 0.99 the quad is alpha-blended. The
  // opacity (at most 1) scales the texture's alpha; a non-zero `flag` takes
  // the texture's colour as opaque, so the opacity alone is the alpha
  // (target_quad_techniques.h). True when it drew.
  virtual bool Draw(vitrel::RenderSystem* rs, float opacity, uint8_t flag);
  // Draws the texture with a caller-set effect; base: nothing.
  virtual bool DrawWithEffect(vitrel::RenderSystem* rs, float opacity) {
    (void)rs;
    (void)opacity;
    return false;
  }
  // Copies the texture over the frame (replacing it, or blending when the
  // copy-blend flag is set).
  virtual bool DrawCopy(vitrel::RenderSystem* rs);
  // Reads a rectangle of the target's pixels; base: false.
  virtual bool Read(vitrel::RenderSystem* rs, vitrel::ReadPixelResult& result, int32_t x, int32_t y, int32_t width,
                    int32_t height) {
    (void)rs;
    (void)result;
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    return false;
  }
  virtual vitrel::Texture* GetTexture() { return nullptr; }

  float GetScaleX() const { return scale_x_; }
  float GetScaleY() const { return scale_y_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetDrawOrder() const { return draw_order_; }
  void SetDepthStencil(bool on) { depth_stencil_ = on ? 1 : 0; }
  void SetCopyBlend(bool on) { copy_blend_ = on ? 1 : 0; }

 protected:
  // The quad shared by Draw and DrawCopy (the target-sized pixel area, made
  // or remade into quad_) and its pixel-to-clip matrix. False for an empty
  // target or when the quad cannot be made.
  bool PrepareQuad(vitrel::RenderSystem* rs, float matrix[16]);

  float scale_x_ = 1.0f;
  float scale_y_ = 1.0f;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t depth_stencil_ = 1;
  uint8_t copy_blend_ = 0;
  int32_t draw_order_ = kTargetDefaultDrawOrder;

 private:
  // The cached quad and the scale and size it was built for.
  vitrel::VertexBuffer* quad_ = nullptr;
  float quad_scale_x_ = 0.0f;
  float quad_scale_y_ = 0.0f;
  int32_t quad_width_ = 0;
  int32_t quad_height_ = 0;
};

class FboTarget : public RenderTargetBase {
 public:
  FboTarget(int32_t width, int32_t height, bool attachment_flag, bool sampler_flag,
            int32_t draw_order = kTargetDefaultDrawOrder);
  ~FboTarget() override;

  // Makes the GPU target on first use and begins rendering into it.
  void Begin(vitrel::RenderSystem* rs) override;
  void End(vitrel::RenderSystem* rs) override;
  bool Read(vitrel::RenderSystem* rs, vitrel::ReadPixelResult& result, int32_t x, int32_t y, int32_t width,
            int32_t height) override;
  // The colour texture of a valid GPU target, else null.
  vitrel::Texture* GetTexture() override;

 private:
  uint8_t attachment_flag_;
  uint8_t sampler_flag_;
  vitrel::RenderTarget* target_ = nullptr;
};

class CaptureTarget : public RenderTargetBase {
 public:
  CaptureTarget(int32_t x, int32_t y, int32_t width, int32_t height, int32_t texture_width, int32_t texture_height,
                uint32_t format_word, uint8_t flag, int32_t draw_order);
  ~CaptureTarget() override;

  // Captures: copies the target rectangle of the current frame buffer into
  // the texture (made on first use).
  void End(vitrel::RenderSystem* rs) override;
  vitrel::Texture* GetTexture() override { return texture_; }

  // Replaces the rectangle and texture size from `viewport` (the texture
  // size is the viewport's size); the scale becomes width / texture width
  // and height / texture height. A changed texture size or format releases
  // the texture so that the next capture makes a new one.
  void Resize(const ViewportRect& viewport, uint32_t format_word);

  int32_t GetX() const { return x_; }
  int32_t GetY() const { return y_; }
  int32_t GetTextureWidth() const { return texture_width_; }
  int32_t GetTextureHeight() const { return texture_height_; }
  uint32_t GetFormatWord() const { return format_word_; }
  uint8_t GetFlag() const { return flag_; }

 private:
  int32_t x_;
  int32_t y_;
  int32_t texture_width_;
  int32_t texture_height_;
  uint32_t format_word_;
  uint8_t flag_;
  vitrel::Texture* texture_ = nullptr;
};

}  // namespace maco
