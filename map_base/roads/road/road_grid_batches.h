// The line batches of a road grid resource for the road layout nodes,
// without the grid's headers (their style parameter shares its name with
// the layout rules').
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace vitrel {
class GraphicsResource;
}

namespace maco {

class LayoutRuleBase;

// When `resource` is a road grid resource: appends its plain batches whose
// road class has a non-zero entry in `class_flags` and answers true; false
// (nothing appended) for any other resource.
bool CollectRoadGridBatches(vitrel::GraphicsResource* resource, const uint8_t* class_flags, size_t flag_count,
                            std::vector<LayoutRuleBase*>* out);
// When `resource` is a road grid resource: appends its batches of z-level
// `z` and answers true; false for any other resource.
bool CollectRoadGridZLevel(vitrel::GraphicsResource* resource, int32_t z, std::vector<LayoutRuleBase*>* out);

}  // namespace maco
