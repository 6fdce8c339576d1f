// The creators of the line data types 500, 502, 504, 506 and 508: per data
// type a parser, an effect of table A (unlit) and of table B (lit), a
// parameter buffer and a render style. The initialisation registers them into the framework's
// creator tables at start-up.
#pragma once

#include <stdint.h>

#include "map_base/core/layout/effect_creator_tables.h"

namespace maco {

class LineRenderStyle;

struct LineCreatorTables {
  EffectCreatorTable parsers;
  EffectCreatorTable effects_a;
  EffectCreatorTable effects_b;
  EffectCreatorTable param_buffers;
  EffectCreatorTable styles;
};

// Adds the creators of the five line data types to `tables` (existing
// entries of other types are kept).
void RegisterLineCreators(LineCreatorTables* tables);

// A line style as the creators make it: own members zero except the colour
// mode (-1) and the second colours (1, 1, 1, 1).
vitrel::SmartPtr<LineRenderStyle> CreateLineRenderStyle();

}  // namespace maco
