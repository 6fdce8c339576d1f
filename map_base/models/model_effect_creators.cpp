/*
 * Enters two creators that use only the kind they are called with; a null table is left alone, and
 * an entry already stored under either key is replaced.
 */
#include "map_base/models/model_effect_creators.h"

#include "map_base/models/custom_model_effects.h"
#include "map_base/models/gltf_model_effects.h"
#include "map_base/models/model_effect_constants.h"

namespace maco {

void AddModelEffectCreators(EffectCreatorTable* table) {
  if (table == nullptr) return;
  (*table)[kGltfModelEffectKey] = [](int32_t, int32_t kind, int32_t) -> vitrel::SmartPtr<vitrel::RefCounted> {
    // The type and the last argument are ignored.
    return CreateModelRenderEffect(kind);
  };
  (*table)[kCustomModelEffectKey] = [](int32_t, int32_t kind, int32_t) -> vitrel::SmartPtr<vitrel::RefCounted> {
    return CreateCustomModelRenderEffect(kind);
  };
}

}  // namespace maco
