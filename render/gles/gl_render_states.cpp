/*
 * Turns render-state descriptors into GL values once, at construction, and later sends them to the
 * current context. Apply sets the state in full; ApplyFrom and ApplyDiff compare with the object
 * applied last and skip the calls whose values match. That works only if `previous` really
 * describes what GL holds now, so GL state changed elsewhere calls for a null `previous`, which
 * falls back to Apply. The vertex layout issues no GL calls: it decodes packed element formats for
 * later reading.
 */
#include "render/gles/gl_render_states.h"

#include <math.h>

#include "render/gles/gl_enum.h"
#include "render/gles/gles_functions.h"

namespace vitrel {

namespace {

void GlStatesSetCap(GLenum cap, bool on) {
  if (on) {
    GLES().Enable(cap);
  } else {
    GLES().Disable(cap);
  }
}

// Absorbs float rounding. A depth bias of 1 in the descriptor becomes 0.001, well above the 1e-6
// limit, so it still counts as a bias.
bool GlStatesNearZero(float v) { return fabsf(v) <= 1e-6f; }

}  // namespace

// --- blend -------------------------------------------------------------------

OGLBlendState::OGLBlendState(const BlendDesc& desc)
    : BlendState(desc),
      enable_(desc.enable != 0),
      write_{static_cast<GLboolean>(desc.write_red & 1), static_cast<GLboolean>(desc.write_green & 1),
             static_cast<GLboolean>(desc.write_blue & 1), static_cast<GLboolean>(desc.write_alpha & 1)},
      color_equation_(OGLMapping::MapBlendOp(desc.color_op)),
      alpha_equation_(OGLMapping::MapBlendOp(desc.alpha_op)),
      color_src_(OGLMapping::MapBlendFactor(desc.color_src)),
      color_dst_(OGLMapping::MapBlendFactor(desc.color_dst)),
      alpha_src_(OGLMapping::MapBlendFactor(desc.alpha_src)),
      alpha_dst_(OGLMapping::MapBlendFactor(desc.alpha_dst)) {}

OGLBlendState::OGLBlendState(const SimpleBlendDesc& desc) : OGLBlendState(desc.ToBlendDesc()) {}

// Equations and factors are set even with blending off, so that GL matches every field and a later
// ApplyFrom may compare them without knowing whether blending was on.
void OGLBlendState::Apply() const {
  const GLESFunctions& gl = GLES();
  GlStatesSetCap(GL_BLEND, enable_);
  gl.ColorMask(write_[0], write_[1], write_[2], write_[3]);
  gl.BlendEquationSeparate(color_equation_, alpha_equation_);
  gl.BlendFuncSeparate(color_src_, color_dst_, alpha_src_, alpha_dst_);
}

void OGLBlendState::ApplyFrom(const BlendState* previous) const {
  const OGLBlendState* prev = static_cast<const OGLBlendState*>(previous);
  if (prev == nullptr) {
    Apply();
    return;
  }
  if (prev == this) return;
  const GLESFunctions& gl = GLES();
  if (enable_ != prev->enable_) GlStatesSetCap(GL_BLEND, enable_);
  if (write_[0] != prev->write_[0] || write_[1] != prev->write_[1] || write_[2] != prev->write_[2] ||
      write_[3] != prev->write_[3]) {
    gl.ColorMask(write_[0], write_[1], write_[2], write_[3]);
  }
  if (color_equation_ != prev->color_equation_ || alpha_equation_ != prev->alpha_equation_) {
    gl.BlendEquationSeparate(color_equation_, alpha_equation_);
  }
  if (color_src_ != prev->color_src_ || color_dst_ != prev->color_dst_ || alpha_src_ != prev->alpha_src_ ||
      alpha_dst_ != prev->alpha_dst_) {
    gl.BlendFuncSeparate(color_src_, color_dst_, alpha_src_, alpha_dst_);
  }
}

// --- rasterizer --------------------------------------------------------------

OGLRasterizerState::OGLRasterizerState(const RasterizerDesc& desc)
    : RasterizerState(desc),
      cull_face_(desc.cull_mode == 1 ? GL_FRONT : GL_BACK),
      cull_enabled_(desc.cull_mode != 0),
      units_(static_cast<float>(desc.depth_bias_units) * 0.001f),
      factor_(static_cast<float>(desc.depth_bias_factor) * 0.001f),
      front_face_(desc.front_face != 0 ? GL_CCW : GL_CW) {}

void OGLRasterizerState::Apply() const {
  const GLESFunctions& gl = GLES();
  // A cull mode of 0 leaves culling off, with GL_BACK still set as the face; 1 culls front faces
  // and any other value back faces.
  GlStatesSetCap(GL_CULL_FACE, cull_enabled_);
  gl.FrontFace(front_face_);
  gl.CullFace(cull_face_);
  // The constructor scaled the bias by 0.001: 1500 units arrive here as 1.5. With both parts near
  // zero the offset is disabled and GL keeps its old offset values, which have no effect until it
  // is enabled again.
  if (GlStatesNearZero(factor_) && GlStatesNearZero(units_)) {
    gl.Disable(GL_POLYGON_OFFSET_FILL);
  } else {
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    gl.PolygonOffset(factor_, units_);
  }
}

void OGLRasterizerState::ApplyFrom(const RasterizerState* previous) const {
  const OGLRasterizerState* prev = static_cast<const OGLRasterizerState*>(previous);
  if (prev == nullptr) {
    Apply();
    return;
  }
  if (prev == this) return;
  const GLESFunctions& gl = GLES();
  if (cull_enabled_ != prev->cull_enabled_) GlStatesSetCap(GL_CULL_FACE, cull_enabled_);
  if (cull_face_ != prev->cull_face_) gl.CullFace(cull_face_);
  if (front_face_ != prev->front_face_) gl.FrontFace(front_face_);
  // An unchanged bias ends the work here. Whether the offset is enabled follows from the two
  // values alone, so it has no comparison of its own: going from 0 and 0 to a factor of 0.5 gets
  // past this line, enables the offset and sets it.
  if (fabsf(factor_ - prev->factor_) <= 1e-6f && fabsf(units_ - prev->units_) <= 1e-6f) return;
  if (GlStatesNearZero(factor_) && GlStatesNearZero(units_)) {
    gl.Disable(GL_POLYGON_OFFSET_FILL);
  } else {
    gl.Enable(GL_POLYGON_OFFSET_FILL);
  }
  gl.PolygonOffset(factor_, units_);
}

// --- depth-stencil -----------------------------------------------------------

namespace {

OGLDepthStencilState::Face GlStatesFace(const StencilFaceDesc& d) {
  OGLDepthStencilState::Face f;
  f.enable = d.enable != 0;
  f.reference = d.reference;
  f.read_mask = d.read_mask;
  f.write_mask = d.write_mask;
  f.compare = OGLMapping::MapCompareFunc(d.compare);
  f.stencil_fail = OGLMapping::MapStencilOp(d.stencil_fail_op);
  f.depth_fail = OGLMapping::MapStencilOp(d.depth_fail_op);
  f.pass = OGLMapping::MapStencilOp(d.pass_op);
  return f;
}

}  // namespace

OGLDepthStencilState::OGLDepthStencilState(const DepthStencilDesc& desc)
    : DepthStencilState(desc),
      depth_test_(desc.depth_test != 0),
      depth_write_(desc.depth_write != 0),
      depth_func_(OGLMapping::MapCompareFunc(desc.depth_compare)),
      faces_{GlStatesFace(desc.front), GlStatesFace(desc.back)} {}

void OGLDepthStencilState::Apply() const {
  const GLESFunctions& gl = GLES();
  GlStatesSetCap(GL_DEPTH_TEST, depth_test_);
  // The depth mask also governs glClear, so a state with depth writes off keeps a later depth
  // clear from having an effect.
  gl.DepthMask(depth_write_ ? GL_TRUE : GL_FALSE);
  gl.DepthFunc(depth_func_);
  // GL has a single stencil switch for both faces, so one enabled face turns the test on, and the
  // other face's function and operations then count too.
  GlStatesSetCap(GL_STENCIL_TEST, faces_[0].enable || faces_[1].enable);
  // The order matches faces_, which the constructor fills with front at 0 and back at 1.
  static const GLenum kFaces[2] = {GL_FRONT, GL_BACK};
  for (int i = 0; i < 2; ++i) {
    const Face& f = faces_[i];
    gl.StencilFuncSeparate(kFaces[i], f.compare, f.reference, f.read_mask);
    gl.StencilOpSeparate(kFaces[i], f.stencil_fail, f.depth_fail, f.pass);
    gl.StencilMaskSeparate(kFaces[i], f.write_mask);
  }
}

void OGLDepthStencilState::ApplyFrom(const DepthStencilState* previous) const {
  const OGLDepthStencilState* prev = static_cast<const OGLDepthStencilState*>(previous);
  if (prev == nullptr) {
    Apply();
    return;
  }
  if (prev == this) return;
  const GLESFunctions& gl = GLES();
  if (depth_test_ != prev->depth_test_) GlStatesSetCap(GL_DEPTH_TEST, depth_test_);
  if (depth_write_ != prev->depth_write_) gl.DepthMask(depth_write_ ? GL_TRUE : GL_FALSE);
  if (depth_func_ != prev->depth_func_) gl.DepthFunc(depth_func_);
  bool on = faces_[0].enable || faces_[1].enable;
  // Compares the faces one by one, not the combined switch: moving the stencil from front to back
  // repeats an enable that is already in force, which changes nothing.
  if (faces_[0].enable != prev->faces_[0].enable || faces_[1].enable != prev->faces_[1].enable) {
    GlStatesSetCap(GL_STENCIL_TEST, on);
  }
  static const GLenum kFaces[2] = {GL_FRONT, GL_BACK};
  for (int i = 0; i < 2; ++i) {
    const Face& f = faces_[i];
    const Face& p = prev->faces_[i];
    if (f.compare != p.compare || f.reference != p.reference || f.read_mask != p.read_mask) {
      gl.StencilFuncSeparate(kFaces[i], f.compare, f.reference, f.read_mask);
    }
    if (f.stencil_fail != p.stencil_fail || f.depth_fail != p.depth_fail || f.pass != p.pass) {
      gl.StencilOpSeparate(kFaces[i], f.stencil_fail, f.depth_fail, f.pass);
    }
    if (f.write_mask != p.write_mask) gl.StencilMaskSeparate(kFaces[i], f.write_mask);
  }
}

// --- vertex layout -------------------------------------------------------------

GLenum OGLVertexLayout::MapComponentType(uint32_t code) {
  switch (code) {
    case kVertexComponentBool:
      return GL_BOOL;
    case kVertexComponentFloat:
      return GL_FLOAT;
    case kVertexComponentHalfFloat:
      return 0x8D61;  // GL_HALF_FLOAT_OES
    case kVertexComponentUInt:
      return GL_UNSIGNED_INT;
    case kVertexComponentInt:
      return GL_INT;
    case kVertexComponentUShort:
      return GL_UNSIGNED_SHORT;
    case kVertexComponentShort:
      return GL_SHORT;
    case kVertexComponentUByte:
      return GL_UNSIGNED_BYTE;
    case kVertexComponentByte:
      return GL_BYTE;
    default:
      return 0;
  }
}

uint32_t OGLVertexLayout::SemanticBit(uint32_t semantic) {
  switch (semantic) {
    case 0:
      return 0x10;
    case 1:
      return 0x100000;
    case 3:
      return 0x1000;
    case 4:
      return 0x1000000;
    default:
      return 0;
  }
}

OGLVertexLayout::OGLVertexLayout(const VertexInputElement* elements, uint32_t count) {
  if (elements == nullptr) count = 0;
  elements_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const VertexInputElement& in = elements[i];
    Element& e = elements_[i];
    // A std::string must not be built from null, so an unnamed element keeps its empty name.
    if (in.name != nullptr) e.name = in.name;
    // The format packs three values: bits 0 to 3 hold the component count, bits 4 to 7 a
    // normalised flag (any set bit counts) and bits 8 to 15 the component type code. A low byte of
    // 0x14 means four components, normalised.
    e.components = in.format & 0xFu;
    e.normalized = (in.format & 0xF0u) != 0;
    e.gl_type = MapComponentType((in.format >> 8) & 0xFFu);
    e.offset = in.offset;
    e.stream = static_cast<uint16_t>(in.stream);
    attribute_mask_ |= SemanticBit(in.semantic) | e.components;
  }
}

// --- scissor -----------------------------------------------------------------

void OGLScissorState::Apply() const {
  if (rects_.empty()) {
    GLES().Disable(GL_SCISSOR_TEST);
    return;
  }
  GLES().Enable(GL_SCISSOR_TEST);
  // Only the first rectangle reaches GL, which takes a single scissor box here.
  const ScissorRect& r = rects_[0];
  GLES().Scissor(r.x, r.y, r.width, r.height);
}

void OGLScissorState::ApplyDiff(const ScissorState* previous) const {
  if (previous == nullptr) {
    Apply();
    return;
  }
  if (previous == this) return;
  const std::vector<ScissorRect>& prev = previous->GetRects();
  // The switch is touched when the counts differ. Going from none to one enables the test, one to
  // none disables it, and one to two merely repeats the enable.
  if (prev.size() != rects_.size()) GlStatesSetCap(GL_SCISSOR_TEST, !rects_.empty());
  if (rects_.empty()) return;
  // An empty `prev` has no first element to compare, and GL's box may then come from some earlier
  // state, so the rectangle is sent.
  if (prev.empty() || prev[0] != rects_[0]) {
    const ScissorRect& r = rects_[0];
    GLES().Scissor(r.x, r.y, r.width, r.height);
  }
}

}  // namespace vitrel
