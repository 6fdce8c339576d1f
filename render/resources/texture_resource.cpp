/*
 * Stores an image or texture handed over by a caller and turns it into GPU storage when Create
 * runs. Initialize, InitializeShared, BindShared and SetTexture choose mode_, which decides
 * whether Create goes through CreateImpl, CreateShared or a plain bind. Updates gather in updates_
 * until UpdateImpl replays them in queue order, and a queued image goes back through CreateImpl.
 * BuildDesc checks the pixel bytes before either creation path hands them over, and gpu_bytes_
 * remembers the last counted size so that a re-creation reports only the difference.
 */
#include "render/resources/texture_resource.h"

#include <utility>

#include "render/base/breadcrumb.h"
#include "render/base/log.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace vitrel {

namespace {

// Next mipmap extent: halved above 3, else 1.
uint32_t TextureResourceNextExtent(uint32_t extent) { return extent > 3 ? extent / 2 : 1; }

// Looks at extents and format but not at the pixel bytes, so an image without data passes;
// BuildDesc compares the byte count later.
bool TextureResourceImageValid(const ImageData& image) {
  return image.width != 0 && image.height != 0 && image.format != kPixelFormatInvalid;
}

}  // namespace

// A field added to ImageData must be added to this list too, or copies silently get its default
// value. Since this constructor suppresses the implicit move, moving an ImageData also lands here,
// which is why the queue passes images by unique_ptr.
ImageData::ImageData(const ImageData& other)
    : data(other.data),
      width(other.width),
      height(other.height),
      mip_levels(other.mip_levels),
      format(other.format),
      unpack_alignment(other.unpack_alignment),
      role(other.role) {}

namespace {

constexpr uint64_t kCubeFaceCount = 6;

}  // namespace

// An 8x4 image with mip_levels 3 adds up 8x4, 4x2, 2x1 and 1x1. Without mipmap only the 8x4 level
// counts, whatever mip_levels says.
uint64_t TextureDataSize(const ImageData& image, bool mipmap) {
  uint32_t code = static_cast<uint32_t>(GetGLFormatCode(image.format));
  uint32_t width = image.width;
  uint32_t height = image.height;
  uint64_t total = CalcImageSize2D(code, width, height, 0);
  if (mipmap) {
    for (uint32_t level = 0; level < image.mip_levels; ++level) {
      // Level 0 is already in the total, so the extents shrink before each size is added. Once
      // both reach 1, further levels still add a 1x1 image each.
      width = TextureResourceNextExtent(width);
      height = TextureResourceNextExtent(height);
      total += CalcImageSize2D(code, width, height, 0);
    }
  }
  return total;
}

TextureResource::TextureResource(int32_t keep_data) : GraphicsResource(keep_data) { updates_.reserve(2); }

TextureResource::~TextureResource() {}

bool TextureResource::TakeImage(const ImageData& image, bool mipmap, int32_t trace_id, GPUResourceType type) {
  // A refused image leaves the earlier image, mipmap flag, type and CPU byte count as they were.
  if (!TextureResourceImageValid(image)) {
    VITREL_LOGW(kLogTagGraphics, "Texture Initialize w:%d,h:%d,formate:%d,traceid:%d,dumpid:%u", image.width,
                image.height, static_cast<int32_t>(image.format), trace_id, static_cast<uint32_t>(GetTraceId()));
    return false;
  }
  image_ = std::make_unique<ImageData>(image);
  mipmap_ = mipmap;
  type_ = type;
  cpu_bytes_ = static_cast<int32_t>(image_->data.size());
  return true;
}

bool TextureResource::TakeImageIn(Mode mode, Texture* texture, SharedTexture* shared, const ImageData& image,
                                  bool mipmap, int32_t trace_id, GPUResourceType type) {
  // The result is held back rather than returned at once, because the assignments below must
  // happen for an invalid image too.
  bool valid = TakeImage(image, mipmap, trace_id, type);
  texture_trace_id_ = trace_id;
  texture_ = texture;
  shared_ = shared;
  mode_ = mode;
  return valid;
}

bool TextureResource::Initialize(Texture* texture, const ImageData& image, bool mipmap, int32_t trace_id,
                                 GPUResourceType type) {
  return TakeImageIn(kModeTexture, texture, nullptr, image, mipmap, trace_id, type);
}

bool TextureResource::InitializeShared(SharedTexture* shared, const ImageData& image, bool mipmap, int32_t trace_id,
                                       GPUResourceType type) {
  return TakeImageIn(kModeShared, nullptr, shared, image, mipmap, trace_id, type);
}

bool TextureResource::BindShared(Texture* texture, SharedTexture* shared, int32_t trace_id) {
  texture_ = texture;
  shared_ = shared;
  texture_trace_id_ = trace_id;
  mode_ = kModeBoundShared;
  return true;
}

bool TextureResource::SetTexture(Texture* texture, int32_t trace_id) {
  // An existing texture is never replaced here; the caller sees false and the trace id and mode
  // stay unchanged.
  if (texture_ || texture == nullptr) return false;
  texture_ = texture;
  texture_trace_id_ = trace_id;
  mode_ = kModeTexture;
  return true;
}

SmartPtr<Texture> TextureResource::GetTexture() const { return SmartPtr<Texture>(texture_.Get()); }

SmartPtr<Texture> LoadedTexture(const SmartPtr<TextureResource>& resource) {
  if (!resource || resource->GetState() != kResourceCreated) return SmartPtr<Texture>();
  return resource->GetTexture();
}

bool TextureResource::UpdateSubImage(const DataBlock& data, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                                     int32_t level) {
  // The byte count is not compared with the rectangle yet: that needs the texture's format, which
  // UpdateImpl reads when it applies the update.
  if (!texture_ || data.data() == nullptr || level < 0) return false;
  PendingUpdate update;
  update.kind = kUpdateSubImage;
  update.sub_image = std::make_unique<SubImageUpdate>(data);
  update.sub_image->left = x;
  update.sub_image->top = y;
  // The edge is exclusive: x 10 and width 20 give 30. Widening to 32 bits first keeps the sum from
  // wrapping, as 65535 + 65535 would in 16 bits.
  update.sub_image->right = static_cast<int32_t>(x) + width;
  update.sub_image->bottom = static_cast<int32_t>(y) + height;
  update.sub_image->level = level;
  updates_.push_back(std::move(update));
  return true;
}

bool TextureResource::SetImage(const ImageData& image, bool mipmap, GPUResourceType type) {
  if (!texture_ || !TextureResourceImageValid(image)) return false;
  PendingUpdate update;
  update.kind = kUpdateImage;
  // The queue holds its own ImageData, so image_, type_ and mipmap_ keep describing the current
  // texture until UpdateImpl reaches this entry.
  update.image = std::make_unique<ImageUpdate>(image);
  update.image->type = type;
  update.image->mipmap = mipmap;
  updates_.push_back(std::move(update));
  return true;
}

bool TextureResource::SetSampler(const SamplerDesc& desc) {
  if (!texture_) return false;
  PendingUpdate update;
  update.kind = kUpdateSampler;
  update.sampler = desc;
  updates_.push_back(std::move(update));
  return true;
}

bool TextureResource::SetSamplerPreset(int32_t index) {
  // The negative test matters because ApplySampler casts the index to unsigned, which would turn
  // -1 into a huge index.
  if (!texture_ || index < 0 || index >= static_cast<int32_t>(kSamplerPresetCount)) return false;
  PendingUpdate update;
  update.kind = kUpdateSamplerPreset;
  update.preset = index;
  updates_.push_back(std::move(update));
  return true;
}

bool TextureResource::Create(MemoryUsageParameter* parameter) {
  if (parameter == nullptr) return false;
  switch (mode_) {
    case kModeBoundShared: {
      VITREL_LOGI(kLogTagCore, "[TextureResource BindSharedTexture] [%d,%u]", texture_trace_id_,
                  static_cast<uint32_t>(GetTraceId()));
      if (!texture_ || !shared_) return false;
      // Binding comes before the queued updates, since UpdateImpl drops sub-images while the
      // texture is not valid.
      texture_->Create(shared_.Get());
      if (!updates_.empty()) UpdateImpl(parameter);
      return true;
    }
    case kModeShared:
      // A shared texture that is already valid is not filled again, and the call reports false.
      if (shared_ && shared_->IsValid()) return false;
      return CreateShared(parameter);
    case kModeTexture: {
      bool result = false;
      if (!texture_ || !texture_->IsValid()) result = CreateImpl(parameter);
      // UpdateImpl stands on the left of the || so that it runs even when creation has already
      // succeeded; swapped, short-circuiting would leave the queue unapplied.
      if (!updates_.empty()) result = UpdateImpl(parameter) || result;
      // Updates alone (a sampler change, a dropped sub-image) do not make a
      // texture that could not be created a success.
      if (result && (!texture_ || !texture_->IsValid())) result = false;
      return result;
    }
    default:
      return false;
  }
}

// Dereferences image_ unchecked, so callers must test it first, as CreateImpl and CreateShared do.
bool TextureResource::BuildDesc(TextureDesc* desc) {
  const ImageData& image = *image_;
  desc->resource_type = static_cast<uint32_t>(type_);
  desc->format = static_cast<uint32_t>(GetGLFormatCode(image.format));
  if (mipmap_) desc->usage |= TextureDesc::kUsageMipmaps;
  desc->width = image.width;
  desc->height = image.height;
  desc->level_count = image.mip_levels;
  desc->unpack_alignment = image.unpack_alignment;
  desc->role = image.role;
  desc->trace_id = texture_trace_id_;

  // An image without bytes skips the size test; the texture is then created from a null pixel
  // pointer.
  if (image.data.data() != nullptr && image.data.size() != 0) {
    // A cube map's bytes hold every face, each with its levels.
    const uint64_t faces = static_cast<uint32_t>(type_) == TextureDesc::kTypeTextureCube ? kCubeFaceCount : 1;
    // If one face with its levels takes 1024 bytes, a cube map has to supply 6144. Extra bytes are
    // accepted, fewer are refused.
    const uint64_t needed = TextureDataSize(image, mipmap_) * faces;
    if (image.data.size() < needed) {
      // The upload would read past the image's bytes.
      VITREL_LOGW(kLogTagGraphics,
                  "Texture create datasize error w:%d,h:%d,formate:%d, mipLevels:%d, datasize:%d m_dumpid:%u",
                  image.width, image.height, static_cast<int32_t>(image.format), image.mip_levels,
                  static_cast<int32_t>(image.data.size()), static_cast<uint32_t>(GetTraceId()));
      return false;
    }
  }
  return true;
}

// Drops the pixels after a successful creation unless keep_data_ is non-zero. The count is
// subtracted before it is zeroed, so Destroy does not report the same bytes again. image_ itself
// stays, with its extents and format.
void TextureResource::ReleasePixels(MemoryUsageParameter* parameter) {
  if (keep_data_ != 0) return;
  parameter->cpu_delta -= cpu_bytes_;
  cpu_bytes_ = 0;
  image_->data.Release();
}

bool TextureResource::CreateImpl(MemoryUsageParameter* parameter) {
  // A texture made here is stored at once, so if a later step fails the next Create reuses it.
  if (!texture_) {
    RenderSystem* render_system = RenderSystemOf(parameter);
    if (render_system == nullptr) return false;
    texture_ = SmartPtr<Texture>::Adopt(render_system->CreateTexture());
    if (!texture_) return false;
  }
  if (!image_) return false;
  TextureDesc desc;
  if (!BuildDesc(&desc)) return false;

  uint32_t dump_id = static_cast<uint32_t>(GetTraceId());
  VITREL_LOGI(kLogTagCore, "[TextureResource Create] [%u]", dump_id);
  Breadcrumb::SetDumpAndSize(GetTraceId(), static_cast<int32_t>(image_->data.size()));
  const void* pixels = image_->data.size() != 0 ? image_->data.data() : nullptr;
  // Zero means success. On failure the pixels and both byte counts stay untouched, so a later
  // Create can try again with the same image.
  if (texture_->Create(desc, pixels) != 0) return false;

  int32_t gpu = texture_->GetMemorySize();
  // Only the change is reported: going from 4096 to 1024 bytes adds -3072.
  parameter->gpu_delta += gpu - gpu_bytes_;
  gpu_bytes_ = gpu;
  ReleasePixels(parameter);
  return true;
}

// Mirrors CreateImpl on the shared texture, but never makes one itself: without shared_ it fails.
bool TextureResource::CreateShared(MemoryUsageParameter* parameter) {
  if (!shared_ || !image_) return false;
  TextureDesc desc;
  if (!BuildDesc(&desc)) return false;

  VITREL_LOGI(kLogTagCore, "[TextureResource Create Shared] [%d,%u]", texture_trace_id_,
              static_cast<uint32_t>(GetTraceId()));
  Breadcrumb::SetDumpAndSize(GetTraceId(), static_cast<int32_t>(image_->data.size()));
  const void* pixels = image_->data.size() != 0 ? image_->data.data() : nullptr;
  if (shared_->Create(desc, pixels) != 0) return false;

  int32_t gpu = shared_->GetMemorySize();
  parameter->gpu_delta += gpu - gpu_bytes_;
  gpu_bytes_ = gpu;
  ReleasePixels(parameter);
  return true;
}

void TextureResource::ApplySampler(MemoryUsageParameter* parameter, const PendingUpdate& update) {
  if (!texture_) return;
  RenderSystem* render_system = RenderSystemOf(parameter);
  RenderManager* manager = render_system != nullptr ? render_system->GetRenderManager() : nullptr;
  // Without a render system or manager the state stays null, and that null is still passed to
  // SetSamplerState.
  SamplerState* state = nullptr;
  if (manager != nullptr) {
    state = update.kind == kUpdateSampler ? manager->GetSamplerState(update.sampler)
                                          : manager->GetSamplerStateByIndex(static_cast<uint32_t>(update.preset));
  }
  texture_->SetSamplerState(state);
}

// Replays the queue in order, so a sub-image queued after a new image lands on the texture created
// from that image. One failed upload makes the result false but does not stop the later entries.
bool TextureResource::UpdateImpl(MemoryUsageParameter* parameter) {
  bool result = true;
  uint32_t dump_id = static_cast<uint32_t>(GetTraceId());
  for (PendingUpdate& update : updates_) {
    switch (update.kind) {
      case kUpdateSubImage: {
        const SubImageUpdate& sub = *update.sub_image;
        int32_t width = sub.right - sub.left;
        int32_t height = sub.bottom - sub.top;
        // This break leaves the switch, not the loop. An empty rectangle, or one for a texture
        // that is not valid, is dropped without changing the result.
        if (!texture_ || !texture_->IsValid() || width < 1 || height < 1) break;
        uint32_t format = texture_->GetDesc().format;
        uint64_t needed = CalcImageSize2D(format, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0);
        if (sub.data.size() < needed) {
          // The upload would read past the update's bytes.
          VITREL_LOGW(kLogTagGraphics,
                      "Texture update datasize error w:%d,h:%d,formate:%d, mipLevels:%d, datasize:%d m_dumpid:%u",
                      width, height, static_cast<int32_t>(format), sub.level, static_cast<int32_t>(sub.data.size()),
                      dump_id);
          result = false;
          break;
        }
        Breadcrumb::SetDumpAndSize(GetTraceId(), static_cast<int32_t>(sub.data.size()));
        VITREL_LOGI(kLogTagCore, "[TextureResource Update] [%u]", dump_id);
        TextureUpdate upload;
        upload.data = sub.data.data();
        TextureRegion region;
        region.x0 = sub.left;
        region.y0 = sub.top;
        region.x1 = sub.right;
        region.y1 = sub.bottom;
        bool prepared = texture_->Update(upload, static_cast<uint32_t>(sub.level), kTextureUpdateUpload, &region, 0);
        // CommitUpdate runs whatever Update returned; both must succeed for the upload to count.
        bool committed = texture_->CommitUpdate();
        if (!prepared || !committed) result = false;
        break;
      }
      case kUpdateImage: {
        ImageUpdate& replacement = *update.image;
        image_ = std::move(replacement.image);
        type_ = replacement.type;
        mipmap_ = replacement.mipmap;
        cpu_bytes_ = static_cast<int32_t>(image_->data.size());
        CreateImpl(parameter);
        break;
      }
      case kUpdateSampler:
      case kUpdateSamplerPreset:
        ApplySampler(parameter, update);
        break;
    }
  }
  // Failed and dropped entries are cleared too, so nothing is retried by the next Create.
  updates_.clear();
  return result;
}

bool TextureResource::Destroy(MemoryUsageParameter* parameter) {
  // A null parameter skips only the reporting; everything is still released. The counts are zeroed
  // below, so a second Destroy reports nothing more.
  if (parameter != nullptr) {
    parameter->cpu_delta -= cpu_bytes_;
    parameter->gpu_delta -= gpu_bytes_;
  }
  shared_.Reset();
  texture_.Reset();
  image_.reset();
  updates_.clear();
  cpu_bytes_ = 0;
  gpu_bytes_ = 0;
  return true;
}

bool TextureResource::IsReady() {
  switch (mode_) {
    case kModeShared:
    case kModeBoundShared:
      return shared_ && shared_->IsValid();
    case kModeTexture:
      return texture_ && texture_->IsValid();
    default:
      return false;
  }
}

}  // namespace vitrel
