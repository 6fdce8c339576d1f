// The creators of the model effects by data type: 1200 glTF models (kinds 0
// to 3) and 1201 custom models (kinds 1 and 2), entered into the effect
// creator tables that the view's start-up installs. The model entities make
// their effects through the installed creator as (type, kind, 0).
#pragma once

#include "map_base/core/layout/effect_creator_tables.h"

namespace maco {

// Adds the creators of 1200 and 1201 to `table` (the lit and the unlit
// tables take the same creators).
void AddModelEffectCreators(EffectCreatorTable* table);

}  // namespace maco
