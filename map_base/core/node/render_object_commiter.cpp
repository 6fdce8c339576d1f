/*
 * Picks where a render object goes and reports whether it was handed on. The base tries its layout
 * parameter before the framework, while the set-bound variant ignores both and uses its own set.
 * Registering an update is a separate call that Commit does not make.
 */
#include "map_base/core/node/render_object_commiter.h"

#include "render/framework/frame_pipeline.h"
#include "render/framework/frame_update_list.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace vitrel {

bool RenderObjectCommiter::Commit(Renderer* render_object) {
  if (render_object == nullptr) return false;
  if (layout_parameter_ != nullptr) {
    layout_parameter_->AddRenderer(render_object);
    return true;
  }
  // A missing framework and a framework without a queue set both end as null here, so one check
  // covers them.
  RenderPipelineBase* queues = framework_ != nullptr ? framework_->GetRenderQueueSet() : nullptr;
  if (queues == nullptr) return false;
  // The default set stamps the frame's depth base.
  queues->AddRenderer(render_object);
  return true;
}

}  // namespace vitrel

namespace maco {

bool QueueSetCommitter::Commit(vitrel::Renderer* renderer) {
  if (renderer == nullptr || set_ == nullptr) return false;
  set_->Push(renderer);
  return true;
}

// The update list is held by a SmartPtr, but the base stores the layout parameter or framework as
// a plain pointer, so that object must outlive the committer.
UpdatingCommiter::UpdatingCommiter(vitrel::LayoutParameter* layout_parameter, vitrel::UpdateList* update_list)
    : vitrel::RenderObjectCommiter(layout_parameter), update_list_(update_list) {}

UpdatingCommiter::UpdatingCommiter(vitrel::Framework* framework, vitrel::UpdateList* update_list)
    : vitrel::RenderObjectCommiter(framework), update_list_(update_list) {}

UpdatingCommiter::~UpdatingCommiter() {}

void UpdatingCommiter::AddUpdate(vitrel::UpdateItem* object) {
  if (update_list_ && object != nullptr) update_list_->AddOnce(object);
}

}  // namespace maco
