/*
 * Supplies the vertex-specific parts of the shared buffer wrapper: SetData stores the bytes, usage
 * and trace id, and CreateFromKeptData later builds the buffer description from them.
 */
#include "render/resources/vertex_buffer_resource.h"

#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"

namespace vitrel {

VertexBufferResource::VertexBufferResource(int32_t keep_data)
    : GpuBufferResource(keep_data, "VertexBufferResource", Breadcrumb::kKindVertexBuffer,
                        Breadcrumb::kKindVertexDestroy) {}

VertexBufferResource::~VertexBufferResource() {}

bool VertexBufferResource::SetData(VertexBuffer* existing, const DataBlock& data, int32_t usage, int32_t trace_id) {
  KeepData(existing, data);
  spare_ = usage;
  buffer_trace_id_ = trace_id;
  return true;
}

VertexBuffer* VertexBufferResource::NewBuffer(RenderSystem* render_system) {
  return render_system->CreateVertexBuffer();
}

// Usage comes back through BufferUsage, which reads the spare_ word SetData wrote, so overwriting
// spare_ in between would change the buffer's usage.
bool VertexBufferResource::CreateFromKeptData(MemoryUsageParameter* parameter) {
  VertexBufferDesc desc;
  desc.usage = BufferUsage();
  desc.trace_id = buffer_trace_id_;
  return CreateFromData(desc, parameter);
}

}  // namespace vitrel
