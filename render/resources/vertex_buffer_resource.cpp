#include "render/resources/vertex_buffer_resource.h"

#include <string.h>

#include "render/base/breadcrumb.h"
#include "render/base/log.h"
#include "render/resources/buffer_resource_updates.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"

namespace vitrel {

VertexBufferResource::VertexBufferResource(int32_t keep_data) : GraphicsResource(keep_data) {}

VertexBufferResource::~VertexBufferResource() {}

bool VertexBufferResource::SetData(VertexBuffer* existing, const DataBlock& data, int32_t usage, int32_t trace_id) {
  data_ = std::make_unique<DataBlock>(data);
  spare_ = usage;
  cpu_bytes_ = static_cast<int32_t>(data_->size());
  buffer_trace_id_ = trace_id;
  if (existing != nullptr) buffer_ = existing;
  return true;
}

bool VertexBufferResource::SetBuffer(VertexBuffer* buffer) {
  if (buffer == nullptr || !buffer->IsValid()) return false;
  buffer_ = buffer;
  return true;
}

bool VertexBufferResource::AddUpdate(const DataBlock& data, uint32_t offset) {
  return QueueBufferRangeUpdate(buffer_.Get(), cpu_bytes_, data, offset, updates_);
}

bool VertexBufferResource::Create(MemoryUsageParameter* parameter) {
  if (parameter == nullptr) return false;
  if (!CreateImpl(parameter)) return false;
  if (updates_.empty()) return true;
  return UpdateImpl(parameter);
}

bool VertexBufferResource::CreateImpl(MemoryUsageParameter* parameter) {
  if (!buffer_) {
    RenderSystem* render_system = RenderSystemOf(parameter);
    if (render_system == nullptr) return false;
    buffer_ = SmartPtr<VertexBuffer>::Adopt(render_system->CreateVertexBuffer());
    if (!buffer_) return false;
  }
  if (buffer_->IsValid()) return true;
  if (!data_) return false;
  uint32_t usage = static_cast<uint32_t>(GetUsage());
  // Usage words below the residency kinds are no buffer usage at all.
  if (usage < kBufferUsageMinimum) return false;

  int32_t trace_id = GetTraceId();
  Breadcrumb::SetValue(Breadcrumb::kKindVertexBuffer, trace_id);
  VITREL_LOGI(kLogTagCore, "[VertexBufferResource Create] [%u]", static_cast<uint32_t>(trace_id));

  VertexBufferDesc desc;
  desc.size = data_->size();
  desc.usage = usage;
  desc.trace_id = buffer_trace_id_;
  uint8_t* bytes = desc.size != 0 ? static_cast<uint8_t*>(data_->data()) : nullptr;
  if (CreateBufferFromBytes(buffer_.Get(), desc, bytes) != kBufferOk) return false;

  int32_t size = static_cast<int32_t>(desc.size);
  parameter->gpu_delta += size - gpu_bytes_;
  gpu_bytes_ = size;
  if (keep_data_ == 0) {
    parameter->cpu_delta -= cpu_bytes_;
    cpu_bytes_ = 0;
    data_.reset();
  }
  return true;
}

bool VertexBufferResource::UpdateImpl(MemoryUsageParameter* parameter) {
  RenderSystem* render_system = RenderSystemOf(parameter);
  const RenderSystemVersion version = render_system != nullptr ? render_system->GetVersion() : kRenderSystemGLES3;
  return ApplyBufferRangeUpdates(buffer_.Get(), updates_, version, Breadcrumb::kKindVertexBuffer,
                                 "VertexBufferResource", GetTraceId());
}

bool VertexBufferResource::Destroy(MemoryUsageParameter* parameter) {
  if (parameter != nullptr) {
    parameter->cpu_delta -= cpu_bytes_;
    parameter->gpu_delta -= gpu_bytes_;
  }
  Breadcrumb::SetValue(Breadcrumb::kKindVertexDestroy, GetTraceId());
  buffer_.Reset();
  gpu_bytes_ = 0;
  data_.reset();
  updates_.clear();
  cpu_bytes_ = 0;
  return true;
}

bool VertexBufferResource::IsReady() { return buffer_ && buffer_->IsValid(); }

}  // namespace vitrel
