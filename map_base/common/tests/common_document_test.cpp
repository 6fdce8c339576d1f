// The common scene built from the built-in map configuration document
// through the common plugin and the class registry.
#include <gtest/gtest.h>

#include "map_base/common/common_class_names.h"
#include "map_base/common/common_constants.h"
#include "map_base/common/common_layers.h"
#include "map_base/common/common_layout_nodes.h"
#include "map_base/common/common_plugin.h"
#include "map_base/common/common_scene.h"
#include "map_base/common/tests/common_test_support.h"
#include "map_base/core/config/default_map_config.h"
#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_config_parser.h"
#include "map_base/core/cull/screen_source.h"
#include "map_base/core/node/common_component_host.h"
#include "render/base/state_ids.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

using vitrel::SmartPtr;

// Parses the built-in document anew for each test. The builder lives only as long as SetUp, so the
// table and the scene that the tests look at are kept in members.
class CommonDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Class names and plugin are registered before Parse, which creates the document's objects
    // through them.
    maco::RegisterCommonClassNames();
    maco::MapConfigBuilder builder(&view_.framework, true, &registry_);
    ASSERT_TRUE(maco::RegisterCommonPlugin(builder.GetPluginRegistry(), &view_.framework));
    maco::MapConfigParser::Parse(&builder, maco::GetDefaultMapConfigDocument(),
                                 maco::GetDefaultMapConfigDocumentLength());
    table_ = builder.GetComponentTable();
    SmartPtr<vitrel::Scene> scene = view_.framework.GetSceneManager()->FindScene(0);
    // A scene of another type, or none under id 0, leaves scene_ null; the tests therefore assert
    // it before use.
    scene_ = SmartPtr<maco::CommonScene>(dynamic_cast<maco::CommonScene*>(scene.Get()));
  }

  // Searches the layout tree, so a node that has been taken out of the tree is not found even
  // while something else holds it.
  SmartPtr<vitrel::LayoutNode> Node(int32_t id) { return view_.framework.GetLayoutTree()->FindNode(id); }

  // Declared first and so destroyed last: the framework outlives the table and the scene
  // references below.
  common_test::TestView view_;
  maco::MapCorePluginRegistry registry_;
  SmartPtr<vitrel::ComponentTable> table_;
  SmartPtr<maco::CommonScene> scene_;
};

TEST_F(CommonDocumentTest, TheCommonSceneAndItsParts) {
  ASSERT_TRUE(scene_);
  EXPECT_EQ(scene_->GetFramework(), &view_.framework);
  ASSERT_NE(scene_->GetSwitches(), nullptr);
  auto* source = dynamic_cast<maco::ScreenSource*>(scene_->GetSource());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetTraceId(), maco::kCommonTraceId);

  // The document numbers the layers 1, 2, 3; the plugin's ids stand.
  SmartPtr<maco::MapCoreLayer> mask = scene_->FindLayer(maco::kMaskLayerId);
  SmartPtr<maco::MapCoreLayer> dynamicMask = scene_->FindLayer(maco::kDynamicMaskLayerId);
  SmartPtr<maco::MapCoreLayer> back = scene_->FindLayer(maco::kBackLayerId);
  ASSERT_NE(dynamic_cast<maco::MaskLayer*>(mask.Get()), nullptr);
  ASSERT_NE(dynamic_cast<maco::DynamicMaskLayer*>(dynamicMask.Get()), nullptr);
  ASSERT_NE(dynamic_cast<maco::BackLayer*>(back.Get()), nullptr);
  // The document's number 3 finds no layer, which shows that its numbering did not replace the
  // plugin's ids.
  EXPECT_FALSE(scene_->FindLayer(3));
  // Compares addresses: the record reached through the scene has to be the mask layer's own, so
  // that a change made there reaches the layer.
  EXPECT_EQ(maco::CommonScene::GetMaskInfo(scene_.Get()), static_cast<maco::MaskLayer*>(mask.Get())->GetMaskInfo());

  // Their layout nodes stand in the tree under the document's ids.
  EXPECT_EQ(mask->GetLayoutNode(), Node(420).Get());
  EXPECT_NE(dynamic_cast<maco::MaskLayoutNode*>(Node(420).Get()), nullptr);
  EXPECT_EQ(back->GetLayoutNode(), Node(100).Get());
  EXPECT_NE(dynamic_cast<maco::BackLayoutNode*>(Node(100).Get()), nullptr);
  EXPECT_EQ(dynamicMask->GetLayoutNode(), Node(167).Get());
  EXPECT_NE(dynamic_cast<maco::MaskLayoutNode*>(Node(167).Get()), nullptr);

  // The "com" component is the common component host under its id.
  ASSERT_TRUE(table_);
  SmartPtr<vitrel::ComponentHost> component = table_->Find(maco::GetCommonComponentId());
  EXPECT_NE(dynamic_cast<maco::CommonComponentHost*>(component.Get()), nullptr);
}

TEST_F(CommonDocumentTest, DynamicMaskFollowsNode262OfTheDocument) {
  ASSERT_TRUE(scene_);
  SmartPtr<vitrel::LayoutNode> mask = Node(167);
  ASSERT_TRUE(mask);
  // The road arrow node of the document: its layer's layout class is not
  // built here, so until it is the test stands one in in the map group.
  SmartPtr<vitrel::LayoutNode> arrow = Node(262);
  if (!arrow) {
    // Without it the mask waits out of the tree.
    SmartPtr<maco::MapCoreLayer> waiting = scene_->FindLayer(maco::kDynamicMaskLayerId);
    // For the map value 276 the default colour-pick entry names node 262, which is what makes the
    // layer look for that node.
    view_.framework.GetStateMachine()->SetInt(vitrel::kIntStateMapModeTimeState, 276);
    waiting->SubmitLayout(nullptr);
    EXPECT_EQ(mask->GetParent(), nullptr);
    SmartPtr<vitrel::LayoutNode> mapGroup = Node(40);
    ASSERT_TRUE(mapGroup);
    arrow = vitrel::MakeSmart<vitrel::LayoutNode>();
    arrow->SetId(262);
    // The mask takes the order of its node plus 0.1, so 262.0 here leads to the 262.1 expected
    // below.
    arrow->SetOrder(262.0f);
    view_.framework.GetLayoutTree()->AddNode(arrow.Get(), mapGroup.Get());
  }
  SmartPtr<maco::MapCoreLayer> layer = scene_->FindLayer(maco::kDynamicMaskLayerId);
  // Set again because the branch above is skipped when the document already supplies node 262.
  view_.framework.GetStateMachine()->SetInt(vitrel::kIntStateMapModeTimeState, 276);
  layer->SubmitLayout(nullptr);
  EXPECT_TRUE(static_cast<maco::MaskLayoutNode*>(mask.Get())->GetDrawFlag());
  // The mask becomes a sibling of the arrow node, not its child; the slightly higher order puts it
  // right behind.
  EXPECT_EQ(mask->GetParent(), arrow->GetParent());
  EXPECT_FLOAT_EQ(mask->GetOrder(), 262.1f);
  // Found by id again, so a mask that had waited outside is back in the tree.
  EXPECT_EQ(Node(167).Get(), mask.Get());
}

}  // namespace
