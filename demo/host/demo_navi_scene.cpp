#include "demo/host/demo_navi_scene.h"

#include <math.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "engine/map_view_entry.h"
#include "engine/overlay_facade.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_records.h"
#include "glyph/text/glyph_bitmap.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/arrow/map_wing_arrow_overlay_item.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/map_navi_overlay_controller.h"
#include "overlay/point/map_sector_overlay_item.h"

namespace demo_host {
namespace {

// The host's texture ids of the scene.
constexpr int32_t kCarTexture = 7001;
constexpr int32_t kRingTexture = 7002;
constexpr int32_t kEndTexture = 7003;
constexpr int32_t kEndLineTexture = 7004;
constexpr int32_t kShaftTexture = 7005;
constexpr int32_t kLetterTextures[4] = {7010, 7011, 7012, 7013};
constexpr int32_t kSectorMarkerTexture = 7006;
constexpr int32_t kArcMarkerTexture = 7007;
// The sector's markers (pixels) and the steps of its outlines (degrees).
constexpr int kSectorMarkerSide = 14;
constexpr int kArcMarkerSide = 12;
constexpr double kSectorStep = 2.0;
// The letters' distance from the car in pixels and the end line's width.
constexpr int32_t kLetterDistance = 44;
// The car layer's collision layer: the guid it is known by, the group it is
// defined in, and its sets (it collides inside its group and with the map's
// labels: bit 1 links a layer to the label group), so that road and POI names
// keep clear of the car and its compass.
constexpr int64_t kCarLayerGuid = 7020;
constexpr int32_t kCarCollisionGroup = 73;
constexpr uint32_t kCarCollisionSets = 0x12u;
constexpr int32_t kEndLineWidth = 4;
// The turn arrow's shaft: a flat arrow along the route points, narrower than
// the winged head (24 pixels) that rises at its tip.
constexpr int32_t kShaftWidth = 14;
// The winged arrow's tip sits at the end of its route points.
constexpr double kArrowTipRatio = 1.0;
// Sides of the generated images (pixels) and the ring's radii.
constexpr int kCarSide = 28;
constexpr int kRingSide = 80;
constexpr double kRingInner = 32.0;
constexpr double kRingOuter = 37.0;
constexpr int kLetterSide = 20;
// The compass letters (east, south, west, north, as the four-label set
// orders them): the host font's bold face at this size in pixels.
constexpr char kCompassLetters[4] = {'E', 'S', 'W', 'N'};
constexpr float kLetterFontSize = 16.0f;
constexpr uint32_t kLetterFontStyle = (5u << 16) | 700u;  // width class 5, weight 700, upright
constexpr int kEndSide = 16;
constexpr int kEndLineSide = 8;

// The turn arrow's overlay id and its collision group: the arrow's layer
// is linked to the map's labels (bit 1) and takes part in its group (bit
// 4), always shown (rule 3), so that every name that would lie on the
// arrow gives way to it (takes another place along its road, or hides).
constexpr int64_t kArrowOverlayGuid = 7203;
constexpr int32_t kArrowCollisionGroup = 7302;
constexpr uint32_t kArrowCollisionSets = 0x12u;
constexpr int32_t kArrowCollisionRule = 3;
// The flat turn arrow's texture: the shaft's transparent edge texels and
// the head's inset (a share of its half).
constexpr double kArrowHeadInset = 0.1;
constexpr int32_t kArrowFillEdge = 3;
// The winged arrow's style: 24 pixels wide, a 90-degree head half as wide
// again, a low wall, at every level.
const char kArrowStyle[] = R"([{"type":0,"width":24,"headWidthRate":0.5,"headAngle":90,"hang":0,"height":0,)"
                           R"("surfaceColor":"ff14c8b4","wallColor":"ff0a6e64","level":[1]}])";

struct Rgba {
  uint8_t r, g, b, a;
};

Rgba ColorOf(uint32_t argb) {
  return {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
          static_cast<uint8_t>(argb >> 24)};
}

class Image {
 public:
  explicit Image(int side) : side_(side), rgba_(static_cast<size_t>(side) * side * 4, 0) {}
  // `rgba`: side x side pixels, rows top down.
  Image(int side, std::vector<uint8_t> rgba) : side_(side), rgba_(std::move(rgba)) {}
  void Set(int x, int y, Rgba c) {
    uint8_t* p = &rgba_[(static_cast<size_t>(y) * side_ + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
  int side() const { return side_; }
  const std::vector<uint8_t>& rgba() const { return rgba_; }

 private:
  int side_;
  std::vector<uint8_t> rgba_;
};

// The car: an arrow pointing up (north before the bearing turns it).
Image CarImage() {
  Image image(kCarSide);
  for (int y = 0; y < kCarSide; ++y) {
    const int half = y / 2;
    for (int x = kCarSide / 2 - half; x <= kCarSide / 2 + half && x < kCarSide; ++x) {
      if (x >= 0) image.Set(x, y, ColorOf(kDemoNaviCarColor));
    }
  }
  return image;
}

Image RingImage() {
  Image image(kRingSide);
  for (int y = 0; y < kRingSide; ++y) {
    for (int x = 0; x < kRingSide; ++x) {
      const double r = hypot(x + 0.5 - kRingSide / 2.0, y + 0.5 - kRingSide / 2.0);
      if (r >= kRingInner && r <= kRingOuter) image.Set(x, y, {60, 60, 72, 255});
    }
  }
  return image;
}

// A compass letter drawn from its glyph: the host font loader rasterises
// the letter with the bold face; its coverage becomes the alpha of the
// letter's colour, the glyph centred in the image. False when the font
// gives no coverage bitmap for it.
bool LetterImage(platform::FreeTypeFontLoader* fonts, char letter, Rgba c, Image* image) {
  const uint16_t unit = static_cast<uint16_t>(letter);
  glyph::GlyphDataRequest request;
  request.units = &unit;
  request.count = 1;
  request.font = glyph::Font(nullptr, glyph::FontStyle(kLetterFontStyle), kLetterFontSize);
  glyph::GlyphRasterData raster;
  if (!fonts->loadGlyphRaster(request, raster) || raster.bitmap == nullptr || !raster.bitmap->hasData() ||
      raster.bitmap->pixelMode() != glyph::kPixelModeCoverage) {
    return false;
  }
  const glyph::GlyphBitmap& bitmap = *raster.bitmap;
  const int w = bitmap.width(), h = bitmap.height();
  if (w > image->side() || h > image->side() || bitmap.size() < static_cast<uint32_t>(w) * h) return false;
  const int left = (image->side() - w) / 2, top = (image->side() - h) / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t coverage = bitmap.data()[static_cast<size_t>(y) * w + x];
      if (coverage != 0) image->Set(left + x, top + y, {c.r, c.g, c.b, coverage});
    }
  }
  return true;
}

// The end point: a red square with a white centre.
Image EndImage() {
  Image image(kEndSide);
  for (int y = 0; y < kEndSide; ++y) {
    for (int x = 0; x < kEndSide; ++x) {
      const bool centre = x >= 6 && x < 10 && y >= 6 && y < 10;
      image.Set(x, y, centre ? Rgba{240, 240, 240, 255} : ColorOf(kDemoNaviEndColor));
    }
  }
  return image;
}

// The end line's texture: its colour throughout.
Image EndLineImage() {
  Image image(kEndLineSide);
  for (int y = 0; y < kEndLineSide; ++y) {
    for (int x = 0; x < kEndLineSide; ++x) image.Set(x, y, ColorOf(kDemoNaviEndLineColor));
  }
  return image;
}

// A marker of the sector: a square of one colour.
Image SquareImage(int side, uint32_t argb) {
  Image image(side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) image.Set(x, y, ColorOf(argb));
  }
  return image;
}

bool AddTexture(veld::OverlayTextureHandler* textures, int32_t id, const Image& image) {
  return DemoAddRgbaTexture(textures, id, image.rgba(), image.side());
}

veld::Coord3D<double> Coord(const DemoLonLat& p) { return veld::Coord3D<double>{p.longitude, p.latitude, 0.0}; }

// The sector on a point overlay of its own: the fan with its centre marker
// and the band around it with its start marker. The overlay, or null
// (reported) when an item is refused.
veld::MapOverlayWrap AddSector(veld::CMapOverlaysOperatorImpl* overlays, veld::OverlayTextureHandler* textures,
                               const DemoMap* map, const DemoLonLat& centre) {
  if (!AddTexture(textures, kSectorMarkerTexture, SquareImage(kSectorMarkerSide, kDemoNaviSectorMarkerColor)) ||
      !AddTexture(textures, kArcMarkerTexture, SquareImage(kArcMarkerSide, kDemoNaviArcMarkerColor))) {
    fprintf(stderr, "mapdemo: map %d: the sector's textures were refused\n", map->index);
    return veld::MapOverlayWrap();
  }
  veld::MapOverlayWrap overlay = overlays->createOverlay(veld::kMapOverlayTypePoint, true);
  veld::MapOverlayItemWrap fanItem =
      overlay ? overlays->createOverlayItem(veld::kMapOverlayItemTypeSector, 0, true) : veld::MapOverlayItemWrap();
  veld::MapOverlayItemWrap bandItem =
      overlay ? veld::CreateNaviOverlayItemByType(veld::kMapNaviItemTypeArc, 0, true) : veld::MapOverlayItemWrap();
  auto* fan = fanItem ? dynamic_cast<veld::MapSectorOverlayItem*>(fanItem->getImpl()) : nullptr;
  auto* band = bandItem ? dynamic_cast<veld::MapArcOverlayItem*>(bandItem->getImpl()) : nullptr;
  if (fan == nullptr || band == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no sector items\n", map->index);
    return veld::MapOverlayWrap();
  }
  fan->setCenter(Coord(centre), veld::kOverlayCoordLonLat);
  fan->setRadius(veld::MapSectorOverlayItem::kUnitWorld20, kDemoNaviSectorRadius);
  fan->setAngles(kDemoNaviSectorStart, kDemoNaviSectorEnd, kSectorStep);
  fan->setColor(static_cast<int32_t>(kDemoNaviSectorColor));
  fan->setMarkerResId(kSectorMarkerTexture);
  band->setCenter(Coord(centre), veld::kOverlayCoordLonLat);
  band->setRadius(veld::MapSectorOverlayItem::kUnitWorld20, kDemoNaviArcRadius);
  band->setArcWidth(kDemoNaviArcWidth);
  band->setAngles(kDemoNaviArcStart, kDemoNaviArcEnd, kSectorStep);
  band->setColor(static_cast<int32_t>(kDemoNaviArcColor));
  // The band draws while it has a marker texture; its own marker sits at
  // the band's start.
  band->setMarkerResId(kSectorMarkerTexture);
  band->setPointMarkerResId(kArcMarkerTexture);
  overlay->addItem(fanItem);
  overlay->addItem(bandItem);
  overlays->addOverlay(overlay);
  return overlay;
}

}  // namespace

veld::CMapView* DemoFindOverlayFacets(DemoMap* map, const char* scene,
                                      vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>* overlays,
                                      vitrel::SmartPtr<veld::OverlayTextureHandler>* textures) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view != nullptr) {
    *overlays = veld::GetMapOverlaysOperator(view);
    *textures = veld::GetTypedMapFacet<veld::OverlayTextureHandler>(view, veld::kFacetOverlayTextures);
  }
  if (view == nullptr || !*overlays || !*textures) {
    fprintf(stderr, "mapdemo: map %d: no view with overlays for the %s scene\n", map->index, scene);
    return nullptr;
  }
  return view;
}

std::vector<uint8_t> DemoTurnArrowTexture() {
  const int32_t side = kDemoTurnArrowTextureSide;
  const int32_t half = side / 2;
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 0);
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      bool on = false;
      if (x < half) {
        on = x >= kArrowFillEdge && x < half - kArrowFillEdge;
      } else {
        const double u = (x - half + 0.5) / half;
        const double v = (y + 0.5) / side;
        on = fabs(u - 0.5) <= 0.5 * (1.0 - v) - kArrowHeadInset;
      }
      uint8_t* p = &rgba[(static_cast<size_t>(y) * side + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = on ? 255 : 0;
    }
  }
  return rgba;
}

bool DemoAddPngTexture(veld::OverlayTextureHandler* textures, int32_t id, const std::string& png) {
  veld::OverlayTextureParam param;
  param.resID = id;
  param.iconType = veld::kOverlayIconPNG;
  param.dataBuffer = reinterpret_cast<const uint8_t*>(png.data());
  param.dataSize = static_cast<int32_t>(png.size());
  param.anchorType = veld::kMapOverlayIconAnchorCenter;
  return textures->createTexture(id, param) >= 0;
}

bool DemoAddRgbaTexture(veld::OverlayTextureHandler* textures, int32_t id, const std::vector<uint8_t>& rgba,
                        int32_t side) {
  std::string png;
  return devkit::EncodePngRgba(rgba.data(), static_cast<uint32_t>(side), static_cast<uint32_t>(side),
                               static_cast<size_t>(side) * 4, devkit::PngRowOrder::kTopDown, &png) &&
         DemoAddPngTexture(textures, id, png);
}

void DemoLayLine(veld::MapPolylineOverlayItem* line, const std::vector<veld::Coord3D<double>>& points, int32_t width,
                 int32_t borderWidth, uint32_t color, uint32_t borderColor, int32_t lineTexture, int32_t borderTexture,
                 float uB, float repeat) {
  line->setPoints(points.data(), static_cast<int32_t>(points.size()), veld::kOverlayCoordLonLat);
  line->setWidths(width, borderWidth);
  line->setColors(static_cast<int32_t>(color), static_cast<int32_t>(borderColor));
  veld::PolylineTexturePair pair;
  pair.lineTextureId = lineTexture;
  pair.borderTextureId = borderTexture;
  line->Textures().setLineTextures(pair);
  veld::PolylineTextureLayout layout;
  layout.uB = uB;
  layout.vB = 1.0f;
  layout.repeatLength = repeat;
  line->setTextureLayout(layout);
}

void DemoLayTurnArrowShaft(veld::MapArrowOverlayItem* shaft, const std::vector<veld::Coord3D<double>>& points,
                           int32_t width, uint32_t surface, uint32_t border, int32_t lineTexture,
                           int32_t borderTexture) {
  DemoLayLine(shaft, points, width, 0, surface, border, lineTexture, borderTexture, 0.5f, kDemoTurnArrowTextureRepeat);
  shaft->solidStyle().setHeadTexRect({0.5f, 0.0f, 1.0f, 1.0f});
}

bool DemoDefineOverlayCollision(veld::CMapView* view, int32_t groupId, uint32_t layerId, uint32_t collisionSets,
                                int32_t collisionRule) {
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> business = veld::GetMapBusinessDataOperator(view);
  if (!business) return false;
  veld::MapOverlayCollisionDefinition definition;
  definition.group.groupId = groupId;
  veld::MapOverlayCollisionLayerDef layer;
  layer.layer.layerId = layerId;
  layer.layer.collisionSets = collisionSets;
  layer.layer.collisionRule = collisionRule;
  definition.layers.push_back(layer);
  veld::MapOverlayCollisionGroupActive active;
  active.groupId = groupId;
  active.active = 1;
  return business->set(veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION, &definition, nullptr, nullptr) &&
         business->set(veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE, &active, nullptr, nullptr);
}

bool DemoLinkTurnArrowToLabels(veld::CMapView* view, const veld::MapOverlayWrap& arrow) {
  if (!arrow || !veld::GetMapBusinessDataOperator(view)) return false;
  arrow->setGuid(kArrowOverlayGuid);
  return DemoDefineOverlayCollision(view, kArrowCollisionGroup, static_cast<uint32_t>(kArrowOverlayGuid),
                                    kArrowCollisionSets, kArrowCollisionRule);
}

bool DemoSetUpNaviScene(DemoMap* map, const DemoNaviScene& scene) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays;
  vitrel::SmartPtr<veld::OverlayTextureHandler> textures;
  veld::CMapView* view = DemoFindOverlayFacets(map, "navigation", &overlays, &textures);
  if (view == nullptr) return false;
  bool ok = AddTexture(textures.Get(), kCarTexture, CarImage()) &&
            AddTexture(textures.Get(), kRingTexture, RingImage()) &&
            AddTexture(textures.Get(), kEndTexture, EndImage()) &&
            AddTexture(textures.Get(), kEndLineTexture, EndLineImage()) &&
            AddTexture(textures.Get(), kShaftTexture, Image(kDemoTurnArrowTextureSide, DemoTurnArrowTexture()));
  platform::FreeTypeFontLoader fonts(platform::FontFiles::FromEnvironment());
  for (int i = 0; i < 4 && ok; ++i) {
    Image letter(kLetterSide);
    ok = LetterImage(&fonts, kCompassLetters[i], ColorOf(kDemoNaviLetterColors[i]), &letter) &&
         AddTexture(textures.Get(), kLetterTextures[i], letter);
  }
  if (!ok) {
    fprintf(stderr, "mapdemo: map %d: the navigation textures were refused\n", map->index);
    return false;
  }

  veld::MapNaviOverlayController* controller = overlays->createNaviOverlayController(view, true);
  if (controller == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no navigation controller\n", map->index);
    return false;
  }
  veld::NaviResourceInfo resources;
  resources.records[veld::navi::kTextureCar].resId = kCarTexture;
  resources.records[veld::navi::kTextureCompass].resId = kRingTexture;
  resources.records[veld::navi::kTextureEnd].resId = kEndTexture;
  controller->setNaviTextures(resources);
  veld::NaviCompassLabels4 compass;
  for (int i = 0; i < 4; ++i) compass.labels[i].resId = kLetterTextures[i];
  controller->setCompassLabels4Uniform(compass, kLetterDistance);
  veld::EndLineInfo endLine;
  endLine.lineWidth = kEndLineWidth;
  endLine.color = static_cast<int32_t>(kDemoNaviEndLineColor);
  endLine.res = kEndLineTexture;
  controller->setEndLine(endLine);
  controller->setEndPoint(Coord(scene.end), veld::kOverlayCoordLonLat);
  veld::NaviPositionInfo fix;
  fix.postion = Coord(scene.car);
  fix.carBearing = scene.bearing;
  controller->setNaviPositionInfo(fix, veld::kOverlayCoordLonLat);
  // The car layer takes part in the labels' collision, defined and switched
  // on as a host does when guidance starts.
  veld::MapOverlayWrap carLayer = controller->getOverlay(veld::kNaviOverlayMarker);
  // The view's logic thread is the one writer of its overlays: the id goes
  // as a command of the view, applied before the frame that collides it.
  if (carLayer) {
    orvo_app::PostOverlayChange(carLayer,
                                [](veld::MapBaseOverlay* overlay) { overlay->Attributes().setGuid(kCarLayerGuid); });
  }
  if (!carLayer ||
      !DemoDefineOverlayCollision(view, kCarCollisionGroup, static_cast<uint32_t>(kCarLayerGuid), kCarCollisionSets)) {
    overlays->destroyNaviOverlayController(controller);
    fprintf(stderr, "mapdemo: map %d: the car layer's collision layer was refused\n", map->index);
    return false;
  }

  veld::MapOverlayWrap arrow = overlays->createOverlay(veld::kMapOverlayTypeArrow, true);
  veld::MapOverlayItemWrap item =
      arrow ? overlays->createOverlayItem(veld::kMapOverlayItemTypeWingArrow, 0, true) : veld::MapOverlayItemWrap();
  auto* wing = item ? dynamic_cast<veld::MapWingArrowOverlayItem*>(item->getImpl()) : nullptr;
  if (wing == nullptr || scene.arrow.size() < 2) {
    overlays->destroyNaviOverlayController(controller);
    fprintf(stderr, "mapdemo: map %d: no winged arrow\n", map->index);
    return false;
  }
  const std::string style = kArrowStyle;
  wing->setArrowStyleParam(reinterpret_cast<const uint8_t*>(style.data()), static_cast<uint32_t>(style.size()));
  std::vector<veld::Coord3D<double>> points;
  for (const DemoLonLat& p : scene.arrow) points.push_back(Coord(p));
  // The flat route and the same route for a view in its 3D state.
  wing->setPoints(points.data(), static_cast<int32_t>(points.size()), veld::kOverlayCoordLonLat);
  wing->setPoints3D(points.data(), static_cast<uint32_t>(points.size()), veld::kOverlayCoordLonLat);
  wing->setPositionRatio(kArrowTipRatio);

  // The shaft along the same route points, under the head.
  veld::MapOverlayItemWrap shaftItem = overlays->createOverlayItem(veld::kMapOverlayItemTypePlainArrow, 0, true);
  auto* shaft = shaftItem ? dynamic_cast<veld::MapArrowOverlayItem*>(shaftItem->getImpl()) : nullptr;
  if (shaft == nullptr) {
    overlays->destroyNaviOverlayController(controller);
    fprintf(stderr, "mapdemo: map %d: no turn arrow shaft\n", map->index);
    return false;
  }
  DemoLayTurnArrowShaft(shaft, points, kShaftWidth, kDemoNaviArrowSurfaceColor, kDemoNaviArrowWallColor, kShaftTexture,
                        kShaftTexture);
  arrow->addItem(shaftItem);
  arrow->addItem(item);
  overlays->addOverlay(arrow);
  // Names give way to the arrow as they do to the car.
  if (!DemoLinkTurnArrowToLabels(view, arrow)) {
    overlays->removeOverlay(arrow);
    overlays->destroyNaviOverlayController(controller);
    fprintf(stderr, "mapdemo: map %d: the turn arrow's collision layer was refused\n", map->index);
    return false;
  }

  veld::MapOverlayWrap sector;
  if (scene.sector) {
    sector = AddSector(overlays.Get(), textures.Get(), map, scene.sectorCentre);
    if (!sector) {
      overlays->removeOverlay(arrow);
      overlays->destroyNaviOverlayController(controller);
      return false;
    }
  }

  map->beforeDestroy = [overlays, controller, arrow, sector]() {
    if (sector) overlays->removeOverlay(sector);
    overlays->removeOverlay(arrow);
    overlays->destroyNaviOverlayController(controller);
  };
  return true;
}

}  // namespace demo_host
