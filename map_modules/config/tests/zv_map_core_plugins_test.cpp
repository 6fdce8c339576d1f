// The built-in plugins of a view: the base map's ten scene types, each by
// its own plugin, in their order; and a document naming scene types nobody
// registers builds its other scenes.
#include "map_modules/config/zv_map_core_plugins.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

#include "map_base/areas/standard/standard_plugin.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/common/common_plugin.h"
#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_config_parser.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/custom/custom_plugin.h"
#include "map_base/indoor/indoor_plugins.h"
#include "map_base/poi/poi_plugin.h"
#include "map_base/raster/raster_plugin.h"
#include "map_base/roads/road/road_plugin.h"
#include "map_base/subway/subway_plugin.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

using vitrel::SmartPtr;

// The installed engine logger while it lives; keeps each formatted line.
class LogLines : public vitrel::EngineLogger {
 public:
  // The previous logger is read in the initialiser, before SetLogger replaces it, and the
  // destructor puts it back. Two of these alive at once must therefore end in reverse order, or a
  // destroyed logger would be installed again.
  LogLines() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~LogLines() override { vitrel::SetLogger(previous_); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    // vsnprintf cuts a longer message to 1023 characters and the terminator, so Count cannot find
    // text beyond that point.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The text is formatted in a local buffer first, so the lock is needed just for the shared
    // list.
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }
  // Counts lines, not occurrences: a line that holds the part twice adds one.
  size_t Count(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const std::string& line : lines_) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }

 private:
  vitrel::EngineLogger* previous_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(MapCorePluginsTest, TheTenSceneTypesGetTheirOwnPluginsInOrder) {
  vitrel::Framework framework;
  maco::MapCorePluginRegistry registry;
  maco::RegisterMapCorePlugins(&registry, &framework);
  const std::vector<std::string> expected(maco::kBuiltinSceneTypes,
                                          maco::kBuiltinSceneTypes + maco::kBuiltinSceneTypeCount);
  EXPECT_EQ(expected, registry.Names());
  // Pins one position to a literal. The comparison above takes its expectation from
  // kBuiltinSceneTypes and would still pass if that array and the registration were reordered
  // together.
  EXPECT_EQ("poi", registry.Names()[4]);
  for (const std::string& name : expected) {
    SmartPtr<maco::MapCorePlugin> plugin = registry.Find(name.c_str());
    ASSERT_TRUE(plugin) << name;
    EXPECT_EQ(&framework, plugin->GetFramework()) << name;
    // The registry's reference and ours: the creator's went.
    EXPECT_EQ(vitrel::kRefCountBias + 1, plugin->GetRefCount()) << name;
  }
  // Each scene type by the plugin class of its own room.
  EXPECT_NE(nullptr, dynamic_cast<maco::CommonPlugin*>(registry.Find("common").Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::RoadPlugin*>(registry.Find("road").Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::SubwayPlugin*>(registry.Find("subway").Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::StandardPlugin*>(registry.Find("standard").Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::PoiPlugin*>(registry.Find("poi").Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::IndoorParkingPlugin*>(registry.Find("indoor_parking").Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::SeniorIndoorPlugin*>(registry.Find("senior_indoor").Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::RasterPlugin*>(registry.Find("dom").Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::BuildingPlugin*>(registry.Find("building").Get()));
  EXPECT_NE(nullptr, dynamic_cast<maco::CustomModelPlugin*>(registry.Find("custom").Get()));
  // No stand-in for a scene type without a plugin of its own.
  for (const char* name : {"vmcross", "label", "overlay", "dynamic", "env", "debug", "LaneModel", "dem", "hd"}) {
    EXPECT_FALSE(registry.Find(name)) << name;
  }

  // A second registration keeps the plugins already there.
  SmartPtr<maco::MapCorePlugin> road = registry.Find("road");
  maco::RegisterMapCorePlugins(&registry, &framework);
  // Compares identity, not just the name. The reference held in road keeps the first plugin alive,
  // so a replacement could not turn up at the same address and pass by chance.
  EXPECT_EQ(road, registry.Find("road"));
  EXPECT_EQ(expected, registry.Names());
  // The function also accepts a builder, so the cast says that the registry form is meant. A null
  // registry has to be ignored; there is no result to check, the call just has to return.
  maco::RegisterMapCorePlugins(static_cast<maco::MapCorePluginRegistry*>(nullptr), &framework);
}

TEST(MapCorePluginsTest, SceneTypesWithoutPluginAreSkippedWithOneLineEach) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  // Declared after the framework, so it is destroyed first and the earlier logger is back before
  // the framework goes. It starts after Init, so messages from start-up are not collected.
  LogLines log;
  {
    // The registry comes before the builder that holds its address, so it outlives it. Both end
    // with this block, while the scenes are looked up afterwards through the framework's scene
    // manager.
    maco::MapCorePluginRegistry registry;
    maco::MapConfigBuilder builder(&framework, false, &registry);
    maco::RegisterMapCorePlugins(&builder);
    // Scenes with and without a plugin alternate, so "common" and "standard" are built only if
    // parsing carries on after a skipped scene. The first "hd" scene also has a layer inside,
    // which must not upset the parser when its scene is skipped.
    maco::MapConfigParser::Parse(&builder, R"(<mapconfig><view>
        <scene type="hd" id="30"><layer type="anything" id="1"/></scene>
        <scene type="common" id="0"/>
        <scene type="hd" id="31"/>
        <scene type="standard" id="1"/>
        <scene type="LaneModel" id="32"/>
      </view></mapconfig>)");
    EXPECT_EQ(nullptr, builder.GetCurrentPlugin());  // after the last, plugin-less scene
  }
  vitrel::SceneManager* scenes = framework.GetSceneManager();
  EXPECT_TRUE(scenes->FindScene(0));
  EXPECT_TRUE(scenes->FindScene(1));
  for (int32_t id : {30, 31, 32}) EXPECT_FALSE(scenes->FindScene(id)) << id;
  // Two "hd" scenes, ids 30 and 31, give one line: the message is per scene type, not per scene.
  EXPECT_EQ(1u, log.Count("scene type \"hd\" has no plugin"));
  EXPECT_EQ(1u, log.Count("scene type \"LaneModel\" has no plugin"));
  EXPECT_EQ(0u, log.Count("scene type \"common\""));
  framework.Uninit();
}

}  // namespace
