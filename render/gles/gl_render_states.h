// OpenGL ES render-state objects: each keeps its descriptor already turned
// into GL values and applies itself completely (Apply) or only where it
// differs from the object of the same class applied before (ApplyFrom).
// GL calls go through the table of render/gles/gles_functions.h. Render
// thread only.
#pragma once

#include <GLES2/gl2.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "render/system/render_states.h"

namespace vitrel {

class OGLBlendState : public BlendState {
 public:
  explicit OGLBlendState(const BlendDesc& desc);
  // From a blend description object: all four colour channels are written.
  explicit OGLBlendState(const SimpleBlendDesc& desc);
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

// A vertex layout with its elements in GL terms, read by the draw path to set
// the vertex attribute pointers.
class OGLVertexLayout : public VertexLayout {
 public:
  struct Element {
    std::string name;
    uint32_t components = 0;  // low four bits of the format
    uint32_t gl_type = 0;     // 0 for an unknown component type code
    uint32_t offset = 0;
    uint16_t stream = 0;
    bool normalized = false;
  };

  // `elements` may be null only with a count of 0.
  OGLVertexLayout(const VertexInputElement* elements, uint32_t count);

  uint32_t GetElementCount() const { return static_cast<uint32_t>(elements_.size()); }
  const Element& GetElement(uint32_t index) const { return elements_[index]; }
  const std::vector<Element>& GetElements() const { return elements_; }

  // GL type of a component type code (0 for an unknown code).
  static GLenum MapComponentType(uint32_t code);
  // Attribute-mask bit of a semantic (0 for semantics without one).
  static uint32_t SemanticBit(uint32_t semantic);

 private:
  std::vector<Element> elements_;
};

class OGLScissorState : public ScissorState {
 public:
  OGLScissorState(const ScissorRect* rects, uint32_t count) : ScissorState(rects, count) {}
  void Apply() const override;
  void ApplyDiff(const ScissorState* previous) const override;
};

}  // namespace vitrel
