// Render targets and read-back of the OpenGL ES render system: the stack of
// targets that are rendering, the cached read buffer, pixel reads of the
// bound framebuffer and framebuffer discards. Render thread only; the render
// system checks the thread before it calls in.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "qtk/codec/pixel_format.h"
#include "render/system/render_system.h"

namespace vitrel {

class OGLExtFunctions;
class RenderTarget;

// Bytes per pixel of a read with GL `format` and `type`; 0 for a pair that
// reads do not handle.
int32_t OGLReadPixelBytes(uint32_t format, uint32_t type);

class OGLTargetStack {
 public:
  // `parameter` gives the context version; read buffers and discards go
  // through `ext`.
  OGLTargetStack(RenderSystemParameter& parameter, OGLExtFunctions& ext);
  OGLTargetStack(const OGLTargetStack&) = delete;
  OGLTargetStack& operator=(const OGLTargetStack&) = delete;

  // The target begins rendering (whole target, all faces); targets of this
  // back end push themselves, any other target is pushed here, so the stack
  // always gains one entry. False for null.
  bool Push(RenderTarget* target);
  // Pops the top in any case and has it end rendering; an unbalanced pop
  // (`target` is not the top) is reported.
  void Pop(RenderTarget* target);
  // The stack as targets maintain it from BeginRender and EndRender: push
  // `target`; pop `target` when it is on top (true).
  void PushEntry(RenderTarget* target) { stack_.push_back(target); }
  bool PopEntry(RenderTarget* target);
  void Clear() { stack_.clear(); }
  size_t Depth() const { return stack_.size(); }
  RenderTarget* Current() const { return stack_.empty() ? nullptr : stack_.back(); }

  // The read buffer (ES 3 only), set only when it changes.
  void SetReadBuffer(uint32_t buffer);
  void ResetReadBuffer() { read_buffer_ = -1; }
  // Reads `attachment` (colour only) of the bound framebuffer into `result`
  // (the body of OGLRenderSystem::ActualReadPixel).
  bool ReadPixels(ReadPixelResult& result, TargetAttachmentType attachment, int32_t x, int32_t y, int32_t width,
                  int32_t height, int32_t stride, PixelFormat format);

  // Discards `count` attachments of the framebuffer bound to `target` where
  // the device supports it.
  void DiscardFramebuffer(uint32_t target, const uint32_t* attachments, int32_t count);
  // Discards the depth and stencil contents of the bound framebuffer.
  void DiscardDepthStencil();

 private:
  RenderSystemParameter& parameter_;
  OGLExtFunctions& ext_;
  std::vector<RenderTarget*> stack_;
  int64_t read_buffer_ = -1;  // -1 unset
};

}  // namespace vitrel
