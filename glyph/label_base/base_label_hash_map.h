// The label map of one refresh: every label of the view under its 64-bit
// label key, each entry holding a shared reference to the label item. The
// label collector fills one, the labels manager keeps its collect and
// current maps in it, and the label collision mediator reads the key sets
// the manager selects from it.
//
// Threads: the logic thread of the view owns every map; the references
// themselves are counted atomically.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "glyph/label_base/base_label_item.h"
#include "render/base/ref_counted.h"

namespace veld {

// A shared reference to a label item.
using BaseLabelItemRef = vitrel::SmartPtr<BaseLabelItem>;

// Label key -> label.
using BaseLabelHashMap = std::unordered_map<uint64_t, BaseLabelItemRef>;

}  // namespace veld
