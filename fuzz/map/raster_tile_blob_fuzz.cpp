// Raster tile bytes on their way to a texture: the stored form (the CRC word
// of a re-saved tile, or the prefix of a downloaded image) through the image
// record, the texture-ready header, the re-saved blob check, the image
// header check and the expand task's decoding; a texture-ready tile's data
// must lie inside the record, an intact blob must rebuild to itself.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <vector>

#include "map_base/core/grid/tile_data_record.h"
#include "map_base/raster/raster_constants.h"
#include "map_base/raster/raster_resource.h"
#include "map_base/raster/raster_tasks.h"
#include "map_base/raster/raster_tile_format.h"
#include "render/base/ref_counted.h"
#include "render/framework/resource_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  const uint32_t length = static_cast<uint32_t>(size);

  if (maco::CheckResavedRasterBlob(data, length)) {
    maco::RasterTileView view;
    if (!maco::ReadRasterTileHeader(data + 4, length - 4, &view)) __builtin_trap();
    const std::vector<uint8_t> again = maco::BuildResavedRasterBlob(view.format, view.data, view.size);
    if (!again.empty() && (again.size() != size || memcmp(again.data(), data, size) != 0)) __builtin_trap();
  }
  uint32_t width = 0, height = 0;
  (void)maco::ReadRasterImageSize(data, length, &width, &height);

  vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kRasterTileDataType);
  record->SetNoData(false);
  record->SetData(data, static_cast<int32_t>(size));
  if (!record->OnDataSet()) return 0;
  const uint8_t* bytes = record->GetData();
  const uint32_t kept = static_cast<uint32_t>(record->GetDataSize());
  auto grid = vitrel::MakeSmart<maco::TextureGrid>(nullptr);
  vitrel::SmartPtr<vitrel::GraphicsResource> made = grid->CreateResource();
  auto* resource = dynamic_cast<maco::CZvTextureResource*>(made.Get());
  if (resource == nullptr) __builtin_trap();
  if (!record->IsEncodedImage()) {
    maco::RasterTileView view;
    if (maco::ReadRasterTileHeader(bytes, kept, &view)) {
      if (view.data < bytes || view.data + view.size != bytes + kept) __builtin_trap();
      resource->SetPixelFormat(view.format);
      (void)resource->CreateTexture(view.data, view.size, nullptr);
    }
    return 0;
  }
  // An encoded image: the expand task checks, decodes and (for an odd first
  // byte) compresses it.
  resource->SetState(vitrel::kTileExpansionEntrusted);
  auto task = vitrel::SmartPtr<maco::RasterTileExpandTask>::Adopt(
      new maco::RasterTileExpandTask(nullptr, maco::kRasterTileDataType, size > 0 && (data[0] & 1) != 0));
  if (!task->SetResource(resource, grid.Get())) __builtin_trap();
  task->SetTileData(record.Get());
  task->Run();
  const int32_t state = resource->GetState();
  if (state != vitrel::kTileExpanded && state != vitrel::kTileNoData) __builtin_trap();
  if (state == vitrel::kTileExpanded) {
    vitrel::SmartPtr<CZvCommonGridData> pixels = resource->GetTileData();
    const uint32_t expected = maco::RasterTextureBytes(resource->GetPixelFormat());
    if (pixels == nullptr || expected == 0 || static_cast<uint32_t>(pixels->GetDataSize()) != expected)
      __builtin_trap();
  }
  return 0;
}
