// The point placemarks of a view's smart-map scenes: point components
// whose icons and texts come from the open scenes' styles and images.
//
// The view's scene styles (SmartSceneStyles) hold one ScenePointServices:
// the scenes' point styles as the placemarks' style table, the scenes'
// decoded images as label textures, the text queue with its build step.
// Each ScenePointComponent reads the view's camera every frame, binds
// itself to those services on its first frame, places itself once its
// images and texts are ready, and draws its icons as screen quads.
//
// Threads: the view's logic thread (components are made on the parse's
// pool thread too; they touch the services only in their frames).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "canvas/overlay_mesh_builders.h"
#include "glyph/layout/text_layout_span.h"
#include "glyph/render/card_text_render.h"
#include "map_modules/components/card_poi/poi_card_style.h"
#include "render/base/ref_counted.h"
#include "scene/placemark/icon_element.h"
#include "scene/placemark/map_point_component.h"
#include "smartmap/smart_resource_manager.h"

namespace maco {
class CMapBaseStyle;
class MapCoreCamera;
}  // namespace maco

namespace vitrel {
class Framework;
class TextureResource;
}  // namespace vitrel

namespace zrc {
class CZvMapImage;
}  // namespace zrc

namespace veld {
namespace collision {
class MapCollisionItem;
struct MapCollisionResult;
}  // namespace collision

class ScenePointServices;

// What the scene points read of the view's scene styles (SmartSceneStyles,
// the framework's service): the open scenes' point style records and label
// images, and the point services the styles keep.
class ScenePointStyles {
 public:
  virtual ~ScenePointStyles() = default;
  virtual void findPointStyles(int64_t styleKey, const std::string& pair,
                               std::vector<smartmap::SmartStylePtr>& out) const = 0;
  virtual std::shared_ptr<zrc::CZvMapImage> findLabelImage(const std::string& name) const = 0;
  virtual ScenePointServices* pointServices(vitrel::Framework* framework) = 0;
};

// Finds the view's scene styles of `framework` (made when it has none; null
// without a framework) on the logic thread; `keep` takes a reference to
// them for the caller.
using ScenePointStylesFinder = ScenePointStyles* (*)(vitrel::Framework* framework,
                                                     vitrel::SmartPtr<vitrel::RefCounted>* keep);

// The placemark style of one scene style: an icon style gives an icon
// (1002: image name, scale, anchor, level scales, collision flags), a
// label style a text (1001: font size, weight, offset, anchor), a card
// style with a template a card (1000: the template, anchor, collision
// flags). Null for every other style: a card style without a template
// has nothing to lay out, and data styles carry colours only.
smartmap::CardStyleRef PointStyleOfSceneStyle(const maco::CMapBaseStyle& style);

// The width of `text` at `fontSize` pixels as the label glyph engine
// measures it; 0 when it cannot (no engine, no font, an empty text).
float MeasureLabelText(const std::string& text, float fontSize);

// A label texture made from a decoded scene image.
class SceneLabelTexture : public PlacemarkTexture {
 public:
  SceneLabelTexture(vitrel::SmartPtr<vitrel::TextureResource> resource, uint16_t width, uint16_t height);
  ~SceneLabelTexture() override;
  bool isReady() const override;
  uint16_t width() const override { return m_width; }
  uint16_t height() const override { return m_height; }
  vitrel::Texture* texture() const override;

 private:
  vitrel::SmartPtr<vitrel::TextureResource> m_resource;
  uint16_t m_width;
  uint16_t m_height;
};

class ScenePointServices : public smartmap::StyleSource, public LabelImageList, public CardFactory {
 public:
  // `styles` owns this object; `framework` outlives it.
  ScenePointServices(ScenePointStyles* styles, vitrel::Framework* framework)
      : m_styles(styles), m_framework(framework) {}

  // smartmap::StyleSource: one record per scene style record of the pair,
  // holding the placemark styles of its icon and label styles.
  void getStyleRecords(int64_t styleKey, const std::string& state, std::vector<smartmap::StyleRecordRef>& out) override;

  // LabelImageList: the images of the open scenes by name, uploaded once
  // through the framework's resource queue and kept.
  bool hasTexture(const std::string& name) const override;
  PlacemarkTexturePtr getTexture(const std::string& name, const PlacemarkImageRequest& request, bool load) override;

  // CardFactory: card images are the same label images; the cards of the
  // view's scene points share one template cache (a card text inflated
  // once is kept under its key for every later card of that text).
  bool findImage(const std::string& name, bool& loadable) override;
  PlacemarkTexturePtr loadImage(const std::string& name, const PlacemarkImageRequest& request) override;
  ICardTemplateCache* templateCache() override { return &m_cardTemplates; }
  size_t cardTemplateCount() const { return m_cardTemplates.templateCount(); }

  smartmap::TextBuildQueue* texts() { return &m_texts; }
  // Builds the queued texts: each is sized by the label glyph engine at
  // its font size (height: the font size) and marked built. A text the
  // engine cannot measure goes back to unbuilt, so a later frame asks
  // again; its point stays unplaced until then.
  void buildTexts();
  // Drops the textures (the open scenes changed their images).
  void clearTextures() { m_textures.clear(); }
  size_t textureCount() const { return m_textures.size(); }

 private:
  ScenePointStyles* m_styles;
  vitrel::Framework* m_framework;
  smartmap::TextBuildQueue m_texts;
  CardCache m_cardTemplates;
  std::unordered_map<std::string, PlacemarkTexturePtr> m_textures;
  std::vector<smartmap::SmartStylePtr> m_records;
};

// The icon quads of one point, drawn as screen quads in the view's layout
// pass: the quad's box about its anchor along its own axes, turned by its
// angle on the screen and placed at its anchor's screen point.
class ScreenIconQuads : public IconQuadSink {
 public:
  // The pass the next quads are queued in, its camera (null: quads are
  // dropped) and the map's rotation in degrees.
  void begin(vitrel::LayoutParameter* layout, maco::MapCoreCamera* camera, const double origin[3], float mapAngle);
  void submit(const IconQuad& quad) override;
  // Quads queued since `begin`.
  int32_t queued() const { return m_queued; }

  // The box (minimum x, y, maximum x, y in pixels about the anchor, y
  // down) of `quad` along its own axes and the angle (radians, clockwise
  // on the screen) its bottom edge makes with the screen's x axis, the
  // map turned by `mapAngle` degrees (a billboard, which the icon turns
  // back by the map's angle, stays upright); false for a quad without
  // area.
  static bool ScreenQuadBox(const IconQuad& quad, float mapAngle, float box[4], float* angle);

 private:
  vitrel::LayoutParameter* m_layout = nullptr;
  maco::MapCoreCamera* m_camera = nullptr;
  double m_origin[3] = {0.0, 0.0, 0.0};
  float m_mapAngle = 0.0f;
  float m_matrix[16] = {};
  size_t m_used = 0;
  int32_t m_queued = 0;
  std::vector<std::unique_ptr<canvas_2d::ImageQuadMeshBuilder>> m_builders;
};

// The texts of one point, drawn through the view's label glyph path: each
// text laid out by the card glyph engine at its font's pixel size and
// queued as signed-distance glyph quads in screen space (pixels, y down,
// mapped to clip space), with its colours, border and the point's alpha.
// The glyph raster renderer is the one the view's point labels offer; a
// view without one (or without the glyph engine) draws no text.
class ScreenPointTexts : public PlacemarkTextSink {
 public:
  // The pass the next texts are queued in (null: texts are dropped).
  void begin(vitrel::LayoutParameter* layout, vitrel::Framework* framework);
  void drawTexts(const std::vector<PlacemarkTextRequest>& texts, float alpha) override;
  // Texts queued since `begin`.
  int32_t queued() const { return m_queued; }

  // The top-left corner of a request's text box in screen pixels: its
  // screen point moved by its offset, less its anchor's share of its size
  // (the centre for a centred anchor).
  static void TextOrigin(const PlacemarkTextRequest& request, float out[2]);

 private:
  vitrel::LayoutParameter* m_layout = nullptr;
  vitrel::Framework* m_framework = nullptr;
  glyph::RenderRS* m_renderer = nullptr;
  int32_t m_queued = 0;
  zrc::CardGlyphTextRender m_render;
  glyph::TextLayoutSpan m_span;
  std::vector<float> m_offsets;
};

// The box (left, top, width, height in pixels about the point's screen
// point, y down) of candidate `candidate` of a further shape beside the
// point's main shape `main`; false when its direction places it nowhere.
bool ScenePointCandidateBox(const PlacemarkShape& main, const PlacemarkCandidate& candidate, double box[4]);

// The view's collision item of a scene point (the caller sets its identity
// and template): the point's zoom range and priority, its main shape's box
// about the point at (lon, lat, height), and as candidates the boxes of its
// first further text or icon shape that may not overlap (list 0) and of its
// first cascading one (list 1), one slot per candidate. False for a point
// without a main box.
bool FillScenePointCollisionItem(const PlacemarkCollisionItem& point, const double lonLatHeight[3],
                                 collision::MapCollisionItem& item);

// The point's result from the view's collision result of its item: shown or
// not, each shape in the item's lists at the candidate of its chosen slot
// (hidden when none was chosen), each other shape at its first candidate
// clear of the main box, a card at its first candidate. `placement` is the
// main shape's record.
void ScenePointResultOf(const collision::MapCollisionResult& result, const PlacemarkCollisionItem& point,
                        PlacemarkCollisionResult& out, PlacemarkCollisionRecord& placement);

// The point component of a scene point item in a view.
class ScenePointComponent : public MapPointComponent {
 public:
  // `findStyles` finds the view's scene styles at the first update.
  ScenePointComponent(vitrel::SmartPtr<PointData> point, vitrel::Framework* framework,
                      ScenePointStylesFinder findStyles);
  ~ScenePointComponent() override;

  // Reads the camera of the pass, binds the view's point services on the
  // first frame, builds queued texts, places the point once it is ready,
  // then lays its items out.
  void update(vitrel::LayoutParameter* layout) override;
  // Within its point's zoom range.
  bool isInView(float zoom) const override;
  // Shown: its images and texts were ready and it was placed.
  bool isDisplayReady() const override { return m_placed; }
  // Icon quads and texts queued by the last update.
  int32_t drawnIcons() const { return m_icons.queued(); }
  int32_t drawnTexts() const { return m_texts.queued(); }
  // Cards drawn by the last update.
  int32_t drawnCards() const { return m_drawnCards; }
  bool placed() const { return m_placed; }

  // The view's collision pass: the point's item once its images and texts
  // are ready (false before), then its results. A point the view's
  // collision took in waits for its results; one in a view without a
  // collision pass places itself.
  bool fillCollisionItems(collision::MapCollisionItem* item, vitrel::Framework* framework, bool inLevelRange) override;
  void onCollisionResult(const collision::MapCollisionResult& result, int32_t placementId) override;
  bool collisionDriven() const { return m_collisionDriven; }
  // The point's collision item as last filled (for its own placement or the
  // view's collision pass).
  const PlacemarkCollisionItem& collisionItem() const { return m_collision; }

  // The first candidate of `shape` whose box beside `main` does not cover
  // the main shape's box (0 when the shape may overlap), or -1 when every
  // candidate covers it.
  static int32_t ClearCandidate(const PlacemarkShape& main, const PlacemarkShape& shape);

 private:
  bool readCamera(vitrel::LayoutParameter* layout);
  void place();
  // Draws the current card of each shown card item where its layout
  // placed it.
  void drawCards(vitrel::LayoutParameter* layout);

  vitrel::Framework* m_framework;
  ScenePointStylesFinder m_findStyles;
  vitrel::SmartPtr<vitrel::RefCounted> m_stylesKeep;
  ScenePointStyles* m_styles = nullptr;
  maco::MapCoreCamera* m_camera = nullptr;
  bool m_bound = false;
  bool m_placed = false;
  bool m_collisionDriven = false;
  int32_t m_drawnCards = 0;
  ScreenIconQuads m_icons;
  ScreenPointTexts m_texts;
  PlacemarkCollisionItem m_collision;
  PlacemarkCollisionResult m_result;
  PlacemarkCollisionRecord m_placement;
};

}  // namespace veld
