// What a traffic layer hands its traffic batch meshes when it lays them out:
// the per-build inputs read from the view's framework and layout fields, and
// the traffic band texture (texture 9 of the map-core texture component)
// that every traffic line item samples.
//
// The band texture is 8 x 8 texels. Its rows are the traffic bands: band
// index b (1..6) is read at v = TrafficBandValue(b), the centre of row
// (b mod 6); rows 6 and 7 are unused and transparent. Across (u) the traffic
// technique stretches the band part of the texture, u from 0.75 up, over
// the road; texels left of it (the part the technique maps the inner side
// of a narrowed road to) are transparent.
#pragma once

#include <stdint.h>

#include "map_base/core/item/render_item_contract.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "map_base/roads/effect/traffic_batch_mesh.h"
#include "render/base/ref_counted.h"
#include "render/system/texture.h"

namespace vitrel {
class Framework;
class RenderSystem;
}  // namespace vitrel

namespace maco {

class RenderBatchSet;

// The build inputs of one traffic layout: the line scale (engine float 2),
// the traffic scheme (integer engine state 39), the tile batch record's
// layout flags and the layout pass kind of `fields`, and the grid key of the
// traffic data. Texture and parameter buffer flags stay false: the mesh's
// Layout sets them from what it is given.
TrafficBuildInput ReadTrafficBuildInput(const EffectLayoutFields& fields, uint64_t grid_key);

// Stages the parts of `mesh` in `buffers`: sizes both buffers from the
// mesh's AddSizes, then writes every part through WriteBuffers (each part's
// offsets are set and its copies freed). `immediate` as RenderBatchSet's
// (true on the render thread only). False when the mesh holds nothing, the
// sizes pass 32 bits, or a buffer refuses its size or a write.
bool StageTrafficMesh(TrafficBatchMesh* mesh, RenderBatchSet* buffers, bool immediate);

// The 8 x 8 RGBA texels of the band texture for the colours of bands 1..6
// (0xAARRGGBB each), row 0 first.
void FillTrafficBandTexels(const uint32_t (&band_argb)[kTrafficBandCount],
                           uint8_t (&texels)[kTrafficBandTextureSize * kTrafficBandTextureSize * 4]);

// Creates the band texture on `render_system` (linear filtering, clamped).
// Null without a render system or when the texture cannot be made.
vitrel::SmartPtr<vitrel::Texture> CreateTrafficBandTexture(vitrel::RenderSystem* render_system,
                                                           const uint32_t (&band_argb)[kTrafficBandCount]);

}  // namespace maco
