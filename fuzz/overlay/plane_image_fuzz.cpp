// Junction picture and background of the screen plane item: one kind byte
// each, the raw width and height (16 bits each), the picture's length (32
// bits), then the picture's bytes and the background's. Whatever the
// bytes: a merge that succeeds hands the cache exactly width x height x 4
// opaque RGBA bytes under the picture's id, and a refused one creates
// nothing; no read or write leaves the given buffers (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "fuzz/fuzz_input.h"
#include "overlay/core/map_plane_overlay_item.h"

namespace {

constexpr size_t kPlaneFuzzMaxBytes = 1 << 16;
constexpr int32_t kPlaneFuzzPictureId = 7;

void CheckPlaneImage(bool ok) {
  if (!ok) abort();
}

class CountingCache : public veld::IMapOverLayTextureCache {
 public:
  int32_t createTexture(veld::OverlayTextureParam& param, int64_t) override {
    ++creates;
    CheckPlaneImage(param.iconType == veld::kOverlayIconRGBA);
    CheckPlaneImage(static_cast<int64_t>(param.dataSize) == static_cast<int64_t>(param.width) * param.height * 4);
    for (int32_t i = 3; i < param.dataSize; i += 4) CheckPlaneImage(param.dataBuffer[i] == veld::kPlaneOpaqueAlpha);
    return param.resID;
  }
  bool updateTexture(veld::OverlayTextureParam&, int64_t) override { return false; }
  bool destroyTexture(int64_t) override { return false; }
  vitrel::SmartPtr<veld::IOverlayTexture> findTexture(int64_t) override {
    return vitrel::SmartPtr<veld::IOverlayTexture>();
  }
  void destroyTextures(int32_t) override {}
  void uploadTextures(veld::IMapView*) override {}
  uint32_t getCapacity() const override { return 0; }
  uint32_t getTextureCount() const override { return 0; }
  void releasePendingTextures() override {}
  int creates = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kPlaneFuzzMaxBytes) return 0;
  fuzz::FuzzReader reader(data, size);
  const int32_t pictureKind = reader.Take<uint8_t>() % 4;
  const int32_t backgroundKind = reader.Take<uint8_t>() % 4;
  const int32_t width = reader.Take<uint16_t>();
  const int32_t height = reader.Take<uint16_t>();
  const uint32_t pictureLength = reader.Take<uint32_t>();
  const size_t left = reader.Left();
  const size_t split = pictureLength < left ? pictureLength : left;
  // Copies of exactly their length, so ASan sees every overread.
  const uint8_t* rest = data + (size - left);
  std::vector<uint8_t> picture(rest, rest + split);
  std::vector<uint8_t> background(rest + split, rest + left);

  veld::OverlayTextureParam p;
  p.resID = kPlaneFuzzPictureId;
  p.dataBuffer = picture.data();
  p.dataSize = static_cast<int32_t>(picture.size());
  p.iconType = pictureKind;
  p.width = width;
  p.height = height;
  veld::OverlayTextureParam b = p;
  b.resID = 1;
  b.dataBuffer = background.data();
  b.dataSize = static_cast<int32_t>(background.size());
  b.iconType = backgroundKind;

  veld::MapPlaneOverLayItem item(0, false);
  CountingCache cache;
  const bool merged = item.SetCrossImageData(p, b, &cache);
  CheckPlaneImage(cache.creates == (merged ? 1 : 0));
  CheckPlaneImage(item.getTextureResId() == (merged ? kPlaneFuzzPictureId : veld::kPlaneNoTexture));
  return 0;
}
