// The common plugin's filters and the start-up builder of the built-in plugins.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>

#include "map_base/areas/standard/standard_plugin.h"
#include "map_base/common/common_plugin.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/lonlat_cull_visitor.h"
#include "map_base/core/cull/preload_cull_visitor.h"
#include "map_base/core/cull/quad_cull_visitor.h"
#include "map_base/core/cull/sort_cull_visitor.h"
#include "map_base/plugins/builtin_plugin_registration.h"
#include "map_base/plugins/map_core_startup_builder.h"
#include "map_base/roads/road/road_plugin.h"
#include "map_base/roads/road/road_scene_queries.h"
#include "render/base/value.h"
#include "render/framework/framework.h"

namespace {

TEST(BuiltinPluginsTest, CommonPluginMakesTheCommonSceneAndItsCullFilters) {
  maco::CommonPlugin plugin;
  // AdoptRef takes over the reference that CreateScene returns, so the scene is released at the
  // end of the test.
  vitrel::SmartPtr<maco::MapCoreScene> scene(plugin.CreateScene("anything"), vitrel::AdoptRef());
  EXPECT_NE(nullptr, dynamic_cast<maco::CommonScene*>(scene.Get()));

  using Check = std::function<bool(vitrel::Visitor*)>;
  // The check is a cast to the expected class, because a non-null filter alone would not show that
  // a name gives the right visitor.
  struct Case {
    const char* name;
    Check is;
  } cases[] = {
      {"screen_cull", [](vitrel::Visitor* v) { return dynamic_cast<maco::ScreenCullVisitor*>(v) != nullptr; }},
      {"lonlat_cull", [](vitrel::Visitor* v) { return dynamic_cast<maco::LonlatCullVisitor*>(v) != nullptr; }},
      {"world_cull", [](vitrel::Visitor* v) { return dynamic_cast<maco::WorldCullVisitor*>(v) != nullptr; }},
      {"quad_cull", [](vitrel::Visitor* v) { return dynamic_cast<maco::QuadCullVisitor*>(v) != nullptr; }},
      {"preload_cull", [](vitrel::Visitor* v) { return dynamic_cast<maco::PreloadCullVisitor*>(v) != nullptr; }},
      {"fill_cull", [](vitrel::Visitor* v) { return dynamic_cast<maco::FillCullVisitor*>(v) != nullptr; }},
      {"sort_cull", [](vitrel::Visitor* v) { return dynamic_cast<maco::SortCullVisitor*>(v) != nullptr; }},
  };
  for (const Case& c : cases) {
    vitrel::SmartPtr<vitrel::Visitor> filter(plugin.CreateFilter(c.name), vitrel::AdoptRef());
    // A missing filter ends the test here, while one of the wrong class is recorded and the
    // remaining names are still tried.
    ASSERT_TRUE(filter) << c.name;
    EXPECT_TRUE(c.is(filter.Get())) << c.name;
  }
  // Names must match exactly: a capital letter, a trailing space, a bare suffix, an empty string
  // and an accepted name behind a prefix are each refused.
  for (const char* refused : {"Screen_cull", "screen_cull ", "cull", "", "index_lonlat_cull"}) {
    EXPECT_EQ(nullptr, plugin.CreateFilter(refused)) << refused;
  }
  EXPECT_EQ(nullptr, plugin.CreateFilter(nullptr));
}

// The start-up builder keeps the road scenes a document makes and registers
// their queries in the view's registry.
TEST(BuiltinPluginsTest, StartupBuilderRegistersTheRoadScenesQueries) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  maco::MapCorePluginRegistry plugins;
  // Declared outside the block so that the registry outlives the builder and the lookups below run
  // after the builder has dropped its scenes.
  maco::SceneOperationRegistry operations;
  {
    maco::MapCoreStartupBuilder builder(&framework, true, &plugins);
    maco::RegisterBuiltinPluginClasses();
    // Both plugins go into the builder's registry before the first CreateScene, which needs them
    // to make the "road" and "common" scenes.
    ASSERT_TRUE(maco::RegisterCommonPlugin(builder.GetPluginRegistry(), &framework));
    ASSERT_TRUE(maco::RegisterRoadPlugin(builder.GetPluginRegistry(), &framework));
    // The caller's reference is given back at once. The road scene stays alive through the
    // reference the builder kept, and the common scene fails the builder's cast, so two scenes
    // leave a count of 1.
    for (const char* type : {"road", "common"}) builder.ReleaseScene(builder.CreateScene(type, nullptr));
    EXPECT_EQ(1u, builder.RoadSceneCount());
    // Without a registry the call returns 0 before it reaches the list, so the scene is still
    // there to be registered by the next call.
    EXPECT_EQ(0, builder.RegisterRoadSceneQueries(nullptr));
    EXPECT_EQ(1, builder.RegisterRoadSceneQueries(&operations));
  }
  const int32_t keys = operations.Find("Get3DRoadGridKeys");
  const int32_t viewport = operations.Find("CheckViewport2DExist");
  EXPECT_NE(maco::kNoSceneOperationId, keys);
  // An assertion, unlike the check above, because this id is passed to RunCall below.
  ASSERT_NE(maco::kNoSceneOperationId, viewport);
  // The scene has no tile group yet: not handled, nothing read.
  vitrel::Value zoom;
  zoom.SetInt32(15);
  vitrel::Value result;
  EXPECT_EQ(maco::kSceneOpNotHandled, operations.RunCall(viewport, {zoom}, &result));
  // The registered operations are dropped before the framework shuts down.
  operations = maco::SceneOperationRegistry();
  framework.Uninit();
}

}  // namespace
