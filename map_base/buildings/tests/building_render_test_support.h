// Shared pieces of the tests that draw building layers on Mesa: a committer
// that keeps the render items it is handed, and a style service whose one
// record answers every look-up.
#pragma once

#include <vector>

#include "map_base/buildings/building_layer.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/style/style_object.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/frame_update_list.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"

namespace building_render_test {

class TileRenderCommitter : public maco::UpdatingCommiter {
 public:
  TileRenderCommitter(vitrel::Framework* framework, vitrel::UpdateList* updates)
      : maco::UpdatingCommiter(framework, updates) {}
  bool Commit(vitrel::Renderer* renderer) override {
    items.push_back(vitrel::SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<vitrel::SmartPtr<vitrel::Renderer>> items;
};

class TileRenderStyleRecord : public maco::StyleObject {
 public:
  maco::StyleObject* LookupSubStyle(int32_t) override { return nullptr; }
};

class TileRenderStyles : public maco::BuildingStyleService {
 public:
  vitrel::SmartPtr<maco::StyleObject> FindRecord(int32_t, int32_t level, int32_t, int32_t* own) override {
    *own = level;
    return record;
  }
  int32_t GetValue(int32_t) override { return 0; }
  vitrel::SmartPtr<maco::StyleObject> record = vitrel::MakeSmart<TileRenderStyleRecord>();
};

// Creates the GPU resources a frame's layout queues on the framework's
// resource queue (the pipeline's default textures, the effects' own
// placeholder texture), as the next frame's commit and render begin would:
// a first layout of `pipeline`, then the queue.
inline void CreateQueuedResources(vitrel::Framework* framework, vitrel::RenderPipeline* pipeline,
                                  vitrel::Camera* camera) {
  constexpr int32_t kQueueBudgetMs = 1000;
  pipeline->Layout(camera);
  vitrel::ResourceQueue* queue = framework->GetResourceQueue();
  if (queue == nullptr) return;
  queue->Flush();
  queue->Process(kQueueBudgetMs);
}

}  // namespace building_render_test
