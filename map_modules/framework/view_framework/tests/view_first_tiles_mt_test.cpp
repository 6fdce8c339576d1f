// A map view over the fixture city, served on loopback, brings the tiles it
// shows to the GPU: its culls make the grids, the load task misses them
// locally and the data service asks the tile server for them, the report
// reaches the view's online data observer through the view's data access
// manager, the waiting grid takes its record and the expansion runs on the
// view's pool, the grid commits the expanded tile and the render side
// creates its buffers (state 9), which draw. While the view pans, every tile
// that has not arrived is covered by a ready ancestor.
#include <gtest/gtest.h>
#include <stdint.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "map_base/areas/standard/standard_constants.h"
#include "map_base/core/cull/cull_grids.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/node/node_state_ids.h"
#include "map_base/core/node/render2d_layout_nodes.h"
#include "map_base/core/node/render2d_services.h"
#include "map_base/core/util/framework_component_ids.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/mesh/tests/batch_draw_support.h"
#include "map_base/mesh/tile_batch.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/render_target.h"
#include "style/framework/default_style_set.h"
#include "style/framework/style_framework_constants.h"
#include "style/framework/zv_style_framework.h"

namespace {

using cityview::CityView;
using cityview::kViewLevel;
using maco::GridKey;

// How long a test waits for the view's tiles at most.
constexpr auto kBound = std::chrono::seconds(240);
// Pause between the frames of a wait (the tiles come from other threads).
constexpr auto kPollPause = std::chrono::milliseconds(1);
constexpr int32_t kWidth = 512;
constexpr int32_t kHeight = 256;
// The pan: from this far west of the anchor's centre to as far east, in
// steps (world units) that bring new columns of tiles into view.
constexpr double kPanStart = -20000.0;
constexpr double kPanStep = 8000.0;
constexpr int32_t kPanSteps = 5;
constexpr vitrel::Vector4f kGreenColor{0.0f, 1.0f, 0.0f, 1.0f};

class ViewFirstTilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view_.Open(kWidth, kHeight, 2)) << view_.error();
    ASSERT_EQ(kViewLevel, maco::GetDataLevel(cityview::kStandardType, static_cast<uint32_t>(cityview::kViewZoom)));
  }
  void TearDown() override { view_.Close(); }

  // Runs frames until `done` holds; false when the bound passed first.
  template <typename Predicate>
  bool RunUntil(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < end) {
      view_.Frame(false);
      view_.RenderFrame();
      if (done()) return true;
      std::this_thread::sleep_for(kPollPause);
    }
    return done();
  }

  maco::GridTable* Table() { return view_.Source()->GetGridTable(cityview::kStandardType); }

  // Whether the grid table holds a ready ancestor of `key`.
  // Whether an ancestor of the key is loaded: drawn, or known to have no
  // data. With `drawn`, only one whose data is on the GPU counts: it can
  // stand in for a missing tile (an ancestor the server has no tile for
  // has nothing to show).
  bool HasReadyAncestor(GridKey key, bool drawn = false) {
    for (GridKey up = maco::GetParentDataKey(key); up != maco::kNoGridKey; up = maco::GetParentDataKey(up)) {
      vitrel::SmartPtr<vitrel::ResourceNode> node = Table()->Find(up);
      if (!node) continue;
      auto* grid = static_cast<maco::GridBase*>(node.Get());
      if (maco::IsGridMissing(grid)) continue;
      if (!drawn || maco::GridTileState(grid) != vitrel::kTileNoData) return true;
    }
    return false;
  }

  // Every visible tile of the view's level is complete and has an ancestor
  // drawn that can stand in for it. (An ancestor known to have no data is
  // loaded too, but shows nothing: the coarse tile that stands in for the
  // tiles a pan brings may still be on its way while the finer ancestors
  // outside the city are known to be empty.)
  bool Settled() {
    size_t complete = 0;
    const size_t count = view_.CountAtViewLevel(&complete);
    if (count == 0 || complete != count) return false;
    for (const auto& grid : view_.VisibleGrids()) {
      const GridKey key = grid->GetGuid();
      if (maco::GridKeyLevel(key) == kViewLevel && !HasReadyAncestor(key, true)) return false;
    }
    return true;
  }

  // The view's grids with their tile states, what loading did and what the
  // server was asked, for failure messages.
  std::string Describe() {
    std::string text = "grids:";
    for (const auto& grid : view_.VisibleGrids()) {
      const GridKey key = grid->GetGuid();
      text += " " + std::to_string(maco::GridKeyLevel(key)) + "/" + std::to_string(maco::GridKeyRawX(key)) + "/" +
              std::to_string(maco::GridKeyY(key)) + "=" + std::to_string(maco::GridTileState(grid.Get()));
    }
    cityview::Counters& counters = view_.counters();
    text += "; misses " + std::to_string(counters.localMisses.load()) + ", hits " +
            std::to_string(counters.localHits.load()) + ", taken " + std::to_string(counters.taken.load());
    const std::vector<host_network::LoopbackRequest> requests = view_.server().requests();
    text += "; requests " + std::to_string(requests.size());
    if (!requests.empty()) text += " (first " + requests.front().target + ")";
    return text;
  }

  // Every missing tile of the view's level with a ready ancestor has one in
  // the group, drawn at its world copy. The number of such tiles.
  int CheckHolesCovered() {
    int missing = 0;
    const std::vector<vitrel::SmartPtr<maco::GridBase>> grids = view_.VisibleGrids();
    for (const auto& child : grids) {
      const GridKey key = child->GetGuid();
      if (maco::GridKeyLevel(key) != kViewLevel || !maco::IsGridMissing(child.Get()) || !HasReadyAncestor(key, true)) {
        continue;
      }
      ++missing;
      CZvCommonGrid* drawn_for = maco::AsCommonGrid(child.Get());
      const int32_t display_x = maco::GridKeyRawX(drawn_for->DisplayKeys().Keys().front());
      bool covered = false;
      for (const auto& g : grids) {
        const GridKey a = g->GetGuid();
        const int32_t up = kViewLevel - maco::GridKeyLevel(a);
        if (up <= 0 || maco::IsGridMissing(g.Get())) continue;
        const bool under =
            (maco::WrapGridKeyX(key) >> up) == maco::GridKeyRawX(a) && (maco::GridKeyY(key) >> up) == maco::GridKeyY(a);
        if (!under) continue;
        const int32_t column = maco::FloorShiftColumn(display_x, up);
        for (uint64_t d : maco::AsCommonGrid(g.Get())->DisplayKeys().Keys()) {
          covered = covered || maco::GridKeyRawX(d) == column;
        }
      }
      EXPECT_TRUE(covered) << "hole at " << maco::GridKeyRawX(key) << "-" << maco::GridKeyY(key);
    }
    return missing;
  }

  // Draws the first batch list of `resource` from its GPU buffers in one
  // colour and counts the pixels drawn.
  int DrawnPixels(StandardGridResource* resource) {
    vitrel::OGLRenderSystem* rs = view_.renderSystem();
    auto target = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs->CreateRenderTarget());
    vitrel::RenderTargetAttach attach;
    attach.width = CityView::kSurface;
    attach.height = CityView::kSurface;
    EXPECT_EQ(0, target->Create(&attach, 1, 10));
    maco::RenderBatchSet* set = resource->GetBatchSet();
    int32_t vertex_bytes = 0;
    int32_t index_bytes = 0;
    resource->GetCounts(vertex_bytes, index_bytes);
    std::vector<vitrel::SmartPtr<maco::batch_test::GeometryRenderer>> renderers;
    for (size_t i = 0; i < resource->GetBatchCount(0); ++i) {
      auto* batch = static_cast<maco::TileBatch*>(resource->GetBatch(0, i));
      auto renderer = vitrel::MakeSmart<maco::batch_test::GeometryRenderer>(kGreenColor);
      renderer->Initialize(rs);
      vitrel::RenderGeometry* geometry = renderer->Geometry();
      geometry->Streams().Resize(1);
      geometry->Streams().SetStream(set->GetVertexBuffer(), maco::kPolygonVertexStride,
                                    static_cast<uint32_t>(batch->GetVertexOffset()), 0);
      geometry->Indices().SetIndexBuffer(set->GetIndexBuffer());
      geometry->Indices().SetIndexFormat(static_cast<uint32_t>(index_bytes), 2);
      geometry->SetPartCount(1);
      geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, static_cast<uint32_t>(batch->GetIndexOffset()) / 2,
                              static_cast<uint32_t>(batch->GetIndexCount()) / 3, 0);
      renderers.push_back(renderer);
    }
    vitrel::RenderDrawParameter parameter;
    parameter.render_system = rs;
    EXPECT_TRUE(rs->PushRenderTarget(target.Get()));
    vitrel::Viewport viewport;
    viewport.width = CityView::kSurface;
    viewport.height = CityView::kSurface;
    rs->SetViewport(viewport);
    rs->Clear(vitrel::kClearColor, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    for (const auto& renderer : renderers) renderer->Render(&parameter);
    rs->PopRenderTarget(target.Get());
    vitrel::ReadPixelResult pixels;
    EXPECT_TRUE(target->ReadPixels(pixels, 0, 0, CityView::kSurface, CityView::kSurface, 0, vitrel::kPixelFormatRGBA8));
    int drawn = 0;
    if (!pixels.ok) return 0;
    for (int32_t y = 0; y < CityView::kSurface; ++y) {
      const uint8_t* row = pixels.pixels.data() + static_cast<size_t>(y) * pixels.stride;
      for (int32_t x = 0; x < CityView::kSurface; ++x) drawn += row[x * 4 + 1] > 128 ? 1 : 0;
    }
    return drawn;
  }

  CityView view_;
};

TEST_F(ViewFirstTilesTest, TheVisibleTilesComeFromTheServerToGpuBuffersThatDraw) {
  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  view_.Frame(true);
  ASSERT_GT(view_.CountAtViewLevel(nullptr), 0u);
  ASSERT_TRUE(RunUntil([this] { return Settled(); })) << Describe();

  // The tiles were missing on the device and asked for online with the
  // engine's tile URLs. (Where a waiting tile takes its online record, in the
  // grid's update or in the load path, depends on the threads' timing.)
  cityview::Counters& counters = view_.counters();
  EXPECT_GT(counters.localMisses.load(), 0);
  const std::vector<host_network::LoopbackRequest> requests = view_.server().requests();
  EXPECT_FALSE(requests.empty());
  std::set<std::string> asked;
  for (const auto& request : requests) {
    EXPECT_EQ("/ws/render/bmd/tile", request.path);
    EXPECT_NE(std::string::npos, request.target.find("/ws/render/bmd/tile?")) << request.target;
    asked.insert(request.target);
  }

  // Every visible tile of the view's level is complete; those with batches
  // hold their vertices in GPU buffers, and one of them draws.
  size_t with_buffers = 0;
  StandardGridResource* drawable = nullptr;
  size_t visible = 0;
  for (const auto& grid : view_.VisibleGrids()) {
    if (maco::GridKeyLevel(grid->GetGuid()) != kViewLevel) continue;
    ++visible;
    auto* resource = dynamic_cast<StandardGridResource*>(static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource());
    ASSERT_NE(nullptr, resource);
    ASSERT_EQ(vitrel::kTileComplete, resource->GetState());
    EXPECT_TRUE(resource->GetStagingVertices().empty());
    if (resource->GetBatchCount(0) == 0) continue;
    ASSERT_NE(nullptr, resource->GetBatchSet());
    ASSERT_NE(nullptr, resource->GetBatchSet()->GetVertexBuffer());
    ++with_buffers;
    if (drawable == nullptr) drawable = resource;
  }
  EXPECT_GE(asked.size(), visible);
  ASSERT_GT(with_buffers, 0u);
  EXPECT_GT(DrawnPixels(drawable), 0);
}

TEST_F(ViewFirstTilesTest, TheQuadCullFillsHolesWhileTheViewPans) {
  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  view_.PanBy(kPanStart);
  view_.Frame(true);
  ASSERT_TRUE(RunUntil([this] { return Settled(); })) << Describe();
  EXPECT_EQ(0, CheckHolesCovered());

  // Each step brings tiles into view that are not there yet; a ready
  // ancestor stands in for each. The server holds its tile answers during
  // the pan, so that the tiles the steps bring cannot have arrived however
  // the threads are scheduled.
  view_.server().holdTileAnswers(true);
  int holes = 0;
  for (int32_t i = 0; i < kPanSteps; ++i) {
    view_.PanBy(kPanStep);
    view_.Frame(true);
    view_.RenderFrame();
    holes += CheckHolesCovered();
  }
  view_.server().holdTileAnswers(false);
  EXPECT_GT(holes, 0) << "the pan brought no tile into view that was not loaded yet; " << Describe();

  // At rest every tile arrives, and no hole is left uncovered on the way.
  EXPECT_TRUE(RunUntil([this] {
    CheckHolesCovered();
    return Settled();
  })) << Describe();
  EXPECT_EQ(0, CheckHolesCovered());
}

// Keeps the clear colour the view's 2D begin node hands out.
class ClearColorObserver : public vitrel::RegistryObject, public maco::FrameEventObserver {
 public:
  void OnFrameEvent(int32_t event, const float* rgba) override {
    if (rgba == nullptr) return;
    (void)event;
    for (int i = 0; i < 4; ++i) color[i] = rgba[i];
  }
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The view draws its background in the colour of the style it shows: with
// the engine's default day style, then its night style, one frame's begin
// node gives the clear colour, the surface is cleared with it and read back.
TEST_F(ViewFirstTilesTest, SwitchingBetweenDayAndNightChangesTheDrawnBackground) {
  CZvStyleFramework* styles = view_.view()->GetViewControlers()->GetStyleFramework();
  ASSERT_NE(nullptr, styles);
  vitrel::SmartPtr<ClearColorObserver> observer = vitrel::MakeSmart<ClearColorObserver>();
  ASSERT_TRUE(vitrel::ServiceTable(view_.render())
                  .Add(maco::FrameworkComponentKey(maco::FrameworkComponent::kIndoorObserver), observer.Get()));

  // Installs the named default style as the view's base style, lays out one
  // frame and answers the RGBA bytes of a background pixel.
  auto background = [&](const char* name, uint32_t nameHash) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    EXPECT_TRUE(FindDefaultStyleResource(name, &data, &length)) << name;
    EXPECT_EQ(0, styles->SetStyleData(data, static_cast<int32_t>(length), 0, style_framework::kStyleTypeStaticBase,
                                      nameHash, nameHash, 0));
    view_.Frame(true);
    view_.states()->SetFloat(maco::kFloatStateNodeZoom, cityview::kViewZoom);
    view_.states()->SetFloat(maco::kFloatStateBackgroundBlend, 1.0f);
    vitrel::LayoutParameter layout(view_.render());
    vitrel::SmartPtr<maco::Render2DBeginNode> begin = vitrel::MakeSmart<maco::Render2DBeginNode>();
    begin->DoLayout(&layout);
    const float* clear = observer->color;

    vitrel::OGLRenderSystem* rs = view_.renderSystem();
    auto target = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs->CreateRenderTarget());
    vitrel::RenderTargetAttach attach;
    attach.width = CityView::kSurface;
    attach.height = CityView::kSurface;
    EXPECT_EQ(0, target->Create(&attach, 1, 10));
    EXPECT_TRUE(rs->PushRenderTarget(target.Get()));
    vitrel::Viewport viewport;
    viewport.width = CityView::kSurface;
    viewport.height = CityView::kSurface;
    rs->SetViewport(viewport);
    rs->Clear(vitrel::kClearColor, vitrel::Vector4f{clear[0], clear[1], clear[2], clear[3]}, 0, 1.0f);
    rs->PopRenderTarget(target.Get());
    vitrel::ReadPixelResult pixels;
    EXPECT_TRUE(target->ReadPixels(pixels, 0, 0, CityView::kSurface, CityView::kSurface, 0, vitrel::kPixelFormatRGBA8));
    std::vector<uint8_t> pixel(4, 0);
    if (pixels.ok) pixel.assign(pixels.pixels.begin(), pixels.pixels.begin() + 4);
    return pixel;
  };

  const std::vector<uint8_t> day = background(kDefaultDayBaseStyleName, 1);
  // The day background of the default style: 0xF5F3EF.
  EXPECT_EQ((std::vector<uint8_t>{0xF5, 0xF3, 0xEF, 0xFF}), day);
  const std::vector<uint8_t> night = background(kDefaultNightBaseStyleName, 2);
  EXPECT_NE(day, night);
  EXPECT_EQ((std::vector<uint8_t>{0x1B, 0x23, 0x33, 0xFF}), night);
}

}  // namespace
