#include "map_base/areas/effect/background_texture_sources.h"

#include <math.h>
#include <string.h>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/core/param/view_services.h"
#include "map_base/core/style/light_shadow_style.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

// Asks the texture component for image `id` of request `kind`; the texture
// is kept only when it still holds the data it was built from.
vitrel::SmartPtr<vitrel::RefCounted> RequestImage(vitrel::Framework* framework, int32_t kind, int32_t id) {
  TextureManagerComponent* textures = GetTextureManagerComponent(framework);
  if (textures == nullptr) return nullptr;
  TextureRequest request;
  request.variant = id;
  vitrel::SmartPtr<vitrel::RefCounted> texture = textures->RequestTexture(kind, request);
  if (!texture || !textures->HasSourceData(texture.Get())) return nullptr;
  return texture;
}

float FractionalPart(int32_t origin, float period) {
  const float q = static_cast<float>(origin) / period;
  return q - truncf(q);
}

}  // namespace

void ComputeRippleOffset(int32_t origin_x, int32_t origin_y, float period, float out[2]) {
  if (!(period > 0.0f) || !isfinite(period)) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    return;
  }
  out[0] = FractionalPart(origin_x, period);
  out[1] = FractionalPart(origin_y, period);
}

bool RippleTextureSource::Load(vitrel::Framework* framework) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr || !states->GetBool(kBoolStateRipple)) {
    Release();
    return false;
  }
  if (texture_) return true;
  texture_ = RequestImage(framework, kRippleTextureRequestKind, kRippleTextureId);
  return static_cast<bool>(texture_);
}

bool BackgroundNoiseHelper::LoadTexture(vitrel::Framework* framework) {
  if (texture_) return true;
  texture_ = RequestImage(framework, kBlurTextureRequestKind, kBlurTextureId);
  return static_cast<bool>(texture_);
}

bool BackgroundNoiseHelper::GetBackgroundBlur(int32_t index, LightStyle* light, BackGroundBlurParam* record,
                                              vitrel::Framework* framework) {
  if (light == nullptr || record == nullptr) return false;
  const std::vector<LightShadowMaterial>& entries = light->GetMaterialList();
  const int32_t size = static_cast<int32_t>(entries.size());
  if (index >= 0 && index < size && (entries[static_cast<size_t>(index)].flag & 0xFF) != 0) {
    if (!LoadTexture(framework)) return false;
    vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
    const vitrel::Value* value = states != nullptr ? &states->GetValue(kValueStateBlur) : nullptr;
    const void* data = value != nullptr ? value->Data() : nullptr;
    if (value != nullptr && value->GetSize() != 0 && data != nullptr) {
      // The state's five values go after the record's first word, which
      // stays as the caller set it; a shorter value fills what it holds.
      float values[kBlurValueCount] = {};
      const size_t bytes = value->GetSize() < sizeof values ? value->GetSize() : sizeof values;
      memcpy(values, data, bytes);
      for (size_t i = 0; i < bytes / sizeof(float); ++i) record->values[i] = values[i];
      return true;
    }
    const LightShadowMaterial& entry = entries[static_cast<size_t>(index)];
    record->enable = static_cast<uint32_t>(entry.flag);
    for (int32_t i = 0; i < 4; ++i) record->values[i] = entry.values[i];
    record->values[4] = entry.last;
    return true;
  }
  // A light with no materials, or a disabled one, draws no blur: normal.
  // An index past the materials of a light that has some is a bad style.
  const bool badIndex = size > 0 && (index < 0 || index >= size);
  AreaEffectLog(badIndex ? kAreaLogLevelWarn : kAreaLogLevelDebug, kAreaLogTagMaps, __func__, __LINE__,
                "[this=%p]index=%d, size=%d", static_cast<void*>(this), index, size);
  return false;
}

}  // namespace maco
