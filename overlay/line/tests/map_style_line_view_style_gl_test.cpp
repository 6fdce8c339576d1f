// A style polyline item in a view whose overlay has no line style source
// of its own, drawn by a real pipeline frame on a headless OpenGL ES 3
// context (Mesa): the item takes its look from the map style the view
// shows (the style file record its key names, the record's item at the
// view's level), and another style shown later re-styles it once the
// overlay is told. A record that names a texture by id takes it from the
// view's texture binder (the framework's resource service).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/effect/render_style.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/framework_resources.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_provider.h"
#include "map_base/core/style/style_record_builders.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/line/map_polyline_style_overlay.h"
#include "overlay/line/map_polyline_style_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/resources/texture_resource.h"
#include "scene/line_component/line_view_style.h"

namespace veld {
namespace style_line_view_style_gl_test {
namespace {

constexpr int32_t kSize = 96;
constexpr uint32_t kFill = 0xFF2060E0u;
constexpr uint32_t kBorder = 0xFFE04010u;
constexpr uint32_t kGreen = 0xFF10C040u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

using Pixel = std::vector<int>;

class OneStyleProvider : public maco::StyleProvider {
 public:
  maco::StyleManager* GetCurrentStyle() const override { return style.Get(); }
  vitrel::SmartPtr<maco::StyleManager> style;
};

// The view's resource service: the texture resources it holds by name; it
// records the names asked for.
class NamedResources : public vitrel::RegistryObject, public maco::FrameworkResources {
 public:
  vitrel::SmartPtr<vitrel::GraphicsResource> FindResource(int32_t type, const maco::StyleTextureKey& key) override {
    asked.push_back(key.name);
    const auto found = textures.find(key.name);
    if (type != maco::kFrameworkResourceTexture || found == textures.end()) return nullptr;
    return vitrel::SmartPtr<vitrel::GraphicsResource>(found->second.Get());
  }
  std::map<std::string, vitrel::SmartPtr<vitrel::TextureResource>> textures;
  std::vector<std::string> asked;
};

// A map style with one line record (style id 1, sub-id 2) at every level.
vitrel::SmartPtr<maco::StyleManager> StyleOf(float width, float stroke, uint32_t fill, int32_t textureId = 0) {
  auto style = vitrel::MakeSmart<maco::StyleManager>(1, "day", nullptr, 1);
  auto record = vitrel::MakeSmart<maco::StyleFileRecord>();
  record->SetId(maco::MakeStyleRecordId(1, 2));
  record->SetType(kLineStyleFileKind);
  auto item = vitrel::MakeSmart<maco::StyleLevelItem>();
  item->SetLevels(3, 22);
  item->width = width;
  item->strokeWidth = stroke;
  item->fillColor = fill;
  item->strokeColor = kBorder;
  item->textureId = textureId;
  record->MergeRecord(item.Get());
  style->ReplaceRecords(maco::kStyleRecordSetMain, {record});
  return style;
}

class StyleLineViewStyleGlTest : public frame_test::OverlayFrameTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open(kSize));
    view_.frame.zoom = 16.0f;
    user_ = std::make_unique<::CoreUserParameter>(&framework_);
    ASSERT_TRUE(user_->InstallCullServices());
    user_->GetZoomColorStore().SetStyleProvider(&provider_);
    overlay_ = CreateOverlayByType(kMapOverlayTypePolylineStyle, false);
    ASSERT_TRUE(overlay_);
    overlay_->setMapView(&view_);
    wrap_ = CreateOverlayItemByType(kMapOverlayItemTypePolylineStyle, 0, false);
    overlay_->addItem(wrap_);
    item_ = static_cast<MapPolylineStyleOverlayItem*>(wrap_->getImpl());
  }
  // Puts the resource service in the texture binder's slot or takes it out
  // (its record of look-ups emptied).
  void UseResourceService(bool service) {
    vitrel::ServiceTable(&framework_).Remove(maco::kFrameworkResourcesSlot);
    binder_resources_->asked.clear();
    if (service)
      ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kFrameworkResourcesSlot, binder_resources_.Get()));
  }
  void TearDown() override {
    vitrel::ServiceTable(&framework_).Remove(maco::kFrameworkResourcesSlot);
    if (overlay_) {
      overlay_->clearAll();
      overlay_->setMapView(nullptr);
    }
    wrap_.Reset();
    overlay_.Reset();
    if (user_) {
      user_->GetZoomColorStore().SetStyleProvider(nullptr);
      user_->UninstallCullServices();
    }
    user_.reset();
    // The textures go while their context is current.
    binder_resources_->textures.clear();
    OverlayFrameTest::TearDown();
  }
  Coord3D<double> LonLatAt(double x, double y) const {
    const Coord3D<double> w = World(x, y);
    Coord3D<double> g;
    PixelToLonLat(20, w.x, w.y, g.x, g.y);
    return g;
  }
  std::vector<uint8_t> DrawFrame(size_t* queued) {
    vitrel::SmartPtr<vitrel::Camera> camera = vitrel::MakeSmart<vitrel::Camera>();
    framework_.GetRenderView()->SetCamera(camera.Get(), nullptr);
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter frame(&framework_);
    frame.BeginFrame();
    frame.SetQueues(&queue, &queue);
    item_->Layout(&frame);
    frame.SetQueues(nullptr, nullptr);
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    *queued = queue.Size();
    return Render(queue);
  }
  void ExpectColour(const std::vector<uint8_t>& image, int x, int y, uint32_t argb, const char* where) {
    const maco::RgbaColor c = maco::ColorFromArgbWithIntensity(argb, 0.0f);
    const Pixel p = At(image, x, y);
    EXPECT_NEAR(p[0], c.r * 255, 8) << where;
    EXPECT_NEAR(p[1], c.g * 255, 8) << where;
    EXPECT_NEAR(p[2], c.b * 255, 8) << where;
    EXPECT_GT(p[3], 200) << where;
  }

  std::unique_ptr<::CoreUserParameter> user_;
  OneStyleProvider provider_;
  vitrel::SmartPtr<NamedResources> binder_resources_ = vitrel::MakeSmart<NamedResources>();
  MapOverlayWrap overlay_;
  MapOverlayItemWrap wrap_;
  MapPolylineStyleOverlayItem* item_ = nullptr;
};

// A line right along row 48 from x 10 to 70, then down column 70.
TEST_F(StyleLineViewStyleGlTest, WithoutASourceTheLineTakesTheViewsMapStyle) {
  provider_.style = StyleOf(6.0f, 4.0f, kFill);
  PolylineStyleItemOptions options;
  options.geometry.set({LonLatAt(10, 48), LonLatAt(70, 48), LonLatAt(70, 86)});
  options.styleKey.set(StyleKeyParts{1, 2});
  ASSERT_TRUE(item_->setOptions(options));
  size_t queued = 0;
  std::vector<uint8_t> image = DrawFrame(&queued);
  ASSERT_EQ(queued, 2u) << "a border pass and a fill pass";
  ExpectColour(image, 30, 48, kFill, "fill on the line");
  ExpectColour(image, 30, 53, kBorder, "border: 6 + 2 x 4 wide");
  ExpectColour(image, 73, 70, kBorder, "border along the second leg");
  EXPECT_EQ(At(image, 30, 58), (Pixel{0, 0, 0, 0})) << "beyond the border";

  // Another style: a wider green line without a stroke, once told.
  provider_.style = StyleOf(8.0f, 0.0f, kGreen);
  static_cast<MapBaseStyleOverlay*>(overlay_->getImpl())->UpdateStyleData(OverlayStyleParam(), false);
  image = DrawFrame(&queued);
  ASSERT_EQ(queued, 1u) << "no border pass any more";
  ExpectColour(image, 30, 48, kGreen, "the new fill");
  ExpectColour(image, 30, 51, kGreen, "within half the new width");
  EXPECT_EQ(At(image, 30, 55), (Pixel{0, 0, 0, 0})) << "no border";
}

// A key the map style has no line record for draws nothing.
TEST_F(StyleLineViewStyleGlTest, AKeyTheMapStyleLacksDrawsNothing) {
  provider_.style = StyleOf(6.0f, 4.0f, kFill);
  PolylineStyleItemOptions options;
  options.geometry.set({LonLatAt(10, 48), LonLatAt(70, 48)});
  options.styleKey.set(StyleKeyParts{1, 3});
  ASSERT_TRUE(item_->setOptions(options));
  size_t queued = 0;
  const std::vector<uint8_t> image = DrawFrame(&queued);
  EXPECT_EQ(queued, 0u);
  EXPECT_EQ(At(image, 30, 48), (Pixel{0, 0, 0, 0}));
}

// A record naming texture 41 (white, so the texture shows untinted): the
// line asks the view's resource service for "41". Without a service, or
// while the texture is not created, it draws in its fill colour; once the
// resource holds its texture the next frame draws the texture without the
// style being told anything.
TEST_F(StyleLineViewStyleGlTest, ATextureIdIsTheViewsStyleTextureOfThatId) {
  const std::vector<uint8_t> green = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  vitrel::SmartPtr<vitrel::Texture> texture = frame_test::NearestTexture(rs_.Get(), green.data(), 2, 2);
  ASSERT_TRUE(texture);
  struct Case {
    bool service;
    bool created;
    uint32_t colour;
    const char* what;
  };
  const Case cases[] = {
      {false, false, kWhite, "no resource service: the fill colour"},
      {true, false, kWhite, "texture not created yet: the fill colour"},
      {true, true, 0xFF00FF00u, "the created texture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseResourceService(c.service);
    provider_.style = StyleOf(8.0f, 0.0f, kWhite, 41);
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
    if (c.created) {
      ASSERT_TRUE(resource->SetTexture(texture.Get(), 0));
      resource->SetState(vitrel::kResourceCreated);
    }
    binder_resources_->textures["41"] = resource;
    PolylineStyleItemOptions options;
    options.geometry.set({LonLatAt(10, 48), LonLatAt(70, 48), LonLatAt(70, 86)});
    options.styleKey.set(StyleKeyParts{1, 2});
    ASSERT_TRUE(item_->setOptions(options));
    size_t queued = 0;
    std::vector<uint8_t> image = DrawFrame(&queued);
    ASSERT_EQ(queued, 1u);
    ExpectColour(image, 30, 48, c.colour, "first leg");
    ExpectColour(image, 70, 70, c.colour, "second leg");
    EXPECT_EQ(binder_resources_->asked, c.service ? std::vector<std::string>{"41"} : std::vector<std::string>{});
    // Settled unless a texture the service has is still to come.
    EXPECT_EQ(item_->isLookSettled(), !c.service || c.created);
    if (c.service && !c.created) {
      // A texture set on a wrapper not yet marked loaded (its decoder may
      // still be writing it) is not read.
      ASSERT_TRUE(resource->SetTexture(texture.Get(), 0));
      image = DrawFrame(&queued);
      ExpectColour(image, 30, 48, kWhite, "set but not yet marked loaded");
      EXPECT_FALSE(item_->isLookSettled());
      // Marked loaded later: the next frame takes it, asking the service
      // again.
      resource->SetState(vitrel::kResourceCreated);
      image = DrawFrame(&queued);
      ExpectColour(image, 30, 48, 0xFF00FF00u, "created after the first frame");
      EXPECT_EQ(binder_resources_->asked.size(), 2u);
      EXPECT_TRUE(item_->isLookSettled());
      image = DrawFrame(&queued);
      EXPECT_EQ(binder_resources_->asked.size(), 2u) << "no look-up once the texture is taken";
    }
    overlay_->clearAll();
    wrap_ = CreateOverlayItemByType(kMapOverlayItemTypePolylineStyle, 0, false);
    overlay_->addItem(wrap_);
    item_ = static_cast<MapPolylineStyleOverlayItem*>(wrap_->getImpl());
  }
}

}  // namespace
}  // namespace style_line_view_style_gl_test
}  // namespace veld
