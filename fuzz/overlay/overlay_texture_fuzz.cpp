// Overlay icon textures from outside parameter records. The first 16 bytes
// are the record (icon type, anchor, flags, width, height, the two anchor
// ratios as bytes / 100 - 0.5, a data size delta), the rest the icon data:
// encoded PVR, PNG or JPEG, raw RGBA, WEBP pixels or pre-encoded data,
// whatever the type says. Whatever the bytes, a filled texture's pixel
// block covers its padded size, the image lies inside the texture, a
// refused record keeps the previous pixels, an upload hands the pixels
// over, and nothing is read or written outside a buffer (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "fuzz/fuzz_input.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "render/framework/frame_resource_queue.h"

namespace {

constexpr size_t kOverlayTextureFuzzMaxBytes = 1 << 16;

void CheckOverlayTexture(bool ok) {
  if (!ok) abort();
}

void CheckFilled(veld::CMapOverlayTexture& texture) {
  int32_t w = 0, h = 0, tw = 0, th = 0;
  texture.getSize(w, h);
  texture.getTextureSize(tw, th);
  CheckOverlayTexture(w > 0 && h > 0 && w <= veld::kOverlayTextureMaxSide && h <= veld::kOverlayTextureMaxSide);
  CheckOverlayTexture(tw >= w && th >= h);
  CheckOverlayTexture(texture.getPixels() != nullptr && texture.getPixelBytes() > 0);
  const int32_t storage = texture.getStorageCode();
  if (storage == veld::kOverlayStorageRGBA || storage == veld::kOverlayStorageRGB) {
    CheckOverlayTexture(static_cast<int64_t>(texture.getPixelBytes()) == static_cast<int64_t>(tw) * th * storage);
  }
  const veld::OverlayTextureRect r = texture.getRect(10.0f, 20.0f, 1.5f);
  CheckOverlayTexture(std::isfinite(r.left) && std::isfinite(r.bottom) && r.right >= r.left && r.bottom >= r.top);
  float xr = 0, yr = 0;
  texture.getAnchorRatio(xr, yr);
  if (texture.getAnchorType() == veld::kMapOverlayIconAnchorCustom)
    CheckOverlayTexture(xr >= 0 && xr <= 1 && yr >= 0 && yr <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || size > kOverlayTextureFuzzMaxBytes) return 0;
  fuzz::FuzzReader reader(data, size);
  veld::OverlayTextureParam param;
  param.resID = 1;
  param.iconType = reader.Take<uint8_t>() % 9;
  param.anchorType = reader.Take<uint8_t>() % 11;
  const uint8_t flags = reader.Take<uint8_t>();
  param.isGenMipmaps = (flags & 1) != 0;
  param.isRepeat = (flags & 2) != 0;
  param.isPreMulAlpha = (flags & 4) != 0;
  reader.Take<uint8_t>();
  param.width = reader.Take<uint16_t>();
  param.height = reader.Take<uint16_t>();
  param.xRatio = reader.Take<uint8_t>() / 100.0f - 0.5f;
  param.yRatio = reader.Take<uint8_t>() / 100.0f - 0.5f;
  const int16_t sizeDelta = reader.Take<int16_t>();
  reader.Take<uint32_t>();
  const size_t left = reader.Left();
  param.dataBuffer = data + (size - left);
  param.dataSize = static_cast<int32_t>(left) + ((flags & 8) != 0 ? sizeDelta : 0);
  if (param.dataSize < 0 || static_cast<size_t>(param.dataSize) > left) param.dataSize = static_cast<int32_t>(left);

  veld::CMapOverlayTexture texture(nullptr);
  texture.setResID(1, true);
  // A known image first: a refused record must leave it in place.
  uint8_t known[4 * 4 * 4];
  memset(known, 0x5A, sizeof known);
  veld::OverlayTextureParam first;
  first.iconType = veld::kOverlayIconRGBA;
  first.dataBuffer = known;
  first.dataSize = sizeof known;
  first.width = first.height = 4;
  CheckOverlayTexture(texture.setTextureParam(first, false));
  const bool ok = texture.setTextureParam(param, (flags & 16) != 0);
  if (ok) {
    CheckFilled(texture);
  } else if ((flags & 16) == 0) {
    CheckFilled(texture);
    int32_t w = 0, h = 0;
    texture.getSize(w, h);
    CheckOverlayTexture(w == 4 && h == 4 && memcmp(texture.getPixels(), known, sizeof known) == 0);
  }
  if (texture.getPixels() != nullptr) {
    vitrel::ResourceQueue queue(nullptr, false);
    CheckOverlayTexture(texture.uploadTexture(&queue));
    CheckOverlayTexture(texture.getPixels() == nullptr && texture.isUploaded());
  }
  return 0;
}
