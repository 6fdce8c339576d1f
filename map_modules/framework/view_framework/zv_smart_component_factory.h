// The components a view's smart-map scene makes of its scene data items:
// the real line component for lines and border lines (in the look of the
// scene's line record for the item's key, else in the colour of its scene
// style), the polygon component for area surfaces, drawn in the colour of
// the item's scene style; points, cards, ground overlays, particles,
// weather, models, Lottie, skeletons, lights, groups and indicative arrows
// through their components.
//
// Threads: components are made on the logic thread and on the scene
// parse's pool thread; the factory keeps no state. The styles of a view's
// open scenes are its framework's service (set and asked on the logic
// thread; a component finds the service once and keeps it).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "map_modules/framework/view_framework/scene_points/zv_smart_point_components.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "scene/area/map_ground_overlay_component.h"
#include "scene/area/map_polygon_component.h"
#include "scene/line_component/line_style_mapping.h"
#include "smartmap/scene_component_factory.h"
#include "smartmap/smart_resource_manager.h"

namespace zrc {
class CZvMapImage;
class IMapResourceCache;
}  // namespace zrc

namespace veld {

class IMapView;
class MapFrequencyCache;

// The styles and resources of a view's open smart-map scenes, a service of
// its framework: the styles' colours, the images that ground overlays name,
// the resource cache that particle, model and Lottie packages come from,
// and the view's count of how often its features were shown.
class SmartSceneStyles : public vitrel::RegistryObject, public ScenePointStyles {
 public:
  // (framework, image name) -> the texture, or null.
  using ImageSource = canvas_2d::ImageQuadMeshBuilder::ImageCallback;
  // (item style key, style state, out style) -> whether an open scene
  // has a style of that key.
  using Source = std::function<bool(int64_t, int32_t, FlatStyle*)>;
  // (style map key, pair, out) -> appends the open scenes' style records
  // listed under the pair ("normal", "carddirect") of that style map.
  using PointStyleSource = std::function<void(int64_t, const std::string&, std::vector<smartmap::SmartStylePtr>&)>;
  // (image name) -> the decoded image of that name in an open scene, or
  // null: the label images point icons are drawn with.
  using LabelImageSource = std::function<std::shared_ptr<zrc::CZvMapImage>(const std::string&)>;
  // What one host of the view's smart-map scenes answers of its open
  // scenes. Each host adds its own and removes only its own (logic
  // thread): the finds ask the hosts in the order they were added, the
  // first that has an answer gives it. No host: no scene is open (lines and
  // surfaces draw nothing, highlighted items keep their normal look, points
  // find no style and build no icon or text).
  struct SceneSources {
    Source style;
    Source highlight;
    PointStyleSource pointStyles;
    LabelImageSource labelImages;
  };
  // A second add of `owner` replaces its sources.
  void addSceneSources(const void* owner, SceneSources sources);
  void removeSceneSources(const void* owner);
  size_t sceneSourceCount() const { return m_sources.size(); }
  bool find(int64_t styleKey, int32_t styleState, FlatStyle* out) const;
  // The open scenes' line style records (style key, state, whole zoom):
  // a line whose key has one draws in that record's look (its widths,
  // border, texture and the line's own flags, such as its points' status
  // colours); other lines, and every line while it is empty, draw in
  // their style's colour.
  void setLineStyleSource(LineStyleSource source) { m_lineSource = std::move(source); }
  const LineStyleSource& lineStyleSource() const { return m_lineSource; }
  // Empty (the view's case): ground overlays draw the open scenes' images
  // of that name, uploaded once by the point services.
  void setImageSource(ImageSource source) { m_images = std::move(source); }
  vitrel::SmartPtr<vitrel::Texture> findImage(vitrel::Framework* framework, const std::string& name);
  // Null: components that load by URI wait (not owned; it outlives the
  // components of the view).
  void setResourceCache(zrc::IMapResourceCache* cache) { m_cache = cache; }
  zrc::IMapResourceCache* resourceCache() const { return m_cache; }
  // The smart map's display-frequency cache (not owned; null while the
  // view's smart map is not set up): Lottie objects count their first
  // display there.
  void setFrequencyCache(MapFrequencyCache* cache) { m_frequencies = cache; }
  MapFrequencyCache* frequencyCache() const { return m_frequencies; }
  // The view whose smart map the scenes are (not owned; null while none is
  // set up): its camera places the scenes' indicative arrows.
  void setView(IMapView* view) { m_view = view; }
  IMapView* view() const { return m_view; }
  // The items drawn highlighted, by render id (their object id), and the
  // styles they are drawn in: the "highlight" style of their style map
  // (empty source: highlighted items keep their normal look).
  void setHighlighted(int32_t renderId, bool on) {
    if (on) {
      m_highlighted.insert(renderId);
    } else {
      m_highlighted.erase(renderId);
    }
  }
  bool highlighted(int32_t renderId) const { return !m_highlighted.empty() && m_highlighted.count(renderId) != 0; }
  bool findHighlight(int64_t styleKey, int32_t styleState, FlatStyle* out) const;
  void findPointStyles(int64_t styleKey, const std::string& pair,
                       std::vector<smartmap::SmartStylePtr>& out) const override;
  std::shared_ptr<zrc::CZvMapImage> findLabelImage(const std::string& name) const override;
  // The point components' shared services of the view (label textures,
  // style table, text queue), made at the first call; null without a
  // framework.
  ScenePointServices* pointServices(vitrel::Framework* framework) override;

  SmartSceneStyles();
  ~SmartSceneStyles() override;

 private:
  std::vector<std::pair<const void*, SceneSources>> m_sources;
  LineStyleSource m_lineSource;
  std::unordered_set<int32_t> m_highlighted;
  ImageSource m_images;
  zrc::IMapResourceCache* m_cache = nullptr;
  MapFrequencyCache* m_frequencies = nullptr;
  IMapView* m_view = nullptr;
  std::unique_ptr<ScenePointServices> m_points;
};
inline constexpr vitrel::ServiceKey<SmartSceneStyles> kSmartSceneStylesService{vitrel::ServiceSlot::kSmartSceneStyles};

// The framework's scene styles, made when it has none; null without a
// framework.
vitrel::SmartPtr<SmartSceneStyles> SmartSceneStylesOf(vitrel::Framework* framework);

// The component of its kind inside a component this factory made (the
// view's wrapper of a scene item), else `component` itself; null for null.
MapComponent* SceneItemInner(MapComponent* component);

class ViewSceneComponentFactory : public smartmap::SceneComponentFactory {
 public:
  std::shared_ptr<MapComponent> MakeLine(vitrel::Framework* framework, const vitrel::SmartPtr<LineData>& line) override;

  std::shared_ptr<MapComponent> MakeSurface(vitrel::Framework* framework, const vitrel::SmartPtr<AreaData>& area,
                                            const MapDataPtr& source) override;

  // A point without a card: a point component (ScenePointComponent) with
  // its icon and text from the scene's styles and images.
  std::shared_ptr<MapComponent> MakePoint(vitrel::Framework* framework, const MapDataPtr& point) override;
  // The image of the item's name from the scene resources, stretched over
  // its box.
  std::shared_ptr<MapComponent> MakeGroundOverlay(vitrel::Framework* framework, const MapDataPtr& item) override;
  // The effect package of the item's URI from the scene resources' cache.
  std::shared_ptr<MapComponent> MakeParticle(vitrel::Framework* framework, const MapDataPtr& item) override;
  // Ripples, raindrops or lightning, as the item's type says.
  std::shared_ptr<MapComponent> MakeWeatherEffect(vitrel::Framework* framework, const MapDataPtr& item) override;
  // The model bundle of the item's URI from the scene resources' cache,
  // drawn by the view's custom model layer.
  std::shared_ptr<MapComponent> MakeModel(vitrel::Framework* framework, const MapDataPtr& item) override;
  // The Lottie bundle of the item's URI from the scene resources' cache,
  // placed by the item's position; its first display is counted in the
  // scene resources' frequency cache when that tracks the item.
  std::shared_ptr<MapComponent> MakeLottie(vitrel::Framework* framework, const MapDataPtr& item) override;
  // The standard card (kind 256) of a point with a card: its card item is
  // the point's card template (a CardItemRecord) given the point's id, zoom
  // range and position, built once; tracked by the point's placemark id.
  // Null for a point without a card template of that kind.
  std::shared_ptr<MapComponent> MakeCard(vitrel::Framework* framework, const MapDataPtr& point) override;
  // The skeleton component of the item's resource and configuration (its
  // bundle from the scene resources' cache), keeping its entity, in render
  // mode 2.
  std::shared_ptr<MapComponent> MakeSkeleton(vitrel::Framework* framework, const MapDataPtr& item) override;
  // The light component at the item's position, with the height and the
  // 3D and 2D visibility of its configuration and the item's zoom range.
  std::shared_ptr<MapComponent> MakeLight(vitrel::Framework* framework, const MapDataPtr& item) override;
  // The placemark group of the group's placemark id, its mode the group's
  // value; it updates its members at the view's zoom as the mode says.
  std::shared_ptr<MapComponent> MakeGroup(vitrel::Framework* framework, const MapDataPtr& group) override;
  // The indicative-arrow component of an arrow item, placed by the camera
  // of the view the scene styles name; null without a view, or for an
  // arrow that cannot be drawn.
  std::shared_ptr<MapComponent> MakeIndicativeArrow(vitrel::Framework* framework, const MapDataPtr& item) override;
  void AddGroupMember(MapComponent* group, std::shared_ptr<MapComponent> member) override;
  // The new group's members take over the state of the previous group's
  // members (by key id and kind).
  void AdoptGroup(MapComponent* group, MapComponent* previous) override;
  // The open scenes' line record of the line's key for its style state,
  // else the key's default (state 0), at the view's whole zoom; the kind
  // byte is the record's sub-kind. False when the scenes have none.
  bool FindLineSurfaceStyle(vitrel::Framework* framework, const LineSurfaceData& line, int32_t& kindByte) override;
  // The outer and the inner ring of every polygon that has one.
  void BorderRings(const AreaData& area, std::vector<MapDataPoints>& rings) override;
};

// The factory of every view's dynamic scene. It keeps no state, so one
// instance for the process serves every view; a dynamic scene that outlives
// the view that set it up (views on one render framework share the scene)
// still makes its components through it.
ViewSceneComponentFactory* SharedViewSceneComponentFactory();

}  // namespace veld
