#include "map_base/custom/custom_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "map_base/custom/custom_constants.h"
#include "map_base/custom/custom_model_light.h"
#include "map_base/custom/custom_model_registry.h"
#include "map_base/custom/custom_scene.h"
#include "map_base/custom/tests/custom_test_support.h"
#include "model/model_entity.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/component_table.h"
#include "render/math/camera.h"

namespace {

using maco::CustomLayerBase;
using maco::CustomModelPlugin;
using maco::CustomModelRegistry;
using maco::CustomScene;
using vitrel::MakeSmart;
using vitrel::SmartPtr;
using namespace custom_test;  // NOLINT

constexpr int64_t kLongAgoMs = 0;
constexpr int64_t kNowMs = 1000000;

template <class T>
SmartPtr<T> Adopt(T* object) {
  return SmartPtr<T>::Adopt(object);
}

// A resource that expired long ago.
SmartPtr<vitrel::GraphicsResource> StaleResource() {
  SmartPtr<vitrel::GraphicsResource> resource = MakeSmart<vitrel::GraphicsResource>();
  resource->SetLastUseTime(kLongAgoMs);
  resource->SetLifetime(1);
  return resource;
}

SmartPtr<renderer::ModelEntity> EntityWith(vitrel::GraphicsResource* resource) {
  SmartPtr<renderer::ModelEntity> entity = MakeSmart<renderer::ModelEntity>();
  if (resource != nullptr) entity->SetResource(resource);
  return entity;
}

struct PluginFixture : ::testing::Test {
  PluginFixture() {
    // The framework's reclaim list takes the entities the registries let go.
    framework.Init();
    plugin = MakeSmart<CustomModelPlugin>();
    plugin->SetFramework(&framework);
    scene = Adopt(static_cast<CustomScene*>(plugin->CreateScene("custom")));
    scene->Initialize(&framework);
  }

  vitrel::Framework framework;
  SmartPtr<CustomModelPlugin> plugin;
  SmartPtr<CustomScene> scene;
};

TEST_F(PluginFixture, LayerTypesGiveTheirKindsAndOthersNone) {
  struct Case {
    const char* type;
    int32_t kind;
  };
  for (const Case& c :
       {Case{"skeletonLayer", maco::kCustomSkeletonLayerKind}, Case{"modelLayer", maco::kCustomModelLayerKind},
        Case{"model", -1}, Case{"", -1}, Case{nullptr, -1}}) {
    SCOPED_TRACE(c.type != nullptr ? c.type : "null");
    SmartPtr<maco::MapCoreLayerBase> layer = Adopt(plugin->CreateLayer(c.type, nullptr, "2", scene.Get()));
    if (c.kind < 0) {
      EXPECT_FALSE(layer);
      continue;
    }
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetId(), c.kind);
    auto* custom = dynamic_cast<CustomLayerBase*>(layer.Get());
    ASSERT_NE(custom, nullptr);
    EXPECT_NE(custom->GetRegistry(), nullptr);
    EXPECT_EQ(custom->GetFilter()->GetChildCount(), 0u);
  }
  // Each set-up layer put its registry on the scene's update list.
  EXPECT_EQ(scene->UpdateListCount(), 2u);
}

TEST_F(PluginFixture, FactoryCreatesTheModelLayerOnceOnDemand) {
  int32_t id = vitrel::kInvalidIndex;
  SmartPtr<vitrel::ComponentHost> host = Adopt(plugin->CreateComponent("custom", &id));
  ASSERT_TRUE(host);
  EXPECT_EQ(id, maco::GetCustomComponentId());
  // The factory, the empty component, the collision interface and the
  // light interface.
  EXPECT_EQ(host->GetComponentCount(), 4u);
  EXPECT_NE(dynamic_cast<maco::ModelLightInterface*>(host->GetComponent(maco::GetModelLightInterfaceKey())), nullptr);
  auto* factory = dynamic_cast<maco::CustomModelFactory*>(host->GetComponent(maco::GetCustomModelFactoryKey()));
  ASSERT_NE(factory, nullptr);
  // Without a scene nothing can be made.
  EXPECT_EQ(factory->CreateModel(), nullptr);

  host->AttachScene(scene.Get());
  ASSERT_FALSE(scene->FindCustomLayer(maco::kCustomModelLayerKind));
  std::unique_ptr<maco::ModelImp> first = factory->CreateModel();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->GetRegistry(), nullptr);
  std::unique_ptr<maco::ModelImp> second = factory->CreateModel();
  EXPECT_EQ(second->GetLayer(), first->GetLayer());
  EXPECT_EQ(scene->GetLayerCount(), 1u);
  EXPECT_EQ(first->GetLayer()->GetId(), maco::kCustomModelLayerKind);

  std::unique_ptr<maco::MapSkeletonImp> skeleton = factory->CreateSkeleton();
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(skeleton->GetLayer()->GetId(), maco::kCustomSkeletonLayerKind);
  EXPECT_EQ(scene->GetLayerCount(), 2u);
  EXPECT_EQ(scene->UpdateListCount(), 2u);

  auto* collision =
      dynamic_cast<maco::CustomCollisionInterface*>(host->GetComponent(maco::GetCustomCollisionInterfaceKey()));
  ASSERT_NE(collision, nullptr);
  EXPECT_EQ(collision->GetFilter(), scene->GetCollisionFilter());
}

TEST_F(PluginFixture, DisablingClearsTheRegistrarFirstAndOnlyOnTheChange) {
  maco::CustomCollisionRegistrar* registrar = scene->GetRegistrar();
  ObstacleWorld world;
  scene->SetComponentTable(world.table.Get());
  SmartPtr<BoxEntity> entity = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
  entity->SetResource(world.ready.Get());
  maco::VisibleModel model = Visible(7, entity.Get(), maco::kCollideObstacle);
  registrar->Sync({model});
  ASSERT_EQ(registrar->Count(), 1u);
  EXPECT_EQ(world.kind->boxes, 2u);
  // The registration holds the entity.
  EXPECT_GT(entity->GetRefCount(), vitrel::kRefCountBias);

  uint8_t on = 1;
  scene->UpdateState(maco::kCustomOpSetEnabled, &on);
  EXPECT_EQ(registrar->Count(), 1u);
  EXPECT_TRUE(scene->GetState()->IsEnabled());

  uint8_t off = 0;
  scene->UpdateState(maco::kCustomOpSetEnabled, &off);
  EXPECT_EQ(registrar->Count(), 0u);
  EXPECT_EQ(world.kind->boxes, 0u);
  EXPECT_FALSE(scene->GetState()->IsEnabled());
  model = maco::VisibleModel();
  EXPECT_EQ(entity->GetRefCount(), vitrel::kRefCountBias);

  // Already clear: a new item stays.
  registrar->Sync({Visible(8, entity.Get(), maco::kCollideObstacle)});
  scene->UpdateState(maco::kCustomOpSetEnabled, &off);
  EXPECT_EQ(registrar->Count(), 1u);
  // A null argument changes nothing.
  scene->UpdateState(maco::kCustomOpSetEnabled, nullptr);
  EXPECT_FALSE(scene->GetState()->IsEnabled());
}

TEST_F(PluginFixture, ExpiredEntitiesLeaveThroughTheReleaseQueue) {
  SmartPtr<CustomLayerBase> layer = scene->EnsureLayer(maco::kCustomModelLayerKind);
  CustomModelRegistry* registry = layer->GetRegistry();
  SmartPtr<vitrel::GraphicsResource> stale = StaleResource();

  // 1: only the registry holds it and its resource expired -> leaves.
  // 2: an API object still holds it -> stays.
  // 3: only the registry holds it but it has no resource -> leaves.
  {
    SmartPtr<renderer::ModelEntity> unheld = EntityWith(stale.Get());
    ASSERT_TRUE(registry->AddEntity(1, unheld.Get()));
    ASSERT_FALSE(registry->AddEntity(1, unheld.Get()));
    SmartPtr<renderer::ModelEntity> bare = EntityWith(nullptr);
    ASSERT_TRUE(registry->AddEntity(3, bare.Get()));
  }
  SmartPtr<renderer::ModelEntity> held = EntityWith(stale.Get());
  ASSERT_TRUE(registry->AddEntity(2, held.Get()));

  scene->UpdateRegistries(kNowMs);
  EXPECT_FALSE(registry->FindEntity(1));
  EXPECT_FALSE(registry->FindEntity(3));
  EXPECT_TRUE(registry->FindEntity(2));
  // Both removed entities wait in the framework's reclaim list rather than
  // dying in the pass; the list's reclaim ends them.
  vitrel::ReclaimList* reclaim = framework.GetReclaimList();
  ASSERT_NE(reclaim, nullptr);
  EXPECT_FALSE(reclaim->Empty());
  scene->OnHousekeeping(nullptr);
  EXPECT_FALSE(reclaim->Empty());
  reclaim->ReclaimAll();
  EXPECT_TRUE(reclaim->Empty());
}

// An entity counting its ends.
class CountedEntity : public renderer::ModelEntity {
 public:
  explicit CountedEntity(int* ends) : ends_(ends) {}
  ~CountedEntity() override { ++*ends_; }

 private:
  int* ends_;
};

// An entity let go twice (removed, added again and removed again while it
// is still queued) is queued once by its queued word and released once.
TEST_F(PluginFixture, AnEntityQueuedForReleaseTwiceIsReleasedOnce) {
  SmartPtr<CustomLayerBase> layer = scene->EnsureLayer(maco::kCustomModelLayerKind);
  CustomModelRegistry* registry = layer->GetRegistry();
  vitrel::ReclaimList* reclaim = framework.GetReclaimList();
  int ends = 0;
  {
    SmartPtr<CountedEntity> entity = MakeSmart<CountedEntity>(&ends);
    ASSERT_TRUE(registry->AddEntity(5, entity.Get()));
    ASSERT_TRUE(registry->RemoveEntity(5));
    EXPECT_TRUE(entity->IsQueued());
    // The same entity handed over again: refused, no second reference.
    EXPECT_FALSE(reclaim->AddOnce(entity.Get()));
    ASSERT_TRUE(registry->AddEntity(6, entity.Get()));
    ASSERT_TRUE(registry->RemoveEntity(6));
    // The list's one reference and ours.
    EXPECT_EQ(entity->GetRefCount(), vitrel::kRefCountBias + 1);
  }
  EXPECT_EQ(ends, 0);
  reclaim->ReclaimAll();
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(reclaim->Empty());
  reclaim->ReclaimAll();
  EXPECT_EQ(ends, 1);
}

TEST(CustomModelRegistryTest, HeldResourcesAndIblSetsSurviveExpiry) {
  SmartPtr<CustomModelRegistry> registry = MakeSmart<CustomModelRegistry>(nullptr);
  SmartPtr<vitrel::GraphicsResource> kept = StaleResource();
  ASSERT_TRUE(registry->AddResource("kept.gltf", kept.Get()));
  {
    SmartPtr<vitrel::GraphicsResource> loose = StaleResource();
    ASSERT_TRUE(registry->AddResource("loose.gltf", loose.Get()));
  }
  {
    SmartPtr<vitrel::GraphicsResource> fresh = MakeSmart<vitrel::GraphicsResource>();
    fresh->SetLastUseTime(kNowMs);
    ASSERT_TRUE(registry->AddResource("fresh.gltf", fresh.Get()));
  }
  SmartPtr<vitrel::RefCounted> held_set = MakeSmart<vitrel::RefCounted>();
  ASSERT_TRUE(registry->AddIblSet("sky", held_set.Get()));
  ASSERT_TRUE(registry->AddIblSet("dusk", MakeSmart<vitrel::RefCounted>().Get()));
  // A taken name keeps its first object.
  EXPECT_FALSE(registry->AddIblSet("sky", MakeSmart<vitrel::RefCounted>().Get()));

  registry->Update(kNowMs);
  EXPECT_EQ(registry->FindResource("kept.gltf").Get(), kept.Get());
  EXPECT_FALSE(registry->FindResource("loose.gltf"));
  EXPECT_TRUE(registry->FindResource("fresh.gltf"));
  EXPECT_EQ(registry->FindIblSet("sky").Get(), held_set.Get());
  EXPECT_FALSE(registry->FindIblSet("dusk"));
  EXPECT_EQ(registry->ResourceCount(), 2u);
  EXPECT_EQ(registry->IblSetCount(), 1u);
}

TEST_F(PluginFixture, CullListsOnlyHeldEntitiesWithAResource) {
  SmartPtr<CustomLayerBase> layer = scene->EnsureLayer(maco::kCustomModelLayerKind);
  CustomModelRegistry* registry = layer->GetRegistry();
  SmartPtr<vitrel::GraphicsResource> resource = MakeSmart<vitrel::GraphicsResource>();
  SmartPtr<BoxEntity> shown = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
  shown->SetResource(resource.Get());
  SmartPtr<BoxEntity> empty = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
  registry->AddEntity(1, shown.Get());
  registry->AddEntity(2, empty.Get());
  {
    SmartPtr<BoxEntity> registry_only = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
    registry_only->SetResource(resource.Get());
    registry->AddEntity(3, registry_only.Get());
  }

  vitrel::VisitorParameter param(&framework);
  param.SetSlotA(&param);
  // Without a camera nothing is listed.
  scene->OnCulling(&param);
  EXPECT_EQ(layer->GetGroup()->Count(), 0u);

  vitrel::Camera camera;
  LookDown(&camera);
  param.SetCamera(&camera);
  // Outside the frustum (far to the side) is not listed either.
  SmartPtr<BoxEntity> aside = MakeSmart<BoxEntity>(Box(5000, 5000, 0, 10));
  aside->SetResource(resource.Get());
  registry->AddEntity(4, aside.Get());
  scene->OnCulling(&param);
  std::vector<maco::VisibleModel> listed = layer->GetGroup()->Snapshot();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].entity.Get(), shown.Get());
  EXPECT_EQ(listed[0].id, 1u);
  // The layer gave the parameter's slots back.
  EXPECT_EQ(param.GetSlotA(), &param);

  // The next frame starts from an empty list.
  shown = nullptr;
  listed.clear();
  scene->OnCulling(&param);
  EXPECT_EQ(layer->GetGroup()->Count(), 0u);
}

// Frame after frame the cull and the collision pass test the box an entity
// stands at now: moved off a collision item and back, resized onto it and
// back, it is hidden only while it meets the item. The pass keeps no
// reference to the entities it went through.
TEST_F(PluginFixture, FramesFollowMovesOfTheModelsTheyKeepBoxesOf) {
  SmartPtr<CustomLayerBase> layer = scene->EnsureLayer(maco::kCustomModelLayerKind);
  SmartPtr<vitrel::GraphicsResource> ready = ReadyResource();
  SmartPtr<BoxEntity> entity = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
  entity->SetResource(ready.Get());
  layer->GetRegistry()->AddEntity(1, entity.Get());
  SmartPtr<maco::CustomEntityState> state = layer->GetRegistry()->FindEntityState(1);
  ASSERT_GE(scene->GetCollisionFilter()->AddItem(Box(2, 2, 2, 4), 9, nullptr), 0);
  vitrel::Camera camera;
  LookDown(&camera);
  vitrel::VisitorParameter param(&framework);
  param.SetCamera(&camera);

  maco::CustomPlacement aside;
  aside.position[0] = 100;
  struct Frame {
    const char* change;
    std::function<void()> apply;
    bool hidden;
  };
  const Frame frames[] = {
      {"on the item", [] {}, true},
      {"still there", [] {}, true},
      {"moved aside", [&] { state->PublishPlacement(aside); }, false},
      {"back", [&] { state->PublishPlacement(maco::CustomPlacement()); }, true},
      {"its model shrank into a corner", [&] { entity->SetBox(Box(0, 0, 0, 1)); }, false},
      {"and grew again", [&] { entity->SetBox(Box(0, 0, 0, 10)); }, true},
  };
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.change);
    frame.apply();
    scene->OnCulling(&param);
    ASSERT_EQ(layer->GetGroup()->Count(), 1u);
    const int32_t held = entity->GetRefCount();
    maco::RunCustomCollisionPass(scene.Get());
    EXPECT_EQ(state->hidden_by_collision.load(), frame.hidden);
    EXPECT_EQ(entity->GetRefCount(), held);
  }
  scene->ClearLayers();
}

// The frame passes walk copies of the registry taken after a change: each
// step changes it between two frames, and the next frame's cull and expiry
// must see the change (and the copies must hold no entity, or nothing would
// ever expire).
TEST_F(PluginFixture, FramePassesSeeEachChangeOfTheRegistryAtTheirNextWalk) {
  SmartPtr<CustomLayerBase> layer = scene->EnsureLayer(maco::kCustomModelLayerKind);
  CustomModelRegistry* registry = layer->GetRegistry();
  vitrel::Camera camera;
  LookDown(&camera);
  vitrel::VisitorParameter param(&framework);
  param.SetCamera(&camera);
  SmartPtr<vitrel::GraphicsResource> stale = StaleResource();
  SmartPtr<BoxEntity> first = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
  SmartPtr<BoxEntity> second = MakeSmart<BoxEntity>(Box(0, 0, 0, 10));
  first->SetResource(stale.Get());
  second->SetResource(stale.Get());
  SmartPtr<vitrel::RefCounted> sky = MakeSmart<vitrel::RefCounted>();

  struct Step {
    const char* change;
    std::function<void()> apply;
    std::vector<uint64_t> listed;
    size_t resources;
    size_t ibl_sets;
  };
  const Step steps[] = {
      {"nothing yet", [] {}, {}, 0, 0},
      {"an entity added", [&] { registry->AddEntity(1, first.Get()); }, {1}, 0, 0},
      {"a second one and a held resource",
       [&] {
         registry->AddEntity(2, second.Get());
         registry->AddResource("held.gltf", stale.Get());
       },
       {1, 2},
       1,
       0},
      {"the first removed", [&] { EXPECT_TRUE(registry->RemoveEntity(1)); }, {2}, 1, 0},
      {"the second let go by its API object: it expires", [&] { second = nullptr; }, {}, 1, 0},
      {"a resource only the registry holds",
       [&] { registry->AddResource("loose.gltf", StaleResource().Get()); },
       {},
       1,
       0},
      {"a held IBL set", [&] { registry->AddIblSet("sky", sky.Get()); }, {}, 1, 1},
      {"the IBL set let go", [&] { sky = nullptr; }, {}, 1, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply();
    scene->UpdateMarks();
    scene->OnCulling(&param);
    std::vector<uint64_t> listed;
    for (const maco::VisibleModel& model : layer->GetGroup()->Snapshot()) listed.push_back(model.id);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, step.listed);
    scene->UpdateRegistries(kNowMs);
    scene->OnHousekeeping(&param);
    EXPECT_EQ(registry->EntityCount(), step.listed.size());
    EXPECT_EQ(registry->ResourceCount(), step.resources);
    EXPECT_EQ(registry->IblSetCount(), step.ibl_sets);
    // What the registry let go is ended by the framework's reclaim step.
    framework.GetReclaimList()->ReclaimAll();
  }
  // The removed entity waits in the reclaim list while the test still holds
  // it: the list's reference and the test's, nothing else.
  EXPECT_TRUE(first->IsQueued());
  EXPECT_EQ(first->GetRefCount(), vitrel::kRefCountBias + 1);
}

TEST_F(PluginFixture, FrameMarksFollowTheEnabledLayers) {
  SmartPtr<CustomLayerBase> model = scene->EnsureLayer(maco::kCustomModelLayerKind);
  SmartPtr<CustomLayerBase> skeleton = scene->EnsureLayer(maco::kCustomSkeletonLayerKind);
  EXPECT_FALSE(scene->EnsureLayer(5));
  skeleton->SetEnabled(false);
  scene->UpdateMarks();
  EXPECT_TRUE(model->GetRegistry()->HasFrameMark());
  EXPECT_FALSE(skeleton->GetRegistry()->HasFrameMark());
  model->SetEnabled(false);
  scene->UpdateMarks();
  EXPECT_FALSE(model->GetRegistry()->HasFrameMark());
}

}  // namespace
