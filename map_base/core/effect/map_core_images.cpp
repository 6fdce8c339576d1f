/*
 * Turns a resource number into a GPU texture over several calls, with no waiting on the render
 * side. Get drives one table entry per number: the first call loads and decodes the bytes and
 * queues the upload, a later call queues the sampler change once the resource is ready, and a call
 * after that wraps the finished texture and keeps it. Callers therefore have to go on asking while
 * the answer is kLoading. The entries and the source share one mutex, and an entry that reaches
 * kNone stays there.
 */
#include "map_base/core/effect/map_core_images.h"

#include <string.h>

#include <utility>

#include "qtk/codec/image_decoder.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/graphics_resource.h"
#include "render/pipeline/render_targets.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace maco {

namespace {

constexpr int32_t kMapCoreImageTraceId = 11;
constexpr size_t kRgbaBytes = 4;
constexpr size_t kRgbBytes = 3;
constexpr uint8_t kOpaque = 255;
// Linear filtering, clamped at the edges (images) or repeated (textures,
// which run along a line).
constexpr uint32_t kSamplerLinear = 11;
constexpr uint32_t kSamplerClamp = 3;
constexpr uint32_t kSamplerRepeat = 1;

// One wrap mode serves all three axes, so a table either clamps or repeats throughout.
vitrel::SamplerDesc Sampler(uint32_t wrap) {
  vitrel::SamplerDesc sampler;
  sampler.filter = kSamplerLinear;
  sampler.wrap_s = sampler.wrap_t = sampler.wrap_r = wrap;
  return sampler;
}

}  // namespace

MapCoreTextureTable::MapCoreTextureTable(int32_t kind, const vitrel::SamplerDesc& sampler)
    : kind_(kind), sampler_(sampler) {}

MapCoreTextureTable::~MapCoreTextureTable() = default;

// Entries already in the table are left alone, including those marked none: a number that failed
// under the old source is not looked up again in the new one.
void MapCoreTextureTable::SetSource(MapCoreResourceSource source) {
  std::lock_guard<std::mutex> lock(mutex_);
  source_ = std::move(source);
}

// Runs with mutex_ held by Get, and calls the source under it. A source that called Get or
// SetSource on the same table would lock the same mutex twice. The entry is written only at the
// end, so a failed load leaves it unchanged.
bool MapCoreTextureTable::Load(int32_t id, Entry* entry) {
  std::vector<uint8_t> own;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  // An installed source replaces the defaults entirely: when it has no bytes for a number, the
  // load fails instead of falling back to the built-in resource.
  if (source_) {
    if (!source_(kind_, id, &own) || own.empty()) return false;
    bytes = own.data();
    length = own.size();
  } else if (!FindDefaultMapCoreResource(kind_, id, &bytes, &length)) {
    return false;
  }
  // The decoder takes a 32-bit length, so a longer buffer is refused before the cast could cut it
  // short.
  if (bytes == nullptr || length == 0 || length > UINT32_MAX) return false;
  vitrel::ImageDecoder decoder;
  if (!decoder.CreateFromData(bytes, static_cast<uint32_t>(length)) || decoder.width == 0 || decoder.height == 0) {
    return false;
  }
  // Every texture of the table is RGBA: a decoded RGB image gains an
  // opaque alpha.
  const size_t texels = static_cast<size_t>(decoder.width) * decoder.height;
  std::vector<uint8_t> rgba(texels * kRgbaBytes);
  const auto* pixels = static_cast<const uint8_t*>(decoder.pixels.data());
  if (decoder.format == vitrel::kPixelFormatRGBA8 && decoder.pixels.size() >= rgba.size()) {
    // Input rows are row_size bytes apart, which may be more than the pixels need, while output
    // rows are packed tight; hence the copy goes row by row.
    for (size_t row = 0; row < decoder.height; ++row) {
      memcpy(&rgba[row * decoder.width * kRgbaBytes], pixels + row * decoder.row_size, decoder.width * kRgbaBytes);
    }
  } else if (decoder.format == vitrel::kPixelFormatRGB8 && decoder.pixels.size() >= texels * kRgbBytes) {
    // Both strides differ here. With a width of 5 and a row_size of 16, row 2 is read from byte 32
    // and written at byte 40 (2 x 5 x 4).
    for (size_t row = 0; row < decoder.height; ++row) {
      const uint8_t* in = pixels + row * decoder.row_size;
      uint8_t* out = &rgba[row * decoder.width * kRgbaBytes];
      for (size_t x = 0; x < decoder.width; ++x) {
        out[x * kRgbaBytes + 0] = in[x * kRgbBytes + 0];
        out[x * kRgbaBytes + 1] = in[x * kRgbBytes + 1];
        out[x * kRgbaBytes + 2] = in[x * kRgbBytes + 2];
        out[x * kRgbaBytes + 3] = kOpaque;
      }
    }
  } else {
    // Any other pixel format, or too few decoded bytes, fails the load, and Get then marks the
    // number as none.
    return false;
  }
  vitrel::ImageData image;
  image.width = decoder.width;
  image.height = decoder.height;
  image.format = vitrel::kPixelFormatRGBA8;
  if (!image.data.Attach(rgba.data(), static_cast<uint32_t>(rgba.size()))) return false;
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
  // Initialize copies the pixels.
  if (!resource->Initialize(nullptr, image, false, kMapCoreImageTraceId)) return false;
  entry->resource = resource;
  entry->width = decoder.width;
  entry->height = decoder.height;
  return true;
}

// Only a commit the queue accepts counts as an attempt; a missing framework or queue uses none up.
bool MapCoreTextureTable::Commit(vitrel::Framework* framework, Entry* entry) {
  vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
  if (queue == nullptr || !queue->Commit(entry->resource.Get(), true)) return false;
  ++entry->attempts;
  return true;
}

MapCoreImageState MapCoreTextureTable::Get(vitrel::Framework* framework, int32_t id,
                                           vitrel::SmartPtr<vitrel::RenderTexture>* texture) {
  // Clearing the output first means that every answer other than kReady leaves the caller with a
  // null texture.
  if (texture != nullptr) texture->Reset();
  std::lock_guard<std::mutex> lock(mutex_);
  // The lookup creates an empty entry for a number not seen before, and that empty entry is what
  // leads to the load below.
  Entry& entry = entries_[id];
  if (entry.none) return MapCoreImageState::kNone;
  if (entry.texture) {
    if (texture != nullptr) *texture = entry.texture;
    return MapCoreImageState::kReady;
  }
  if (!entry.resource) {
    if (!Load(id, &entry)) {
      entry.none = true;
      return MapCoreImageState::kNone;
    }
    // Without an accepted commit the resource is dropped but the number is not marked none, so the
    // next call loads and decodes it again.
    if (!Commit(framework, &entry)) entry.resource.Reset();
    return MapCoreImageState::kLoading;
  }
  const int32_t state = entry.resource->GetState();
  if (state == vitrel::kResourceCreated && entry.resource->IsReady()) {
    if (!entry.sampler_set) {
      // A sampler change needs the texture: it goes with a second creation
      // step.
      entry.sampler_set = entry.resource->SetSampler(sampler_) && Commit(framework, &entry);
      return MapCoreImageState::kLoading;
    }
    vitrel::SmartPtr<vitrel::Texture> made = entry.resource->GetTexture();
    if (!made) {
      entry.none = true;
      return MapCoreImageState::kNone;
    }
    // Built once and kept in the entry, so later calls for this number hand out the same render
    // texture.
    entry.texture =
        vitrel::MakeSmart<vitrel::RenderTexture>(false, vitrel::kFormatCodeRGBA8, entry.width, entry.height, sampler_,
                                                 false, vitrel::kRenderTextureUsageColor, made.Get());
    if (texture != nullptr) *texture = entry.texture;
    return MapCoreImageState::kReady;
  }
  // Also covers a resource that is created but not yet ready.
  if (state != vitrel::kResourceNotCreated) return MapCoreImageState::kLoading;
  // Dropped before the render side made it: again, a few times.
  if (entry.attempts >= kCreateAttempts || !Commit(framework, &entry)) {
    // The resource is let go with the verdict, since a none entry answers before anything looks at
    // it.
    entry.resource.Reset();
    entry.none = true;
    return MapCoreImageState::kNone;
  }
  return MapCoreImageState::kLoading;
}

// The kind passed here selects which resources Load asks for, so the same number can name an image
// in one table and a different texture in the other.
MapCoreImageComponent::MapCoreImageComponent() : MapCoreTextureTable(kMapCoreResourceImage, Sampler(kSamplerClamp)) {}

MapCoreTextureComponent::MapCoreTextureComponent()
    : MapCoreTextureTable(kMapCoreResourceTexture, Sampler(kSamplerRepeat)) {}

vitrel::SmartPtr<MapCoreImageComponent> GetMapCoreImages(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).FindOrAdd(kMapCoreImageService,
                                                   [] { return vitrel::MakeSmart<MapCoreImageComponent>(); });
}

vitrel::SmartPtr<MapCoreTextureComponent> GetMapCoreTextures(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).FindOrAdd(kMapCoreTextureService,
                                                   [] { return vitrel::MakeSmart<MapCoreTextureComponent>(); });
}

}  // namespace maco
