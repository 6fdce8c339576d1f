// What the vertex- and index-buffer wrappers share: the GPU buffer, the CPU
// copy of its data and the byte-range updates queued for it, created and
// updated on the render thread by the resource queue. A kind says how its
// GPU buffer is made and described.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "qtk/codec/data_block.h"
#include "render/base/breadcrumb.h"
#include "render/base/log.h"
#include "render/base/ref_counted.h"
#include "render/framework/graphics_resource.h"
#include "render/resources/buffer_resource_updates.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"

namespace vitrel {

template <typename Buffer>
class GpuBufferResource : public GraphicsResource {
 public:
  // Releases the GPU buffer and frees data and updates without reporting
  // memory.
  ~GpuBufferResource() override = default;
  GpuBufferResource(const GpuBufferResource&) = delete;
  GpuBufferResource& operator=(const GpuBufferResource&) = delete;

  // False for null or a buffer that is not valid; otherwise takes a
  // reference and keeps it as the GPU buffer (for fresh wrappers).
  bool SetBuffer(Buffer* buffer) {
    if (buffer == nullptr || !buffer->IsValid()) return false;
    buffer_ = buffer;
    return true;
  }
  // Queues a copy of `data` to go to `offset`. False without a GPU buffer or
  // when the range does not fit the capacity (the GPU buffer's byte size
  // when it is valid, else the CPU bytes).
  bool AddUpdate(const DataBlock& data, uint32_t offset) {
    return QueueBufferRangeUpdate(buffer_.Get(), cpu_bytes_, data, offset, updates_);
  }

  // Render thread: creates the GPU buffer when needed, then applies pending
  // updates.
  bool Create(MemoryUsageParameter* parameter) override {
    if (parameter == nullptr) return false;
    if (!CreateImpl(parameter)) return false;
    if (updates_.empty()) return true;
    return UpdateImpl(parameter);
  }
  // Reports minus both byte counts, releases the GPU buffer and frees the
  // CPU data and updates. True.
  bool Destroy(MemoryUsageParameter* parameter) override {
    if (parameter != nullptr) {
      parameter->cpu_delta -= cpu_bytes_;
      parameter->gpu_delta -= gpu_bytes_;
    }
    Breadcrumb::SetValue(destroy_crumb_, GetTraceId());
    buffer_.Reset();
    gpu_bytes_ = 0;
    data_.reset();
    updates_.clear();
    cpu_bytes_ = 0;
    return true;
  }
  // The GPU buffer exists and is valid.
  bool IsReady() override { return buffer_ && buffer_->IsValid(); }

  Buffer* GetBuffer() const { return buffer_.Get(); }
  size_t PendingUpdateCount() const { return updates_.size(); }
  bool HasData() const { return data_ != nullptr; }

 protected:
  // `label` names the kind in log lines; the crumbs mark its creations and
  // updates, and its destructions.
  GpuBufferResource(int32_t keep_data, const char* label, int32_t crumb_kind, int32_t destroy_crumb)
      : GraphicsResource(keep_data), label_(label), crumb_kind_(crumb_kind), destroy_crumb_(destroy_crumb) {}

  // Copies `data`; the CPU bytes become its size. With `existing`, takes a
  // reference to it as the GPU buffer.
  void KeepData(Buffer* existing, const DataBlock& data) {
    data_ = std::make_unique<DataBlock>(data);
    cpu_bytes_ = static_cast<int32_t>(data_->size());
    if (existing != nullptr) buffer_ = existing;
  }

  // A new, empty GPU buffer of the kind (null when the render system has
  // none).
  virtual Buffer* NewBuffer(RenderSystem* render_system) = 0;
  // The usage word the GPU buffer is created with.
  virtual uint32_t BufferUsage() const = 0;
  // Describes the GPU buffer and creates it from the data (CreateFromData).
  virtual bool CreateFromKeptData(MemoryUsageParameter* parameter) = 0;

  // Creates the GPU buffer from the kept data with `desc` (its size taken
  // from the data) and accounts its bytes; unless the wrapper keeps its
  // data, the CPU copy goes.
  template <typename Desc>
  bool CreateFromData(Desc& desc, MemoryUsageParameter* parameter) {
    desc.size = data_->size();
    uint8_t* bytes = desc.size != 0 ? static_cast<uint8_t*>(data_->data()) : nullptr;
    if (CreateBufferFromBytes(buffer_.Get(), desc, bytes) != kBufferOk) return false;
    const int32_t size = static_cast<int32_t>(desc.size);
    parameter->gpu_delta += size - gpu_bytes_;
    gpu_bytes_ = size;
    if (keep_data_ == 0) {
      parameter->cpu_delta -= cpu_bytes_;
      cpu_bytes_ = 0;
      data_.reset();
    }
    return true;
  }

  SmartPtr<Buffer> buffer_;
  std::unique_ptr<DataBlock> data_;
  std::vector<std::unique_ptr<BufferRangeUpdate>> updates_;

 private:
  bool CreateImpl(MemoryUsageParameter* parameter) {
    if (!buffer_) {
      RenderSystem* render_system = RenderSystemOf(parameter);
      if (render_system == nullptr) return false;
      buffer_ = SmartPtr<Buffer>::Adopt(NewBuffer(render_system));
      if (!buffer_) return false;
    }
    if (buffer_->IsValid()) return true;
    if (!data_) return false;
    // Usage words below the residency kinds are no buffer usage at all.
    if (BufferUsage() < kBufferUsageMinimum) return false;

    const int32_t trace_id = GetTraceId();
    Breadcrumb::SetValue(crumb_kind_, trace_id);
    VITREL_LOGI(kLogTagCore, "[%s Create] [%u]", label_, static_cast<uint32_t>(trace_id));
    return CreateFromKeptData(parameter);
  }

  bool UpdateImpl(MemoryUsageParameter* parameter) {
    RenderSystem* render_system = RenderSystemOf(parameter);
    const RenderSystemVersion version = render_system != nullptr ? render_system->GetVersion() : kRenderSystemGLES3;
    return ApplyBufferRangeUpdates(buffer_.Get(), updates_, version, crumb_kind_, label_, GetTraceId());
  }

  const char* const label_;
  const int32_t crumb_kind_;
  const int32_t destroy_crumb_;
};

}  // namespace vitrel
