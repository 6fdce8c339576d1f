// The start-up step of a view's map core that registers the creators of
// the render effects, parsers, parameter buffers and render styles by data
// type. Five tables: the parsers (the kind-8 creator table), the effects
// of table A (unlit, the creator selector's basic table) and of table B
// (lit, its advanced table), the parameter buffers (the selector's common
// table) and the render styles (the effect dispatcher's handlers), each
// under its key in the view's service table.
// The layout rules then make effects by type through the view's
// style-object creator and styles through the dispatch component.
#pragma once

#include <stdint.h>

#include "map_base/core/layout/effect_creator_tables.h"

namespace vitrel {
class ComponentTable;
class Framework;
}  // namespace vitrel

namespace maco {

struct MapCoreCreatorTables {
  EffectCreatorTable parsers;
  EffectCreatorTable effects_a;
  EffectCreatorTable effects_b;
  EffectCreatorTable param_buffers;
  EffectHandlerTable styles;
};

// Creators that libraries above this one add to the tables (the buildings
// library adds data type 200): a contributor enters its creators into the
// tables it is given.
using MapCoreCreatorContributor = void (*)(MapCoreCreatorTables* tables, vitrel::Framework* framework);

// Installs `contributor` for every later BuildMapCoreCreatorTables; the
// same function installed twice runs once. Null is ignored. Any thread.
void InstallMapCoreCreatorContributor(MapCoreCreatorContributor contributor);

// The tables of the types this engine has creators for: areas (100: parser,
// effects, parameter buffer, style), the line types 500, 502, 504, 506 and
// 508 (all five), traffic (510: parameter buffer) and vector components
// (1100: parameter buffer and style), the model effects (1200 and 1201,
// both effect tables); then every installed contributor's, in
// installation order. The area effects read the pipeline level of
// `framework` when they are made.
MapCoreCreatorTables BuildMapCoreCreatorTables(vitrel::Framework* framework);

// Registers the tables with `framework`: the creator selector under id 7
// (started on `components`, then given tables A, B and the parameter
// buffers), the effect dispatcher under id 14 (the style handlers) and the
// parser table under id 8. False when the framework or the component table
// is missing or any of the three refuses its registration (what was
// registered stays).
bool RegisterMapCoreCreators(vitrel::Framework* framework, vitrel::ComponentTable* components);

// Removes the three controllers from `framework`'s object registry.
void UnregisterMapCoreCreators(vitrel::Framework* framework);

}  // namespace maco
