// Lottie content from outside bytes, as an effect bundle hands it to the
// Lottie wrapper. The first byte chooses the path: 0 mod 3 takes the rest
// as play-parameter JSON (read, then applied to a loaded animation), 1 mod 3
// as an animation document, 2 mod 3 as a resource package (its first
// document, its custom layer sizes and the images its asset names point to;
// no bytes give no package and so no image source). A loaded animation is
// then played at three progresses and once by time. Whatever the bytes, a
// loaded animation's frame lies in its range, the reader sets only the flags
// it knows, and nothing is read outside a buffer (ASan).
#include <cjson/cJSON.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "fuzz/fuzz_input.h"
#include "lottie/lottie_archive_reader.h"
#include "lottie/lottie_json.h"
#include "lottie/lottie_render_param.h"
#include "lottie/map_lottie_wrapper.h"

namespace {

constexpr size_t kLottieFuzzMaxBytes = 1 << 18;
constexpr uint32_t kStyleFlags = orvo::lottie::LottiePlayParams::kAllFlags;
constexpr char kBaseAnimation[] = R"({"ip":0,"op":90,"fr":30,"w":64,"h":64})";

void CheckStyle(bool ok) {
  if (!ok) abort();
}

void CheckState(const zrc::CMapLottieWrapper& wrapper) {
  const zrc::LottieFrameInfo info = wrapper.GetFrameInfo(0);
  if (info.frame == -1) return;
  const orvo::lottie::LottieImpl& impl = *wrapper.player();
  CheckStyle(info.minFrame >= impl.getStartFrame() && info.minFrame <= info.lastFrame &&
             info.lastFrame <= impl.getEndFrame());
  CheckStyle(info.frame >= info.minFrame && info.frame <= info.lastFrame);
  CheckStyle(wrapper.TestStateInRange(0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kLottieFuzzMaxBytes) return 0;
  fuzz::FuzzReader reader(data, size);
  const uint8_t mode = reader.Take<uint8_t>();
  const uint8_t* rest = data + 1;
  const size_t length = size - 1;
  vitrel::SmartPtr<zrc::CMapLottieWrapper> wrapper = zrc::CMapLottieWrapper::Create();
  switch (mode % 3) {
    case 0: {
      orvo::lottie::LottiePlayParams style;
      const bool parsed = orvo::lottie::ParsePlayParams(reinterpret_cast<const char*>(rest), length, &style);
      CheckStyle(parsed || style.flags == 0);
      CheckStyle((style.flags & ~kStyleFlags) == 0);
      CheckStyle(wrapper->LoadFromJson(kBaseAnimation));
      CheckStyle(wrapper->ApplyStyleJson(fuzz::AsText(rest, length)) == parsed);
      break;
    }
    case 1:
      wrapper->LoadFromJson(fuzz::AsText(rest, length));
      break;
    default: {
      const bool loaded = wrapper->LoadFromData(rest, length, nullptr);
      orvo::lottie::LottieResourceSource* source = wrapper->player()->getTextureLoader();
      // No bytes are no archive: nothing is loaded and no image source set.
      // Any bytes give the player an image source over them.
      if (length == 0) {
        CheckStyle(!loaded && source == nullptr);
        break;
      }
      CheckStyle(source != nullptr);
      // The asset names an animation would use.
      std::map<std::string, orvo::lottie::LottieDocument> documents;
      orvo::lottie::ReadPackageDocuments(rest, length, &documents);
      for (const auto& named : documents) {
        const cJSON* assets = cJSON_GetObjectItemCaseSensitive(named.second.get(), "assets");
        const cJSON* asset = nullptr;
        cJSON_ArrayForEach(asset, assets) {
          const cJSON* file = cJSON_GetObjectItemCaseSensitive(asset, "p");
          if (!cJSON_IsString(file) || file->valuestring == nullptr) continue;
          std::shared_ptr<orvo::lottie::LottieImageAsset> image = source->GetImage(file->valuestring);
          if (image == nullptr) continue;
          const size_t bpp = image->format == orvo::lottie::LottieImageAsset::kFormatRGBA ? 4 : 3;
          CheckStyle(image->pixels.size() == size_t{image->width} * image->height * bpp);
        }
      }
      for (const auto& layer : wrapper->player()->animation()->getLayerSizes()) {
        CheckStyle(layer.width == layer.width && layer.height == layer.height);  // never NaN
      }
      break;
    }
  }
  CheckState(*wrapper);
  // Three explicit progresses and one time-driven frame keep the frame in
  // the composition.
  orvo::lottie::LottieImpl* impl = wrapper->player();
  orvo::lottie::LottieRenderParam params;
  impl->setRepeatCount(-1);
  for (const float progress : {0.0f, 0.5f, 1.7f}) {
    impl->updateFrame(&params, -1, progress);
    if (impl->getFlags() & orvo::lottie::kLottieFlagLoaded) {
      CheckStyle(impl->getCurrentFrame() >= impl->getStartFrame() && impl->getCurrentFrame() <= impl->getEndFrame());
    }
  }
  impl->updateFrame(&params, 1000, -1.0f);
  // The playback calls keep the frame in range whatever was loaded.
  wrapper->Seek(static_cast<float>(mode) / 255.0f);
  wrapper->SetMinFrame(mode);
  wrapper->SetCurrentFrame(mode / 2);
  wrapper->Stop(1);
  CheckState(*wrapper);
  return 0;
}
