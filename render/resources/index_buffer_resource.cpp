#include "render/resources/index_buffer_resource.h"

#include <string.h>

#include "render/base/breadcrumb.h"
#include "render/base/log.h"
#include "render/resources/buffer_resource_updates.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"

namespace vitrel {

namespace {

constexpr int32_t kIndexResourceDestroyCrumb = 8;

}  // namespace

IndexBufferResource::IndexBufferResource(int32_t keep_data) : GraphicsResource(keep_data) {}

IndexBufferResource::~IndexBufferResource() {}

bool IndexBufferResource::SetData(IndexBuffer* existing, const DataBlock& data, uint32_t usage, int32_t index_size,
                                  int32_t trace_tag) {
  data_.reset(new DataBlock(data));
  usage_ = usage;
  index_size_ = index_size;
  trace_tag_ = trace_tag;
  cpu_bytes_ = static_cast<int32_t>(data_->size());
  if (existing != nullptr) buffer_ = existing;
  return true;
}

bool IndexBufferResource::SetBuffer(IndexBuffer* buffer) {
  if (buffer == nullptr || !buffer->IsValid()) return false;
  buffer_ = buffer;
  return true;
}

bool IndexBufferResource::AddUpdate(const DataBlock& data, uint32_t offset) {
  return QueueBufferRangeUpdate(buffer_.Get(), cpu_bytes_, data, offset, updates_);
}

bool IndexBufferResource::Create(MemoryUsageParameter* parameter) {
  if (parameter == nullptr) return false;
  if (!CreateImpl(parameter)) return false;
  if (updates_.empty()) return true;
  return UpdateImpl(parameter);
}

bool IndexBufferResource::CreateImpl(MemoryUsageParameter* parameter) {
  if (!buffer_) {
    RenderSystem* render_system = RenderSystemOf(parameter);
    if (render_system == nullptr) return false;
    buffer_ = SmartPtr<IndexBuffer>::Adopt(render_system->CreateIndexBuffer());
    if (!buffer_) return false;
  }
  if (buffer_->IsValid()) return true;
  if (!data_) return false;
  // Usage words below the residency kinds are no buffer usage at all.
  if (usage_ < kBufferUsageMinimum) return false;

  int32_t trace_id = GetTraceId();
  Breadcrumb::SetValue(Breadcrumb::kKindIndexBuffer, trace_id);
  VITREL_LOGI(kLogTagCore, "[IndexBufferResource Create] [%u]", static_cast<uint32_t>(trace_id));

  IndexBufferDesc desc;
  desc.size = data_->size();
  desc.usage = usage_;
  desc.index_size = static_cast<uint32_t>(index_size_);
  desc.trace_id = trace_tag_;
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

bool IndexBufferResource::UpdateImpl(MemoryUsageParameter* parameter) {
  RenderSystem* render_system = RenderSystemOf(parameter);
  const RenderSystemVersion version = render_system != nullptr ? render_system->GetVersion() : kRenderSystemGLES3;
  return ApplyBufferRangeUpdates(buffer_.Get(), updates_, version, Breadcrumb::kKindIndexBuffer, "IndexBufferResource",
                                 GetTraceId());
}

bool IndexBufferResource::Destroy(MemoryUsageParameter* parameter) {
  if (parameter != nullptr) {
    parameter->cpu_delta -= cpu_bytes_;
    parameter->gpu_delta -= gpu_bytes_;
  }
  Breadcrumb::SetValue(kIndexResourceDestroyCrumb, GetTraceId());
  buffer_.Reset();
  gpu_bytes_ = 0;
  data_.reset();
  updates_.clear();
  cpu_bytes_ = 0;
  return true;
}

bool IndexBufferResource::IsReady() { return buffer_ && buffer_->IsValid(); }

}  // namespace vitrel
