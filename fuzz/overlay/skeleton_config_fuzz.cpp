// The skeleton configuration document from outside text: read over the
// defaults and over a configuration read before. Whatever the text, the
// action lists stay parallel, the scale table holds only map levels and a
// scale is finite wherever the table's values are, and a reset gives the
// defaults back.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <cmath>
#include <string>

#include "fuzz/fuzz_input.h"
#include "map_modules/components/map_skeleton_config.h"

namespace {

constexpr size_t kSkeletonConfigFuzzMaxBytes = 1 << 15;
constexpr double kSkeletonZooms[] = {-3.0, 0.0, 4.5, 15.0, 18.99, 30.0, 31.5};

void CheckSkeletonConfig(bool ok) {
  if (!ok) abort();
}

void CheckConfig(const veld::CMapSkeletonConfig& config) {
  CheckSkeletonConfig(config.actionNames().size() == config.repeatTimes().size());
  CheckSkeletonConfig(!config.hasActions() || !config.actionNames().empty());
  bool finite = true;
  for (const auto& entry : config.zoomScale()) {
    CheckSkeletonConfig(entry.first >= veld::kSkeletonScaleMinLevel && entry.first <= veld::kSkeletonScaleMaxLevel);
    finite = finite && std::isfinite(entry.second);
  }
  for (double zoom : kSkeletonZooms) {
    const float scale = config.scaleAtZoom(zoom);
    if (finite) CheckSkeletonConfig(std::isfinite(scale));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kSkeletonConfigFuzzMaxBytes) return 0;
  const std::string text = fuzz::AsText(data, size);
  veld::CMapSkeletonConfig fresh;
  fresh.parseJson(text);
  CheckConfig(fresh);

  veld::CMapSkeletonConfig earlier;
  earlier.parseJson(R"({"actions":[{"actionName":"walk","repeatTimes":2}],"scaleDesc":"3,20,1.5"})");
  earlier.parseJson(text);
  CheckConfig(earlier);

  earlier.reset();
  CheckSkeletonConfig(earlier.frameRate() == -1 && earlier.zoomScale().empty() && earlier.actionNames().empty());
  return 0;
}
