/*
 * Checks that the label scene plugin can be reached by name and that its render queue obeys two
 * state switches. The first test registers the plugin, has it create a scene, and then asks the
 * class registry for the queue types by their type names. The second drives one queue through a
 * frame per switch combination and counts how often the linked object is laid out.
 */
#include "labels/scene/label_scene_plugin.h"

#include <gtest/gtest.h>

#include "labels/scene/label_render_queue.h"
#include "labels/scene/label_scene_ids.h"
#include "map_base/core/config/map_core_plugin.h"
#include "render/base/class_registry.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/pipeline/base_view.h"

namespace {

using namespace label_scene;

// Ignores the layout parameter and just counts calls, so a test can tell whether the queue reached
// its objects.
class CountingObject : public vitrel::LayoutObject {
 public:
  void Layout(vitrel::LayoutParameter*) override { ++layouts; }
  int layouts = 0;
};

TEST(LabelScenePluginTest, ServesSceneTypeLabel) {
  maco::MapCorePluginRegistry registry;
  auto plugin = vitrel::MakeSmart<veld::LabelScenePlugin>(nullptr, nullptr);
  EXPECT_TRUE(veld::RegisterLabelScenePlugin(&registry, nullptr, plugin.Get()));
  EXPECT_EQ(plugin.Get(), registry.Find(kSceneTypeName).Get());

  vitrel::SmartPtr<maco::MapCoreScene> scene =
      vitrel::SmartPtr<maco::MapCoreScene>::Adopt(plugin->CreateScene("label"));
  // The cast gives null for a null pointer as well as for another class, so this catches both a
  // refused name and a wrong scene type.
  EXPECT_NE(nullptr, dynamic_cast<veld::LabelScene*>(scene.Get()));
  EXPECT_EQ(nullptr, plugin->CreateScene("poi"));
  EXPECT_EQ(nullptr, plugin->CreateScene(nullptr));
  // The two refused names, "poi" and null, add nothing to the count.
  EXPECT_EQ(1u, plugin->GetSceneCount());
  plugin->UnbindScenes();
  EXPECT_EQ(nullptr, static_cast<veld::LabelScene*>(scene.Get())->GetUserParameters());

  // The render queue types are known by name.
  vitrel::SmartPtr<vitrel::RefCounted> queue = vitrel::ClassRegistry::Get()->Create(veld::LabelRenderQueue::kTypeName);
  EXPECT_NE(nullptr, dynamic_cast<veld::LabelRenderQueue*>(queue.Get()));
  // The label-click queue (after the overlays' label point) is one too.
  vitrel::SmartPtr<vitrel::RefCounted> click =
      vitrel::ClassRegistry::Get()->Create(veld::LabelRenderQueue::kClickTypeName);
  EXPECT_NE(nullptr, dynamic_cast<veld::LabelRenderQueue*>(click.Get()));
  vitrel::SmartPtr<vitrel::RefCounted> batch = vitrel::ClassRegistry::Get()->Create(veld::LabelBatchQueue::kTypeName);
  EXPECT_NE(nullptr, dynamic_cast<veld::LabelBatchQueue*>(batch.Get()));
}

TEST(LabelRenderQueueTest, LaysOutItsNodesOnlyWhileLabelsAreDrawn) {
  auto base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  vitrel::StateMachine* states = base->GetFramework()->GetStateMachine();
  states->SetupEntries();
  ASSERT_TRUE(base->Init());
  vitrel::LayoutParameter lp(base->GetFramework());
  auto queue = vitrel::MakeSmart<veld::LabelRenderQueue>();
  auto object = vitrel::MakeSmart<CountingObject>();
  struct Row {
    bool queueOff;
    bool runtimePoi;
    int layouts;
  };
  // Only queue off = false with runtime POI = true lays the object out; in the second row the off
  // switch wins although runtime POI is set.
  const Row rows[] = {{false, true, 1}, {true, true, 0}, {false, false, 0}, {true, false, 0}};
  for (const Row& row : rows) {
    states->SetBool(kBoolLabelQueueOff, row.queueOff);
    states->SetBool(kBoolRuntimePoi, row.runtimePoi);
    // The object is shared by the rows, so without this reset the second row would still read the
    // 1 from the first.
    object->layouts = 0;
    queue->AddLayoutObject(object.Get());
    queue->DoLayout(&lp);
    queue->EndFrame();
    EXPECT_EQ(row.layouts, object->layouts) << row.queueOff << row.runtimePoi;
  }
  base->Shutdown();
}

}  // namespace
