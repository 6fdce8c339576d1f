// The style manager controller's cache as the view's style service uses
// it, through the view's style framework. Kept apart from the view's own
// headers, which still carry the user parameters' least form of the style
// controller.
#pragma once

#include <stdint.h>

class CZvStyleFramework;

namespace map_style_cache {

bool IsEnabled(CZvStyleFramework* framework);
// Whether the cache holds `key`; `*theme` gets the entry's recorded theme
// selection.
bool Find(CZvStyleFramework* framework, uint64_t key, uint8_t* theme);
void Clear(CZvStyleFramework* framework);
void ResetLoadStates(CZvStyleFramework* framework);

}  // namespace map_style_cache
