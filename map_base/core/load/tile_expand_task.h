// The tile expansion task: on a pool thread, turns a tile record into the
// batches of its grid resource through the source's parser for the data
// type, prepares the staging data (FinishExpansion), sets the resource to
// state 7 and asks for a frame.
//
// The task holds the resource's grid from SetResource until it ends, so the
// source's check and the parsers work on a live grid while the logic thread
// drops it from its table. A grid that left its table goes to the
// framework's reclaim list, which releases it on the logic thread once the
// task let go.
#pragma once

#include <stdint.h>

#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/tile_data_record.h"
#include "render/base/ref_counted.h"
#include "render/framework/tasks/task.h"

namespace vitrel {
class Framework;
}

namespace maco {

class TileExpandTask : public zrc::AsyncTask {
 public:
  // Kind 2; no record and no resource yet. `scene_flag` selects the task
  // base's third argument.
  TileExpandTask(vitrel::Framework* framework, int32_t data_type, bool scene_flag);
  // With the three task words the proxies see: category, priority and task
  // type (the type goes into the name).
  TileExpandTask(vitrel::Framework* framework, int32_t data_type, int32_t category, int32_t priority,
                 int32_t task_type);
  // Releases the record; a resource still held (the task never finished)
  // goes back to state 0 so that its tile is requested again.
  ~TileExpandTask() override;

  // Accepts a resource in state 5 only: takes a reference, sets it to state
  // 6, names the task after the data type and key and makes the key the
  // task's owner id. Other resources are ignored; false for them. Logic
  // thread: the task also takes a reference to the resource's grid.
  bool SetResource(CZvCommonGridResource* resource);
  // The same from any thread, with the resource's grid as the caller holds
  // it (a load task's worker). Without a grid the task expands nothing and
  // its resource goes back to state 0 with it.
  bool SetResource(CZvCommonGridResource* resource, CZvCommonGrid* grid);
  void SetRecord(CZvCommonGridData* record);
  void Run() override;

  int32_t GetDataType() const { return data_type_; }
  CZvCommonGridResource* GetResource() const { return resource_.Get(); }
  CZvCommonGrid* GetGrid() const { return grid_.Get(); }

 private:
  vitrel::Framework* framework_;
  int32_t data_type_;
  vitrel::SmartPtr<CZvCommonGridData> record_;
  vitrel::SmartPtr<CZvCommonGridResource> resource_;
  vitrel::SmartPtr<CZvCommonGrid> grid_;
};

}  // namespace maco
