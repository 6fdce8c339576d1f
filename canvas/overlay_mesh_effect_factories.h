// The mesh registries of the overlay mesh builders: three tables, built
// once per process, from a mesh kind (1 to 8) to the function that makes one
// of a builder's three strategy objects: its renderer strategy, its style
// record and its geometry strategy. Each view registers the three creators
// in its component table under process-unique ids; a builder without an
// object for a slot calls that slot's creator with its mesh kind. Kinds 1, 2
// and kinds without an entry make nothing.
//
// The tables are read-only after static initialisation (any thread);
// registration and look-up run on the view's logic thread.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/framework/scenes/component_table.h"

namespace canvas_2d {

enum OverlayMeshFactory : int32_t {
  kOverlayMeshRenderers = 0,
  kOverlayMeshStyles = 1,
  kOverlayMeshGeometries = 2,
  kOverlayMeshFactoryCount = 3,
};

using OverlayMeshCreateFn = vitrel::SmartPtr<vitrel::RefCounted> (*)(int32_t factory, int32_t code);

// A creator record in a view's component table.
class OverlayMeshEffectCreator : public vitrel::ComponentHost {
 public:
  OverlayMeshEffectCreator() : vitrel::ComponentHost(false) {}

  // The object of `code`, or null.
  vitrel::SmartPtr<vitrel::RefCounted> Create(int32_t code) const;

  int32_t factory = kOverlayMeshRenderers;
  OverlayMeshCreateFn create = nullptr;
  void* user = nullptr;
};

// The factory's process-unique effect id (taken at static initialisation).
int32_t OverlayMeshEffectId(int32_t factory);
// Looks the code up in the factory's table; null for codes without entry.
vitrel::SmartPtr<vitrel::RefCounted> DispatchOverlayMeshCreate(int32_t factory, int32_t code);
// Fills a creator record with the factory's dispatch.
void DescribeOverlayMeshCreator(int32_t factory, OverlayMeshEffectCreator* creator);
// Registers the three creators in the order styles, geometries, renderers. False when the table
// refuses one.
bool RegisterOverlayMeshEffectCreators(vitrel::ComponentTable* table);
// The creator registered under the factory's id (the table keeps the
// reference), or null.
OverlayMeshEffectCreator* LookupOverlayMeshCreator(vitrel::ComponentTable* table, int32_t factory);

}  // namespace canvas_2d
