// Fixtures of the custom scene's tests: entities with a fixed world box, a
// ready resource, visible-list entries and a component table whose common
// dispatch reaches a recording obstacle kind under kinds 1 and 128.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "map_base/common/common_collision.h"
#include "map_base/common/common_plugin.h"
#include "map_base/custom/custom_model_registry.h"
#include "model/model_entity.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/component_table.h"
#include "render/math/camera.h"
#include "render/math/math.h"

namespace custom_test {

// A cube of edge `size` with its minimum corner at (x, y, z).
inline vitrel::AABBox3d Box(double x, double y, double z, double size) {
  return vitrel::AABBox3d(vitrel::Vector3d(x, y, z), vitrel::Vector3d(x + size, y + size, z + size));
}

// An entity whose world box is fixed (no transform: no render origin).
class BoxEntity : public renderer::ModelEntity {
 public:
  explicit BoxEntity(const vitrel::AABBox3d& box) : box_(box) {}
  bool GetBoundingBox(double min[3], double max[3], bool world) override {
    (void)world;
    min[0] = box_.minimum.x;
    min[1] = box_.minimum.y;
    min[2] = box_.minimum.z;
    max[0] = box_.maximum.x;
    max[1] = box_.maximum.y;
    max[2] = box_.maximum.z;
    return true;
  }
  void SetBox(const vitrel::AABBox3d& box) { box_ = box; }

 private:
  vitrel::AABBox3d box_;
};

inline vitrel::SmartPtr<vitrel::GraphicsResource> ReadyResource() {
  vitrel::SmartPtr<vitrel::GraphicsResource> resource = vitrel::MakeSmart<vitrel::GraphicsResource>();
  resource->SetState(vitrel::kResourceCreated);
  return resource;
}

inline maco::VisibleModel Visible(uint64_t id, renderer::ModelEntity* entity, int32_t mode, float priority = 0.0f) {
  maco::VisibleModel model;
  model.id = id;
  model.entity = entity;
  model.state = vitrel::MakeSmart<maco::CustomEntityState>();
  model.state->mode.store(mode);
  model.state->priority.store(priority);
  return model;
}

// A camera 1000 units above the origin looking straight down.
inline void LookDown(vitrel::Camera* camera) {
  camera->SetPerspective(0.8f, 1.0f, 1.0f, 5000.0f);
  camera->LookAt(vitrel::Vector3f{0.0f, 0.0f, 1000.0f}, vitrel::Vector3f{0.0f, 0.0f, 0.0f},
                 vitrel::Vector3f{0.0f, 1.0f, 0.0f});
  camera->UpdateMatrices();
}

// Keeps the box items it is given; each kind answers with ids of its own.
class ObstacleKind : public maco::CollisionKindInterface {
 public:
  bool AddBoxItem(const maco::CollisionBox& box, const maco::CollisionItemDescriptor& item, float,
                  int64_t* id) override {
    *id = next_id++;
    items[*id] = {box, item};
    boxes = items.size();
    return true;
  }
  void UpdateBoxItem(int64_t id, const maco::CollisionBox& box) override {
    auto it = items.find(id);
    if (it != items.end()) it->second.first = box;
    ++updates;
  }
  void RemoveBoxItem(int64_t id) override {
    items.erase(id);
    boxes = items.size();
  }

  std::map<int64_t, std::pair<maco::CollisionBox, maco::CollisionItemDescriptor>> items;
  size_t boxes = 0;
  size_t updates = 0;
  int64_t next_id = 1;
};

// The common component in a table, with one obstacle kind serving kinds 1
// and 128 (their items share one map; ids stay apart by kind).
struct ObstacleWorld {
  static constexpr int32_t kObstacleComponentId = 424242;
  static constexpr uint32_t kObstacleKey = 4242;

  ObstacleWorld() : table(vitrel::MakeSmart<vitrel::ComponentTable>(false)), ready(ReadyResource()) {
    vitrel::SmartPtr<maco::CommonPlugin> plugin = vitrel::MakeSmart<maco::CommonPlugin>();
    int32_t id = 0;
    common = vitrel::SmartPtr<vitrel::ComponentHost>::Adopt(plugin->CreateComponent("", &id));
    table->Add(id, common.Get());
    dispatch()->SetComponentTable(table.Get());
    vitrel::SmartPtr<vitrel::ComponentHost> host = vitrel::MakeSmart<vitrel::ComponentHost>();
    auto made = std::make_unique<ObstacleKind>();
    kind = made.get();
    std::unique_ptr<vitrel::Component> component = std::move(made);
    host->AddComponent(kObstacleKey, component);
    table->Add(kObstacleComponentId, host.Get());
    maco::RegisterCollisionKind(maco::kCollisionKindBuildings, {kObstacleComponentId, kObstacleKey});
    maco::RegisterCollisionKind(maco::kCollisionKind128, {kObstacleComponentId, kObstacleKey});
  }
  ~ObstacleWorld() {
    maco::UnregisterCollisionKind(maco::kCollisionKindBuildings);
    maco::UnregisterCollisionKind(maco::kCollisionKind128);
  }
  maco::CommonCollisionImp* dispatch() const {
    return dynamic_cast<maco::CommonCollisionImp*>(common->GetComponent(maco::GetCommonCollisionKey()));
  }

  vitrel::SmartPtr<vitrel::ComponentTable> table;
  vitrel::SmartPtr<vitrel::ComponentHost> common;
  vitrel::SmartPtr<vitrel::GraphicsResource> ready;
  ObstacleKind* kind = nullptr;
};

}  // namespace custom_test
