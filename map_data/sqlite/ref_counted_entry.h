// Base of the data layer's reference-counted objects (cache entries,
// administrative-code and data-provider objects): the base library's counted
// base with its count block, biased first strong reference and do-nothing
// hooks.
#pragma once

#include "qtk/refcount.h"

namespace veld {

using RefCountedEntry = qtk::RefBase;

}  // namespace veld
