#include "map_base/core/param/render_effect_settings.h"

#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"

namespace maco {

namespace {

vitrel::PipelineContext* MainPipelineContext(vitrel::Framework* framework) {
  vitrel::RenderView* view = framework != nullptr ? framework->GetRenderView() : nullptr;
  vitrel::RenderPipeline* pipeline =
      view != nullptr ? dynamic_cast<vitrel::RenderPipeline*>(view->GetMainPipeline()) : nullptr;
  return pipeline != nullptr ? pipeline->GetContext() : nullptr;
}

}  // namespace

uint32_t PipelineRenderEffectSettings::GetEffectFlags() {
  vitrel::PipelineContext* context = MainPipelineContext(framework_);
  return context != nullptr ? context->Settings().frame_flags : 0xFFFFFFFFu;
}

void PipelineRenderEffectSettings::SetEffectFlags(uint32_t flags) {
  if (vitrel::PipelineContext* context = MainPipelineContext(framework_)) context->Settings().frame_flags = flags;
}

void PipelineRenderEffectSettings::ClearLights() {
  vitrel::PipelineContext* context = MainPipelineContext(framework_);
  if (context == nullptr) return;
  context->GetDirectionalLights()->Clear();
  context->GetConfiguredLights()->Clear();
}

}  // namespace maco
