// Texture wrapper: an image filled on any thread and turned into a GPU
// texture on the render thread by the resource queue. The wrapper owns its
// texture (mode 1), creates a texture on a texture of a sharing context
// (mode 2) or binds a texture to an existing shared texture (mode 3).
// Sub-rectangle uploads, replaced images and sampler changes are queued on
// the wrapper and applied by the next Create.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "qtk/codec/data_block.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/ref_counted.h"
#include "render/framework/graphics_resource.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"

namespace vitrel {

class Texture;
class SharedTexture;

// An image handed to a texture wrapper. Copies get their own copy of the
// pixel bytes.
struct ImageData {
  ImageData() = default;
  ImageData(const ImageData& other);
  ImageData& operator=(const ImageData&) = delete;

  DataBlock data;  // level 0, then the further levels
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t mip_levels = 0;  // levels supplied above level 0
  PixelFormat format = kPixelFormatInvalid;
  // Passed unchanged into the texture description.
  uint8_t unpack_alignment = 4;
  uint8_t role = 1;
};

// Byte size of the image data a texture of `image` needs: level 0 and, with
// `mipmap`, the image's further levels (each halving the extents down to 1).
// Block-compressed formats count whole blocks. One face: a cube map needs
// six times as much.
uint64_t TextureDataSize(const ImageData& image, bool mipmap);

class TextureResource : public GraphicsResource {
 public:
  // How the wrapper came by its texture.
  enum Mode : int32_t {
    kModeNone = 0,
    kModeTexture = 1,      // own texture
    kModeShared = 2,       // texture created on a shared texture
    kModeBoundShared = 3,  // texture bound to an existing shared texture
  };
  // Kinds of pending updates.
  enum UpdateKind : int32_t {
    kUpdateSubImage = 0,
    kUpdateImage = 1,
    kUpdateSampler = 2,
    kUpdateSamplerPreset = 3,
  };

  explicit TextureResource(int32_t keep_data = 0);
  // Releases both textures and frees image and updates without reporting
  // memory.
  ~TextureResource() override;
  TextureResource(const TextureResource&) = delete;
  TextureResource& operator=(const TextureResource&) = delete;

  // Mode 1 with `texture` (may be null: Create makes one). A valid image
  // (width and height non-zero, format not 57) is copied and its size
  // becomes the CPU bytes; an invalid one is logged. Either way the trace
  // id and the texture are kept and a shared texture is dropped. Returns
  // whether the image was valid.
  bool Initialize(Texture* texture, const ImageData& image, bool mipmap, int32_t trace_id,
                  GPUResourceType type = GPU_RES_TEXTURE);
  // Mode 2: as Initialize, with a shared texture in place of the texture.
  bool InitializeShared(SharedTexture* shared, const ImageData& image, bool mipmap, int32_t trace_id,
                        GPUResourceType type = GPU_RES_TEXTURE);
  // Mode 3: keeps both. True.
  bool BindShared(Texture* texture, SharedTexture* shared, int32_t trace_id);
  // Mode 1 with `texture`, only when the wrapper has no texture yet and
  // `texture` is not null; returns whether it took it.
  bool SetTexture(Texture* texture, int32_t trace_id);
  // A new reference to the texture (null when none).
  SmartPtr<Texture> GetTexture() const;
  SharedTexture* GetSharedTexture() const { return shared_.Get(); }

  // Queued updates; each is refused (false) without a texture.
  // A copy of `data` for the rectangle (x, y, width, height) of `level`;
  // refused for null data.
  bool UpdateSubImage(const DataBlock& data, uint16_t x, uint16_t y, uint16_t width, uint16_t height, int32_t level);
  // A new image; refused for format 57 or a zero width or height.
  bool SetImage(const ImageData& image, bool mipmap, GPUResourceType type = GPU_RES_TEXTURE);
  // The render manager's sampler state for `desc`.
  bool SetSampler(const SamplerDesc& desc);
  // The render manager's sampler preset `index`; refused for an index
  // outside 0..20.
  bool SetSamplerPreset(int32_t index);

  // Render thread, by mode: creates (or binds) the texture and applies the
  // pending updates.
  bool Create(MemoryUsageParameter* parameter) override;
  // Reports minus both byte counts, releases both textures, frees image and
  // updates. True.
  bool Destroy(MemoryUsageParameter* parameter) override;
  // Modes 2 and 3: the shared texture is valid; mode 1: the texture is
  // valid; mode 0: false.
  bool IsReady() override;

  Mode GetMode() const { return mode_; }
  int32_t GetTextureTraceId() const { return texture_trace_id_; }
  GPUResourceType GetResourceType() const { return type_; }
  bool HasMipmaps() const { return mipmap_; }
  const ImageData* GetImage() const { return image_.get(); }
  size_t PendingUpdateCount() const { return updates_.size(); }

  // Bookkeeping of the view's texture binder: the key the wrapper is kept
  // under, the hash of the resource set it was made under (0 = none) and
  // the data version its pixels came from. Set on the view's logic thread.
  uint64_t GetGuid() const { return guid_; }
  void SetGuid(uint64_t guid) { guid_ = guid; }
  int32_t GetResourceSetHash() const { return resource_set_hash_; }
  void SetResourceSetHash(int32_t hash) { resource_set_hash_ = hash; }
  uint64_t GetVersion() const { return version_; }
  void SetVersion(uint64_t version) { version_ = version; }

 private:
  struct SubImageUpdate {
    explicit SubImageUpdate(const DataBlock& bytes) : data(bytes) {}
    DataBlock data;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;   // left + width
    int32_t bottom = 0;  // top + height
    int32_t level = 0;
  };
  struct ImageUpdate {
    explicit ImageUpdate(const ImageData& source) : image(std::make_unique<ImageData>(source)) {}
    std::unique_ptr<ImageData> image;
    GPUResourceType type = GPU_RES_TEXTURE;
    bool mipmap = false;
  };
  struct PendingUpdate {
    UpdateKind kind = kUpdateSubImage;
    std::unique_ptr<SubImageUpdate> sub_image;  // kind 0
    std::unique_ptr<ImageUpdate> image;         // kind 1
    SamplerDesc sampler;                        // kind 2
    int32_t preset = 0;                         // kind 3
  };

  // Validity test of Initialize / InitializeShared: copies a valid image
  // (CPU bytes = its size) or logs an invalid one.
  bool TakeImage(const ImageData& image, bool mipmap, int32_t trace_id, GPUResourceType type);
  // Initialize and InitializeShared: the image as TakeImage takes it, then
  // the trace id, the texture or shared texture (the other one cleared)
  // and the mode.
  bool TakeImageIn(Mode mode, Texture* texture, SharedTexture* shared, const ImageData& image, bool mipmap,
                   int32_t trace_id, GPUResourceType type);
  bool CreateImpl(MemoryUsageParameter* parameter);
  bool CreateShared(MemoryUsageParameter* parameter);
  bool UpdateImpl(MemoryUsageParameter* parameter);
  // The description of the stored image; false when the image data is
  // smaller than the description needs (logged).
  bool BuildDesc(TextureDesc* desc);
  void ReleasePixels(MemoryUsageParameter* parameter);
  void ApplySampler(MemoryUsageParameter* parameter, const PendingUpdate& update);

  std::unique_ptr<ImageData> image_;
  SmartPtr<Texture> texture_;
  SmartPtr<SharedTexture> shared_;
  std::vector<PendingUpdate> updates_;
  // Trace id of the texture's description (memory accounting).
  int32_t texture_trace_id_ = kInvalidIndex;
  GPUResourceType type_ = GPU_RES_TEXTURE;
  bool mipmap_ = false;
  Mode mode_ = kModeNone;
  uint64_t guid_ = 0;
  int32_t resource_set_hash_ = 0;
  uint64_t version_ = 0;
};

// `resource`'s texture for a thread other than the one filling it: null
// until the wrapper is marked created (state 9, which a texture binder also
// sets once it has decoded into the wrapper). The state is read first, so
// the texture is read only after its writer is done with it.
SmartPtr<Texture> LoadedTexture(const SmartPtr<TextureResource>& resource);

}  // namespace vitrel
