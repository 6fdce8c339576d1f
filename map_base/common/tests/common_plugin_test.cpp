/*
 * Checks which objects CommonPlugin makes for a type name and how the plugin gets into a registry.
 * The creation tests call a Create method, hand the raw result to Adopt and tell the class by
 * dynamic_cast, because the methods return base types. SetFramework runs first where a layer's
 * framework is compared later; the filter test does without one. The last test goes through
 * RegisterCommonPlugin and looks the plugin up by name. Each test builds its own plugin or
 * registry.
 */
#include "map_base/common/common_plugin.h"

#include <gtest/gtest.h>

#include <string>

#include "map_base/common/common_constants.h"
#include "map_base/common/common_layers.h"
#include "map_base/common/common_layout_nodes.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/screen_source.h"
#include "map_base/core/node/common_component_host.h"
#include "map_base/core/util/framework_component_ids.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/component_table.h"

namespace {

using maco::CommonPlugin;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// Puts the raw result of a Create call under a SmartPtr at once, so it is released even when an
// ASSERT leaves the test early. A null result becomes an empty pointer, which the refusal checks
// test as false.
template <class T>
SmartPtr<T> Adopt(T* object) {
  return SmartPtr<T>::Adopt(object);
}

TEST(CommonPluginTest, LayersTakeThePluginsIdsNotTheDocuments) {
  vitrel::Framework framework;
  SmartPtr<CommonPlugin> plugin = MakeSmart<CommonPlugin>();
  // Must precede CreateLayer: the loop expects each layer to report this very framework.
  plugin->SetFramework(&framework);
  struct Case {
    const char* type;
    int32_t id;
  };
  for (const Case& c : {Case{"mask", maco::kMaskLayerId}, Case{"dynamic_mask", maco::kDynamicMaskLayerId},
                        Case{"back", maco::kBackLayerId}}) {
    SCOPED_TRACE(c.type);
    // The document's id is the text "7" in all three cases, so a layer that took it would fail the
    // GetId check below.
    SmartPtr<maco::MapCoreLayerBase> layer = Adopt(plugin->CreateLayer(c.type, nullptr, "7", nullptr));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetId(), c.id);
    auto* mapLayer = dynamic_cast<maco::MapCoreLayer*>(layer.Get());
    ASSERT_NE(mapLayer, nullptr);
    EXPECT_EQ(mapLayer->GetFramework(), &framework);
  }
  // The adopted temporary lives until the end of the full expression, so the cast still looks at a
  // live layer.
  EXPECT_NE(dynamic_cast<maco::MaskLayer*>(Adopt(plugin->CreateLayer("mask", nullptr, "1", nullptr)).Get()), nullptr);
  EXPECT_NE(
      dynamic_cast<maco::DynamicMaskLayer*>(Adopt(plugin->CreateLayer("dynamic_mask", nullptr, "1", nullptr)).Get()),
      nullptr);
  EXPECT_NE(dynamic_cast<maco::BackLayer*>(Adopt(plugin->CreateLayer("back", nullptr, "1", nullptr)).Get()), nullptr);
  // "Mask" shows that the match is case-sensitive. The cast on nullptr gives the list one element
  // type, without which it would not compile.
  for (const char* other : {"Mask", "road", "", static_cast<const char*>(nullptr)}) {
    EXPECT_FALSE(Adopt(plugin->CreateLayer(other, nullptr, "0", nullptr)));
  }
}

TEST(CommonPluginTest, FiltersByTypeWithTheirKinds) {
  SmartPtr<CommonPlugin> plugin = MakeSmart<CommonPlugin>();
  struct Case {
    const char* type;
    int32_t kind;
  };
  const Case cases[] = {{"screen_cull", maco::kCullKindScreen},   {"lonlat_cull", maco::kCullKindLonLat},
                        {"world_cull", maco::kCullKindWorld},     {"quad_cull", maco::kCullKindQuad},
                        {"preload_cull", maco::kCullKindPreload}, {"fill_cull", maco::kCullKindFill},
                        {"sort_cull", maco::kCullKindSort}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SmartPtr<vitrel::Visitor> filter = Adopt(plugin->CreateFilter(c.type));
    // A failed ASSERT returns from the whole test, so the remaining cases are not run;
    // SCOPED_TRACE names the one that stopped it.
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->GetId(), c.kind);
  }
  // The index cull exists only in the class registry.
  for (const char* other : {"index_lonlat_cull", "Screen_cull", "cull", "", static_cast<const char*>(nullptr)}) {
    EXPECT_FALSE(Adopt(plugin->CreateFilter(other)));
  }
}

TEST(CommonPluginTest, SceneSourceNodesAndComponent) {
  vitrel::Framework framework;
  SmartPtr<CommonPlugin> plugin = MakeSmart<CommonPlugin>();
  plugin->SetFramework(&framework);

  // Both names must give a CommonScene: the type text does not choose the class here.
  for (const char* type : {"common", "anything"}) {
    SmartPtr<maco::MapCoreScene> scene = Adopt(plugin->CreateScene(type));
    EXPECT_NE(dynamic_cast<maco::CommonScene*>(scene.Get()), nullptr);
  }

  SmartPtr<maco::TileSource> source = Adopt(plugin->CreateSource("whatever", nullptr, nullptr, nullptr));
  // An ASSERT rather than an EXPECT, since the source is dereferenced next.
  ASSERT_NE(dynamic_cast<maco::ScreenSource*>(source.Get()), nullptr);
  // The trace id is read only after this call, which is given the source that CreateSource
  // returned.
  plugin->SetupSource("screen", source.Get());
  EXPECT_EQ(source->GetTraceId(), maco::kCommonTraceId);

  SmartPtr<vitrel::LayoutNode> mask = Adopt(plugin->CreateLayoutNode("mask", "420", nullptr));
  EXPECT_NE(dynamic_cast<maco::MaskLayoutNode*>(mask.Get()), nullptr);
  SmartPtr<vitrel::LayoutNode> back = Adopt(plugin->CreateLayoutNode("back", "100", nullptr));
  EXPECT_NE(dynamic_cast<maco::BackLayoutNode*>(back.Get()), nullptr);
  // Other layout types are left to the class registry.
  EXPECT_FALSE(Adopt(plugin->CreateLayoutNode("dynamic_mask", "167", nullptr)));
  EXPECT_FALSE(Adopt(plugin->CreateLayoutNode("layout_node", "40", nullptr)));

  // Starts as the invalid value, so the checks below prove that CreateComponent wrote the id.
  int32_t id = vitrel::kInvalidIndex;
  SmartPtr<vitrel::ComponentHost> component = Adopt(plugin->CreateComponent("com", &id));
  EXPECT_NE(dynamic_cast<maco::CommonComponentHost*>(component.Get()), nullptr);
  EXPECT_EQ(id, maco::GetCommonComponentId());
  EXPECT_NE(id, vitrel::kInvalidIndex);
  // The id is the host's for the whole process.
  int32_t again = 0;
  // Only the id matters here; the second host is dropped at the end of the statement.
  Adopt(plugin->CreateComponent("com", &again));
  EXPECT_EQ(again, id);
}

TEST(CommonPluginTest, RegistrationKeepsTheFirstPlugin) {
  vitrel::Framework framework;
  maco::MapCorePluginRegistry registry;
  EXPECT_TRUE(maco::RegisterCommonPlugin(&registry, &framework));
  // Holding the first plugin keeps its address from being reused, so the pointer comparison after
  // the second registration can't match a replacement by chance.
  SmartPtr<maco::MapCorePlugin> first = registry.Find("common");
  ASSERT_NE(dynamic_cast<CommonPlugin*>(first.Get()), nullptr);
  EXPECT_EQ(first->GetFramework(), &framework);
  // A second registration leaves it in place.
  EXPECT_FALSE(maco::RegisterCommonPlugin(&registry, &framework));
  EXPECT_EQ(registry.Find("common").Get(), first.Get());
  // A null registry is refused with false instead of being dereferenced.
  EXPECT_FALSE(maco::RegisterCommonPlugin(nullptr, &framework));
}

}  // namespace
