// OpenGL ES render-state objects: each keeps its descriptor already turned
// into GL values and applies itself completely (Apply) or only where it
// differs from the object of the same class applied before (ApplyFrom).
// GL calls go through the table of render/gles/gles_functions.h. Render
// thread only.
#pragma once

#include <GLES2/gl2.h>

#include "render/render_states.h"

namespace vitrel {

class OGLBlendState : public BlendState {
 public:
  explicit OGLBlendState(const BlendDesc& desc);
  void Apply() const override;
  void ApplyFrom(const BlendState* previous) const override;

  bool enable_;
  GLboolean write_[4];
  GLenum color_equation_;
  GLenum alpha_equation_;
  GLenum color_src_;
  GLenum color_dst_;
  GLenum alpha_src_;
  GLenum alpha_dst_;
};

class OGLRasterizerState : public RasterizerState {
 public:
  explicit OGLRasterizerState(const RasterizerDesc& desc);
  void Apply() const override;
  void ApplyFrom(const RasterizerState* previous) const override;

  GLenum cull_face_;
  bool cull_enabled_;
  float units_;
  float factor_;
  GLenum front_face_;
};

class OGLDepthStencilState : public DepthStencilState {
 public:
  struct Face {
    bool enable;
    GLint reference;
    GLuint read_mask;
    GLuint write_mask;
    GLenum compare;
    GLenum stencil_fail;
    GLenum depth_fail;
    GLenum pass;
  };

  explicit OGLDepthStencilState(const DepthStencilDesc& desc);
  void Apply() const override;
  void ApplyFrom(const DepthStencilState* previous) const override;

  bool depth_test_;
  bool depth_write_;
  GLenum depth_func_;
  Face faces_[2];  // front, back
};

class OGLScissorState : public ScissorState {
 public:
  OGLScissorState(const ScissorRect* rects, uint32_t count) : ScissorState(rects, count) {}
  void Apply() const override;
  void ApplyDiff(const ScissorState* previous) const override;
};

}  // namespace vitrel
