/*
 * Builds one recycle pool for each GL object kind and runs the reclaim and shutdown steps over
 * them.
 */
#include "render/gles/rsys/gl_object_pools.h"

namespace vitrel {

namespace {

constexpr int32_t kObjectPoolTargetCapacity = 32;
constexpr int32_t kObjectPoolCapacity = 128;

}  // namespace

OGLObjectPools::OGLObjectPools() {
  for (int32_t kind = 0; kind < kKindCount; ++kind) {
    pools_[kind] =
        MakeSmart<RecycleObjectPool>(0, kind == kRenderTargets ? kObjectPoolTargetCapacity : kObjectPoolCapacity);
  }
}

void OGLObjectPools::Reclaim(int32_t budget_ms) {
  // Every kind must appear once here: a short list would be filled up with 0, which is
  // kRenderTargets, and reclaim that pool again.
  static const Kind kReclaimOrder[kKindCount] = {kRenderTargets,  kVertexBuffers,  kIndexBuffers,
                                                 kUniformBuffers, kStorageBuffers, kTextureBuffers,
                                                 kTextures,       kSharedTextures, kImageTextures};
  for (Kind kind : kReclaimOrder) pools_[kind]->Reclaim(budget_ms);
}

void OGLObjectPools::Clear() {
  for (SmartPtr<RecycleObjectPool>& pool : pools_) pool->Clear();
}

}  // namespace vitrel
