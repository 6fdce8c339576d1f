/*
 * Passes effect settings to the framework's main render pipeline, which is looked up afresh on
 * each call because it may be absent or replaced. Flags and lights go straight to the current
 * pipeline and are not remembered. The image-based lighting textures and mip count are kept here,
 * so they can be handed over again when the pipeline context changes.
 */
#include "map_base/core/param/render_effect_settings.h"

#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/pipeline/lighting/ibl_parameters.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"

namespace maco {

namespace {

// Null at any stage, including a main pipeline of another type, ends in a null context, which the
// callers must handle.
vitrel::PipelineContext* MainPipelineContext(vitrel::Framework* framework) {
  vitrel::RenderView* view = framework != nullptr ? framework->GetRenderView() : nullptr;
  vitrel::RenderPipeline* pipeline =
      view != nullptr ? dynamic_cast<vitrel::RenderPipeline*>(view->GetMainPipeline()) : nullptr;
  return pipeline != nullptr ? pipeline->GetContext() : nullptr;
}

}  // namespace

uint32_t PipelineRenderEffectSettings::GetEffectFlags() {
  vitrel::PipelineContext* context = MainPipelineContext(framework_);
  // Without a pipeline every flag reads as set.
  return context != nullptr ? context->Settings().frame_flags : 0xFFFFFFFFu;
}

void PipelineRenderEffectSettings::SetEffectFlags(uint32_t flags) {
  // Without a pipeline the flags are dropped, and a later pipeline does not receive them.
  if (vitrel::PipelineContext* context = MainPipelineContext(framework_)) context->Settings().frame_flags = flags;
}

void PipelineRenderEffectSettings::ClearLights() {
  vitrel::PipelineContext* context = MainPipelineContext(framework_);
  if (context == nullptr) return;
  context->GetDirectionalLights()->Clear();
  context->GetConfiguredLights()->Clear();
}

float PipelineRenderEffectSettings::GetRadianceMapSwitch() {
  HandToNewPipeline();
  vitrel::PipelineContext* context = MainPipelineContext(framework_);
  vitrel::EnvironmentParam* environment = context != nullptr ? context->GetEnvironmentRegistry()->GetOwn() : nullptr;
  return environment != nullptr ? environment->GetValues().use_radiance_map : 0.0f;
}

void PipelineRenderEffectSettings::SetIblTexturePair(vitrel::RefCounted* first, vitrel::RefCounted* second,
                                                     bool secondary) {
  // Index 0 holds the primary pair and index 1 the secondary; assigning replaces both textures of
  // that pair, and a null clears its slot at the next hand-over.
  vitrel::SmartPtr<vitrel::RefCounted>* pair = pairs_[secondary ? 1 : 0];
  pair[0] = first;
  pair[1] = second;
  HandToPipeline();
}

int32_t PipelineRenderEffectSettings::GetIblMipCount() {
  HandToNewPipeline();
  vitrel::PipelineContext* context = MainPipelineContext(framework_);
  vitrel::IblShParameters* ibl = context != nullptr ? context->GetDefaultIbl() : nullptr;
  // Falls back to the count kept here when there is no pipeline to ask.
  return ibl != nullptr ? ibl->GetValues().mip_count : mip_count_;
}

void PipelineRenderEffectSettings::SetIblMipCount(int32_t count) {
  mip_count_ = count;
  // Marks the count as chosen by a caller; until then a hand-over leaves the pipeline's own mip
  // count alone.
  mip_count_set_ = true;
  HandToPipeline();
}

bool PipelineRenderEffectSettings::HasDefaultIblTexture() {
  HandToNewPipeline();
  return static_cast<bool>(default_texture_);
}

void PipelineRenderEffectSettings::HandToNewPipeline() {
  // Compares context pointers only, so the getters can call this often and pay for a hand-over
  // just when the context differs.
  if (MainPipelineContext(framework_) != handed_) HandToPipeline();
}

void PipelineRenderEffectSettings::SetDefaultIblTexture(vitrel::RefCounted* texture) {
  default_texture_ = texture;
  HandToPipeline();
}

void PipelineRenderEffectSettings::HandToPipeline() {
  vitrel::PipelineContext* context = MainPipelineContext(framework_);
  vitrel::IblShParameters* ibl = context != nullptr ? context->GetDefaultIbl() : nullptr;
  // Recorded even when null, so a pipeline that appears later differs from it and triggers a
  // hand-over.
  handed_ = context;
  if (ibl == nullptr) return;
  // All five slots are written each time, including the empty ones, so the pipeline matches the
  // kept set whichever setter ran.
  ibl->SetResource(vitrel::kIblSlotPrimaryFirst, pairs_[0][0].Get());
  ibl->SetResource(vitrel::kIblSlotPrimarySecond, pairs_[0][1].Get());
  ibl->SetResource(vitrel::kIblSlotSecondaryFirst, pairs_[1][0].Get());
  ibl->SetResource(vitrel::kIblSlotSecondarySecond, pairs_[1][1].Get());
  ibl->SetResource(vitrel::kIblSlotDefault, default_texture_.Get());
  if (mip_count_set_) ibl->SetMipCount(mip_count_);
}

}  // namespace maco
