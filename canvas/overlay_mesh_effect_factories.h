// The render-effect factories of the overlay mesh builders: three tables,
// built once per process, from an item's kind code (1 to 8) to the function
// that makes the object of one of a mesh's three slots. Each view registers
// the three creators in its component table under process-unique ids; a
// mesh builder without an object for a slot looks the creator up and calls
// it with the item's kind code. Codes 1, 2 and codes without an entry make
// nothing.
//
// The tables are read-only after static initialisation (any thread);
// registration and look-up run on the view's logic thread.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/framework/scenes/component_table.h"

namespace canvas_2d {

enum OverlayMeshFactory : int32_t {
  kOverlayMeshFactoryA = 0,
  kOverlayMeshFactoryB = 1,
  kOverlayMeshFactoryC = 2,
  kOverlayMeshFactoryCount = 3,
};

// Placeholder: the objects of the overlay meshes come with the overlay mesh
// builders; until then each factory function makes this object, naming its
// table and its function ('a' to 'e').
class OverlayMeshEffect : public vitrel::RefCounted {
 public:
  OverlayMeshEffect(int32_t factory, char function) : factory_(factory), function_(function) {}
  int32_t GetFactory() const { return factory_; }
  char GetFunction() const { return function_; }

 private:
  int32_t factory_;
  char function_;
};

using OverlayMeshCreateFn = vitrel::SmartPtr<vitrel::RefCounted> (*)(int32_t factory, int32_t code);

// A creator record in a view's component table.
class OverlayMeshEffectCreator : public vitrel::ComponentHost {
 public:
  OverlayMeshEffectCreator() : vitrel::ComponentHost(false) {}

  // The object of `code`, or null.
  vitrel::SmartPtr<vitrel::RefCounted> Create(int32_t code) const;

  int32_t factory = kOverlayMeshFactoryA;
  OverlayMeshCreateFn create = nullptr;
  void* user = nullptr;
};

// The factory's process-unique effect id (taken at static initialisation).
int32_t OverlayMeshEffectId(int32_t factory);
// Looks the code up in the factory's table; null for codes without entry.
vitrel::SmartPtr<vitrel::RefCounted> DispatchOverlayMeshCreate(int32_t factory, int32_t code);
// Fills a creator record with the factory's dispatch.
void DescribeOverlayMeshCreator(int32_t factory, OverlayMeshEffectCreator* creator);
// Registers the three creators in the order B, C, A. False when the table
// refuses one.
bool RegisterOverlayMeshEffectCreators(vitrel::ComponentTable* table);
// The creator registered under the factory's id (the table keeps the
// reference), or null.
OverlayMeshEffectCreator* LookupOverlayMeshCreator(vitrel::ComponentTable* table, int32_t factory);

}  // namespace canvas_2d
