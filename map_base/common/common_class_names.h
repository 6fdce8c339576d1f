// The class names of the common scene, the common layout nodes and the culls
// in the render engine's class registry, through which the configuration
// builder makes the document's filters, source attributes and layout nodes.
#pragma once

#include <stddef.h>

#include "render/base/class_registry.h"

namespace maco {

// The number of registered names, and the name at `index` in registration
// order (null out of range).
size_t CommonClassNameCount();
const char* CommonClassName(size_t index);

// Registers every name (a name the registry already holds keeps its first
// class). Runs once while the library loads; calling it again changes
// nothing.
void RegisterCommonClassNames();

// The creator behind "layout_stencil" (null: a plain map-core layout node).
// The library of the tile stencil node installs it.
void SetStencilNodeCreator(vitrel::ClassCreator creator);

}  // namespace maco
