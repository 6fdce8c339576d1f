/*
 * Holds one process-wide factory pointer, null until set; the release store pairs with the acquire
 * load across threads.
 */
#include "render/framework/frame_pipeline.h"

#include <atomic>

namespace vitrel {

namespace {
std::atomic<RenderPipelineFactory> g_pipeline_factory{nullptr};
}  // namespace

void SetRenderPipelineFactory(RenderPipelineFactory factory) {
  g_pipeline_factory.store(factory, std::memory_order_release);
}

RenderPipelineFactory GetRenderPipelineFactory() { return g_pipeline_factory.load(std::memory_order_acquire); }

}  // namespace vitrel
