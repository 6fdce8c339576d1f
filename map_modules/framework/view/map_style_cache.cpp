/*
 * Each call looks up the style controller afresh through the given framework and keeps no state,
 * so a null framework or a missing controller reads as a disabled, empty cache.
 */
#include "map_modules/framework/view/map_style_cache.h"

#include "style/framework/map_style_controler_impl.h"
#include "style/framework/zv_style_framework.h"

namespace map_style_cache {

namespace {

CMapStyleControlerImpl* ControllerOf(CZvStyleFramework* framework) {
  return framework != nullptr ? framework->GetStyleControler() : nullptr;
}

}  // namespace

bool IsEnabled(CZvStyleFramework* framework) {
  CMapStyleControlerImpl* controller = ControllerOf(framework);
  return controller != nullptr && controller->IsStyleCacheEnabled();
}

bool Find(CZvStyleFramework* framework, uint64_t key, uint8_t* theme) {
  CMapStyleControlerImpl* controller = ControllerOf(framework);
  if (controller == nullptr || !controller->IsStyleCacheEnabled()) return false;
  StyleCacheEntry* entry = controller->FindCachedStyle(key);
  if (entry == nullptr) return false;
  // Written only on a hit: after a miss the caller's value is unchanged, and a null `theme` just
  // tests for the key.
  if (theme != nullptr) *theme = entry->themeSelection;
  return true;
}

void Clear(CZvStyleFramework* framework) {
  // Unlike Find, this reaches the controller even while the cache is disabled.
  if (CMapStyleControlerImpl* controller = ControllerOf(framework)) controller->ClearStyleCache();
}

void ResetLoadStates(CZvStyleFramework* framework) {
  if (CMapStyleControlerImpl* controller = ControllerOf(framework)) controller->ResetLoadStates();
}

}  // namespace map_style_cache
