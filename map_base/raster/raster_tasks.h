// The background tasks of raster tiles (data type 4).
//
// RasterTileLoadTask reads the stored blobs of a batch of visible raster
// keys and dispatches each by its form: texture-ready data (a re-saved
// "ETC2" tile) goes straight to its texture resource (state 7); an encoded
// image gets a RasterTileExpandTask (state 5), which checks that the image
// is 256 x 256, decodes it, compresses it to ETC2 when the view asks for it
// (boolean states 64 and 93, read when the load task is made), writes the
// compressed form back into the local store so that the next load takes the
// direct path, and hands the pixels to the resource (state 7).
//
// Threads: both tasks are made on the view's logic thread and run once on a
// worker of task proxy 0; the resources and tile data are reference counted
// across the logic thread, the workers and the render thread.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/load/tile_load_task.h"
#include "render/base/ref_counted.h"
#include "render/framework/tasks/task.h"

class DataAccessMgr;

namespace vitrel {
class Framework;
}

namespace maco {

class CZvTextureResource;

class RasterTileLoadTask : public TileLoadTask {
 public:
  // Named "LoadBmp-<type>-2048-<data level>"; owner id the data type. Takes
  // the ETC2 switch (boolean states 64 and 93) from the framework.
  RasterTileLoadTask(vitrel::Framework* framework, int32_t data_type);
  ~RasterTileLoadTask() override;

  // The global version of the type goes to the source attributes, then the
  // listed keys are read through a local provider; every key is answered
  // once (OnBmpTileData).
  void LoadTileData() override;
  // One stored tile (or none) for the key at `index`.
  void OnBmpTileData(int32_t index, CZvCommonGridData* data);

  bool CompressesToEtc2() const { return compress_; }
  void SetCompressesToEtc2(bool compress) { compress_ = compress; }

 private:
  bool compress_ = false;
};

class RasterTileExpandTask : public zrc::AsyncTask {
 public:
  // `compress`: turn the decoded pixels into ETC2 and re-save them. The
  // data access for the re-save is the framework's.
  RasterTileExpandTask(vitrel::Framework* framework, int32_t data_type, bool compress);
  // A resource still held (the task never ran) goes back to state 0.
  ~RasterTileExpandTask() override;

  // Accepts a resource in state 5 only: takes a reference, sets state 6,
  // names the task "Convert2Bmp-<type>-2048-<key>" and makes the key its
  // owner id. `grid`: the resource's grid as the caller holds it.
  bool SetResource(CZvTextureResource* resource, CZvCommonGrid* grid);
  void SetTileData(CZvCommonGridData* data);
  // The data access of the re-save (tests; the framework's by default).
  void SetDataAccess(DataAccessMgr* access) { access_ = access; }

  void Run() override;
  void RunTask();

  // Writes the re-saved blob of `size` bytes of `pixel_format` for the
  // tile of `data` (its key and data version) through `access`; the
  // store's answer. False without access, for a format without a stored
  // code or a size that does not match it.
  static bool ReSave2DB(DataAccessMgr* access, CZvCommonGridData* data, uint64_t key, int32_t pixel_format,
                        const uint8_t* bytes, uint32_t size);

 private:
  // The tile has no usable image: state 10.
  void MarkNoData();

  vitrel::Framework* framework_;
  int32_t data_type_;
  bool compress_;
  DataAccessMgr* access_ = nullptr;
  vitrel::SmartPtr<CZvTextureResource> resource_;
  vitrel::SmartPtr<CZvCommonGrid> grid_;
  vitrel::SmartPtr<CZvCommonGridData> data_;
};

}  // namespace maco
