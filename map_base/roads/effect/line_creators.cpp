/*
 * Ties each line data type number to the objects that parse, lay out, draw and style it.
 * Registration walks one list of types and stores closures that capture the type number by value,
 * so objects are made when a table entry is called, not at start-up. The unlit and lit effect
 * tables share one function and differ just in the flag they pass.
 */
#include "map_base/roads/effect/line_creators.h"

#include "map_base/core/layout/line_render_style.h"
#include "map_base/roads/effect/line_batch_layout_effect.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "map_base/roads/effect/line_param_blocks.h"
#include "map_base/roads/effect/line_parsers.h"
#include "map_base/roads/effect/line_render_effect.h"

namespace maco {

namespace {

constexpr int32_t kLineTypes[] = {kLineTypeWide, kLineTypeHighlight, kLineTypeTextured, kLineTypeThin, kLineTypeFixed};

// The default branch serves 508, but would also catch a type newly added to the list above, so
// such a type needs its own case here.
vitrel::SmartPtr<vitrel::RefCounted> CreateParser(int32_t type) {
  switch (type) {
    case kLineTypeWide:
    case kLineTypeHighlight:
      return vitrel::MakeSmart<WideLineParser>();
    case kLineTypeTextured:
      return vitrel::MakeSmart<WideLineParserB>();
    case kLineTypeThin:
      return vitrel::MakeSmart<ThinLineParser>();
    default:
      return vitrel::MakeSmart<LineParser508>();
  }
}

// The line batches' types (500, 502) get the effect their layout rules
// lay out group by group; the others the plain line effect.
vitrel::SmartPtr<vitrel::RefCounted> CreateEffect(int32_t type, bool lit) {
  if (type == kLineTypeWide || type == kLineTypeHighlight) {
    return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<LineBatchLayoutEffect>(type, lit));
  }
  return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<LineRenderEffect>(type, lit));
}

}  // namespace

vitrel::SmartPtr<LineRenderStyle> CreateLineRenderStyle() {
  // The style's own defaults are the creators' (colour mode -1, second
  // colours white).
  return vitrel::MakeSmart<LineRenderStyle>();
}

void RegisterLineCreators(LineCreatorTables* tables) {
  if (!tables) return;
  for (int32_t type : kLineTypes) {
    // The creators ignore their arguments.
    tables->parsers[type] = [type](int32_t, int32_t, int32_t) { return CreateParser(type); };
    tables->effects_a[type] = [type](int32_t, int32_t, int32_t) { return CreateEffect(type, false); };
    tables->effects_b[type] = [type](int32_t, int32_t, int32_t) { return CreateEffect(type, true); };
    tables->param_buffers[type] = [type](int32_t, int32_t, int32_t) {
      // Type 508 gets the block that scales z by an engine float; the other four keep a z scale of
      // 1.
      if (type == kLineTypeFixed) {
        return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<LineParamBufferB>(kParamBufferLocked));
      }
      return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<LineParamBuffer>(kParamBufferLocked));
    };
    // Captures nothing, since the style is the same for each type.
    tables->styles[type] = [](int32_t, int32_t, int32_t) {
      return vitrel::SmartPtr<vitrel::RefCounted>(CreateLineRenderStyle());
    };
  }
}

}  // namespace maco
