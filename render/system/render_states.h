// Render-state descriptors and the abstract render-state objects.
//
// Fixed-function state is described by small value descriptors (blend,
// depth-stencil, rasterizer, sampler, scissor). The render system turns a
// descriptor into an immutable, reference-counted state object that knows
// how to put itself into the graphics context, either completely (Apply) or
// only where it differs from the object applied before (ApplyFrom).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {

// Blend descriptor. Operations: 0 add, 1 subtract, 2 reverse subtract, 3 min,
// 4 max. Factors: 0 zero, 1 one, 2 src colour, 3 1-src colour, 4 src alpha,
// 5 1-src alpha, 6 dst alpha, 7 1-dst alpha, 8 dst colour, 9 1-dst colour,
// 10 src alpha saturate.
struct BlendDesc {
  uint8_t write_red = 1;
  uint8_t write_green = 1;
  uint8_t write_blue = 1;
  uint8_t write_alpha = 1;
  uint32_t enable = 0;
  uint32_t color_op = 0;
  uint32_t color_src = 1;
  uint32_t color_dst = 0;
  uint32_t alpha_op = 0;
  uint32_t alpha_src = 1;
  uint32_t alpha_dst = 0;
};

// Blend descriptor whose colour and alpha halves are equal.
struct SimpleBlendDesc {
  uint32_t enable = 0;
  uint32_t op = 0;
  uint32_t src = 1;
  uint32_t dst = 0;
  uint8_t write_red = 1;
  uint8_t write_green = 1;
  uint8_t write_blue = 1;
  uint8_t write_alpha = 1;

  // The full descriptor (operation and factors copied to both halves).
  BlendDesc ToBlendDesc() const {
    BlendDesc d;
    d.write_red = write_red;
    d.write_green = write_green;
    d.write_blue = write_blue;
    d.write_alpha = write_alpha;
    d.enable = enable;
    d.color_op = d.alpha_op = op;
    d.color_src = d.alpha_src = src;
    d.color_dst = d.alpha_dst = dst;
    return d;
  }
};

// Stencil state of one face. Compare functions: 0 never, 1 less, 2 less or
// equal, 3 greater, 4 greater or equal, 5 equal, 6 not equal, 7 always.
// Operations: 0 zero, 1 keep, 2 replace, 3 incr, 4 decr, 5 invert, 6 incr
// wrap, 7 decr wrap.
enum CompareFunction : uint32_t {
  kCompareNever = 0,
  kCompareLess = 1,
  kCompareLessEqual = 2,
  kCompareGreater = 3,
  kCompareGreaterEqual = 4,
  kCompareEqual = 5,
  kCompareNotEqual = 6,
  kCompareAlways = 7,
};
enum StencilOperation : uint32_t {
  kStencilOpZero = 0,
  kStencilOpKeep = 1,
  kStencilOpReplace = 2,
  kStencilOpIncrement = 3,
  kStencilOpDecrement = 4,
  kStencilOpInvert = 5,
  kStencilOpIncrementWrap = 6,
  kStencilOpDecrementWrap = 7,
};

struct StencilFaceDesc {
  uint8_t enable = 0;
  uint16_t reference = 0;
  uint16_t read_mask = 0xFFFF;
  uint16_t write_mask = 0xFFFF;
  uint32_t compare = 7;
  uint32_t stencil_fail_op = 1;
  uint32_t depth_fail_op = 1;
  uint32_t pass_op = 1;
};

struct DepthStencilDesc {
  uint32_t depth_test = 0;
  uint32_t depth_write = 0;
  uint32_t depth_compare = 1;
  StencilFaceDesc front;
  StencilFaceDesc back;

  // Depth test and write off, compare "less", stencil off on both faces with
  // reference 0, masks 0xFFFF, compare "always" and every operation "keep".
  void setDefaults() { *this = DepthStencilDesc(); }
};

// The faces a draw culls, for callers that choose the culling per draw and
// map it onto a rasterizer preset.
enum CullMode : int32_t {
  kCullModeNone = 0,
  kCullModeFront = 1,
  kCullModeBack = 2,
};

// Rasterizer descriptor. cull_mode 0 none, 1 front faces, other values back
// faces; front_face 0 clockwise, other values counter-clockwise; depth bias
// in thousandths.
struct RasterizerDesc {
  uint32_t fill_mode = 2;
  uint32_t cull_mode = 0;
  uint32_t flags = 1;
  uint16_t front_face = 1;
  int32_t depth_bias_factor = 0;
  int32_t depth_bias_units = 0;
};

// Sampler descriptor (filter, wraps, anisotropy, compare function, four
// further words). Filters (magnification, minification): 0 nearest,
// nearest-mipmap-nearest; 1 nearest, nearest-mipmap-linear; 2 linear,
// nearest-mipmap-nearest; 3 linear, nearest-mipmap-linear; 4 nearest,
// linear-mipmap-nearest; 5 nearest, linear-mipmap-linear; 6 linear,
// linear-mipmap-nearest; 7 linear, linear-mipmap-linear; 8 nearest, nearest;
// 9 linear, nearest; 10 nearest, linear; 11 linear, linear; 12 linear,
// linear-mipmap-linear; above 12 nearest, nearest. Wraps: 2 mirrored repeat,
// 3 clamp to edge, anything else repeat. Compare functions as for stencil
// faces; 1-6 turn depth comparison on, 0 and 7 leave it off.
struct SamplerDesc {
  uint32_t filter = 7;
  uint32_t wrap_s = 1;
  uint32_t wrap_t = 1;
  uint32_t wrap_r = 1;
  uint32_t max_anisotropy = 1;
  uint32_t compare = 7;
  uint32_t reserved[4] = {0, 0, 0, 0};
};

struct ScissorRect {
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 0;
  int16_t height = 0;

  bool operator==(const ScissorRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
  bool operator!=(const ScissorRect& o) const { return !(*this == o); }
};

// Component type codes of a vertex input element's format.
enum VertexComponentType : uint32_t {
  kVertexComponentBool = 1,
  kVertexComponentFloat = 2,
  kVertexComponentHalfFloat = 3,
  kVertexComponentUInt = 4,
  kVertexComponentInt = 5,
  kVertexComponentUShort = 6,
  kVertexComponentShort = 7,
  kVertexComponentUByte = 8,
  kVertexComponentByte = 9,
};

// One entry of the element list a vertex layout is created from. `format`:
// bits 0-3 component count, bits 4-7 non-zero for normalised values, bits
// 8-15 component type code. Semantics 0, 1, 3 and 4 add the bits 0x10,
// 0x100000, 0x1000 and 0x1000000 to the layout's attribute mask.
struct VertexInputElement {
  const char* name = nullptr;  // attribute name in the vertex stage (copied)
  uint32_t semantic = 0;
  uint32_t reserved = 0;
  uint32_t format = 0;
  uint32_t stream = 0;  // vertex stream index
  uint32_t offset = 0;  // byte offset within the stream

  static constexpr uint32_t MakeFormat(uint32_t components, uint32_t type, bool normalized) {
    return (components & 0xFu) | (normalized ? 0x10u : 0u) | ((type & 0xFFu) << 8);
  }
};

// A vertex layout: the attributes a vertex stage reads and where they come
// from. The render manager registers layouts by name; the elements live in
// the back end's class, which the draw path reads.
class VertexLayout : public RefCounted {
 public:
  VertexLayout() {}
  ~VertexLayout() override {}

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  uint32_t GetAttributeMask() const { return attribute_mask_; }

 protected:
  std::string name_;
  uint32_t attribute_mask_ = 0;
};

// The set of vertex layouts bound for drawing. Holding it changes no GL state
// (attribute pointers are set per draw); the state cache keeps the current
// one and its stack saves it.
class VertexInputState : public RefCounted {
 public:
  VertexInputState() {}
  VertexInputState(VertexLayout* const* layouts, uint32_t count) {
    if (layouts == nullptr) return;
    layouts_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) layouts_.emplace_back(layouts[i]);
  }
  ~VertexInputState() override {}

  uint32_t GetLayoutCount() const { return static_cast<uint32_t>(layouts_.size()); }
  VertexLayout* GetLayout(uint32_t index) const { return index < layouts_.size() ? layouts_[index].Get() : nullptr; }

 private:
  std::vector<SmartPtr<VertexLayout>> layouts_;
};

// Immutable state objects. ApplyFrom expects an object of the same class as
// `previous` (the state cache only ever compares objects of one kind).
class BlendState : public RefCounted {
 public:
  explicit BlendState(const BlendDesc& desc) : desc_(desc) {}
  ~BlendState() override {}
  virtual void Apply() const = 0;
  virtual void ApplyFrom(const BlendState* previous) const = 0;
  const BlendDesc& GetDesc() const { return desc_; }
  // True when any colour channel is not written.
  bool MasksAnyChannel() const {
    return (desc_.write_red & 1) == 0 || (desc_.write_green & 1) == 0 || (desc_.write_blue & 1) == 0 ||
           (desc_.write_alpha & 1) == 0;
  }

 protected:
  BlendDesc desc_;
};

class DepthStencilState : public RefCounted {
 public:
  explicit DepthStencilState(const DepthStencilDesc& desc) : desc_(desc) {}
  ~DepthStencilState() override {}
  virtual void Apply() const = 0;
  virtual void ApplyFrom(const DepthStencilState* previous) const = 0;
  const DepthStencilDesc& GetDesc() const { return desc_; }

 protected:
  DepthStencilDesc desc_;
};

class RasterizerState : public RefCounted {
 public:
  explicit RasterizerState(const RasterizerDesc& desc) : desc_(desc) {}
  ~RasterizerState() override {}
  virtual void Apply() const = 0;
  virtual void ApplyFrom(const RasterizerState* previous) const = 0;
  const RasterizerDesc& GetDesc() const { return desc_; }

 protected:
  RasterizerDesc desc_;
};

// Texture sampling state. Where the back end has sampler objects the state is
// bound per texture unit; otherwise its parameters are written into the
// bound texture (ApplyToTexture), or only those that differ from the
// sampler written before (ApplyDiffToTexture). GetDesc returns the
// descriptor as requested (the render manager matches states by it).
class SamplerState : public RefCounted {
 public:
  explicit SamplerState(const SamplerDesc& desc) : desc_(desc) {}
  ~SamplerState() override {}
  // `target`: the GL texture target the texture is bound to.
  virtual void ApplyToTexture(uint32_t target) const = 0;
  virtual void ApplyDiffToTexture(const SamplerState* previous, uint32_t target) const = 0;
  const SamplerDesc& GetDesc() const { return desc_; }

 protected:
  SamplerDesc desc_;
};

// A list of scissor rectangles; the first one is applied, an empty list
// disables the scissor test.
class ScissorState : public RefCounted {
 public:
  ScissorState(const ScissorRect* rects, uint32_t count) {
    if (rects != nullptr) rects_.assign(rects, rects + count);
  }
  ~ScissorState() override {}
  virtual void Apply() const = 0;
  virtual void ApplyDiff(const ScissorState* previous) const = 0;
  const std::vector<ScissorRect>& GetRects() const { return rects_; }

 protected:
  std::vector<ScissorRect> rects_;
};

}  // namespace vitrel
