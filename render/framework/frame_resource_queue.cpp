#include "render/framework/frame_resource_queue.h"

#include <algorithm>

#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"

namespace vitrel {

namespace {

// Drops the queue's reference of a wrapper that was not created (state 7).
void ResourceQueueDiscard(SmartPtr<GraphicsResource> resource) { resource->SetState(kResourceNotCreated); }

void ResourceQueueDiscardAll(std::vector<SmartPtr<GraphicsResource>>* list) {
  for (SmartPtr<GraphicsResource>& resource : *list) ResourceQueueDiscard(std::move(resource));
  list->clear();
}

}  // namespace

ResourceQueue::ResourceQueue(Framework* framework, bool locked)
    : framework_(framework),
      lock_(locked ? std::make_unique<qtk::Mutex>() : nullptr),
      buffers_(locked ? kFrameBuffersLocked : kFrameBuffersUnlocked) {
  for (int i = 0; i < 3; ++i) buffers_.SlotAt(i).reserve(kReserve);
}

ResourceQueue::~ResourceQueue() {
  if (lock_) lock_->Lock();
  for (int i = 0; i < 3; ++i) ResourceQueueDiscardAll(&buffers_.SlotAt(i));
  if (lock_) lock_->Unlock();
  immediate_.TakeAll([](SmartPtr<GraphicsResource> resource) { ResourceQueueDiscard(std::move(resource)); });
}

bool ResourceQueue::Commit(GraphicsResource* resource, bool immediate) {
  if (resource == nullptr) return false;
  SmartPtr<GraphicsResource> held(resource);
  resource->SetState(kResourceQueued);
  if (immediate) {
    immediate_.Push(std::move(held));
  } else {
    if (lock_) lock_->Lock();
    buffers_.Write().push_back(std::move(held));
    if (lock_) lock_->Unlock();
  }
  return true;
}

void ResourceQueue::Flush() {
  if (lock_) lock_->Lock();
  Batch& batch = buffers_.Write();
  // A batch the render thread never took, or the remainder it gave back,
  // goes out again with this one. Dropping it (and leaving the owners to
  // commit again a frame later) loses wrappers for good when the render
  // thread takes every second batch (logic frames without a render between
  // them): the commits always land in the batches it skips.
  buffers_.TakeBackReady([&batch](Batch& ready) {
    for (SmartPtr<GraphicsResource>& resource : ready) batch.push_back(std::move(resource));
    ready.clear();
  });
  // Ascending, so that the render thread takes the highest priority from the
  // back.
  std::sort(batch.begin(), batch.end(), [](const SmartPtr<GraphicsResource>& a, const SmartPtr<GraphicsResource>& b) {
    return a->GetCreationPriority() < b->GetCreationPriority();
  });
  buffers_.Publish();
  // The write slot now holds what the render thread gave back if it took a
  // batch since the take-back above; it stays queued for the next Flush.
  if (lock_) lock_->Unlock();
}

bool ResourceQueue::CreateOne(SmartPtr<GraphicsResource> resource, MemoryUsageParameter* parameter) {
  parameter->cpu_delta = 0;
  parameter->gpu_delta = 0;
  parameter->extra = nullptr;
  bool created = resource->Create(parameter);
  if (created) {
    resource->SetState(kResourceCreated);
    if (framework_) {
      framework_->GetFrameRecord().cpu_memory.count.fetch_add(parameter->cpu_delta, std::memory_order_acq_rel);
    }
  } else {
    resource->SetState(kResourceNotCreated);
  }
  return created;
}

bool ResourceQueue::Process(int32_t budget_ms) {
  MemoryUsageParameter parameter;
  parameter.framework = framework_;
  parameter.render_system = framework_ ? framework_->GetRenderSystem() : nullptr;

  int32_t created = 0;
  buffers_.Acquire();
  Batch& batch = buffers_.Render();
  if (!batch.empty()) {
    int64_t start_ms = EngineTimeMillis();
    while (!batch.empty()) {
      SmartPtr<GraphicsResource> resource = std::move(batch.back());
      batch.pop_back();
      if (CreateOne(std::move(resource), &parameter)) ++created;
      if (EngineTimeMillis() - start_ms > budget_ms) break;
      if (framework_) {
        FrameRecord& record = framework_->GetFrameRecord();
        if (record.cpu_memory.stop.load(std::memory_order_acquire) != 0 ||
            record.gpu_memory.stop.load(std::memory_order_acquire) != 0) {
          break;
        }
      }
    }
  }

  immediate_.TakeAll([&](SmartPtr<GraphicsResource> resource) {
    if (CreateOne(std::move(resource), &parameter)) ++created;
  });

  if (created > 0 && framework_) {
    framework_->GetFrameRecord().last_creation_ms.store(EngineTimeMillis() + 1, std::memory_order_release);
  }
  return created > 0;
}

}  // namespace vitrel
