/*
 * Tests the registry that creates the common classes by name: the list of names and its order, the
 * class behind each name, the ids of the cull visitors, and the refusal of a second class under a
 * taken name. One test also compares the registry with CommonPlugin for "quad_cull". Each test
 * registers the names itself, so it can run alone or after the others, although the registry is
 * shared between them.
 */
#include "map_base/common/common_class_names.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "map_base/common/common_plugin.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/quad_cull_visitor.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/node/background_layout_node.h"
#include "map_base/core/node/color_pick_layout_node.h"
#include "map_base/core/node/render2d_layout_nodes.h"
#include "render/base/class_registry.h"
#include "render/framework/layout/layout_node.h"

namespace {

using vitrel::SmartPtr;

// The smart pointer takes over the new object, so no test deletes anything itself. A name the
// registry does not know gives an empty pointer, which the first test checks with "no_such_class".
SmartPtr<vitrel::RefCounted> Create(const char* name) {
  return SmartPtr<vitrel::RefCounted>::Adopt(maco::CreateByClassName(name));
}

TEST(CommonClassNamesTest, EveryNameResolvesToItsKindOfObject) {
  maco::RegisterCommonClassNames();
  // The comparison covers order as well as content, so a class name added to the registration must
  // be added here at the same position.
  const std::vector<std::string> expected = {
      "common",          "render2d_begin",   "render2d",    "render2d_end",      "fbo_capture",
      "fbo_render",      "tile_source_attr", "layout_node", "layout_stencil",    "layout_background",
      "color_pick_node", "screen_cull",      "world_cull",  "quad_cull",         "preload_cull",
      "lonlat_cull",     "fill_cull",        "sort_cull",   "index_lonlat_cull", "lanemodel_cull"};
  std::vector<std::string> names;
  for (size_t i = 0; i < maco::CommonClassNameCount(); ++i) names.push_back(maco::CommonClassName(i));
  EXPECT_EQ(names, expected);
  // One past the end: with the 20 names above this asks for index 20 and expects null, not a read
  // beyond the table.
  EXPECT_EQ(maco::CommonClassName(maco::CommonClassNameCount()), nullptr);
  for (size_t i = 0; i < maco::CommonClassNameCount(); ++i) {
    const char* name = maco::CommonClassName(i);
    SCOPED_TRACE(name);
    SmartPtr<vitrel::RefCounted> object = Create(name);
    ASSERT_TRUE(object);
    const bool scene = dynamic_cast<maco::CommonScene*>(object.Get()) != nullptr;
    const bool node = dynamic_cast<vitrel::LayoutNode*>(object.Get()) != nullptr;
    const bool filter = dynamic_cast<maco::CZvMapBaseCullVisitor*>(object.Get()) != nullptr;
    const bool attr = dynamic_cast<maco::TileSourceAttr*>(object.Get()) != nullptr;
    // The flags add up as 0 or 1, so a sum of 1 means the object is of exactly one of the four
    // kinds. "common" gives 1 + 0 + 0 + 0; an object of no listed kind would give 0.
    EXPECT_EQ(scene + node + filter + attr, 1);
    // The sum alone would accept a cull name that creates a node, so these names must also prove
    // to be filters.
    if (strstr(name, "_cull") != nullptr) {
      EXPECT_TRUE(filter);
    }
  }
  EXPECT_FALSE(Create("no_such_class"));
  // The lane-model cull is the base cull visitor itself.
  SmartPtr<vitrel::RefCounted> lane_model = Create("lanemodel_cull");
  ASSERT_TRUE(lane_model);
  const vitrel::RefCounted& lane_model_object = *lane_model.Get();
  // typeid compares the exact class, where a dynamic_cast would also accept a visitor derived from
  // the base.
  EXPECT_EQ(typeid(lane_model_object), typeid(maco::CZvMapBaseCullVisitor));
  // Class by class where the name says it.
  EXPECT_NE(dynamic_cast<maco::BackgroundLayoutNode*>(Create("layout_background").Get()), nullptr);
  // In each of these lines the temporary smart pointer keeps its object alive until the cast has
  // read it.
  EXPECT_NE(dynamic_cast<maco::ColorPickLayoutNode*>(Create("color_pick_node").Get()), nullptr);
  EXPECT_NE(dynamic_cast<maco::Render2DBeginNode*>(Create("render2d_begin").Get()), nullptr);
  EXPECT_NE(dynamic_cast<maco::Render2DLayoutNode*>(Create("render2d").Get()), nullptr);
  EXPECT_NE(dynamic_cast<maco::Render2DEndNode*>(Create("render2d_end").Get()), nullptr);
  EXPECT_NE(dynamic_cast<maco::FboCaptureNode*>(Create("fbo_capture").Get()), nullptr);
  EXPECT_NE(dynamic_cast<maco::FboRenderNode*>(Create("fbo_render").Get()), nullptr);
  const auto layoutNode = Create("layout_node");
  ASSERT_TRUE(layoutNode);
  const auto& layoutNodeObject = *layoutNode;
  // The exact class again: the other layout nodes would pass a cast to vitrel::LayoutNode too.
  EXPECT_EQ(typeid(layoutNodeObject), typeid(vitrel::LayoutNode));
}

TEST(CommonClassNamesTest, CullKindsByName) {
  maco::RegisterCommonClassNames();
  struct Case {
    const char* name;
    int32_t kind;
  };
  // Eight of the nine cull names; "lanemodel_cull" is missing because the test above checks it by
  // its class.
  const Case cases[] = {{"screen_cull", maco::kCullKindScreen}, {"world_cull", maco::kCullKindWorld},
                        {"quad_cull", maco::kCullKindQuad},     {"preload_cull", maco::kCullKindPreload},
                        {"lonlat_cull", maco::kCullKindLonLat}, {"fill_cull", maco::kCullKindFill},
                        {"sort_cull", maco::kCullKindSort},     {"index_lonlat_cull", maco::kCullKindIndexLonLat}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<vitrel::RefCounted> object = Create(c.name);
    auto* visitor = dynamic_cast<vitrel::Visitor*>(object.Get());
    // Stops here for a name that creates nothing or no visitor, before GetId is called through a
    // null pointer.
    ASSERT_NE(visitor, nullptr);
    EXPECT_EQ(visitor->GetId(), c.kind);
  }
}

TEST(CommonClassNamesTest, QuadCullFromRegistryAndPluginAgree) {
  maco::RegisterCommonClassNames();
  SmartPtr<vitrel::RefCounted> byName = Create("quad_cull");
  SmartPtr<maco::CommonPlugin> plugin = vitrel::MakeSmart<maco::CommonPlugin>();
  // The plugin was never given a framework, which is enough here because CreateFilter only
  // compares the name and allocates.
  SmartPtr<vitrel::Visitor> byPlugin = SmartPtr<vitrel::Visitor>::Adopt(plugin->CreateFilter("quad_cull"));
  ASSERT_TRUE(byName);
  ASSERT_TRUE(byPlugin);
  const auto& byNameObject = *byName;
  const auto& byPluginObject = *byPlugin;
  EXPECT_EQ(typeid(byNameObject), typeid(maco::QuadCullVisitor));
  EXPECT_EQ(typeid(byPluginObject), typeid(maco::QuadCullVisitor));
  // The literal pins the number itself. The table in the test above compares with kCullKindQuad
  // and would follow if that constant changed.
  EXPECT_EQ(dynamic_cast<vitrel::Visitor*>(byName.Get())->GetId(), 10);
  EXPECT_EQ(byPlugin->GetId(), 10);
}

// Creates a class other than the one registered as "common", so a registration that wrongly
// replaced it would show up as a different creator.
vitrel::RefCounted* NewPlainNode() { return new vitrel::LayoutNode(); }

TEST(CommonClassNamesTest, RegisteringAgainKeepsTheFirstClass) {
  maco::RegisterCommonClassNames();
  vitrel::ClassRegistry* registry = vitrel::ClassRegistry::Get();
  // Taken after the first registration, so neither the refused class nor the repeated registration
  // may add an entry. Comparing with this count also allows for entries registered elsewhere.
  const size_t count = registry->Count();
  vitrel::ClassCreator first = registry->Find("common");
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(registry->RegisterLayoutNodeCreator("common", &NewPlainNode));
  maco::RegisterCommonClassNames();
  EXPECT_EQ(registry->Find("common"), first);
  EXPECT_EQ(registry->Count(), count);
}

}  // namespace
