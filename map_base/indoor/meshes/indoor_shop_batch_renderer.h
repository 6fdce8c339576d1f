// The renderers of a shop batch: one palette renderer of the technique
// library's colour-index family (the building parts' material) per
// uploaded geometry of every part and per outline geometry, each reading
// its vertex position and colour slot from the batch's buffers and its 32
// colours from one colour role of the batch material.
//
// Made on the logic thread during layout, drawn by the render pipeline.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/indoor/indoor_record_constants.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

class EffectRenderer;
class IndoorShopBatch;
class IndoorShopBatchMaterial;
class MaterialData;
struct IndoorShopGeometry;

// The colour role each part draws with (flat, top, side: the fourth, the
// first and the third style colour) and the outlines' (the fifth).
inline constexpr int32_t kIndoorShopPartRole[kIndoorShopParts] = {0, 3, 1};
inline constexpr int32_t kIndoorShopOutlineRole = 2;

// The renderers of `batch` appended to `out`; their count. None before the
// batch is uploaded, without a framework or when the framework has no
// material of the building parts. `material_data` keeps the framework's
// material between calls.
int32_t MakeIndoorShopBatchRenderers(vitrel::Framework* framework, const IndoorShopBatch& batch,
                                     const IndoorShopBatchMaterial& material,
                                     vitrel::SmartPtr<MaterialData>* material_data,
                                     std::vector<vitrel::SmartPtr<EffectRenderer>>* out);

// One geometry's renderer with the colours of `role`, reading the vertices
// of `vertex_source` when given (an outline's side geometry); null when the
// geometry has no GPU buffers or no primitives, or the renderer cannot be
// made.
vitrel::SmartPtr<EffectRenderer> MakeIndoorShopGeometryRenderer(vitrel::Framework* framework,
                                                                const IndoorShopGeometry& geometry,
                                                                const IndoorShopBatchMaterial& material, int32_t role,
                                                                vitrel::SmartPtr<MaterialData>* material_data,
                                                                const IndoorShopGeometry* vertex_source = nullptr);

}  // namespace maco
