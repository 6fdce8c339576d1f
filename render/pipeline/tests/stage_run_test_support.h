// Runs one stage of a pipeline context through one logic frame and lists
// what it queued.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/stage_registry.h"

namespace vitrel {

inline std::vector<RenderObj*> RunStageOnce(PipelineStage* stage, PipelineContext* context, Camera* camera) {
  context->Layout(camera);
  const int32_t index = context->GetStageRegistry()->GetWriteIndex();
  stage->GetStageNode()->BeginFrame(index);
  stage->Execute();
  context->EndLayout();
  std::vector<RenderObj*> objects;
  for (const StageNode::Entry& e : stage->GetStageNode()->GetQueue(index)) objects.push_back(e.object.Get());
  return objects;
}

}  // namespace vitrel
