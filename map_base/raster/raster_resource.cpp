/*
 * Turns the data of a raster tile into a GPU texture and decides when a tile must be loaded again.
 * The load or expand task leaves tile data and a pixel format in CZvTextureResource under its
 * lock; Create then takes them, makes the texture and lets the data go. TextureGrid makes the
 * resource, moves a waiting one back to the state that asks for data, and reports when its data
 * version differs from the source's. Failed creation either keeps the data for another try or
 * refuses the tile for good, depending on whether the data fits its format.
 */
#include "map_base/raster/raster_resource.h"

#include <inttypes.h>

#include <utility>

#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/raster/raster_constants.h"
#include "map_base/raster/raster_log.h"
#include "map_base/raster/raster_tile_format.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace maco {

// --- CZvTextureResource ---

CZvTextureResource::CZvTextureResource(bool raster_flag, Clock clock)
    : CZvCommonGridResource(clock), pixel_format_(vitrel::kPixelFormatInvalid), raster_flag_(raster_flag) {}

CZvTextureResource::~CZvTextureResource() = default;

void CZvTextureResource::SetTileData(CZvCommonGridData* data) {
  std::lock_guard<std::mutex> guard(lock_);
  tile_data_ = data;
}

// Returns a counted reference taken under the lock, so the caller's data stays alive even if
// another thread replaces or clears the held tile data right afterwards.
vitrel::SmartPtr<CZvCommonGridData> CZvTextureResource::GetTileData() const {
  std::lock_guard<std::mutex> guard(lock_);
  return tile_data_;
}

void CZvTextureResource::SetPixelFormat(int32_t format) {
  std::lock_guard<std::mutex> guard(lock_);
  pixel_format_ = format;
}

int32_t CZvTextureResource::GetPixelFormat() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pixel_format_;
}

void CZvTextureResource::SetExtraValues(uint32_t a, uint32_t b) {
  std::lock_guard<std::mutex> guard(lock_);
  extra_a_ = a;
  extra_b_ = b;
}

bool CZvTextureResource::HasValidTexture() const { return texture_ != nullptr && texture_->IsValid(); }

bool CZvTextureResource::Create(vitrel::MemoryUsageParameter* parameter) {
  // This local reference keeps the bytes valid for the whole call, including after
  // SetTileData(nullptr) below. Missing data or an earlier refusal ends the call before an
  // existing texture is touched.
  vitrel::SmartPtr<CZvCommonGridData> data = GetTileData();
  if (data == nullptr || IsRefused()) return false;
  const uint8_t* bytes = data->GetData();
  uint32_t size = data->GetDataSize() > 0 ? static_cast<uint32_t>(data->GetDataSize()) : 0u;
  // Data that began as an encoded image skips this branch: the expand task has already replaced
  // its bytes with plain texture bytes and set the format itself, so there is no header to strip.
  if (!data->IsEncodedImage()) {
    // Texture-ready data as stored: the header names the format.
    RasterTileView view;
    // An unreadable header sets the size to zero, which skips creation and leads to the refusal at
    // the end.
    if (!ReadRasterTileHeader(bytes, size, &view)) {
      bytes = nullptr;
      size = 0;
    } else {
      // The format must be stored before CreateTexture runs, because that method reads it back to
      // work out the expected size.
      SetPixelFormat(view.format);
      bytes = view.data;
      size = view.size;
    }
  }
  vitrel::RenderSystem* render_system = RenderSystemOf(parameter);
  if (size != 0) {
    RasterLog(kRasterLogDebug, kRasterLogTag, __func__, __LINE__,
              "[this=%p][glTexImage2D-crash] Create pointor:%p datasize:%d", static_cast<void*>(this),
              static_cast<const void*>(bytes), static_cast<int32_t>(size));
    vitrel::SmartPtr<vitrel::Texture> texture = CreateTexture(bytes, size, render_system);
    if (texture != nullptr && texture->IsValid()) {
      vitrel::RenderManager* manager = render_system != nullptr ? render_system->GetRenderManager() : nullptr;
      vitrel::SamplerState* sampler =
          manager != nullptr ? manager->GetSamplerStateByIndex(static_cast<uint32_t>(kRasterSamplerPreset)) : nullptr;
      // A missing sampler does not fail the tile; has_sampler_ records whether one was found.
      texture->SetSamplerState(sampler);
      has_sampler_ = sampler != nullptr;
      texture_ = texture;
      if (parameter != nullptr) parameter->gpu_delta += texture->GetMemorySize();
      SetTileData(nullptr);
      return true;
    }
  }
  texture_.Reset();
  RasterLog(kRasterLogError, kRasterLogTag, __func__, __LINE__,
            "[this=%p][Texture17864887]pTexture == NULL, CZvTextureResource = %p", static_cast<void*>(this),
            static_cast<void*>(this));
  // Separates lasting failures from passing ones. An RGBA8 tile needs 256 x 256 x 4 = 262144
  // bytes: with 200000 bytes it is refused, while with the right size and no render system it
  // keeps its data, so a later call can succeed.
  if (size == 0 || RasterTextureBytes(GetPixelFormat()) != size) {
    // The data will never fit its format: it is not tried again every frame.
    refused_.store(true, std::memory_order_release);
    SetTileData(nullptr);
  }
  return false;
}

vitrel::SmartPtr<vitrel::Texture> CZvTextureResource::CreateTexture(const uint8_t* data, uint32_t size,
                                                                    vitrel::RenderSystem* render_system) {
  const int32_t format = GetPixelFormat();
  const uint32_t expected = RasterTextureBytes(format);
  // An expected size of zero is rejected on its own, so that an empty buffer of an unknown format
  // cannot pass as a match of zero with zero.
  if (data == nullptr || expected == 0 || size != expected) {
    RasterLog(kRasterLogError, kRasterLogTag, __func__, __LINE__,
              "[this=%p][Texture17864887]format = %d, calcSize = %d, realSize = %d", static_cast<void*>(this), format,
              static_cast<int32_t>(expected), static_cast<int32_t>(size));
    return nullptr;
  }
  RasterLog(kRasterLogDebug, kRasterLogTag, __func__, __LINE__, "[this=%p][glTexImage2D-crash] pointor:%p,datasize:%d",
            static_cast<void*>(this), static_cast<const void*>(data), static_cast<int32_t>(size));
  if (render_system == nullptr) return nullptr;
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(render_system->CreateTexture());
  if (texture == nullptr) return nullptr;
  vitrel::TextureDesc desc(static_cast<uint16_t>(kRasterTileSide), static_cast<uint16_t>(kRasterTileSide),
                           static_cast<uint32_t>(vitrel::GetGLFormatCode(format)));
  desc.resource_type = vitrel::TextureDesc::kTypeTexture2D;
  desc.level_count = 0;
  desc.unpack_alignment = 1;
  desc.usage = static_cast<uint32_t>(kRasterMemoryCategory);
  // Create reports success as zero; on other results the smart pointer drops the unfinished
  // texture.
  if (texture->Create(desc, data) != 0) return nullptr;
  return texture;
}

// --- TextureGrid ---

TextureGrid::TextureGrid(TileSource* source) : CZvCommonGrid(source) { SetDataType(kRasterTileDataType); }

TextureGrid::~TextureGrid() = default;

vitrel::SmartPtr<CZvCommonGridResource> TextureGrid::CreateGridResource() {
  TileSource* source = GetSource();
  auto resource = vitrel::MakeSmart<CZvTextureResource>(source != nullptr && source->GetFlag());
  resource->BindGrid(this);
  return resource;
}

void TextureGrid::UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) {
  auto* grid_resource = dynamic_cast<CZvCommonGridResource*>(resource);
  TileSource* source = GetSource();
  TileLoader* loader = source != nullptr ? source->GetLoader() : nullptr;
  HttpDataObserver* cache = loader != nullptr ? loader->GetDataCache(kRasterTileDataType) : nullptr;
  // Resources in other states are left alone, so a tile already being loaded or expanded is not
  // sent back to the start.
  if (grid_resource != nullptr && cache != nullptr && grid_resource->GetState() == vitrel::kTileRequested) {
    const uint64_t cache_version = cache->GetVersion();
    const uint64_t stamp = GetCacheVersion();
    // This test also keeps the unsigned subtraction below from wrapping. With stamp 5, cache
    // version 8 and a retry interval of 2, the gap of 3 asks for the tile again; with an interval
    // of 3 it keeps waiting.
    if (stamp < cache_version) {
      // The raster tiles are read from the store by the load task, never
      // from the cache: an entry there means the tile arrived online and is
      // loaded again from the store.
      if (cache->Erase(grid_resource->GetGuid())) {
        grid_resource->SetState(vitrel::kTileNeedsData);
      } else if (cache_version - stamp > GetLoadRetryInterval()) {
        grid_resource->SetState(vitrel::kTileNeedsData);
      }
    }
  }
  // Runs last, so the common step already sees a state changed above.
  CZvCommonGrid::UpdateImp(param, resource);
}

bool TextureGrid::IsDataExpired() {
  TileSource* source = GetSource();
  TileSourceAttr* attributes = source != nullptr ? source->GetSourceAttr() : nullptr;
  const int64_t global = attributes != nullptr ? attributes->GetDataVersion(kRasterTileDataType) : 0;
  const int64_t own = GetDataVersion();
  // A difference in either direction counts: own 5 against global 4 is expired just like own 3
  // against global 4. Zero on the grid's side, or a global version below 1, means there is nothing
  // to compare.
  if (own == 0 || global < 1 || own == global) return false;
  // The flag limits the log line alone; the answer is worked out afresh on each call.
  if (!expiry_logged_) {
    expiry_logged_ = true;
    RasterLog(kRasterLogDebug, kRasterVersionLogTag, __func__, __LINE__,
              "[this=%p]BmdVersion Expired\xEF\xBC\x9A%" PRIu64 ", m_uBmdVersion=%d, globalBmdVersion=%d ",
              static_cast<void*>(this), static_cast<uint64_t>(GetKey()), static_cast<int32_t>(own),
              static_cast<int32_t>(global));
  }
  return true;
}

}  // namespace maco
