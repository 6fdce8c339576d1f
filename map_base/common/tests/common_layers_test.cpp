/*
 * Checks what the mask, dynamic mask and back layers pass to their layout nodes when SubmitLayout
 * runs, and tests the back node's static helpers by themselves. The layer tests change one input,
 * such as the mask record, the map mode value, the colour-pick table or the key list, then submit
 * again and read the node, so each submit stands for one frame. The dynamic mask tests also follow
 * where its node sits in the layout tree. The quad and texture tests call the helpers with plain
 * arguments and need no framework.
 */
#include "map_base/common/common_layers.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_base/common/common_constants.h"
#include "map_base/common/common_layout_nodes.h"
#include "map_base/common/tests/common_test_support.h"
#include "map_base/core/cull/screen_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/view_services.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/layout/layout_pass.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

class CommonLayersTest : public ::testing::Test {
 protected:
  vitrel::LayoutTree* Tree() { return view_.framework.GetLayoutTree(); }
  // A null parent puts the node under the root. Callers may drop the returned reference, since the
  // tree keeps the node.
  SmartPtr<vitrel::LayoutNode> AddNode(int32_t id, float order, vitrel::LayoutNode* parent) {
    SmartPtr<vitrel::LayoutNode> node = MakeSmart<vitrel::LayoutNode>();
    node->SetId(id);
    node->SetOrder(order);
    Tree()->AddNode(node.Get(), parent);
    return node;
  }
  // Sets the state value by which the dynamic mask layer looks up its colour-pick record.
  void SetMapValue(int32_t value) {
    view_.framework.GetStateMachine()->SetInt(vitrel::kIntStateMapModeTimeState, value);
  }
  // Lists the ids in child order, so comparing the result checks the nodes' places as well as
  // their presence.
  static std::vector<int32_t> ChildIds(const vitrel::SceneNode* node) {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < node->GetChildCount(); ++i) ids.push_back(node->GetChild(i)->GetId());
    return ids;
  }

  common_test::TestView view_;
};

TEST_F(CommonLayersTest, MaskNodeFollowsTheShowFlag) {
  SmartPtr<maco::MaskLayer> layer = MakeSmart<maco::MaskLayer>(&view_.framework);
  SmartPtr<maco::MaskLayoutNode> node = MakeSmart<maco::MaskLayoutNode>();
  layer->SetLayoutNode(node.Get());

  // The mask record has not been touched yet, so this shows that a new layer starts hidden.
  layer->SubmitLayout(nullptr);
  EXPECT_FALSE(node->IsEnabled());
  EXPECT_FALSE(node->GetDrawFlag());

  maco::MaskInfo* info = layer->GetMaskInfo();
  // Four different values, so that swapped channels would show.
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  for (int i = 0; i < 4; ++i) info->rgba[i] = colour[i];
  info->show = 1;
  layer->SubmitLayout(nullptr);
  EXPECT_TRUE(node->IsEnabled());
  EXPECT_TRUE(node->GetDrawFlag());
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(node->GetColor()[i], colour[i]);

  info->show = 0;
  layer->SubmitLayout(nullptr);
  EXPECT_FALSE(node->IsEnabled());
}

TEST_F(CommonLayersTest, DynamicMaskGoesAfterThePickedNode) {
  vitrel::LayoutNode* root = Tree()->GetRoot();
  SmartPtr<vitrel::LayoutNode> polygons = AddNode(40, 1.0f, nullptr);
  AddNode(261, 4.0f, polygons.Get());
  AddNode(262, 5.0f, polygons.Get());
  AddNode(263, 6.0f, polygons.Get());
  SmartPtr<maco::MaskLayoutNode> mask = MakeSmart<maco::MaskLayoutNode>();
  mask->SetId(167);
  // The mask starts under the root, so its move shows in two places: it has to appear among the
  // children of 40 and be gone from those of the root.
  Tree()->AddNode(mask.Get(), nullptr);
  SmartPtr<maco::DynamicMaskLayer> layer = MakeSmart<maco::DynamicMaskLayer>(&view_.framework);
  layer->SetLayoutNode(mask.Get());

  // The default colour-pick entry: 276 -> black at 0.3 after node 262.
  SetMapValue(CoreUserParameter::kDefaultColorPickKey);
  layer->SubmitLayout(nullptr);
  EXPECT_TRUE(mask->GetDrawFlag());
  const float black[4] = {0.0f, 0.0f, 0.0f, 0.3f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(mask->GetColor()[i], black[i]);
  EXPECT_EQ(mask->GetParent(), polygons.Get());
  // 262 has order 5 and 263 has order 6; 5 + 0.1 puts the mask between the two.
  EXPECT_FLOAT_EQ(mask->GetOrder(), 5.1f);
  EXPECT_EQ(ChildIds(polygons.Get()), (std::vector<int32_t>{261, 262, 167, 263}));
  EXPECT_EQ(ChildIds(root), (std::vector<int32_t>{40}));
  EXPECT_EQ(Tree()->FindNode(167).Get(), mask.Get());
  EXPECT_EQ(layer->GetPlacedAfter(), CoreUserParameter::kDefaultColorPickNode);

  // The same record again moves nothing.
  layer->SubmitLayout(nullptr);
  EXPECT_EQ(ChildIds(polygons.Get()), (std::vector<int32_t>{261, 262, 167, 263}));

  // A value without a record hides the mask where it stands.
  SetMapValue(5);
  layer->SubmitLayout(nullptr);
  EXPECT_FALSE(mask->GetDrawFlag());
  // Only the draw flag is cleared. The mask keeps its parent and does not go back to the root.
  EXPECT_EQ(mask->GetParent(), polygons.Get());
}

TEST_F(CommonLayersTest, DynamicMaskWaitsOutOfTheTreeForAMissingNode) {
  SmartPtr<vitrel::LayoutNode> polygons = AddNode(40, 1.0f, nullptr);
  AddNode(262, 5.0f, polygons.Get());
  SmartPtr<maco::MaskLayoutNode> mask = MakeSmart<maco::MaskLayoutNode>();
  mask->SetId(167);
  Tree()->AddNode(mask.Get(), nullptr);
  SmartPtr<maco::DynamicMaskLayer> layer = MakeSmart<maco::DynamicMaskLayer>(&view_.framework);
  layer->SetLayoutNode(mask.Get());
  SetMapValue(CoreUserParameter::kDefaultColorPickKey);
  // Places the mask after 262 first, so that the missing node below is met by a mask that already
  // has a place.
  layer->SubmitLayout(nullptr);
  ASSERT_EQ(layer->GetPlacedAfter(), 262);

  ColorPickEntry red;
  red.rgba[0] = 1.0f;
  red.rgba[3] = 0.5f;
  // No node 777 is in the tree yet, so the record for map value 300 has a colour to apply but no
  // place to go to.
  red.layoutNodeId = 777;
  view_.user->GetViewTables().SetColorPick(300, red);
  SetMapValue(300);
  layer->SubmitLayout(nullptr);
  // Draw flag and colour follow the new record at once; only the placing waits.
  EXPECT_TRUE(mask->GetDrawFlag());
  EXPECT_FLOAT_EQ(mask->GetColor()[0], 1.0f);
  // The mask is removed instead of staying behind 262, where it would be drawn at the wrong place.
  // The local reference still holds it while it is outside the tree.
  EXPECT_EQ(mask->GetParent(), nullptr);
  EXPECT_FALSE(Tree()->FindNode(167));
  // Still names the last node the mask was really placed after, not the one it waits for.
  EXPECT_EQ(layer->GetPlacedAfter(), 262);

  // Once the node exists the next frame places the mask.
  SmartPtr<vitrel::LayoutNode> lines = AddNode(50, 2.0f, nullptr);
  AddNode(777, 3.0f, lines.Get());
  // Neither the map value nor the record has changed since the last submit, so the layer has to
  // look for its missing node again by itself.
  layer->SubmitLayout(nullptr);
  // Node 777 belongs to another group, so the mask changes its parent from 40 to 50 and takes the
  // order 3 + 0.1.
  EXPECT_EQ(mask->GetParent(), lines.Get());
  EXPECT_FLOAT_EQ(mask->GetOrder(), 3.1f);
  EXPECT_EQ(layer->GetPlacedAfter(), 777);
  EXPECT_EQ(Tree()->FindNode(167).Get(), mask.Get());
}

TEST_F(CommonLayersTest, BackLayerHandsOverTheScreenKeys) {
  SmartPtr<maco::ScreenSource> source = MakeSmart<maco::ScreenSource>();
  SmartPtr<maco::BackLayer> layer = MakeSmart<maco::BackLayer>(&view_.framework);
  SmartPtr<maco::BackLayoutNode> node = MakeSmart<maco::BackLayoutNode>(&view_.framework);
  layer->SetSource(source.Get());
  layer->SetLayoutNode(node.Get());
  layer->SetStyleId(12);

  // No keys: no record.
  layer->SubmitLayout(nullptr);
  EXPECT_EQ(node->GetKeyRecord().keys, nullptr);
  // The layer does have style 12; without keys the node is not given the style either.
  EXPECT_EQ(node->GetKeyRecord().style_id, maco::kNoLayerStyle);

  source->GetKeyList()->push_back(maco::MakeGridKey(10, 1, 2));
  layer->SubmitLayout(nullptr);
  // The record points at the source's own list and not at a copy, so the source has to live as
  // long as the node may read the record.
  EXPECT_EQ(node->GetKeyRecord().keys, source->GetKeyList());
  EXPECT_EQ(node->GetKeyRecord().style_id, 12);
  // The back layer hands its node no grid group.
  EXPECT_FALSE(node->GetLayerInput().group);
}

TEST(BackQuadTest, HeightFollowsTheCamera) {
  struct Case {
    double cameraHeight;
    double z;
  };
  // The cases fit a depth of camera height / 3000 held between 0.01 and 3: 1500 gives 0.5, 30
  // gives just 0.01, 12000 would give 4 and is cut to 3, and 0 is raised to 0.01.
  for (const Case& c : {Case{1500.0, -0.5}, Case{30.0, -0.01}, Case{12000.0, -3.0}, Case{0.0, -0.01}}) {
    EXPECT_DOUBLE_EQ(maco::BackLayoutNode::QuadHeight(c.cameraHeight), c.z) << c.cameraHeight;
  }
}

TEST(BackQuadTest, NineTilesRepeatTheTexture24Times) {
  const int32_t level = 12;
  // The side of a tile in world units: at level 12 this is 2^16 = 65536.
  const int32_t size = 1 << (28 - level);
  maco::KeyGroup keys;
  for (int32_t y = 100; y < 103; ++y) {
    for (int32_t x = 200; x < 203; ++x) keys.push_back(maco::MakeGridKey(level, x, y));
  }
  // The target lies on the corner of tile (200, 100), the lowest of the nine. Vertices are
  // relative to the target, so the first one falls on (0, 0).
  const double target[3] = {200.0 * size, 100.0 * size, 0.25};
  maco::BackQuad quad;
  ASSERT_TRUE(maco::BackLayoutNode::BuildQuad(keys, 1500.0, target, &quad));
  const float span = 3.0f * static_cast<float>(size);
  // The quad's height for a camera at 1500 is -0.5, and the target's own 0.25 is taken off that.
  const float z = -0.75f;
  // Each vertex is x, y, z and two texture coordinates, in strip order. With eight repeats per
  // tile, three tiles in a row reach 24.
  const float expected[4][5] = {{0.0f, 0.0f, z, 0.0f, 0.0f},
                                {span, 0.0f, z, 24.0f, 0.0f},
                                {0.0f, span, z, 0.0f, 24.0f},
                                {span, span, z, 24.0f, 24.0f}};
  for (int v = 0; v < 4; ++v) {
    for (int f = 0; f < 5; ++f) EXPECT_FLOAT_EQ(quad.vertices[v * 5 + f], expected[v][f]) << v << "," << f;
  }
  // An empty key group has no extent to cover, so no quad is built.
  EXPECT_FALSE(maco::BackLayoutNode::BuildQuad(maco::KeyGroup(), 1500.0, target, &quad));
}

// Textures by kind, each with or without its source data.
class FakeTextures : public maco::TextureManagerComponent {
 public:
  // Hands out a texture even when its data flag is off, so the choice has to rest on
  // HasSourceData. Other kinds get null.
  vitrel::SmartPtr<vitrel::RefCounted> RequestTexture(int32_t kind, const maco::TextureRequest&) override {
    if (kind == maco::kBackTextureFirst) return first;
    if (kind == maco::kBackTextureSecond) return second;
    return nullptr;
  }
  bool HasSourceData(const vitrel::RefCounted* texture) override {
    return (texture == first.Get() && firstData) || (texture == second.Get() && secondData);
  }

  vitrel::SmartPtr<vitrel::RefCounted> first = vitrel::MakeSmart<vitrel::RefCounted>();
  vitrel::SmartPtr<vitrel::RefCounted> second = vitrel::MakeSmart<vitrel::RefCounted>();
  bool firstData = false;
  bool secondData = false;
};

TEST(BackQuadTest, TextureChoiceAndRenderFlags) {
  struct Case {
    const char* name;
    bool firstData;
    bool secondData;
    bool secondFlag;
    int picked;  // 0 none, 1 first, 2 second
    uint32_t flags;
  };
  // The bit 0x40000 joins 0x10 in two ways: through the flag argument, as in the second case, or
  // by falling back to the second texture, as in the third, where the flag is off. When both
  // textures have data the first one wins.
  const Case cases[] = {
      {"first", true, true, false, 1, 0x10},
      {"first with flag 77", true, false, true, 1, 0x40010},
      {"second when the first has no data", false, true, false, 2, 0x40010},
      {"neither", false, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vitrel::SmartPtr<FakeTextures> textures = vitrel::MakeSmart<FakeTextures>();
    textures->firstData = c.firstData;
    textures->secondData = c.secondData;
    vitrel::SmartPtr<vitrel::RefCounted> texture;
    uint32_t flags = 0;
    EXPECT_EQ(maco::BackLayoutNode::PickTexture(textures.Get(), c.secondFlag, &texture, &flags), c.picked != 0);
    // Where nothing is picked only the false result is checked, not what the outputs hold.
    if (c.picked == 0) continue;
    EXPECT_EQ(texture.Get(), c.picked == 1 ? textures->first.Get() : textures->second.Get());
    EXPECT_EQ(flags, c.flags);
  }
  vitrel::SmartPtr<vitrel::RefCounted> texture;
  uint32_t flags = 0;
  // A missing texture manager gives the same result as one without any usable texture.
  EXPECT_FALSE(maco::BackLayoutNode::PickTexture(nullptr, false, &texture, &flags));
}

}  // namespace
