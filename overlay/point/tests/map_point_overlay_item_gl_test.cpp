// Point items drawn by a real pipeline frame on a headless OpenGL ES 3
// context: three markers of the fixture's POI icons, each with three
// stacked layers, one with a sub-icon beside it, one a world further east
// and one carrying a card marker whose card shows another marker's icon,
// compared with their reference image; and a marker on a globe view and a
// plane view, each read back where its camera shows the point.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_icons.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/map_deepinfo_marker.h"
#include "overlay/point/map_sector_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/base/state_ids.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "techniques/card_label_technique_library.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace {

constexpr int32_t kSize = 128;

class PointItemGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateCardLabelTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    view_.posture.width = view_.posture.height = kSize;
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
  }
  void TearDown() override {
    for (auto& item : items_) item->impl()->setOwner(nullptr);
    items_.clear();
    overlay_->getImpl()->setMapView(nullptr);
    view_.textures->textures.clear();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // A texture of the view's cache from a PNG, handed over to the GPU.
  void AddIcon(int32_t id, const std::string& png, int32_t anchor) {
    auto texture = vitrel::MakeSmart<CMapOverlayTexture>(rs_.Get());
    OverlayTextureParam param;
    param.resID = id;
    param.iconType = kOverlayIconPNG;
    param.dataBuffer = reinterpret_cast<const uint8_t*>(png.data());
    param.dataSize = static_cast<int32_t>(png.size());
    param.anchorType = anchor;
    texture->setResID(id, false);
    ASSERT_TRUE(texture->setTextureParam(param, true));
    vitrel::ResourceQueue queue(&framework_, false);
    ASSERT_TRUE(texture->uploadTexture(&queue));
    queue.Flush();
    ASSERT_TRUE(queue.Process(1000));
    view_.textures->textures[id] = texture;
  }
  void AddFixtureIcon(int32_t id, uint16_t code, int32_t anchor) {
    std::string png;
    ASSERT_TRUE(bmd::MakeFixtureIconPng(code, &png));
    AddIcon(id, png, anchor);
  }
  // A square of one colour.
  void AddSquare(int32_t id, int32_t side, uint8_t r, uint8_t g, uint8_t b, int32_t anchor) {
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = r;
      rgba[i + 1] = g;
      rgba[i + 2] = b;
      rgba[i + 3] = 255;
    }
    std::string png;
    ASSERT_TRUE(devkit::EncodePngRgba(rgba.data(), static_cast<uint32_t>(side), static_cast<uint32_t>(side),
                                      static_cast<size_t>(side) * 4, devkit::PngRowOrder::kTopDown, &png));
    AddIcon(id, png, anchor);
  }
  MapPointOverlayItemProxy* AddMarker(double sx, double sy, int32_t a, int32_t b, int32_t c) {
    auto proxy = vitrel::MakeSmart<MapPointOverlayItemProxy>(0, false);
    proxy->impl()->setOwner(overlay_->getImpl());
    const point_test::FlatPosture& p = view_.posture;
    proxy->setPosition({sx + p.cx - p.width / 2, sy + p.cy - p.height / 2, 0.0}, kOverlayCoordWorld20, false);
    PointIconParam param;
    param.layers[0].textureId = a;
    param.layers[1].textureId = b;
    param.layers[2].textureId = c;
    proxy->setIconParam(param);
    items_.push_back(proxy);
    return proxy.Get();
  }

  // Lays every marker out into one frame and reads the surface back, top
  // row first.
  std::vector<uint8_t> Frame() {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.SetQueues(&queue, &queue);
    for (auto& item : items_) {
      EXPECT_TRUE(item->impl()->recalculate(&view_, false));
      item->impl()->Layout(&layout);
    }
    queued_ = queue.Size();
    const float clear[4] = {0.93f, 0.91f, 0.86f, 1.0f};
    return frame_test::RenderTopDown(framework_, rs_.Get(), egl_, kSize, queue, clear);
  }
  static std::vector<int> Pixel(const std::vector<uint8_t>& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  point_test::PointTestView view_;
  MapOverlayWrap overlay_;
  std::vector<vitrel::SmartPtr<MapPointOverlayItemProxy>> items_;
  size_t queued_ = 0;
};

// Layer 1 (a grey plate) lies under layer 0 (the POI icon), layer 2 (a
// small dark pin) on top; anchors are bottom-centre for the plate and the
// icon and centre for the pin. The first marker's card hangs below it,
// its top-left corner 16 pixels left of and 4 below the marker's point;
// the card's icon square (32 x 32) shows the third marker's icon.
TEST_F(PointItemGlTest, MarkerFrameMatchesItsReference) {
  for (uint16_t code = 1; code <= 3; ++code) AddFixtureIcon(code, code, kMapOverlayIconAnchorBottomCenter);
  AddSquare(10, 30, 120, 120, 130, kMapOverlayIconAnchorBottomCenter);
  AddSquare(11, 6, 30, 30, 40, kMapOverlayIconAnchorCenter);
  AddSquare(12, 10, 230, 60, 40, kMapOverlayIconAnchorCenter);

  MapPointOverlayItemProxy* carded = AddMarker(32, 48, 1, 10, 11);
  SetPointCardMarkerFactory(&MakeDeepInfoPointCardMarker);
  // An icon-only card: the built-in name-and-icon layout of a point without
  // a name, its icon view showing the texture of the card's lowest slot.
  CardMarkerInfo info;
  info.xml = CardNameIconLayout(false, true);
  info.params = {{kCardIconParam, "slot-icon"}};
  info.anchorX = 0.0f;
  info.anchorY = 0.0f;
  info.offsetX = -16;
  info.offsetY = 4;
  carded->impl()->cardMarkers().setCardMarkerInfos(std::vector<CardMarkerInfo>{info}, 1.0f, 0);
  PointCardMarkerWrap wrap = carded->impl()->cardMarkers().getOrCreateCardMarker(0, 0);
  ASSERT_TRUE(wrap);
  MapDeepInfoCardMarker* card = static_cast<MapDeepInfoMarker*>(wrap.Get())->implementation();
  card->setCardMarkerIds(0, 0, {{0, 3}});
  MapPointOverlayItemProxy* withSub = AddMarker(72, 100, 2, 10, 11);
  PointSubIcon sub;
  sub.id = 1;
  sub.textureId = 12;
  sub.offsetX = 26.0;
  sub.offsetY = -12.0;
  ASSERT_TRUE(withSub->addSubIcon(sub));
  // One world east of the camera: drawn at its copy on the screen.
  MapPointOverlayItemProxy* east = AddMarker(100, 56, 3, 10, 11);
  Coord3D<double> p;
  east->getPosition(p, kOverlayCoordWorld20);
  east->setPosition({p.x + 268435456.0, p.y, 0.0}, kOverlayCoordWorld20, false);

  const std::vector<uint8_t> image = Frame();
  ASSERT_EQ(image.size(), static_cast<size_t>(kSize * kSize * 4));
  EXPECT_EQ(11u, queued_) << "three layers of three markers, one sub-icon and one card";
  ASSERT_NE(nullptr, card->currentCard());
  EXPECT_TRUE(card->currentCard()->iconDrawn());
  // The sub-icon's centre, and the plate showing below the first icon.
  const std::vector<int> red = Pixel(image, 98, 88);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 90);
  // The card's icon square (16..48, 52..84) is not the clear colour; left
  // of it the clear colour shows.
  const std::vector<int> inCard = Pixel(image, 32, 68);
  const std::vector<int> leftOfCard = Pixel(image, 12, 68);
  EXPECT_NE(inCard, leftOfCard);
  EXPECT_NEAR(leftOfCard[0], 237, 2);
  frame_test::ExpectReferenceMatch(image, kSize, kSize, "point_marker_frame");
}

// A part state hides one icon layer of the drawn marker (the plate under
// it shows through); releasing the part resources draws it whole again.
TEST_F(PointItemGlTest, APartStateHidesItsLayerUntilThePartsAreReleased) {
  AddSquare(20, 16, 220, 40, 40, kMapOverlayIconAnchorCenter);  // layer 0: red
  AddSquare(21, 30, 40, 40, 220, kMapOverlayIconAnchorCenter);  // layer 1: blue plate
  MapPointOverlayItemProxy* marker = AddMarker(64, 64, 20, 21, -1);
  std::vector<uint8_t> image = Frame();
  std::vector<int> centre = Pixel(image, 64, 64);
  EXPECT_GT(centre[0], 200);
  EXPECT_LT(centre[2], 80);

  PointItemPartStates& parts = marker->impl()->partStates();
  parts.setPartState(0, 0, 0, 0);
  parts.setPartState(kPartStateApply, 0, 0, 0);
  EXPECT_NE(0u, parts.getStateWord() & kPointItemStateHoldsParts);
  image = Frame();
  centre = Pixel(image, 64, 64);
  EXPECT_LT(centre[0], 80);
  EXPECT_GT(centre[2], 200);
  EXPECT_EQ(1u, queued_);

  parts.releasePartResources();
  parts.releasePartResources();  // once only
  EXPECT_EQ(1, parts.getReleaseCount());
  image = Frame();
  centre = Pixel(image, 64, 64);
  EXPECT_GT(centre[0], 200);
  EXPECT_EQ(2u, queued_);
}

// A sector's centre marker and an arc's point marker draw as screen-facing
// icons of the view's overlay textures: the selected texture while the
// sector has focus, the arc's marker at the band's start point; a missing
// texture draws nothing.
TEST_F(PointItemGlTest, SectorCentreAndArcPointMarkersDraw) {
  AddSquare(30, 10, 230, 40, 40, kMapOverlayIconAnchorCenter);  // red
  AddSquare(31, 10, 40, 200, 40, kMapOverlayIconAnchorCenter);  // green
  AddSquare(32, 8, 40, 40, 230, kMapOverlayIconAnchorCenter);   // blue
  const point_test::FlatPosture& p = view_.posture;
  auto sector = vitrel::MakeSmart<MapOverlayItemProxyOf<MapSectorOverlayItem>>(0, false);
  sector->impl()->setOwner(overlay_->getImpl());
  sector->impl()->setCenter({p.cx - 30.0, p.cy, 0.0}, kOverlayCoordWorld20);
  sector->impl()->setRadius(MapSectorOverlayItem::kUnitWorld20, 6.0);
  sector->impl()->setAngles(0, 360, 10);
  sector->impl()->setMarkerResId(30);
  sector->impl()->setSelectedMarkerResId(31);
  auto arc = vitrel::MakeSmart<MapOverlayItemProxyOf<MapArcOverlayItem>>(0, false);
  arc->impl()->setOwner(overlay_->getImpl());
  arc->impl()->setCenter({p.cx + 20.0, p.cy, 0.0}, kOverlayCoordWorld20);
  arc->impl()->setRadius(MapSectorOverlayItem::kUnitWorld20, 20.0);
  arc->impl()->setArcWidth(4.0);
  arc->impl()->setAngles(0, 90, 10);
  arc->impl()->setPointMarkerResId(32);

  auto frame = [&](bool arcMarker) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.SetQueues(&queue, &queue);
    sector->impl()->recalculate(&view_, false);
    sector->impl()->Layout(&layout);
    if (arcMarker) {
      arc->impl()->recalculate(&view_, false);
      arc->impl()->Layout(&layout);
    }
    const float clear[4] = {0.93f, 0.91f, 0.86f, 1.0f};
    return frame_test::RenderTopDown(framework_, rs_.Get(), egl_, kSize, queue, clear);
  };
  std::vector<uint8_t> image = frame(true);
  std::vector<int> centre = Pixel(image, 34, 64);
  EXPECT_GT(centre[0], 200);
  EXPECT_LT(centre[1], 90);
  // The arc's start point: bearing 0 from its centre, 20 units away.
  bool blueFound = false;
  for (int y = 40; y <= 88 && !blueFound; ++y) {
    for (int x = 70; x <= 110 && !blueFound; ++x) {
      const std::vector<int> c = Pixel(image, x, y);
      blueFound = c[2] > 200 && c[0] < 90 && c[1] < 90;
    }
  }
  EXPECT_TRUE(blueFound);

  sector->impl()->setFocus(true);
  image = frame(false);
  centre = Pixel(image, 34, 64);
  EXPECT_GT(centre[1], 180);
  EXPECT_LT(centre[0], 90);

  // No such texture: no marker, the sector's fan alone (neither the red
  // nor the green square).
  sector->impl()->setSelectedMarkerResId(99);
  image = frame(false);
  centre = Pixel(image, 34, 64);
  EXPECT_FALSE(centre[1] > 180 && centre[0] < 90) << centre[0] << "," << centre[1] << "," << centre[2];
  EXPECT_FALSE(centre[0] > 200 && centre[1] < 90) << centre[0] << "," << centre[1] << "," << centre[2];
  sector->impl()->setOwner(nullptr);
  arc->impl()->setOwner(nullptr);
}

// A card marker given a layout text draws the card's views at the item's
// point (the card's bottom centre there): drawn directly, or once into its
// frame buffer and from then on from that texture. Both ways give the
// same picture, and a frame after the first queues the texture's quad
// alone, not the card's views again.
TEST_F(PointItemGlTest, ALayoutCardDrawsAtItsPointDirectlyAndThroughItsFrameBuffer) {
  const std::string layout =
      "<div style='width:40px;height:20px;padding:4px;background-color:#0000ff'>"
      "<div style='width:12px;height:12px;background-color:#00ff00'/></div>";
  struct Probe {
    int x, y;
    int r, g, b;
    const char* what;
  };
  // The point (64, 80): the box spans x 44..84 and y 60..80, its child x
  // 48..60 and y 64..76; the clear colour is (237, 232, 219).
  const Probe probes[] = {{76, 70, 0, 0, 255, "box"},
                          {54, 70, 0, 255, 0, "child"},
                          {40, 70, 237, 232, 219, "left of the box"},
                          {64, 84, 237, 232, 219, "below the point"}};
  // Cards draw in the viewport of the view's camera.
  ASSERT_TRUE(framework_.Init());
  framework_.SetRenderSystem(rs_.Get());
  struct Uninit {
    vitrel::Framework& f;
    ~Uninit() { f.Uninit(); }
  } uninit{framework_};
  auto camera = vitrel::MakeSmart<vitrel::Camera>(0);
  vitrel::CameraViewport viewport;
  viewport.width = kSize;
  viewport.height = kSize;
  camera->SetViewport(viewport);
  framework_.GetRenderView()->SetCamera(camera.Get(), nullptr);
  std::vector<std::vector<uint8_t>> pictures;
  for (bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "frame buffer" : "direct");
    for (auto& item : items_) item->impl()->setOwner(nullptr);
    items_.clear();
    MapPointOverlayItemProxy* item = AddMarker(64, 80, 0, 0, 0);
    SetPointCardMarkerFactory(&MakeDeepInfoPointCardMarker);
    CardMarkerInfo info;
    info.xml = layout;
    info.anchorX = 0.5f;
    info.anchorY = 1.0f;
    info.frameLayer = framed;
    item->impl()->cardMarkers().setCardMarkerInfos(std::vector<CardMarkerInfo>{info}, 1.0f, 0);
    PointCardMarkerWrap wrap = item->impl()->cardMarkers().getOrCreateCardMarker(0, 0);
    ASSERT_TRUE(wrap);
    const std::vector<uint8_t> first = Frame();
    ASSERT_EQ(first.size(), static_cast<size_t>(kSize * kSize * 4));
    const size_t firstQueued = queued_;
    const std::vector<uint8_t> image = Frame();
    ASSERT_EQ(image.size(), first.size());
    if (framed) {
      // Bind, two views, unbind and the quad; then the quad alone.
      EXPECT_GT(firstQueued, queued_);
      EXPECT_EQ(1u, queued_);
    } else {
      EXPECT_EQ(firstQueued, queued_);
    }
    bool probesHold = true;
    for (const Probe& p : probes) {
      const std::vector<int> got = Pixel(image, p.x, p.y);
      const bool near = abs(p.r - got[0]) <= 8 && abs(p.g - got[1]) <= 8 && abs(p.b - got[2]) <= 8;
      EXPECT_TRUE(near) << p.what << " at " << p.x << "," << p.y << ": " << got[0] << " " << got[1] << " " << got[2];
      probesHold = probesHold && near;
    }
    if (!probesHold) {
      const std::string path =
          std::string(OVERLAY_TEST_OUTPUT_DIR) + "/layout_card_" + (framed ? "fbo" : "direct") + ".png";
      devkit::WritePngRgba(path.c_str(), image.data(), kSize, kSize, size_t{kSize} * 4, devkit::PngRowOrder::kTopDown);
      ADD_FAILURE() << "frame written to " << path;
    }
    pictures.push_back(image);
    if (framed) {
      // The texture is opaque where the card is (shapes compose their
      // alpha over the transparent target).
      CMapCardComponent* card = static_cast<MapDeepInfoMarker*>(wrap.Get())->implementation()->currentCard();
      ASSERT_NE(nullptr, card);
      vitrel::RenderTarget* target = card->renderBase().fbo()->external()->context->renderTarget();
      ASSERT_NE(nullptr, target);
      vitrel::ReadPixelResult texels;
      ASSERT_TRUE(target->ReadPixels(texels, 0, 0, 40, 20, 0, vitrel::kPixelFormatRGBA8));
      const size_t stride = texels.stride > 0 ? static_cast<size_t>(texels.stride) : 40u * 4u;
      ASSERT_GE(texels.pixels.size(), stride * 20u);
      const int texelsAt[][2] = {{4, 10}, {30, 10}, {8, 8}};
      for (const auto& xy : texelsAt) {
        EXPECT_EQ(255, texels.pixels[static_cast<size_t>(xy[1]) * stride + static_cast<size_t>(xy[0]) * 4 + 3])
            << xy[0] << "," << xy[1];
      }
    }
  }
  int differing = 0;
  for (size_t i = 0; i < pictures[0].size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      if (abs(pictures[0][i + c] - pictures[1][i + c]) > 8) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_LE(differing, kSize * kSize / 100) << "the frame-buffer card shows what the direct one does";
}

// --- globe views -----------------------------------------------------------

// The box of pixels of one colour in an image (top row first, `side`
// pixels a row): where a channel test holds at half strength or more.
struct ColourBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int count = 0;
  bool empty() const { return count == 0; }
  double width() const { return right - left + 1; }
  double height() const { return bottom - top + 1; }
  double cx() const { return (left + right + 1) / 2.0; }
  double cy() const { return (top + bottom + 1) / 2.0; }
};
template <class Test>
ColourBox FindColour(const std::vector<uint8_t>& image, int side, Test test) {
  ColourBox box;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const uint8_t* c = &image[(static_cast<size_t>(y) * side + static_cast<size_t>(x)) * 4];
      if (!test(c[0], c[1], c[2])) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
      ++box.count;
    }
  }
  return box;
}

// A marker (a red 16-pixel square with a blue 8-pixel sub-icon 40 pixels
// to the right) on a globe view and on a plane view of the same point,
// both facing the screen and lying on the ground: each view draws the
// square centred on the point its own camera shows (the point its taps
// hit), at its pixel size, and nothing of it elsewhere; the sub-icon
// draws where its tap corners lie. Beyond the globe's horizon nothing
// draws.
TEST(PointItemGlobeGlTest, EachViewDrawsTheMarkerWhereItsCameraShowsThePoint) {
  constexpr int32_t kSide = 256;
  constexpr int32_t kIcon = 40, kSubIcon = 41;
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl, kSide, &rs));
  ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
  vitrel::Framework framework;
  framework.SetRenderSystem(rs.Get());
  auto square = [](int side, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 255);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = r;
      rgba[i + 1] = g;
      rgba[i + 2] = b;
    }
    return rgba;
  };
  auto isRed = [](int r, int g, int b) { return r > 128 && g < 100 && b < 100; };
  auto isBlue = [](int r, int g, int b) { return b > 128 && r < 100 && g < 100; };

  struct Map {
    explicit Map(int32_t side) : view(side, side) {}
    point_test::RigPointView view;
    MapOverlayWrap overlay;
    vitrel::SmartPtr<MapPointOverlayItemProxy> proxy;
    float sx = 0.0f, sy = 0.0f;
  };
  Map globe(kSide), plane(kSide);
  globe.view.ShowGlobe();
  ASSERT_TRUE(globe.view.rig.states()->GetBool(vitrel::kBoolStateGlobe));
  ASSERT_FALSE(plane.view.rig.states()->GetBool(vitrel::kBoolStateGlobe));
  double cx = 0.0, cy = 0.0;
  ASSERT_TRUE(plane.view.rig->getMapCenter(cx, cy));
  const Coord3D<double> at{cx + 1800.0, cy - 1200.0, 0.0};
  for (Map* m : {&globe, &plane}) {
    m->overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(m->overlay);
    m->overlay->getImpl()->setMapView(&m->view);
    frame_test::AddPngTexture(&framework, rs.Get(), m->view.textures, kIcon, square(16, 220, 40, 40), 16);
    frame_test::AddPngTexture(&framework, rs.Get(), m->view.textures, kSubIcon, square(8, 40, 40, 220), 8);
    m->proxy = vitrel::MakeSmart<MapPointOverlayItemProxy>(0, false);
    m->proxy->impl()->setOwner(m->overlay->getImpl());
    PointIconParam param;
    param.layers[0].textureId = kIcon;
    m->proxy->setIconParam(param);
    m->proxy->setPosition(at, kOverlayCoordWorld20, false);
    PointSubIcon sub;
    sub.id = 1;
    sub.textureId = kSubIcon;
    sub.offsetX = 40.0;
    ASSERT_TRUE(m->proxy->addSubIcon(sub));
    ASSERT_TRUE(m->view.rig->p20ToScreen3D(at.x, at.y, 0.0, m->sx, m->sy));
  }
  ASSERT_GT(hypot(globe.sx - plane.sx, globe.sy - plane.sy), 24.0) << "the cameras should place the point apart";

  auto frame = [&](Map& m, size_t* queued) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework);
    layout.SetQueues(&queue, &queue);
    m.proxy->impl()->recalculate(&m.view, false);
    m.proxy->impl()->Layout(&layout);
    *queued = queue.Size();
    return frame_test::RenderTopDown(framework, rs.Get(), egl, kSide, queue);
  };
  for (int32_t billboard : {kIconBillboardFacing, kIconBillboardFlat}) {
    for (Map* m : {&globe, &plane}) {
      const std::string which =
          std::string(m == &globe ? "globe" : "plane") + ", billboard type " + std::to_string(billboard);
      SCOPED_TRACE(which);
      m->proxy->setBillboardType(billboard);
      size_t queued = 0;
      const std::vector<uint8_t> image = frame(*m, &queued);
      ASSERT_EQ(image.size(), static_cast<size_t>(kSide) * kSide * 4);
      EXPECT_EQ(2u, queued) << "the icon and its sub-icon";
      const ColourBox red = FindColour(image, kSide, isRed);
      ASSERT_FALSE(red.empty());
      EXPECT_NEAR(m->sx, red.cx(), 1.0);
      EXPECT_NEAR(m->sy, red.cy(), 1.0);
      EXPECT_NEAR(16.0, red.width(), 1.0);
      EXPECT_NEAR(16.0, red.height(), 1.0);
      // One square of red, nothing at the other camera's point.
      EXPECT_GE(red.count, 15 * 15);
      EXPECT_LE(red.count, 17 * 17);
      const Map& other = m == &globe ? plane : globe;
      const size_t otherAt = (static_cast<size_t>(other.sy) * kSide + static_cast<size_t>(other.sx)) * 4;
      EXPECT_FALSE(isRed(image[otherAt], image[otherAt + 1], image[otherAt + 2]));
      // The drawn square is what a tap hits.
      ItemClickResult r;
      EXPECT_TRUE(m->proxy->impl()->hitTestDefault(red.cx(), red.cy(), 0, r));
      EXPECT_EQ(-1, r.resultB);
      // The sub-icon where its tap corners are, at its pixel size.
      const ColourBox blue = FindColour(image, kSide, isBlue);
      ASSERT_FALSE(blue.empty());
      ASSERT_EQ(1u, m->proxy->impl()->subIcons().entries().size());
      const double* q = m->proxy->impl()->subIcons().entries()[0].corners;
      EXPECT_NEAR((q[0] + q[4]) / 2.0, blue.cx(), 1.0);
      EXPECT_NEAR((q[1] + q[5]) / 2.0, blue.cy(), 1.0);
      EXPECT_NEAR(8.0, blue.width(), 1.0);
      EXPECT_NEAR(8.0, blue.height(), 1.0);
      EXPECT_NEAR(40.0, hypot(blue.cx() - red.cx(), blue.cy() - red.cy()), 2.0);
      EXPECT_EQ(0, m->proxy->impl()->subIcons().hitTestSubIcons(blue.cx(), blue.cy()));
    }
  }
  // A turned map turns the ground-lying square with it (its box widens to
  // 16 (cos 30 + sin 30), about 21.9 pixels); the screen-facing square
  // stays upright at its pixel size. Both stay centred on the point.
  for (Map* m : {&globe, &plane}) {
    SCOPED_TRACE(m == &globe ? "globe, turned" : "plane, turned");
    m->view.rig->setRollAngle(30.0f);
    m->view.rig->recalculate();
    m->view.rig->refreshCamera();
    ASSERT_TRUE(m->view.rig->p20ToScreen3D(at.x, at.y, 0.0, m->sx, m->sy));
    struct Turned {
      int32_t billboard;
      double side;
    };
    for (const Turned t : {Turned{kIconBillboardFacing, 16.0}, Turned{kIconBillboardFlat, 21.86}}) {
      m->proxy->setBillboardType(t.billboard);
      size_t queued = 0;
      const ColourBox red = FindColour(frame(*m, &queued), kSide, isRed);
      ASSERT_FALSE(red.empty()) << t.billboard;
      EXPECT_NEAR(t.side, red.width(), 1.5) << t.billboard;
      EXPECT_NEAR(t.side, red.height(), 1.5) << t.billboard;
      EXPECT_NEAR(m->sx, red.cx(), 1.0) << t.billboard;
      EXPECT_NEAR(m->sy, red.cy(), 1.0) << t.billboard;
      EXPECT_NEAR(256.0, red.count, 40.0) << t.billboard;
      ItemClickResult r;
      EXPECT_TRUE(m->proxy->impl()->hitTestDefault(m->sx, m->sy, 0, r)) << t.billboard;
    }
  }

  // Half a world away the point lies beyond the globe's horizon.
  globe.proxy->setBillboardType(kIconBillboardFacing);
  globe.proxy->setPosition({at.x + 134217728.0, at.y, 0.0}, kOverlayCoordWorld20, false);
  size_t queued = 0;
  const std::vector<uint8_t> image = frame(globe, &queued);
  EXPECT_EQ(0u, queued);
  EXPECT_TRUE(FindColour(image, kSide, isRed).empty());
  EXPECT_TRUE(FindColour(image, kSide, isBlue).empty());

  for (Map* m : {&globe, &plane}) {
    m->proxy->impl()->setOwner(nullptr);
    m->overlay->getImpl()->setMapView(nullptr);
    m->view.textures->textures.clear();
  }
  framework.SetRenderSystem(nullptr);
  rs->Destroy();
}

}  // namespace
}  // namespace veld
