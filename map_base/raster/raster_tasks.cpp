/*
 * Loads stored raster tiles in batches and turns encoded images into texture bytes on worker
 * threads. RasterTileLoadTask receives each lookup answer in OnBmpTileData, which passes
 * texture-ready data straight to the resource or entrusts an encoded image to a new
 * RasterTileExpandTask. That task decodes the image, optionally compresses and re-saves it, then
 * publishes the result. The resource's state is the handshake between them: data and format are
 * set before the state that announces them, and an expand task that ends without a result returns
 * its resource to the state that asks for data.
 */
#include "map_base/raster/raster_tasks.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include <utility>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/raster/raster_constants.h"
#include "map_base/raster/raster_log.h"
#include "map_base/raster/raster_resource.h"
#include "map_base/raster/raster_tile_format.h"
#include "qtk/clock.h"
#include "qtk/codec/etc_helper.h"
#include "qtk/codec/image_decoder.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace maco {

namespace {

// Room for the ending zero included: snprintf cuts a longer name at 63 characters instead of
// overrunning the buffer.
constexpr size_t kRasterTaskNameMax = 64;
// Task kinds of the load and the expand task.
constexpr int32_t kRasterLoadKind = 5;
constexpr int32_t kRasterExpandKind = 4;

void KeyParts(uint64_t key, int32_t* level, int32_t* x, int32_t* y) { DecodeGridKey(key, *level, *x, *y); }

}  // namespace

// --- RasterTileLoadTask ---

RasterTileLoadTask::RasterTileLoadTask(vitrel::Framework* framework, int32_t data_type)
    : TileLoadTask(data_type, framework, kRasterTaskType, kRasterGeometryType) {
  SetKind(kRasterLoadKind);
  char name[kRasterTaskNameMax];
  snprintf(name, sizeof name, "LoadBmp-%d-%u-%d", data_type, kRasterTaskType, data_level_);
  key_name_ = name;
  SetName(name);
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // Both switches must be on. Without a framework or state machine the tiles stay uncompressed.
  compress_ = states != nullptr && states->GetBool(kRasterBoolEtc2A) && states->GetBool(kRasterBoolEtc2B);
}

RasterTileLoadTask::~RasterTileLoadTask() = default;

void RasterTileLoadTask::LoadTileData() {
  const int64_t start = qtk::WallClockMillis();
  // Done even when no keys are listed, so the version still moves on for an empty batch.
  const uint32_t version = RaiseGlobalVersion(data_source_type_);
  RasterLog(kRasterLogDebug, "load.data", __func__, __LINE__, "[this=%p]global batch version(%d, %d)",
            static_cast<void*>(this), data_source_type_, static_cast<int32_t>(version));
  if (!lookup_keys_.empty()) {
    LocalDataParameter parameter = MakeParameter(data_source_type_);
    // The callback's index is a position in lookup_keys_, which OnBmpTileData uses to find the
    // resource again; the list must keep its order until the lookups are answered.
    LoadKeysAnsweringEach(parameter, [this](int32_t index, CZvCommonGridData* data) { OnBmpTileData(index, data); });
  }
  RasterLog(kRasterLogDebug, kRasterLogTag, __func__, __LINE__, "[this=%p]end time:%ld", static_cast<void*>(this),
            static_cast<long>(qtk::WallClockMillis() - start));
}

void RasterTileLoadTask::OnBmpTileData(int32_t index, CZvCommonGridData* data) {
  // The negative test comes first because the cast to size_t would turn -1 into a huge value.
  if (index < 0 || static_cast<size_t>(index) >= lookup_keys_.size()) return;
  auto* resource = dynamic_cast<CZvTextureResource*>(FindResource(resources_, lookup_keys_[index]));
  CZvCommonGrid* grid = resource != nullptr ? HeldGrid(resource) : nullptr;
  if (grid == nullptr) return;
  // Stamped before the data is judged, so that a refused tile also carries the version
  // TextureGrid::UpdateImp compares with the cache's. Without the stamp its retry gap would be
  // measured from an older load.
  grid->SetCacheVersion(cache_version_);
  const bool replacement = replacements_.count(resource) != 0;
  // A refused tile waits in state 4 for the grid to ask again.
  if (!grid->AcceptData(data, resource, replacement)) return;
  const uint64_t key = resource->GetGuid();
  int32_t level = 0, x = 0, y = 0;
  KeyParts(key, &level, &x, &y);
  // An accepted answer without data ends here, before the version and content hash of the grid are
  // touched.
  if (data == nullptr) {
    RasterLog(kRasterLogDebug, kRasterLogTag, __func__, __LINE__,
              "[this=%p]tileData is null. gridkey:%" PRIu64 "[%d-%d-%d],gridstate:%d,itempointor:%p",
              static_cast<void*>(this), key, x, y, level, resource->GetState(), static_cast<void*>(resource));
    return;
  }
  grid->SetContentHash(static_cast<int32_t>(data->GetContentHash()));
  // TextureGrid::IsDataExpired compares this version with the source's, so it is recorded even for
  // a tile that turns out to have no data.
  grid->SetDataVersion(data->GetVersion());
  resource->SetDataVersion(data->GetVersion());
  if (data->HasNoData()) {
    resource->SetState(vitrel::kTileNoData);
    return;
  }
  resource->SetExtraValues(static_cast<uint32_t>(data->GetAttribute()), static_cast<uint32_t>(data->GetDataTime()));
  if (!data->IsEncodedImage()) {
    RasterLog(kRasterLogDebug, kRasterLogTag, __func__, __LINE__,
              "[this=%p]Needn't parse, gridkey:%" PRIu64 "[%d-%d-%d], data(%p), datasize(%d), state(%d), commonRes(%p)",
              static_cast<void*>(this), key, x, y, level, static_cast<void*>(data), data->GetDataSize(),
              resource->GetState(), static_cast<void*>(resource));
    // The data goes in before the state changes: the render thread may act on the expanded state
    // at once and must find the bytes there. The pixel format is left to Create, which reads it
    // from the header.
    resource->SetTileData(data);
    resource->SetState(vitrel::kTileExpanded);
    return;
  }
  RasterLog(kRasterLogDebug, kRasterLogTag, __func__, __LINE__,
            "[this=%p]Need parse, gridkey:%" PRIu64 "[%d-%d-%d], data(%p), datasize(%d), state(%d), commonRes(%p)",
            static_cast<void*>(this), key, x, y, level, static_cast<void*>(data), data->GetDataSize(),
            resource->GetState(), static_cast<void*>(resource));
  // Must come before SetResource, which accepts a resource in this state only.
  resource->SetState(vitrel::kTileExpansionEntrusted);
  vitrel::Framework* framework = GetFramework();
  zrc::AsyncTaskProxyTable* proxies = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  vitrel::SmartPtr<vitrel::Task> proxy = proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
  auto task =
      vitrel::SmartPtr<RasterTileExpandTask>::Adopt(new RasterTileExpandTask(framework, data_source_type_, compress_));
  // Resource and data are both handed over before the task is queued, since a worker may start
  // running it immediately.
  task->SetResource(resource, grid);
  task->SetTileData(data);
  const bool entrusted = proxy != nullptr && zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get());
  // A refused task goes with its last reference here and sends the
  // resource back to state 0.
  task.Reset();
  // Covers a resource the task did not take over. If the task had taken it, the destructor has
  // already moved it out of this state and nothing is left to do here.
  if (!entrusted && resource->GetState() == vitrel::kTileExpansionEntrusted) {
    resource->SetState(vitrel::kTileNeedsData);
  }
}

// --- RasterTileExpandTask ---

RasterTileExpandTask::RasterTileExpandTask(vitrel::Framework* framework, int32_t data_type, bool compress)
    : zrc::AsyncTask(framework, static_cast<uint32_t>(kRasterExpandCategory), kRasterExpandPriority, kRasterTaskType),
      framework_(framework),
      data_type_(data_type),
      compress_(compress),
      access_(GetDataAccessMgr(framework)) {
  SetKind(kRasterExpandKind);
}

// A resource still held here got no result, so it is sent back to be requested again instead of
// staying stuck in the held state. Paths that reach a result must therefore reset resource_ first,
// as MarkNoData and the end of RunTask do.
RasterTileExpandTask::~RasterTileExpandTask() {
  data_.Reset();
  if (resource_ != nullptr) {
    resource_->SetState(vitrel::kTileNeedsData);
    resource_.Reset();
  }
  grid_.Reset();
}

// On refusal the task keeps no resource, and RunTask then ends without a result. Taking the
// resource also moves it to the held state, so a second expand task cannot claim it.
bool RasterTileExpandTask::SetResource(CZvTextureResource* resource, CZvCommonGrid* grid) {
  if (resource == nullptr || resource->GetState() != vitrel::kTileExpansionEntrusted) return false;
  resource_ = vitrel::SmartPtr<CZvTextureResource>(resource);
  grid_ = vitrel::SmartPtr<CZvCommonGrid>(grid);
  resource->SetState(vitrel::kTileHeldByExpansion);
  char name[kRasterTaskNameMax];
  snprintf(name, sizeof name, "Convert2Bmp-%d-%u-%" PRIx64, data_type_, kRasterTaskType, resource->GetGuid());
  SetName(name);
  SetOwnerGuid(resource->GetGuid());
  return true;
}

void RasterTileExpandTask::SetTileData(CZvCommonGridData* data) { data_ = vitrel::SmartPtr<CZvCommonGridData>(data); }

void RasterTileExpandTask::Run() { RunTask(); }

// Needs a held resource. The reference is dropped after the state is set, because the destructor
// would otherwise overwrite the no-data state and the unusable image would be requested again.
void RasterTileExpandTask::MarkNoData() {
  resource_->SetState(vitrel::kTileNoData);
  resource_.Reset();
  grid_.Reset();
  data_.Reset();
}

void RasterTileExpandTask::RunTask() {
  // Without data a held resource is left in place, and the destructor returns it to the state that
  // asks for data.
  if (data_ == nullptr) return;
  const int32_t size = data_->GetDataSize();
  if (resource_ == nullptr) {
    RasterLog(kRasterLogDebug, kRasterLogTag, __func__, __LINE__,
              "[this=%p][glTexImage2D-crash] NULL != GetUserData():m_resource:%p,gridkey:%" PRIu64
              ",pointor:%p,datasize:%d",
              static_cast<void*>(this), static_cast<void*>(nullptr), uint64_t{0},
              static_cast<const void*>(data_->GetData()), size);
    return;
  }
  const uint64_t key = resource_->GetGuid();
  RasterLog(kRasterLogDebug, kRasterLogTag, __func__, __LINE__,
            "[this=%p][glTexImage2D-crash] m_pGridData not null:gridkey:%" PRIu64 ",pointor:%p,datasize:%d",
            static_cast<void*>(this), key, static_cast<const void*>(data_->GetData()), size);
  const uint8_t* bytes = data_->GetData();
  const uint32_t length = size > 0 ? static_cast<uint32_t>(size) : 0u;
  // Downloaded images are outside data: a tile that is not 256 x 256 is
  // refused before it is decoded.
  uint32_t width = 0, height = 0;
  // For example, a 512 x 256 image ends as no data. The order of the tests matters: width and
  // height are compared only after the size was read, and stay zero for the log if it was not.
  if (!ReadRasterImageSize(bytes, length, &width, &height) || width != kRasterTileSide || height != kRasterTileSide) {
    RasterLog(kRasterLogError, kRasterLogTag, __func__, __LINE__,
              "[this=%p]raster image refused: gridkey:%" PRIu64 ", size %ux%u", static_cast<void*>(this), key, width,
              height);
    MarkNoData();
    return;
  }
  vitrel::ImageDecoder decoder;
  // The decoder's own result is checked again, since the size read earlier says nothing about the
  // decoded format or byte count. An RGBA8 tile must give 262144 bytes and an RGB8 tile 196608.
  if (!decoder.CreateFromData(bytes, length) || decoder.width != kRasterTileSide || decoder.height != kRasterTileSide ||
      (decoder.format != vitrel::kPixelFormatRGBA8 && decoder.format != vitrel::kPixelFormatRGB8) ||
      decoder.pixels.size() != RasterTextureBytes(decoder.format)) {
    MarkNoData();
    return;
  }
  const auto* pixels = static_cast<const uint8_t*>(decoder.pixels.data());
  uint32_t pixel_bytes = decoder.pixels.size();
  RasterLog(kRasterLogDebug, kRasterLogTag, __func__, __LINE__,
            "[this=%p][glTexImage2D-crash] CZvConvert2BmpTask gridkey:%" PRIu64
            ",pointor:%p,datasize:%d,itempointor:%p",
            static_cast<void*>(this), key, static_cast<const void*>(pixels), static_cast<int32_t>(pixel_bytes),
            static_cast<void*>(resource_.Get()));

  int32_t format = decoder.format;
  std::vector<uint8_t> texture_bytes;
  if (compress_) {
    // Passed to the encoder as a variable and read back below, so it starts as the decoded format
    // and then names the format of the encoded bytes.
    vitrel::PixelFormat etc_format = static_cast<vitrel::PixelFormat>(decoder.format);
    uint32_t etc_length = 0;
    uint8_t* etc = vitrel::EtcHelper::Encode2ETC2(
        pixels, pixel_bytes, etc_format, false,
        vitrel::Vector2i{static_cast<int32_t>(kRasterTileSide), static_cast<int32_t>(kRasterTileSide)}, etc_length);
    // If encoding yields nothing, texture_bytes stays empty and format keeps the decoder's value,
    // so the tile goes on with its plain pixels.
    if (etc != nullptr && etc_length != 0) {
      texture_bytes.assign(etc, etc + etc_length);
      format = etc_format;
      // The answer is ignored on purpose of display: a failed write does not stop this tile from
      // being shown, it just leaves the stored form as it was.
      ReSave2DB(access_, data_.Get(), key, format, texture_bytes.data(), etc_length);
    }
    // The bytes were copied into texture_bytes above, so the encoder's buffer can go; free does
    // nothing for a null pointer.
    free(etc);
  }
  if (texture_bytes.empty()) texture_bytes.assign(pixels, pixels + pixel_bytes);
  // Comes after the copy, because pixels points into this buffer. Releasing it here avoids holding
  // the decoded image longer than needed.
  decoder.pixels.Release();
  // Replaces the encoded image inside the shared data object. Bytes, format and tile data must all
  // be in place before the expanded state is set, as the render thread may call Create from then
  // on.
  data_->SetData(std::move(texture_bytes));
  resource_->SetPixelFormat(format);
  resource_->SetTileData(data_.Get());
  resource_->SetState(vitrel::kTileExpanded);
  // Asks for a new frame so that the finished tile gets picked up; without a core parameter object
  // the request is skipped.
  if (auto* core = dynamic_cast<::CoreUserParameter*>(GetCullServices(framework_))) {
    core->RequireRender(kRenderReasonTileExpanded);
  }
  // With the reference gone, the destructor leaves the expanded state alone.
  resource_.Reset();
  grid_.Reset();
  data_.Reset();
}

// Builds the stored blob first and gives up before writing if that yields nothing. The blob is
// written under the version of the tile it came from, so compressing a tile does not make it look
// newer.
bool RasterTileExpandTask::ReSave2DB(DataAccessMgr* access, CZvCommonGridData* data, uint64_t key, int32_t pixel_format,
                                     const uint8_t* bytes, uint32_t size) {
  const int64_t start = qtk::WallClockMillis();
  std::vector<uint8_t> blob = BuildResavedRasterBlob(pixel_format, bytes, size);
  if (access == nullptr || data == nullptr || blob.empty()) return false;
  const int64_t built = qtk::WallClockMillis();
  const bool written =
      access->WriteTile(static_cast<uint32_t>(kRasterTileDataType), key, static_cast<uint32_t>(data->GetVersion()),
                        blob.data(), static_cast<uint32_t>(blob.size()));
  const int64_t end = qtk::WallClockMillis();
  // Both times count from the start, so the second includes the first: start 100, built 103 and
  // end 110 log as 3 and 10.
  RasterLog(kRasterLogDebug, kRasterLogTag, __func__, __LINE__,
            "[this=%p]resave end key:%" PRIu64 ",time1:%ld,time2:%ld", static_cast<void*>(data), key,
            static_cast<long>(built - start), static_cast<long>(end - start));
  return written;
}

}  // namespace maco
