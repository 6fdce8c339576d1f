// Vector-tile bodies as a tile provider answers them: decoded, projected
// into a tile's world units and matched against style rules. Whatever the
// bytes, nothing is read outside them (ASan), every ring comes back
// closed, and every projected point is finite.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "OrvoCommon/style/vector_layer_style.h"
#include "OrvoCommon/tile/mvt_tile_reader.h"

namespace {

constexpr size_t kMvtFuzzMaxBytes = 1 << 20;

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMvtFuzzMaxBytes) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exact size: a read past the end shows
  const VectorTileLayers layers = DecodeVectorTile(bytes.data(), bytes.size());
  for (const auto& layer : layers) {
    Check(layer->extent != 0 && !layer->features.empty());
    for (const auto& feature : layer->features) {
      Check(feature->properties != nullptr);
      if (feature->type == kMvtGeometryPolygon) {
        Check(feature->points.size() >= 2);
        Check(feature->points.front().x == feature->points.back().x &&
              feature->points.front().y == feature->points.back().y);
      }
      orvo_common::StyleRuleMatches("kind", orvo_common::kStyleRuleLessOrEqual, "12", *feature->properties);
      orvo_common::StyleRuleMatches("class", 0, "river", *feature->properties);
    }
  }
  for (const auto& layer : ProjectVectorTile(layers, 6743, 3104, 13)) {
    for (const auto& feature : layer->features) {
      Check(feature->inWorld);
      for (const VectorTilePoint& p : feature->points) Check(isfinite(p.x) && isfinite(p.y));
    }
  }
  return 0;
}
