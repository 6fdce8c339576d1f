// A Lottie document from outside bytes read into a composition, as the
// player reads what a resource package hands it: the frame range and rate,
// the layer records with their colours, mattes and visibility spans, the
// assets and the markers; then the player's header read and its frames at
// three progresses, each recorded by the layer tree (its shapes made into
// draw objects) and taken over by a draw pass without a render system.
// Whatever the bytes, a composition has a positive frame rate and a frame to
// play, every layer's visibility spans run forward from frame 0, a marker
// is found by its name, and nothing is read outside a buffer (ASan).
#include <cjson/cJSON.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "lottie/layers/lottie_layers.h"
#include "lottie/lottie_composition.h"
#include "lottie/lottie_impl.h"

namespace {

constexpr size_t kDocumentFuzzMaxBytes = 1 << 18;

void CheckDocument(bool ok) {
  if (!ok) abort();
}

struct JsonFree {
  void operator()(cJSON* p) const { cJSON_Delete(p); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kDocumentFuzzMaxBytes) return 0;
  std::unique_ptr<cJSON, JsonFree> root(cJSON_ParseWithLength(reinterpret_cast<const char*>(data), size));
  if (root == nullptr) return 0;
  std::unique_ptr<orvo::lottie::Composition> composition = orvo::lottie::Composition::Parse(root.get());
  if (composition != nullptr) {
    CheckDocument(composition->frameRate > 0.0f && composition->endFrame >= composition->startFrame);
    for (const auto& layer : composition->layers) {
      CheckDocument(!layer->inOutKeyframes.empty() && layer->inOutKeyframes.front().startFrame >= 0.0f);
      CheckDocument(layer->inOutKeyframes.back().endFrame == orvo::lottie::kLottieFrameForever);
      CheckDocument(composition->layerMap.count(layer->index) == 1);
    }
    for (const auto& marker : composition->markers)
      CheckDocument(composition->FindMarker(marker.first) == &marker.second);
  }
  orvo::lottie::LottieImplPtr impl = orvo::lottie::LottieImpl::Create();
  impl->setJson(root.get());
  CheckDocument(((impl->getFlags() & orvo::lottie::kLottieFlagLoaded) != 0) == (composition != nullptr));
  orvo::lottie::LottieRenderParam params;
  impl->setRepeatCount(-1);
  for (const float progress : {0.0f, 0.25f, 1.0f}) {
    impl->updateFrame(&params, -1, progress);
    if (composition == nullptr) continue;
    orvo::lottie::CompositionLayer* root = impl->animation()->rootComposition();
    CheckDocument(root != nullptr);
    root->draw(params, orvo::lottie::kLayerDrawNormal);
    const int32_t frame = impl->getCurrentFrame();
    CheckDocument(frame >= impl->getStartFrame() && frame <= impl->getEndFrame());
  }
  return 0;
}
