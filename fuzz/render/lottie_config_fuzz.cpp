// Lottie item configuration JSON from outside bytes, as the host hands it to
// an item's setConfigJson and as a scene item's configuration reaches the
// Lottie component's properties. Whatever the text, the play parameters the item
// keeps pass the setters' checks: a positive speed, a repeat count of -1 or
// at least 1, anchors in [0, 1] and a flip type of 0 to 3; and nothing is
// read outside a buffer (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "map_modules/components/lottie/map_lottie_component.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"

namespace {

constexpr size_t kConfigFuzzMaxBytes = 1 << 16;

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kConfigFuzzMaxBytes) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  veld::CMapLottieComponent component;
  const bool read = component.setConfigJson(text);
  const veld::LottieComponentProps& config = component.getConfig();
  Check(config.flipType >= 0 && config.flipType <= 3);
  if (!read) Check(config.repeatCount == 0 && config.speed == 1.0f);
  // A component over a scene item reads the same text; a reset keeps only
  // the configuration text.
  vitrel::SmartPtr<veld::LottieData> sceneItem = vitrel::MakeSmart<veld::LottieData>();
  sceneItem->configuration = text;
  veld::CMapLottieComponent fromItem(sceneItem);
  Check(fromItem.getConfig().flipType == config.flipType && fromItem.getConfig().endFrame == config.endFrame);
  veld::LottieComponentProps props = config;
  props.reset();
  Check(props.flipType == 0 && props.configStr == config.configStr);

  veld::MapLottieOverlayItem item(0, false);
  item.setConfigJson(text);
  Check(item.playback().getSpeed() > 0.0f);
  const int32_t repeat = item.playback().getRepeatCount();
  Check(repeat == -1 || repeat >= 1);
  float ax = -1.0f, ay = -1.0f;
  item.playback().getAnchor(ax, ay);
  Check(ax >= 0.0f && ax <= 1.0f && ay >= 0.0f && ay <= 1.0f);
  Check(item.playback().getFlipType() >= 0 && item.playback().getFlipType() <= 3);
  return 0;
}
