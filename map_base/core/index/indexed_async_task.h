// The load task of index tiles: loads the records of a batch of index
// resources and parses each in the same run (no expand task).
//
// After RunTask every resource handed to the task is parsed (state 7),
// failed to parse (12), back to ask again (0) or waiting for the data cache
// (4); its time and batch version come from its record; the source
// attributes' version of the data type is raised to the data service's
// global version; the view is asked to redraw after each parsed tile.
//
// Threads: the constructor, AddGridResource and SetDataProvider run on the
// logic thread before the hand-over; RunTask, the callback and ParseData on
// one worker. States hand the resources back.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/index/index_resource.h"
#include "map_base/core/load/tile_load_task.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

class TileSource;

class IndexedAsyncTask : public TileLoadTaskBase {
 public:
  // Category 1, priority 0, `task_type`; named "indexed_task-<data type>".
  IndexedAsyncTask(int32_t data_type, vitrel::Framework* framework, uint32_t task_type);
  // Resources still listed go back to state 0.
  ~IndexedAsyncTask() override;

  // The proxy's entry: RunTask.
  void Run() override;
  virtual void RunTask();
  // The provider's hand-over calls.
  void SetProvider(LocalDataProvider* provider) override { SetDataProvider(provider); }
  void AddResource(vitrel::GraphicsResource* resource) override;
  // State 1, listed, its full key and the inverse of its replacement flag
  // noted; the first resource's source becomes the task's.
  virtual void AddGridResource(IndexResource* resource);
  virtual void SetDataProvider(LocalDataProvider* provider);
  // Parses the record into the resource with the source's parser of the
  // task's data type: state 7, 12 when the parser answers nothing, 0 when
  // there is no parser.
  void ParseData(vitrel::Framework* framework, IndexResource* resource, CZvCommonGridData* record);

  // Sends the second text of the view's user parameters with the request.
  void SetRequestText(bool flag) { request_text_ = flag; }
  // The load state copied at construction.
  const LoadStateRecord& GetLoadState() const { return load_state_; }
  const std::string& GetName() const { return name_; }
  uint32_t GetTaskType() const { return task_type_; }
  uint64_t GetCacheVersion() const { return cache_version_; }
  TileSource* GetSource() const { return source_.Get(); }
  const std::vector<uint64_t>& GetRequestKeys() const { return request_keys_; }
  const std::vector<bool>& GetRequestFlags() const { return request_flags_; }
  size_t GetResourceCount() const { return resources_.size(); }

  // Applies one loaded record (or none) to the index-th listed resource.
  void OnIndexData(int32_t index, CZvCommonGridData* record);

 private:
  uint32_t task_type_;
  std::string name_;
  uint64_t create_time_ = 0;
  LoadStateRecord load_state_;
  vitrel::SmartPtr<TileSource> source_;
  std::vector<vitrel::SmartPtr<IndexResource>> resources_;
  std::vector<uint64_t> request_keys_;
  std::vector<bool> request_flags_;
  uint64_t cache_version_ = 0;
  bool request_text_ = false;
};

}  // namespace maco
