// Raster data blobs of the raster overlay item: a CRC-32 of the rest, the
// bound, 18 opacity bytes, a PNG length and the PNG. Whatever the bytes: a
// blob too short or with a wrong checksum changes nothing on the item; an
// accepted header sets exactly its bound and opacities; an image is taken
// only when its length matches the size, and then decodes or is refused
// without reading outside the blob (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "overlay/core/map_raster_overlay_item.h"
#include "overlay/core/render/map_overlay_texture.h"

namespace {

constexpr size_t kRasterBlobFuzzMaxBytes = 1 << 16;

void CheckRasterOverlayBlob(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kRasterBlobFuzzMaxBytes) return 0;
  const int32_t n = static_cast<int32_t>(size);
  veld::RasterBlob blob;
  const veld::RasterBlobResult result = veld::ParseRasterBlob(data, n, blob);
  if (result == veld::RasterBlobResult::kOk) {
    CheckRasterOverlayBlob(static_cast<uint64_t>(blob.pngLength) + veld::kRasterBlobHeaderSize == size);
    CheckRasterOverlayBlob(blob.png == data + veld::kRasterBlobHeaderSize);
  } else {
    CheckRasterOverlayBlob(blob.png == nullptr);
  }

  auto item = vitrel::MakeSmart<veld::MapRasterOverlayItem>(0, false);
  const vitrel::Rectd before = item->getRasterBound();
  item->setRasterData(data, n);
  const vitrel::Rectd after = item->getRasterBound();
  const bool applied = result == veld::RasterBlobResult::kOk || result == veld::RasterBlobResult::kBadPngLength;
  if (applied) {
    CheckRasterOverlayBlob(after.minX == blob.bound.minX && after.minY == blob.bound.minY &&
                           after.maxX == blob.bound.maxX && after.maxY == blob.bound.maxY);
    for (int32_t i = 0; i < veld::kRasterBlobAlphaCount; ++i)
      CheckRasterOverlayBlob(item->getRasterAlpha(i + veld::kRasterFirstSettableLevel) == blob.alphas[i]);
  } else {
    CheckRasterOverlayBlob(memcmp(&before, &after, sizeof(before)) == 0);
    for (int32_t level = 0; level < veld::kRasterLevelCount; ++level)
      CheckRasterOverlayBlob(item->getRasterAlpha(level) == 0.0f);
  }
  const bool pngTaken = result == veld::RasterBlobResult::kOk && blob.pngLength >= veld::kRasterMinPngSize;
  CheckRasterOverlayBlob(item->getPendingPngSize() == (pngTaken ? static_cast<int32_t>(blob.pngLength) : 0));
  // Without a view nothing is drawn and no texture is made.
  item->Layout(nullptr);
  CheckRasterOverlayBlob(!item->DoLoadTextureFunc(nullptr));
  if (pngTaken) {
    auto texture = vitrel::MakeSmart<veld::CMapOverlayTexture>(nullptr);
    veld::OverlayTextureParam param;
    param.dataBuffer = blob.png;
    param.dataSize = static_cast<int32_t>(blob.pngLength);
    param.iconType = veld::kOverlayIconPNG;
    if (texture->setTextureParam(param, true)) {
      int32_t w = 0, h = 0;
      texture->getSize(w, h);
      CheckRasterOverlayBlob(w > 0 && h > 0);
    }
  }
  return 0;
}
