/*
 * Turns model bytes into parsed resources on a task thread and reports each outcome through the
 * resource's state word. Resources are listed in state 1 before the run; RunTask then takes the
 * bytes either from a reader, resource by resource, or from one block handed in beforehand, and
 * passes them to DoParse. The resource list is shared between threads and guarded by a mutex,
 * while the parser, reader, holder and loader are set without it and so belong in place before the
 * task is queued.
 */
#include "map_base/models/model_async_task.h"

#include <inttypes.h>
#include <stdlib.h>

#include "map_base/models/custom_model_resource.h"
#include "map_base/models/model_constants.h"
#include "model/model_log.h"
#include "model/model_parser_param.h"
#include "qtk/strings.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/loader.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

namespace {

// Fills the parser option record from the framework's states.
void FillParseOptions(vitrel::Framework* framework, md::ModelParserParam* options) {
  options->generate_tangents = true;
  // Without a framework or state machine, the remaining options keep the defaults of the record.
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr) return;
  options->gpu_dequant = states->GetBool(kStateParseOptionA);
  // Mode 6 turns this off; every other mode value turns it on.
  options->gpu_support_integer3 = ModelFrameworkMode(framework) != kFrameworkModeNoOptionB;
  options->keep_compressed_textures = states->GetBool(kStateParseOptionC);
}

}  // namespace

// The framework is kept as a plain pointer without a reference, so it must outlive the run.
ModelAsyncTask::ModelAsyncTask(int32_t data_source_type, vitrel::Framework* framework, int32_t priority)
    : zrc::AsyncTask(framework, kModelTaskCategory, kModelTaskType, priority),
      data_source_type_(data_source_type),
      priority_(priority),
      framework_(framework) {}

ModelAsyncTask::~ModelAsyncTask() {
  std::lock_guard<std::mutex> guard(list_lock_);
  // RunTask empties the list when it finishes, so resources found here belong to a task that did
  // not complete.
  for (auto& resource : resources_) resource->SetState(kModelStateNoData);
  reader_ = nullptr;
  parser_ = nullptr;
  holder_ = nullptr;
  resources_.clear();
}

void ModelAsyncTask::SetLoader(vitrel::Loader* loader) { loader_ = loader; }

void ModelAsyncTask::AddResource(vitrel::GraphicsResource* resource) {
  if (resource == nullptr) return;
  // Leaving state 5 keeps the logic thread from starting another parse task for this resource.
  resource->SetState(kModelStateInTask);
  {
    std::lock_guard<std::mutex> guard(list_lock_);
    resources_.emplace_back(resource);
  }
  // Type 3, priority 128 and key 0x1f give "Model-3-128-1f". A key of 0 leaves the owner id at 0,
  // so the next resource names the task again.
  if (GetOwnerGuid() == 0) {
    char name[kModelTaskNameLimit + 1];
    qtk::FormatString(name, sizeof name, "Model-%d-%d-%" PRIx64, data_source_type_, priority_, resource->GetKey());
    SetName(name);
    SetOwnerGuid(resource->GetKey());
  }
}

size_t ModelAsyncTask::GetResourceCount() const {
  std::lock_guard<std::mutex> guard(list_lock_);
  return resources_.size();
}

bool ModelAsyncTask::DoParse(ModelDataHolder* data, vitrel::GraphicsResource* resource, vitrel::Framework* framework) {
  if (resource == nullptr) return false;
  md::ModelParserParam options;
  FillParseOptions(framework, &options);
  vitrel::ParserParameter param;
  param.framework = framework;
  param.resource = resource;
  const vitrel::DataBlock* block = data != nullptr ? &data->Block() : nullptr;
  // A missing or empty block reaches the parser as a null pointer with count 0.
  const bool has_bytes = block != nullptr && block->data() != nullptr && block->size() != 0;
  param.bytes = has_bytes ? static_cast<const uint8_t*>(block->data()) : nullptr;
  param.byte_count = has_bytes ? static_cast<int32_t>(block->size()) : 0;
  param.auxiliary = &options;
  // The parameter and options live on this stack frame, so they are valid only during the call. A
  // task without a parser counts as failed.
  const bool ok = parser_ && parser_->Parse(&param) != nullptr;
  if (ok) {
    // Set only after parsing has returned, because state 7 lets the logic thread commit the
    // resource.
    resource->SetState(kModelStateParsed);
    MD_LOGI(kModelLogModule, kModelLogTagBmd, "[this=%p]m_parser=%p, data=%p, lenght=%d, result=%d, resource=%p",
            static_cast<void*>(this), static_cast<void*>(parser_.Get()), static_cast<const void*>(param.bytes),
            param.byte_count, 1, static_cast<void*>(resource));
  } else {
    resource->SetState(kModelStateTaskFailed);
  }
  MD_LOGI(kModelLogModule, kModelLogTagBmd, "[this=%p]m_parser=%p, data=%p, lenght=%d, resource=%p, state=%d",
          static_cast<void*>(this), static_cast<void*>(parser_.Get()), static_cast<const void*>(param.bytes),
          param.byte_count, static_cast<void*>(resource), resource->GetState());
  return ok;
}

void ModelAsyncTask::RunTask() {
  std::vector<vitrel::SmartPtr<vitrel::GraphicsResource>> resources;
  {
    std::lock_guard<std::mutex> guard(list_lock_);
    // The copy holds its own references, so the slow reading and parsing run without the lock.
    resources = resources_;
  }
  if (resources.empty()) return;
  if (reader_) {
    for (auto& resource : resources) {
      ModelReadRequest request;
      request.resource = resource.Get();
      if (reader_->Read(&request) && request.data != nullptr && request.length >= 1) {
        auto holder = vitrel::SmartPtr<ModelDataHolder>::Adopt(new ModelDataHolder());
        void* bytes = request.data;
        uint32_t length = request.length;
        if (holder->Block().SetData(bytes, length, vitrel::kDataBlockTakeOver)) {
          DoParse(holder.Get(), resource.Get(), framework_);
        } else {
          // The block did not take the bytes, so they are still this task's to release.
          free(request.data);
          resource->SetState(kModelStateTaskFailed);
        }
      } else {
        free(request.data);
        // Nothing to parse: the resource goes back to its loader.
        if (loader_) loader_->RequestResource(resource.Get());
      }
    }
  } else if (holder_) {
    DoParse(holder_.Get(), resources.front().Get(), framework_);
    holder_ = nullptr;
  }
  // Clearing the list keeps the destructor from resetting finished resources from 7 or 12 to 0.
  std::lock_guard<std::mutex> guard(list_lock_);
  resources_.clear();
}

}  // namespace maco
