// The tile level stencil node: level numbers and footprints of the shown
// grids, and when it draws nothing.
#include "map_base/plugins/tile_stencil_node.h"

#include <gtest/gtest.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "render/base/class_registry.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/scene/renderer.h"
#include "render/system/render_geometry.h"

namespace {

constexpr int32_t kDataType = 1;
constexpr float kZoom = 16.0f;
// The node counts a grid in this state or the next one as shown; the tests use 3 for a grid that
// is not shown.
constexpr int32_t kReadyState = 9;
constexpr int32_t kShownLoadState = 10;

// A grid with a resource in a given state.
class TestGrid : public maco::GridBase {
 public:
  // The key is set after construction, and the resource is handed to the base as well as kept in
  // the public member.
  TestGrid(maco::GridKey key, int32_t state) : GridBase(nullptr) {
    SetGuid(key);
    resource = vitrel::MakeSmart<CZvCommonGridResource>();
    resource->SetState(state);
    SetResource(resource.Get());
  }
  // Gives the tests direct access to the stencil number that Layout writes.
  vitrel::SmartPtr<CZvCommonGridResource> resource;
};

class TileStencilNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    // The same zoom feeds wanted_ below, so the levels the tests build from wanted_ fit the zoom
    // the framework holds.
    framework_.GetStateMachine()->SetFloat(57, kZoom);
    wanted_ = maco::GetDataLevel(kDataType, static_cast<uint32_t>(kZoom));
    // The tests place grids at wanted_ - 1 and wanted_ - 2, which must not become negative levels.
    ASSERT_GT(wanted_, 1);
    group_ = vitrel::MakeSmart<maco::TileGroup>();
    node_ = vitrel::MakeSmart<maco::TileStencilNode>();
    node_->SetDataType(kDataType);
    maco::LayerLayoutInput input;
    // The node is given the group itself, so grids that Add appends later are seen without setting
    // the input again.
    input.group = group_;
    node_->SetLayerInput(input);
    node_->SetFramework(&framework_);
    parameter_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    parameter_->SetQueues(&queue_, &blended_);
  }
  void TearDown() override {
    // The queued renderers are released before the parameter that was given these queues goes away
    // and before the framework shuts down.
    queue_.Clear();
    blended_.Clear();
    parameter_.reset();
    framework_.Uninit();
  }

  // The returned pointer stays valid after group_->Clear(), because grids_ holds its own reference
  // until the fixture is destroyed.
  TestGrid* Add(int32_t level, int32_t x, int32_t y, int32_t state = kReadyState) {
    auto grid = vitrel::MakeSmart<TestGrid>(maco::MakeGridKey(level, x, y), state);
    group_->Append(grid.Get());
    grids_.push_back(grid);
    return grid.Get();
  }
  // Counts both queues, so that 0 means nothing was queued in either.
  size_t Queued() const { return queue_.Size() + blended_.Size(); }

  vitrel::Framework framework_;
  int32_t wanted_ = 0;
  vitrel::SmartPtr<maco::TileGroup> group_;
  vitrel::SmartPtr<maco::TileStencilNode> node_;
  std::unique_ptr<vitrel::LayoutParameter> parameter_;
  vitrel::RefQueue<vitrel::Renderer> queue_;
  vitrel::RefQueue<vitrel::Renderer> blended_;
  std::vector<vitrel::SmartPtr<TestGrid>> grids_;
};

TEST_F(TileStencilNodeTest, CoarserLevelsGetLowerNumbersAndFootprints) {
  TestGrid* fine = Add(wanted_, 10, 20);
  TestGrid* coarse = Add(wanted_ - 1, 5, 10);
  TestGrid* loading = Add(wanted_, 11, 20, kShownLoadState);
  // This is the coarsest grid, but state 3 keeps it out of the numbering. If it counted, it would
  // take 1 and push the coarse grid to 2 and the fine one to 3.
  TestGrid* hidden = Add(wanted_ - 2, 2, 5, 3);
  node_->Layout(parameter_.get());

  EXPECT_EQ(1, coarse->resource->GetStencilNumber());
  EXPECT_EQ(2, fine->resource->GetStencilNumber());
  EXPECT_EQ(2, loading->resource->GetStencilNumber()) << "load state 10 counts as shown";
  EXPECT_EQ(0, hidden->resource->GetStencilNumber()) << "a grid that is not shown keeps its number";

  // Three shown grids with four corners each make 12 vertices; the hidden grid adds none.
  ASSERT_EQ(12u, node_->GetVertices().size());
  // Each quad is two triangles over its own four corners, 0 1 2 and 0 2 3, shifted by 4 for the
  // second quad and by 8 for the third.
  const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
  EXPECT_EQ(expected, node_->GetIndices());
  // The coarse footprint comes first, relative to the camera's local origin
  // (at the world origin here).
  maco::GridRect rect{};
  ASSERT_TRUE(maco::GetGridKeyBounds(rect, maco::MakeGridKey(wanted_ - 1, 5, 10), false));
  // Corner 0 lies on the left edge, corner 1 on the right and corner 2 on the bottom, which fixes
  // the corner order within a quad.
  EXPECT_FLOAT_EQ(static_cast<float>(rect.left), node_->GetVertices()[0].x);
  EXPECT_FLOAT_EQ(static_cast<float>(rect.right), node_->GetVertices()[1].x);
  EXPECT_FLOAT_EQ(static_cast<float>(rect.bottom), node_->GetVertices()[2].y);
  // Within a level the group's order holds: the fine grid, then the loading
  // one east of it.
  maco::GridRect fineRect{};
  maco::GridRect loadingRect{};
  ASSERT_TRUE(maco::GetGridKeyBounds(fineRect, maco::MakeGridKey(wanted_, 10, 20), false));
  ASSERT_TRUE(maco::GetGridKeyBounds(loadingRect, maco::MakeGridKey(wanted_, 11, 20), false));
  // Vertex 4 starts the second quad and vertex 8 the third.
  EXPECT_FLOAT_EQ(static_cast<float>(fineRect.left), node_->GetVertices()[4].x);
  EXPECT_FLOAT_EQ(static_cast<float>(loadingRect.left), node_->GetVertices()[8].x);

  // The next frame over the same grids lays the same footprints, nothing
  // of the previous frame's added.
  const std::vector<maco::TileStencilNode::Vertex> firstFrame = node_->GetVertices();
  // Layout adds to the queues it was given, so they are emptied here; the count of 2 below is then
  // the second frame's alone.
  queue_.Clear();
  blended_.Clear();
  node_->Layout(parameter_.get());
  ASSERT_EQ(firstFrame.size(), node_->GetVertices().size());
  for (size_t i = 0; i < firstFrame.size(); ++i) {
    EXPECT_FLOAT_EQ(firstFrame[i].x, node_->GetVertices()[i].x) << i;
    EXPECT_FLOAT_EQ(firstFrame[i].y, node_->GetVertices()[i].y) << i;
  }
  EXPECT_EQ(expected, node_->GetIndices());
  EXPECT_EQ(1, coarse->resource->GetStencilNumber());
  EXPECT_EQ(2, fine->resource->GetStencilNumber());

  ASSERT_EQ(2u, Queued());
  // The clearing renderer must come before the marking one, or it would wipe the fresh marks.
  const vitrel::Renderer* first = queue_.GetAt(0);
  const vitrel::Renderer* second = queue_.GetAt(1);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(maco::kStencilClearOrder, first->GetCommandToken().order);
  EXPECT_EQ(maco::kStencilMarkOrder, second->GetCommandToken().order);
  const vitrel::DepthStencilDesc& mark = second->GetStateDescr().GetDepthStencilDesc();
  EXPECT_EQ(1, mark.front.enable);
  EXPECT_EQ(3u, mark.front.stencil_fail_op);
  EXPECT_EQ(0u, first->GetStateDescr().GetDepthStencilDesc().front.stencil_fail_op);
  // With the depth test off, the marks do not depend on depth values already in the buffer.
  EXPECT_EQ(0u, mark.depth_test);
}

TEST_F(TileStencilNodeTest, OnlyWantedLevelGridsDrawNothing) {
  TestGrid* fine = Add(wanted_, 10, 20);
  // A lone level would be numbered 1 if it were numbered at all, so a 5 that survives Layout shows
  // that the number was never written.
  fine->resource->SetStencilNumber(5);
  node_->Layout(parameter_.get());
  EXPECT_EQ(0u, Queued());
  EXPECT_EQ(5, fine->resource->GetStencilNumber());
  EXPECT_TRUE(node_->GetVertices().empty());

  // No grids at all: nothing either.
  group_->Clear();
  node_->Layout(parameter_.get());
  EXPECT_EQ(0u, Queued());
}

// Footprints are relative to the camera's local origin (its target), as its
// view is: the ground lies at minus the target's height.
TEST_F(TileStencilNodeTest, FootprintsLieAtTheGroundBelowTheTargetExceptForFlatDataTypes) {
  auto camera = vitrel::MakeSmart<maco::MapCoreCamera>();
  camera->SetTargetPoint(vitrel::Vector3d(0, 0, 40));
  camera->SetOrbit(0.0f, 0.0f, 0.0f, 500.0f);
  framework_.GetRenderView()->SetCamera(camera.Get(), nullptr);
  // Starts the frame after the camera is set, so that the footprints are laid out against this
  // camera.
  parameter_->BeginFrame();
  // Despite its name this is the height of the target, read back from the camera instead of
  // assuming the 40 set above.
  const float eye_z = static_cast<float>(camera->GetTargetPoint().z);
  // The height must differ clearly from 0, or the flat and the lowered cases below would expect
  // the same z.
  ASSERT_GT(eye_z, 1.0f);
  struct Case {
    int32_t data_type;
    bool flat;
  } cases[] = {{kDataType, false}, {8, true}, {36, true}};
  for (const Case& c : cases) {
    const int32_t wanted = maco::GetDataLevel(static_cast<uint32_t>(c.data_type), static_cast<uint32_t>(kZoom));
    // Such a data type has no coarser level to add: a wanted level of 0 would ask for a grid at
    // level -1.
    if (wanted < 1) continue;
    group_->Clear();
    Add(wanted - 1, 5, 10);
    Add(wanted, 10, 20);
    node_->SetDataType(c.data_type);
    node_->Layout(parameter_.get());
    ASSERT_FALSE(node_->GetVertices().empty()) << c.data_type;
    for (const maco::TileStencilNode::Vertex& v : node_->GetVertices()) {
      // With the target at height 40, ground at height 0 is expected at z = -40; the flat types
      // stay at 0.
      EXPECT_FLOAT_EQ(c.flat ? 0.0f : -eye_z, v.z) << c.data_type;
    }
  }
  // Detaches the local camera from the view before the fixture shuts the framework down.
  framework_.GetRenderView()->SetCamera(nullptr, nullptr);
}

TEST(TileStencilNodeClassTest, RegisteredUnderItsClassName) {
  maco::RegisterTileStencilNodeClass();
  vitrel::ClassCreator creator = vitrel::ClassRegistry::Get()->Find(maco::kTileStencilNodeClassName);
  ASSERT_NE(nullptr, creator);
  vitrel::SmartPtr<vitrel::RefCounted> made(creator(), vitrel::AdoptRef());
  auto* node = dynamic_cast<maco::TileStencilNode*>(made.Get());
  ASSERT_NE(nullptr, node);
  // A node made through the registry starts with data type -1, which is why the other tests call
  // SetDataType before Layout.
  EXPECT_EQ(-1, node->GetDataType());
}

}  // namespace

namespace {

constexpr int32_t kGlSize = 8;

// With a render system the two renderers share the footprints' buffers.
TEST(TileStencilNodeGlTest, RenderersShareOneVertexAndOneIndexBuffer) {
  // Declared before the render system so that the context is destroyed after it.
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl, kGlSize, &rs));
  {
    // The inner block ends before rs->Destroy(), so the node, the queues and the buffers they hold
    // are gone while the render system still exists.
    vitrel::Framework framework;
    ASSERT_TRUE(framework.Init());
    // Set before the layout parameter is constructed; the assertion further down confirms that the
    // parameter sees this render system.
    framework.SetRenderSystem(rs.Get());
    framework.GetStateMachine()->SetupEntries();
    framework.GetStateMachine()->SetFloat(57, kZoom);
    const int32_t wanted = maco::GetDataLevel(kDataType, static_cast<uint32_t>(kZoom));
    auto group = vitrel::MakeSmart<maco::TileGroup>();
    auto coarse = vitrel::MakeSmart<TestGrid>(maco::MakeGridKey(wanted - 1, 5, 10), kReadyState);
    auto fine = vitrel::MakeSmart<TestGrid>(maco::MakeGridKey(wanted, 10, 20), kReadyState);
    group->Append(coarse.Get());
    group->Append(fine.Get());
    auto node = vitrel::MakeSmart<maco::TileStencilNode>();
    node->SetDataType(kDataType);
    maco::LayerLayoutInput input;
    input.group = group;
    node->SetLayerInput(input);
    vitrel::LayoutParameter parameter(&framework);
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::RefQueue<vitrel::Renderer> blended;
    parameter.SetQueues(&queue, &blended);
    ASSERT_EQ(rs.Get(), parameter.GetRenderSystem());
    node->Layout(&parameter);
    ASSERT_EQ(2u, queue.Size());
    vitrel::RenderGeometry* first = queue.GetAt(0)->GetRenderCommand()->GetRenderGeometry();
    vitrel::RenderGeometry* second = queue.GetAt(1)->GetRenderCommand()->GetRenderGeometry();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(1, first->PartCount());
    EXPECT_EQ(4u, first->Part(0).primitive_count) << "two quads, two triangles each";
    EXPECT_EQ(1, first->Streams().Count());
    // Compares the buffer pointers themselves, so two separate buffers with equal contents would
    // fail.
    EXPECT_EQ(first->Streams().Get(0).buffer, second->Streams().Get(0).buffer);
    EXPECT_EQ(first->Indices().GetBuffer(), second->Indices().GetBuffer());
    // Two bytes per index, matching the node's uint16_t indices; two quads of six give the 12
    // below.
    EXPECT_EQ(2, first->Indices().GetIndexSize());
    EXPECT_EQ(12u, first->Indices().GetCount());
    queue.Clear();
    blended.Clear();
    framework.Uninit();
  }
  rs->Destroy();
}

}  // namespace
