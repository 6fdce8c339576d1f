/*
 * Turns named files of the view into images and textures. A reader delivers raw bytes, the decoder
 * makes four-byte pixels of them, and the texture lookup keeps the outcome with the resource
 * manager, success and failure alike. The same reading path also serves as the manager's image
 * source, with a file name built from kind and id.
 */
#include "junction/cross_resource_files.h"

#include <stdlib.h>

#include <utility>

#include "glyph/resource/map_image.h"
#include "junction/cross_item_renderers.h"
#include "junction/cross_log.h"

std::string CrossProviderImageName(uint32_t id, int32_t kind) {
  return "VM3DRes/image_" + std::to_string(kind) + "_" + std::to_string(id) + ".png";
}

bool DecodeCrossImage(const std::vector<uint8_t>& bytes, CrossImage* out) {
  if (out == nullptr || bytes.empty() || bytes.size() > kCrossMaxImageFileBytes) return false;
  zrc::CZvImageDecoder::DecodeImageDataResult decoded =
      zrc::CZvImageDecoder::decodeImageData(bytes.data(), bytes.size());
  const int32_t width = decoded.desc.width;
  const int32_t height = decoded.desc.height;
  if (decoded.pixels == nullptr || width <= 0 || height <= 0 || width > kCrossMaxImageSide ||
      height > kCrossMaxImageSide) {
    return false;
  }
  // The size limits above cap this at 4096 * 4096 * 4 bytes, 64 MiB. The decoder's buffer must
  // hold at least that much before it is copied; extra bytes behind the pixels are ignored.
  const size_t length = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  if (decoded.length < length) return false;
  out->pixels.assign(decoded.pixels, decoded.pixels + length);
  out->width = width;
  out->height = height;
  out->format = kCrossImageRgba;
  return true;
}

bool ReadCrossImage(const CrossResourceReader& reader, const std::string& name, CrossImage* out) {
  if (!reader) return false;
  std::vector<uint8_t> bytes;
  if (!reader(kCrossResourceGroup, name, &bytes)) return false;
  return DecodeCrossImage(bytes, out);
}

CZvVectorCrossRenderResourceManager::ImageSource CrossImageSourceFromFiles(CrossResourceReader reader) {
  // An empty source, not a wrapper round an empty reader, keeps HasImageSource false.
  if (!reader) return CZvVectorCrossRenderResourceManager::ImageSource();
  return [reader = std::move(reader)](uint32_t id, int32_t kind, CrossImage* out) {
    return ReadCrossImage(reader, CrossProviderImageName(id, kind), out);
  };
}

vitrel::SmartPtr<vitrel::Texture> GetResourceFileTexture(vitrel::RenderSystem* rs,
                                                         CZvVectorCrossRenderResourceManager* resources,
                                                         const CrossResourceReader& reader, const std::string& name) {
  if (rs == nullptr || resources == nullptr || name.empty()) return nullptr;
  vitrel::SmartPtr<vitrel::Texture> cached = resources->FindTexture(CrossTextureKey(name));
  // For a name noted as missing, cached is null here, so the file is not read and decoded again on
  // each layout pass. ClearTextures forgets these notes and lets the next request try once more.
  if (cached || resources->IsMissingName(name)) return cached;
  CrossImage image;
  if (!ReadCrossImage(reader, name, &image)) {
    if (resources->NoteMissingName(name)) {
      CROSS_LOGI(kCrossLogTagService, "[this=%p]junction image %s is not in the view's resources",
                 static_cast<void*>(resources), name.c_str());
    }
    return nullptr;
  }
  return CreateJunctionTexture(rs, resources, name, image);
}
