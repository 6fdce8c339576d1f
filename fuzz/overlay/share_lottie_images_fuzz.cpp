// The shared Lottie card place's image list from outside input: the bytes
// are the place's "resource" JSON, then (after the first NUL) a card
// parameter name and its URI, separated by a further NUL. Whatever the
// input, a refused list leaves nothing behind, every image taken names a
// card parameter whose URI is not "local", and nothing is read outside a
// buffer (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "glyph/resource/uri.h"
#include "map_modules/components/card_places/map_card_places.h"

namespace {

constexpr size_t kShareLottieImagesFuzzMaxBytes = 1 << 14;

void CheckShareLottieImages(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kShareLottieImagesFuzzMaxBytes) return 0;
  const std::string input = fuzz::AsText(data, size);
  const size_t split = input.find('\0');
  const std::string json = input.substr(0, split);
  veld::MapCardPlaceBase::Params params;
  if (split != std::string::npos) {
    const std::string rest = input.substr(split + 1);
    const size_t second = rest.find('\0');
    params[rest.substr(0, second)] = second == std::string::npos ? std::string() : rest.substr(second + 1);
  }
  zrc::LottieReplaceImageList images;
  if (!veld::ParseShareLottieImages(json, &params, &images)) {
    CheckShareLottieImages(images.empty());
    return 0;
  }
  for (const zrc::LottieReplaceImage& image : images) {
    const auto found = params.find(image.name);
    CheckShareLottieImages(found != params.end() && !found->second.empty());
    CheckShareLottieImages(zrc::Uri(found->second).GetScheme() != "local");
  }
  return 0;
}
