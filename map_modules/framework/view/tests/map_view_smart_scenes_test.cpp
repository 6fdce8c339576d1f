// Two hosts of one view's dynamic scene (the smart-map scene sets of two
// owners over the same framework): each installs its own frame hook, layer
// sink and scene-style sources and removes only its own when it goes, so
// the one that stays keeps getting frames, attaching components and
// answering styles.
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view_framework/zv_smart_component_factory.h"
#include "render/framework/framework.h"
#include "smartmap/dynamic_scene.h"

namespace {

std::unique_ptr<veld::MapViewSmartScenes> MakeHost(vitrel::Framework* framework, smartmap::DynamicScene* scene,
                                                   veld::MapViewObserverMgr* observers, int32_t engineId) {
  return std::make_unique<veld::MapViewSmartScenes>(framework, scene, observers, engineId,
                                                    [] { return std::string("http://127.0.0.1:1/"); });
}

// A sink of the scene's attach steps other than a host's.
class PlainSink : public smartmap::SceneLayerSink {
 public:
  bool attachComponent(int32_t, const std::shared_ptr<veld::MapComponent>&) override { return true; }
};

TEST(MapViewSmartScenesTest, EachHostOfADynamicSceneRemovesOnlyWhatItInstalled) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  auto scene = vitrel::MakeSmart<smartmap::DynamicScene>();
  veld::MapViewObserverMgr observers;
  vitrel::SmartPtr<veld::SmartSceneStyles> styles = veld::SmartSceneStylesOf(&framework);
  ASSERT_TRUE(styles != nullptr);
  // Either may go first.
  for (const bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst ? "the first host goes first" : "the second host goes first");
    std::unique_ptr<veld::MapViewSmartScenes> hosts[2] = {MakeHost(&framework, scene.Get(), &observers, 1),
                                                          MakeHost(&framework, scene.Get(), &observers, 2)};
    EXPECT_EQ(2u, scene->frameHookCount());
    EXPECT_EQ(2u, scene->layerSinkCount());
    EXPECT_EQ(2u, styles->sceneSourceCount());
    hosts[firstGoesFirst ? 0 : 1].reset();
    EXPECT_EQ(1u, scene->frameHookCount()) << "the other host's frame hook stays";
    EXPECT_EQ(1u, scene->layerSinkCount()) << "the other host's layer sink stays";
    EXPECT_EQ(1u, styles->sceneSourceCount()) << "the other host's style sources stay";
    hosts[firstGoesFirst ? 1 : 0].reset();
    EXPECT_EQ(0u, scene->frameHookCount());
    EXPECT_EQ(0u, scene->layerSinkCount());
    EXPECT_EQ(0u, styles->sceneSourceCount());
  }
  // A sink of the scene's own (its plugin's) is not a host's: hosts that
  // come and go leave it.
  PlainSink own;
  scene->addLayerSink(&own);
  MakeHost(&framework, scene.Get(), &observers, 3).reset();
  EXPECT_EQ(1u, scene->layerSinkCount());
  scene->removeLayerSink(&own);
  styles.Reset();
  framework.Uninit();
}

}  // namespace
