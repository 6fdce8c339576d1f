// The junction view's named resource files: the images of resource group
// 10 ("VM3DRes/..." below the view's resource directory), which the view's
// resource provider reads for the junction scene and the junction-view
// overlay alike. The provider images by id and kind are files of the same
// group ("VM3DRes/image_<kind>_<id>.png").
//
// Threads: the reader is called on the view's logic thread (the layout
// pass); it guards its own source.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "junction/cross_render_resources.h"

// The resource group of the junction view's images.
inline constexpr int32_t kCrossResourceGroup = 10;
// The largest image file and image the junction view reads.
inline constexpr size_t kCrossMaxImageFileBytes = 16u << 20;
inline constexpr int32_t kCrossMaxImageSide = 4096;

// Fills `bytes` with the file `name` of resource group `group`; false when
// the view has none.
using CrossResourceReader = std::function<bool(int32_t group, const std::string& name, std::vector<uint8_t>* bytes)>;

// The file name of the provider image `id` of `kind`.
std::string CrossProviderImageName(uint32_t id, int32_t kind);
// Decodes a PNG or JPEG file into a four-byte image; false for bytes that
// do not decode, an empty image or one larger than kCrossMaxImageSide.
bool DecodeCrossImage(const std::vector<uint8_t>& bytes, CrossImage* out);
// Reads and decodes the image `name` of the junction view's group.
bool ReadCrossImage(const CrossResourceReader& reader, const std::string& name, CrossImage* out);
// The resource manager's image source over the view's files.
CZvVectorCrossRenderResourceManager::ImageSource CrossImageSourceFromFiles(CrossResourceReader reader);

namespace vitrel {
class RenderSystem;
class Texture;
}  // namespace vitrel

// The texture of the named image `name` of the view's files, cached in
// `resources` under the name; null when the view has no such file or it
// does not decode (logged once per name and manager).
vitrel::SmartPtr<vitrel::Texture> GetResourceFileTexture(vitrel::RenderSystem* rs,
                                                         CZvVectorCrossRenderResourceManager* resources,
                                                         const CrossResourceReader& reader, const std::string& name);
