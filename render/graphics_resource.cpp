/*
 * Supplies the defaults of a graphics resource: Create and Destroy report false, memory use reads
 * zero, and expiry is judged by the time since last_use_ms_.
 */
#include "render/graphics_resource.h"

#include "render/framework.h"

namespace vitrel {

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
  // The factor scales the idle time: 600 ms idle at factor 2 counts as 1200, which expires a
  // lifetime of 1000 but not one of 1200.
  return static_cast<float>(now_ms - last_use_ms_) * factor > static_cast<float>(lifetime_ms_);
}

void GraphicsResource::GetMemoryUsage(int32_t* cpu, int32_t* gpu) {
  if (cpu) *cpu = 0;
  if (gpu) *gpu = 0;
}

uint64_t GraphicsResource::GetKey() {
  // Casting through uint32_t keeps a negative low word from sign-extending over the high one.
  return static_cast<uint64_t>(static_cast<uint32_t>(key_[0])) |
         (static_cast<uint64_t>(static_cast<uint32_t>(key_[1])) << 32);
}

}  // namespace vitrel
