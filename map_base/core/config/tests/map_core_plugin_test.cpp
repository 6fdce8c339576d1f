// The plugin registry: one counted reference per name, the first plugin of
// a name stays, the plugin serves the framework it was registered with, and
// the names keep their registration order.
#include "map_base/core/config/map_core_plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/config/map_config_builder.h"
#include "render/framework/framework.h"

namespace maco {
namespace {

// Counts its destructions.
class CountedPlugin : public MapCorePlugin {
 public:
  explicit CountedPlugin(int* destroyed) : destroyed_(destroyed) {}
  ~CountedPlugin() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(MapCorePluginRegistryTest, KeepsTheFirstPluginOfANameWithOneReference) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    int destroyed = 0;
    vitrel::Framework framework;
    {
      MapCorePluginRegistry registry(locked);
      MapConfigBuilder builder(&framework, false, &registry);
      vitrel::SmartPtr<CountedPlugin> first = vitrel::MakeSmart<CountedPlugin>(&destroyed);
      EXPECT_TRUE(registry.Register(builder.GetFramework(), "road", first.Get()));
      EXPECT_EQ(&framework, first->GetFramework());
      EXPECT_EQ(vitrel::kRefCountBias + 1, first->GetRefCount());

      // A taken name refuses: no reference, the caller's release destroys it.
      vitrel::SmartPtr<CountedPlugin> second = vitrel::MakeSmart<CountedPlugin>(&destroyed);
      EXPECT_FALSE(registry.Register(builder.GetFramework(), "road", second.Get()));
      EXPECT_EQ(vitrel::kRefCountBias, second->GetRefCount());
      EXPECT_EQ(nullptr, second->GetFramework());
      second = nullptr;
      EXPECT_EQ(1, destroyed);

      // One plugin under two names: two references, found under both.
      EXPECT_TRUE(registry.Register(&framework, "subway", first.Get()));
      EXPECT_EQ(vitrel::kRefCountBias + 2, first->GetRefCount());
      EXPECT_EQ(first.Get(), registry.Find("road").Get());
      EXPECT_EQ(first.Get(), registry.Find("subway").Get());

      EXPECT_FALSE(registry.Register(builder.GetFramework(), "poi", nullptr));
      EXPECT_FALSE(registry.Register(builder.GetFramework(), nullptr, first.Get()));
      EXPECT_FALSE(registry.Insert(nullptr, first.Get()));
      EXPECT_EQ(nullptr, registry.Find("poi").Get());
      EXPECT_EQ(nullptr, registry.Find(nullptr).Get());
      EXPECT_EQ(nullptr, registry.Find("Road").Get());  // names are exact
      EXPECT_EQ(2u, registry.Count());
      first = nullptr;
      EXPECT_EQ(1, destroyed);
    }
    // The registry's destruction releases its references.
    EXPECT_EQ(2, destroyed);
  }
}

TEST(MapCorePluginRegistryTest, TheBaseMakesNothing) {
  vitrel::SmartPtr<MapCorePlugin> plugin = vitrel::MakeSmart<MapCorePlugin>();
  int32_t componentId = vitrel::kInvalidIndex;
  EXPECT_EQ(nullptr, plugin->CreateScene("road"));
  EXPECT_EQ(nullptr, plugin->CreateLayer("l", nullptr, "1", nullptr));
  EXPECT_EQ(nullptr, plugin->CreateSource("road", nullptr, nullptr, nullptr));
  EXPECT_EQ(nullptr, plugin->CreateLoader("loader", "1", nullptr));
  EXPECT_EQ(nullptr, plugin->CreateFilter("quad_cull"));
  EXPECT_EQ(nullptr, plugin->CreateLayoutNode("normal", "190", nullptr));
  EXPECT_EQ(nullptr, plugin->CreateComponent("com", &componentId));
  EXPECT_EQ(vitrel::kInvalidIndex, componentId);
  EXPECT_EQ(nullptr, plugin->CreateStyle("Other", MapConfigStylePairs()));
}

TEST(MapCorePluginRegistryTest, NamesComeInRegistrationOrder) {
  vitrel::Framework framework;
  MapCorePluginRegistry registry;
  int destroyed = 0;
  const std::vector<std::string> order = {"common", "road", "subway", "standard", "poi"};
  for (const std::string& name : order) {
    EXPECT_TRUE(registry.Register(&framework, name.c_str(), vitrel::MakeSmart<CountedPlugin>(&destroyed).Get()));
  }
  // A refused name changes no place.
  EXPECT_FALSE(registry.Register(&framework, "road", vitrel::MakeSmart<CountedPlugin>(&destroyed).Get()));
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(order, registry.Names());
  EXPECT_EQ("poi", registry.Names()[4]);
  // Scene types the program has no plugin for.
  for (const char* name : {"debug", "IndexModel", "Tree", "Sketch", "LaneModel", "dem", "hd", "topog", "earth",
                           "highlight_model", "click_model"}) {
    EXPECT_FALSE(registry.Find(name)) << name;
  }
  MapConfigBuilder builder(&framework, false, &registry);
  EXPECT_EQ(&registry, builder.GetPluginRegistry());
  // A builder without a registry of the framework keeps its own.
  MapConfigBuilder own(&framework, false);
  ASSERT_NE(nullptr, own.GetPluginRegistry());
  EXPECT_NE(&registry, own.GetPluginRegistry());
  EXPECT_EQ(0u, own.GetPluginRegistry()->Count());
}

}  // namespace
}  // namespace maco
