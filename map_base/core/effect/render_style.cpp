/*
 * Implements the colour arithmetic and the shared state of render styles, and wraps textures for
 * them. Packed colours are expanded to floats, kept as a current and previous pair, and blended by
 * progress when evaluated. The base style keeps its ready flag, sort key, flags word and light
 * style, which subclasses build on.
 */
#include "map_base/core/effect/render_style.h"

#include <math.h>

#include "map_base/core/style/light_shadow_style.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace maco {

namespace {

constexpr float kChannelScale = 1.0f / 255.0f;
constexpr float kIntensityEpsilon = 1e-8f;

RgbaColor WithAlphaScaled(RgbaColor color, float factor) {
  color.a *= factor;
  return color;
}

}  // namespace

RgbaColor ColorFromArgbWithIntensity(uint32_t argb, float intensity) {
  RgbaColor color;
  color.a = static_cast<float>((argb >> 24) & 0xFFu) * kChannelScale;
  color.r = static_cast<float>((argb >> 16) & 0xFFu) * kChannelScale;
  color.g = static_cast<float>((argb >> 8) & 0xFFu) * kChannelScale;
  color.b = static_cast<float>(argb & 0xFFu) * kChannelScale;
  if (fabsf(intensity) > kIntensityEpsilon) {
    const float gain = exp2f(intensity);
    color.r *= gain;
    color.g *= gain;
    color.b *= gain;
  }
  return color;
}

// A zero side means there is no colour to blend with, so the other side keeps its RGB and only
// fades instead of passing through black. With a zero previous colour, a current alpha of 0.8 at t
// = 0.25 gives 0.2.
RgbaColor ColorTransition::Evaluate(float t) const {
  const bool currentZero = current.IsZero();
  const bool previousZero = previous.IsZero();
  if (currentZero && previousZero) return RgbaColor();
  if (previousZero) return WithAlphaScaled(current, t);
  if (currentZero) return WithAlphaScaled(previous, 1.0f - t);
  RgbaColor out;
  out.r = previous.r + (current.r - previous.r) * t;
  out.g = previous.g + (current.g - previous.g) * t;
  out.b = previous.b + (current.b - previous.b) * t;
  out.a = previous.a + (current.a - previous.a) * t;
  return out;
}

void ColorTransition::Set(const RgbaColor& color, bool gradual) {
  // Has to come before the assignment below, which overwrites current. Without gradual, previous
  // keeps its old value.
  if (gradual) previous = current;
  current = color;
}

RenderStyle::RenderStyle() = default;

RenderStyle::~RenderStyle() = default;

void RenderStyle::Update(const RenderStyleUpdateContext& context) { (void)context; }

void RenderStyle::MarkReady(const ColorTransition* transition) {
  (void)transition;
  ready_ = 1;
}

void RenderStyle::ClearReady() { ready_ = 0; }

bool RenderStyle::IsReady(bool query) {
  if (query) return ready_ != 0;
  ready_ = 0;
  return false;
}

uint64_t RenderStyle::GetSortKey() const {
  // Going through uint32_t stops a negative first half from sign-extending over the second: a = -1
  // and b = 2 give 0x00000002FFFFFFFF.
  return static_cast<uint64_t>(static_cast<uint32_t>(sort_key_a_)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(sort_key_b_)) << 32);
}

void RenderStyle::SetLightStyle(LightStyle* style) {
  AssignLightStyle(style);
  // Replaces the whole word, so flags set earlier through SetFlags are lost.
  flags_ = style != nullptr ? style->GetFlags() : kRenderStyleDefaultFlags;
}

void RenderStyle::AssignLightStyle(StyleObject* style) {
  // This slot holds the reference that keeps the borrowed light_style_ pointer valid, so the two
  // are always assigned together. An object of another type stays in the slot while light_style_
  // becomes null.
  light_object_ = style;
  light_style_ = dynamic_cast<LightStyle*>(style);
}

vitrel::SmartPtr<vitrel::RefCounted> WrapStyleTexture(vitrel::Framework* framework, vitrel::RefCounted* source,
                                                      int32_t trace_id, int32_t graph_id, int32_t preset) {
  auto* resource = dynamic_cast<vitrel::TextureResource*>(source);
  vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
  if (resource == nullptr || queue == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::Texture> texture = resource->GetTexture();
  if (!texture) return nullptr;
  auto wrapper = vitrel::MakeSmart<vitrel::TextureResource>();
  wrapper->SetTraceId(trace_id);
  wrapper->SetGuid(resource->GetGuid());
  // Texture and sampler are set before the commit, so a wrapper that fails either step never
  // reaches the queue.
  if (!wrapper->SetTexture(texture.Get(), graph_id) || !wrapper->SetSamplerPreset(preset)) return nullptr;
  if (!queue->Commit(wrapper.Get(), true)) return nullptr;
  return vitrel::SmartPtr<vitrel::RefCounted>(wrapper.Get());
}

}  // namespace maco
