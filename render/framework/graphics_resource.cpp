/*
 * Supplies the default behaviour of resource wrappers and creates index and vertex buffers from a
 * wrapper's bytes. Both buffer overloads share one template, which decides from the usage bits
 * whether the buffer gets the wrapper's block or a copy. The base class refuses Create and
 * Destroy, so a concrete kind must override them, and it judges expiry by idle time scaled with a
 * pressure factor.
 */
#include "render/framework/graphics_resource.h"

#include <string.h>

#include "render/base/memory.h"
#include "render/framework/framework.h"
#include "render/system/gpu_buffer.h"

namespace vitrel {

namespace {

template <class Buffer, class Desc>
GPUOperateResult GraphicsResourceCreateBuffer(Buffer* buffer, const Desc& desc, uint8_t* bytes) {
  uint32_t residency = desc.usage & kBufferResidencyMask;
  bool takes_over = residency != kBufferResidencyGpu && residency != kBufferResidencyClientCopy;
  // Null or empty data needs no copy. Otherwise desc.size bytes must be readable at bytes, since
  // the copy below reads that many.
  if (!takes_over || bytes == nullptr || desc.size == 0) return buffer->Create(desc, &bytes);
  uint8_t* handed = static_cast<uint8_t*>(MemAlloc(desc.size));
  memcpy(handed, bytes, desc.size);
  GPUOperateResult result = buffer->Create(desc, &handed);
  // A block the buffer did not take is ours to free.
  if (handed != nullptr) MemFree(handed);
  return result;
}

}  // namespace

int32_t CreateBufferFromBytes(IndexBuffer* buffer, const IndexBufferDesc& desc, uint8_t* bytes) {
  return GraphicsResourceCreateBuffer(buffer, desc, bytes);
}

int32_t CreateBufferFromBytes(VertexBuffer* buffer, const VertexBufferDesc& desc, uint8_t* bytes) {
  return GraphicsResourceCreateBuffer(buffer, desc, bytes);
}

GraphicsResource::GraphicsResource(int32_t keep_data) : last_use_ms_(EngineTimeMillis()), keep_data_(keep_data) {}

GraphicsResource::~GraphicsResource() {}

bool GraphicsResource::Create(MemoryUsageParameter* parameter) {
  (void)parameter;
  return false;
}

bool GraphicsResource::Destroy(MemoryUsageParameter* parameter) {
  (void)parameter;
  return false;
}

bool GraphicsResource::IsReady() { return GetState() == kResourceCreated; }

bool GraphicsResource::IsExpired(int64_t now_ms, float factor) {
  // The factor stretches idle time: with the default lifetime of 1000 ms and a factor of 1.25, 800
  // ms idle is not yet expired, but 801 ms is.
  return static_cast<float>(now_ms - last_use_ms_) * factor > static_cast<float>(lifetime_ms_);
}

void GraphicsResource::GetMemoryUsage(int32_t* cpu, int32_t* gpu) {
  if (cpu) *cpu = 0;
  if (gpu) *gpu = 0;
}

RenderSystem* GraphicsResource::RenderSystemOf(const MemoryUsageParameter* parameter) {
  if (parameter == nullptr) return nullptr;
  if (parameter->render_system != nullptr) return parameter->render_system;
  return parameter->framework != nullptr ? parameter->framework->GetRenderSystem() : nullptr;
}

uint64_t GraphicsResource::GetKey() {
  // Going through uint32_t stops sign extension: the initial words -1 and 0 give
  // 0x00000000FFFFFFFF, where a direct cast of -1 would fill the upper half too.
  return static_cast<uint64_t>(static_cast<uint32_t>(key_[0])) |
         (static_cast<uint64_t>(static_cast<uint32_t>(key_[1])) << 32);
}

}  // namespace vitrel
