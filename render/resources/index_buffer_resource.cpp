/*
 * Supplies what the shared buffer wrapper leaves to its index-buffer kind. SetData keeps the bytes
 * and their description; a later Create calls NewBuffer when no buffer is held, and
 * CreateFromKeptData when the buffer is not yet valid.
 */
#include "render/resources/index_buffer_resource.h"

#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"

namespace vitrel {

namespace {

constexpr int32_t kIndexResourceDestroyCrumb = 8;

}  // namespace

IndexBufferResource::IndexBufferResource(int32_t keep_data)
    : GpuBufferResource(keep_data, "IndexBufferResource", Breadcrumb::kKindIndexBuffer, kIndexResourceDestroyCrumb) {}

IndexBufferResource::~IndexBufferResource() {}

bool IndexBufferResource::SetData(IndexBuffer* existing, const DataBlock& data, uint32_t usage, int32_t index_size,
                                  int32_t trace_tag) {
  KeepData(existing, data);
  usage_ = usage;
  index_size_ = index_size;
  trace_tag_ = trace_tag;
  return true;
}

IndexBuffer* IndexBufferResource::NewBuffer(RenderSystem* render_system) { return render_system->CreateIndexBuffer(); }

bool IndexBufferResource::CreateFromKeptData(MemoryUsageParameter* parameter) {
  // The size is not set here because CreateFromData takes it from the kept data.
  IndexBufferDesc desc;
  desc.usage = usage_;
  desc.index_size = static_cast<uint32_t>(index_size_);
  desc.trace_id = trace_tag_;
  return CreateFromData(desc, parameter);
}

}  // namespace vitrel
