// The model parse task: parses model data blocks for model resources on a
// thread of the framework's task proxy and reports each outcome by the
// resource's state word (7 parsed, 12 failed).
#pragma once

#include <stdint.h>

#include <mutex>
#include <vector>

#include "model/model_entity.h"
#include "render/base/ref_counted.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/tasks/task.h"

namespace vitrel {
class Framework;
class Loader;
}  // namespace vitrel

namespace maco {

// What a data reader fills for one resource.
struct ModelReadRequest {
  vitrel::GraphicsResource* resource = nullptr;
  // The bytes (malloc'd; the task takes them over) and their count.
  void* data = nullptr;
  uint32_t length = 0;
};

// Reads the data of a resource (the custom-model layer's reader).
class ModelDataReader : public vitrel::RefCounted {
 public:
  ~ModelDataReader() override = default;
  virtual bool Read(ModelReadRequest* request) = 0;
};

class ModelAsyncTask : public zrc::AsyncTask {
 public:
  // Category 2, type 1 and `priority` go to the task base.
  ModelAsyncTask(int32_t data_source_type, vitrel::Framework* framework, int32_t priority);
  // Resources still listed go back to state 0.
  ~ModelAsyncTask() override;

  // Runs on a task-proxy thread.
  void Run() override { RunTask(); }
  void RunTask();
  // State 1, listed with a reference; the first one names the task
  // "Model-<type>-<priority>-<key hex>" and makes its key the owner id.
  void AddResource(vitrel::GraphicsResource* resource);
  void SetDataHolder(ModelDataHolder* holder) { holder_ = holder; }
  void SetParser(vitrel::Parser* parser) { parser_ = parser; }
  void SetDataReader(ModelDataReader* reader) { reader_ = reader; }
  // The loader a resource goes back to when the reader yields no data.
  void SetLoader(vitrel::Loader* loader);
  // Parses `data` into `resource`: state 7 on success, 12 on failure.
  bool DoParse(ModelDataHolder* data, vitrel::GraphicsResource* resource, vitrel::Framework* framework);

  size_t GetResourceCount() const;
  ModelDataHolder* GetDataHolder() const { return holder_.Get(); }

 private:
  int32_t data_source_type_;
  int32_t priority_;
  vitrel::Framework* framework_;
  mutable std::mutex list_lock_;
  std::vector<vitrel::SmartPtr<vitrel::GraphicsResource>> resources_;
  vitrel::SmartPtr<ModelDataReader> reader_;
  vitrel::SmartPtr<vitrel::Parser> parser_;
  vitrel::SmartPtr<ModelDataHolder> holder_;
  vitrel::SmartPtr<vitrel::Loader> loader_;
};

}  // namespace maco
