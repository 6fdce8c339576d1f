// The grid of one raster tile (data type 4) and its texture resource.
//
// TextureGrid waits in state 4 for its tile to reach the loader's data
// cache, sends the tile back to the loader when the cache stays without it,
// and expires when the raster data version moves on. CZvTextureResource
// keeps the tile data the load or expand task handed it (state 7) until the
// render thread creates the 256 x 256 texture from it (Create).
//
// Threads: the grid runs on the logic thread; the tasks fill the resource
// on pool threads (states 5 to 7, the pixel format and the tile data under
// the resource's lock); Create runs on the render thread; the layout reads
// the texture once the resource is complete (state 9).
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/tile_data_record.h"
#include "render/base/ref_counted.h"
#include "render/system/texture.h"

namespace vitrel {
class RenderSystem;
}  // namespace vitrel

namespace maco {

class CZvTextureResource : public CZvCommonGridResource {
 public:
  // `raster_flag`: the source's raster flag.
  explicit CZvTextureResource(bool raster_flag, Clock clock = nullptr);
  ~CZvTextureResource() override;

  // Render thread: the texture from the held tile data. A tile whose data
  // needs no decoding starts with the 8-byte header (ETC2 text and stored
  // code); decoded data carries the format the expand task set. False
  // (nothing kept) without tile data, for an unknown format or a size that
  // does not match it; on success the tile data is released and the
  // parameter's GPU counter gains the texture's bytes. Data refused for its
  // format or size is dropped: the resource is marked refused and later
  // calls fail without trying again (the layout draws an ancestor instead).
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  // A 256 x 256 single-level texture of the resource's pixel format from
  // `size` bytes; null when `size` is not the format's tile size (logged
  // with the format, the expected and the actual size) or the texture
  // cannot be made.
  vitrel::SmartPtr<vitrel::Texture> CreateTexture(const uint8_t* data, uint32_t size,
                                                  vitrel::RenderSystem* render_system);

  // Any thread: the tile data the texture is made from (its bytes as the
  // store or the expand task left them).
  void SetTileData(CZvCommonGridData* data);
  vitrel::SmartPtr<CZvCommonGridData> GetTileData() const;
  void SetPixelFormat(int32_t format);
  int32_t GetPixelFormat() const;
  // The two extra values of the tile data the load task copied.
  void SetExtraValues(uint32_t a, uint32_t b);

  // The texture once created (render thread, then the layout), else null.
  vitrel::Texture* GetTexture() const { return texture_.Get(); }
  bool HasValidTexture() const;
  bool HasSampler() const { return has_sampler_; }
  // The tile's data could not become a texture (its size does not match
  // its format); set on the render thread, read by the layout.
  bool IsRefused() const { return refused_.load(std::memory_order_acquire); }
  bool GetRasterFlag() const { return raster_flag_; }

 private:
  mutable std::mutex lock_;
  vitrel::SmartPtr<CZvCommonGridData> tile_data_;
  int32_t pixel_format_;
  uint32_t extra_a_ = 0;
  uint32_t extra_b_ = 0;
  bool raster_flag_;
  bool has_sampler_ = false;
  std::atomic<bool> refused_{false};
  vitrel::SmartPtr<vitrel::Texture> texture_;
};

class TextureGrid : public CZvCommonGrid {
 public:
  explicit TextureGrid(TileSource* source);
  ~TextureGrid() override;

  // Expired when the grid was built from a data version (non-zero), the
  // source's version of type 4 is at least 1 and the two differ; the first
  // answer that finds it expired logs one line.
  bool IsDataExpired() override;

 protected:
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override;
  // State 4 with a cache stamp below the cache's version: an entry still
  // in the cache is dropped and the tile requested again (state 0);
  // without one the tile is requested again once the cache is more than
  // the retry interval ahead. Then the common grid's step.
  void UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) override;

 private:
  bool expiry_logged_ = false;
};

}  // namespace maco
