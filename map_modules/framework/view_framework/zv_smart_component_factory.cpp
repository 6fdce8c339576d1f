#include "map_modules/framework/view_framework/zv_smart_component_factory.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "collision/smartmap/placemark_group_component.h"
#include "labels/point/view_label_component.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/effect/render_style.h"
#include "map_base/core/keys/grid_key.h"
#include "map_modules/components/component_style.h"
#include "map_modules/components/lottie/lottie_bundle_cache.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "map_modules/components/map_skeleton_component.h"
#include "map_modules/components/map_standard_card_component.h"
#include "map_modules/components/placemark_data.h"
#include "map_modules/framework/view_framework/scene_points/zv_smart_point_components.h"
#include "overlay/arrow/indicative/map_indicative_arrow_component.h"
#include "qtk/dyobj.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/resources/texture_resource.h"
#include "scene/light/map_light_component.h"
#include "scene/line_component/line_view_style.h"
#include "scene/line_component/map_line_component.h"
#include "scene/model/map_model_component.h"
#include "scene/particle/map_particle_component.h"
#include "scene/weather/map_weather_components.h"
#include "smartmap/map_frequency_cache.h"

namespace veld {

namespace {

// The scene points' finder of the view's scene styles.
ScenePointStyles* FindScenePointStyles(vitrel::Framework* framework, vitrel::SmartPtr<vitrel::RefCounted>* keep) {
  vitrel::SmartPtr<SmartSceneStyles> styles = SmartSceneStylesOf(framework);
  *keep = styles;
  return styles.Get();
}

// Scene lines are this many pixels wide; area borders narrower.
constexpr float kSceneLineWidth = 8.0f;
constexpr float kSceneBorderWidth = 2.0f;
// The render mode of the scenes' skeletons.
constexpr int32_t kSceneSkeletonRenderMode = 2;
// The record level of a line whose look was taken at no zoom.
constexpr int32_t kNoRecordLevel = -1;

// Scene lines draw as plain lines (the geometry kind of a plain line record).
constexpr int32_t kSceneLineGeometryKind = 2;

// The frame's camera of a layout pass as the line and flat components read
// it; false outside a pass with a map camera.
bool CameraViewState(vitrel::LayoutParameter* layout, LineViewState* line, FlatViewState* flat) {
  auto* camera = layout != nullptr ? dynamic_cast<maco::MapCoreCamera*>(layout->GetCamera()) : nullptr;
  if (camera == nullptr) return false;
  camera->UpdateMatrices();
  const vitrel::Vector3d& target = camera->GetTargetPoint();
  const float* matrix = camera->GetViewProjMatrix().m;
  if (flat != nullptr) {
    flat->valid = true;
    flat->center[0] = target.x;
    flat->center[1] = target.y;
    flat->center[2] = target.z;
    flat->zoom = camera->GetZoomLevel();
    std::copy(matrix, matrix + 16, flat->viewProjection);
  }
  if (line == nullptr) return true;
  line->center[0] = target.x;
  line->center[1] = target.y;
  line->center[2] = target.z;
  line->zoom = camera->GetZoomLevel();
  line->cameraScale = camera->GetPixelUnit();
  std::copy(matrix, matrix + kLineMatrixFloats, line->viewProjection);
  // The ground under the screen's corners; a corner above the horizon
  // leaves the whole world.
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  const float corners[4][2] = {{0.0f, 0.0f},
                               {static_cast<float>(viewport.width), 0.0f},
                               {0.0f, static_cast<float>(viewport.height)},
                               {static_cast<float>(viewport.width), static_cast<float>(viewport.height)}};
  const double world = static_cast<double>(1LL << maco::kWorldUnitsLevelBits);
  double bounds[4] = {world, world, 0.0, 0.0};
  for (const auto& corner : corners) {
    vitrel::Vector3d ground;
    if (!camera->ScreenToGround(corner[0], corner[1], 0.0, ground)) {
      bounds[0] = bounds[1] = 0.0;
      bounds[2] = bounds[3] = world;
      break;
    }
    bounds[0] = std::min(bounds[0], ground.x);
    bounds[1] = std::min(bounds[1], ground.y);
    bounds[2] = std::max(bounds[2], ground.x);
    bounds[3] = std::max(bounds[3], ground.y);
  }
  std::copy(bounds, bounds + 4, line->screen);
  return true;
}

// The look of a scene line: its item's style colour at the scene's line
// width, installed as the line record of a plain line is (the component's
// own mapping of line styles).
bool ApplySceneLineLook(MapLineComponent* component, uint32_t argb, float width) {
  LineStyle style;
  style.geometryKind = kSceneLineGeometryKind;
  style.width = width;
  style.colour = argb;
  return component->applyStyle(style, LineStyleFlags());
}

// The view's display-frequency cache as a Lottie component counts in it:
// the scene resources' cache of the moment (none while the smart map is
// not set up).
class SceneLottieDisplays : public ILottieDisplayCounter {
 public:
  explicit SceneLottieDisplays(vitrel::Framework* framework) : m_framework(framework) {}
  bool contains(uint64_t feature) const override {
    MapFrequencyCache* cache = current();
    return cache != nullptr && cache->contains(feature);
  }
  bool recordDisplay(uint64_t feature) override {
    MapFrequencyCache* cache = current();
    return cache != nullptr && cache->recordDisplay(feature);
  }

 private:
  MapFrequencyCache* current() const {
    vitrel::SmartPtr<SmartSceneStyles> styles = SmartSceneStylesOf(m_framework);
    return styles != nullptr ? styles->frequencyCache() : nullptr;
  }
  vitrel::Framework* m_framework;
};

// A component of a kind that keeps its item to itself (the line and the
// polygon components), shown to the scene component manager with its
// item: every operation goes to the inner component, and the frame's
// update first hands it the view's camera.
class SceneItemComponent : public MapComponent {
 public:
  // `highlightId` names the render id whose highlight the component shows
  // (-1: its own item's).
  SceneItemComponent(const MapDataPtr& item, std::unique_ptr<MapComponent> inner, vitrel::Framework* framework,
                     int64_t highlightId = -1)
      : MapComponent(item), m_inner(std::move(inner)), m_framework(framework), m_highlightId(highlightId) {
    setKind(m_inner->getKind());
    m_line = dynamic_cast<MapLineComponent*>(m_inner.get());
    m_flat = dynamic_cast<MapPolygonComponent*>(m_inner.get());
    m_ground = dynamic_cast<MapGroundOverlayComponent*>(m_inner.get());
    m_particle = dynamic_cast<CMapParticleComponent*>(m_inner.get());
    m_model = dynamic_cast<CMapModelComponent*>(m_inner.get());
    m_skeleton = dynamic_cast<CMapSkeletonComponent*>(m_inner.get());
    m_weather = dynamic_cast<MapWeatherComponent*>(m_inner.get()) != nullptr;
    // A line that took its first look from its data's style source takes
    // the look of the view's zoom at its first update.
    if (m_line != nullptr && m_line->hasLineStyle()) {
      m_recordLook = true;
      m_recordLevel = kNoRecordLevel;
    }
    m_lottie = dynamic_cast<CMapLottieComponent*>(m_inner.get());
    if (m_lottie != nullptr) {
      m_lottieDisplays = std::make_unique<SceneLottieDisplays>(framework);
      m_lottie->setDisplayCounter(m_lottieDisplays.get());
      // The scene asks whether it is in view before its first update.
      m_lottie->setItemView(framework);
    }
  }
  void layout(vitrel::LayoutParameter* layout) override { m_inner->layout(layout); }
  void clearData() override { m_inner->clearData(); }
  void update(vitrel::LayoutParameter* layout) override {
    LineViewState line;
    FlatViewState flat;
    if (!CameraViewState(layout, m_line != nullptr ? &line : nullptr, &flat)) return;
    // A line or a surface whose highlight was switched takes its other
    // look.
    if ((m_line != nullptr || m_flat != nullptr) && isHighlighted() != m_drawnHighlighted) {
      const MapData* data = getData();
      UpdateStyleData(data != nullptr ? data->styleState : 0);
    }
    if (m_line != nullptr) {
      m_line->setViewState(line);
      m_viewLevel = static_cast<int32_t>(line.zoom);
      // A line record's look is the one of the view's whole zoom, and is
      // taken again once the texture it names is there.
      if (m_recordLook &&
          (m_recordLevel != m_viewLevel || (m_waitingTexture && vitrel::LoadedTexture(m_waitingTexture)))) {
        const MapData* data = getData();
        UpdateStyleData(data != nullptr ? data->styleState : 0);
      }
    }
    if (m_flat != nullptr) m_flat->setViewState(flat);
    if (m_ground != nullptr) m_ground->setViewState(flat);
    if (m_particle != nullptr && m_particle->getResourceCache() == nullptr) {
      m_particle->setResourceCache(sceneResourceCache());
    }
    // The view's model layer places models in absolute world units: the
    // model's origin stays at the world's.
    if (m_model != nullptr && m_model->getResourceCache() == nullptr) m_model->setResourceCache(sceneResourceCache());
    // A skeleton's bundle comes from the scene's resources too.
    if (m_skeleton != nullptr && m_skeleton->getEffectBundleCache() == nullptr) {
      m_skeleton->setEffectBundleCache(sceneResourceCache());
    }
    if (m_lottie != nullptr) {
      zrc::IMapResourceCache* cache = sceneResourceCache();
      if (m_lottieBundles == nullptr || m_lottieBundles->cache() != cache) {
        m_lottieBundles = std::make_unique<LottieResourceCacheBundles>(cache);
        m_lottie->setResourceCache(m_lottieBundles.get());
      }
    }
    m_inner->update(layout);
  }
  // The line kind has no answer of its own (the base says no): a line
  // shows within its item's zoom range, as the area kinds do.
  bool isInView(float zoom) const override {
    // Weather is never culled: its own update switches the effect off out
    // of its zoom and pitch ranges.
    if (m_weather || m_inner->isInView(zoom)) return true;
    if (m_line == nullptr) return false;
    const MapData* data = getData();
    const int32_t level = static_cast<int32_t>(zoom);
    return data != nullptr && level >= data->getMinZoom() && level <= data->getMaxZoom();
  }
  // A line takes the look of the scenes' line record for its key, else the
  // colour of its item's style (a line whose style is not found keeps the
  // last look it had, or draws nothing); other kinds ask their own style.
  // A highlighted line takes the highlight style of its style map when
  // its scene has one.
  // A surface's style source picks its highlight style by the same render
  // id; a surface without one keeps its normal look.
  bool UpdateStyleData(int32_t styleState) override {
    if (m_flat != nullptr) {
      // Asked once per switch, whether or not a style was found.
      m_drawnHighlighted = isHighlighted();
      return m_inner->UpdateStyleData(styleState);
    }
    if (m_line == nullptr) return m_inner->UpdateStyleData(styleState);
    const MapData* data = getData();
    if (data == nullptr) return false;
    const bool highlighted = isHighlighted();
    FlatStyle style;
    const bool highlightFound = highlighted && m_styles->findHighlight(data->styleKey, styleState, &style);
    if (!highlightFound && applyLineRecord(*data, styleState)) {
      m_drawnHighlighted = highlighted;
      return true;
    }
    m_recordLook = false;
    m_waitingTexture = nullptr;
    if (!highlightFound && !findStyle(data->styleKey, styleState, &style)) return false;
    const auto* line = static_cast<const LineData*>(data);
    if (!ApplySceneLineLook(m_line, static_cast<uint32_t>(style.color),
                            line->isBorder ? kSceneBorderWidth : kSceneLineWidth)) {
      return false;
    }
    m_drawnHighlighted = highlighted;
    return true;
  }
  // Installs the line record the item's key has at the view's whole zoom
  // (its texture from the view's resource service, waited for when it is
  // not created yet): in the style source its data names, else in the
  // scenes' line styles; false when there is none.
  bool applyLineRecord(const MapData& data, int32_t styleState) {
    if (m_styles == nullptr) m_styles = SmartSceneStylesOf(m_framework);
    const uint64_t sourceKey = static_cast<const LineData&>(data).styleSourceKey;
    LineStyleSource named;
    if (sourceKey != kComponentStyleNoSource) named = ComponentLineStyles(m_framework, sourceKey);
    if (!named && (m_styles == nullptr || !m_styles->lineStyleSource())) return false;
    const LineStyleSource& source = named ? named : m_styles->lineStyleSource();
    vitrel::Framework* framework = m_framework;
    vitrel::SmartPtr<vitrel::TextureResource> waiting;
    const bool applied = m_line->refreshStyle(
        [&source, framework, &waiting](uint64_t key, int32_t state, int32_t level, LineStyle* out) {
          if (!source(key, state, level, out)) return false;
          waiting = ResolveLineTexture(framework, out);
          return true;
        },
        static_cast<uint64_t>(data.styleKey), styleState);
    if (!applied) return false;
    m_recordLook = true;
    m_recordLevel = m_viewLevel;
    m_waitingTexture = waiting;
    return true;
  }
  bool isHighlighted() {
    if (m_styles == nullptr) m_styles = SmartSceneStylesOf(m_framework);
    const MapData* data = getData();
    if (m_styles == nullptr || data == nullptr) return false;
    const int64_t id = m_highlightId >= 0 ? m_highlightId : static_cast<int64_t>(data->getObjectId());
    return m_styles->highlighted(static_cast<int32_t>(id));
  }
  vitrel::SmartPtr<MapComponentPick> hitTest(vitrel::Framework* framework, int32_t value, float x, float y) override {
    return m_inner->hitTest(framework, value, x, y);
  }
  bool CanCollision(vitrel::Framework* framework) const override { return m_inner->CanCollision(framework); }
  void DestroyGPUResource() override { m_inner->DestroyGPUResource(); }
  void resetData() override { m_inner->resetData(); }
  void copyStateFrom(MapComponent* previous) override {
    auto* other = dynamic_cast<SceneItemComponent*>(previous);
    m_inner->copyStateFrom(other != nullptr ? other->inner() : previous);
  }
  void checkResourceUpdate() override { m_inner->checkResourceUpdate(); }
  MapComponent* inner() const { return m_inner.get(); }
  zrc::IMapResourceCache* sceneResourceCache() {
    if (m_styles == nullptr) m_styles = SmartSceneStylesOf(m_framework);
    return m_styles != nullptr ? m_styles->resourceCache() : nullptr;
  }
  // The view's scene styles, found once (logic thread).
  bool findStyle(int64_t styleKey, int32_t styleState, FlatStyle* out) {
    if (m_styles == nullptr) m_styles = SmartSceneStylesOf(m_framework);
    return m_styles != nullptr && m_styles->find(styleKey, styleState, out);
  }

 private:
  std::unique_ptr<MapComponent> m_inner;
  vitrel::Framework* m_framework;
  int64_t m_highlightId;
  vitrel::SmartPtr<SmartSceneStyles> m_styles;
  MapLineComponent* m_line = nullptr;
  MapPolygonComponent* m_flat = nullptr;
  MapGroundOverlayComponent* m_ground = nullptr;
  CMapParticleComponent* m_particle = nullptr;
  CMapModelComponent* m_model = nullptr;
  CMapSkeletonComponent* m_skeleton = nullptr;
  bool m_weather = false;
  CMapLottieComponent* m_lottie = nullptr;
  std::unique_ptr<LottieResourceCacheBundles> m_lottieBundles;
  std::unique_ptr<SceneLottieDisplays> m_lottieDisplays;
  // The look last applied was the highlighted one.
  bool m_drawnHighlighted = false;
  // A line's look came from a line record: at which whole zoom, the
  // view's whole zoom of the last frame (-1 before the first), and the
  // texture the record names that is not created yet.
  bool m_recordLook = false;
  int32_t m_recordLevel = kNoRecordLevel;
  int32_t m_viewLevel = -1;
  vitrel::SmartPtr<vitrel::TextureResource> m_waitingTexture;
};

// The group component of a scene's feature group: the placemark group of
// the group's placemark id, its mode the group's value; the scene's frame
// pass updates it, and it updates the members its mode lets update at the
// view's zoom.
class SceneGroupComponent : public PlacemarkGroupComponent {
 public:
  explicit SceneGroupComponent(const vitrel::SmartPtr<GroupData>& group)
      : PlacemarkGroupComponent(GroupPlacemark(*group)) {
    setData(vitrel::SmartPtr<MapData>(group.Get()));
  }
  void update(vitrel::LayoutParameter* layout) override {
    vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : nullptr;
    vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
    if (states == nullptr) return;
    updateMembers(states->GetFloat(vitrel::kFloatStateZoom), layout);
  }

 private:
  static std::shared_ptr<PlacemarkData> GroupPlacemark(const GroupData& group) {
    auto data = std::make_shared<PlacemarkData>(group.placemarkId, "");
    data->groupMode = group.groupValue;
    return data;
  }
};

// The light of a scene's light item: its position and the settings of its
// configuration text ("height", "visibleIn3DModel", "visibleIn2DModel");
// the zoom range is the item's.
std::unique_ptr<CMapLightComponent> MakeSceneLight(const LightData& item) {
  auto light = std::make_unique<CMapLightComponent>();
  light->setLightData(std::make_shared<LightComponentData>());
  qtk::dyobj::Dyobj config(new qtk::dyobj::details::DyobjAllocator());
  if (!item.configuration.empty() && config.ParseJson(item.configuration.c_str()) &&
      config.Kind() == qtk::dyobj::kDyobjObject) {
    double height = 0.0;
    if (config.HasMember("height") && config.GetMember("height").Get(height)) {
      light->setHeight(static_cast<int32_t>(height));
    }
    bool visible = true;
    if (config.HasMember("visibleIn3DModel") && config.GetMember("visibleIn3DModel").Get(visible)) {
      light->setVisibleIn3DModel(visible);
    }
    if (config.HasMember("visibleIn2DModel") && config.GetMember("visibleIn2DModel").Get(visible)) {
      light->setVisibleIn2DModel(visible);
    }
  }
  light->setMinZoom(item.getMinZoom());
  light->setMaxZoom(item.getMaxZoom());
  light->setPosition(item.position.x, item.position.y, item.position.z, true);
  return light;
}

}  // namespace

MapComponent* SceneItemInner(MapComponent* component) {
  auto* item = dynamic_cast<SceneItemComponent*>(component);
  return item != nullptr ? item->inner() : component;
}

SmartSceneStyles::SmartSceneStyles() = default;

SmartSceneStyles::~SmartSceneStyles() = default;

void SmartSceneStyles::addSceneSources(const void* owner, SceneSources sources) {
  if (owner == nullptr) return;
  for (auto& entry : m_sources) {
    if (entry.first != owner) continue;
    entry.second = std::move(sources);
    return;
  }
  m_sources.emplace_back(owner, std::move(sources));
}

void SmartSceneStyles::removeSceneSources(const void* owner) {
  m_sources.erase(std::remove_if(m_sources.begin(), m_sources.end(),
                                 [owner](const std::pair<const void*, SceneSources>& e) { return e.first == owner; }),
                  m_sources.end());
}

bool SmartSceneStyles::find(int64_t styleKey, int32_t styleState, FlatStyle* out) const {
  if (out == nullptr) return false;
  for (const auto& entry : m_sources) {
    if (entry.second.style && entry.second.style(styleKey, styleState, out)) return true;
  }
  return false;
}

bool SmartSceneStyles::findHighlight(int64_t styleKey, int32_t styleState, FlatStyle* out) const {
  if (out == nullptr) return false;
  for (const auto& entry : m_sources) {
    if (entry.second.highlight && entry.second.highlight(styleKey, styleState, out)) return true;
  }
  return false;
}

void SmartSceneStyles::findPointStyles(int64_t styleKey, const std::string& pair,
                                       std::vector<smartmap::SmartStylePtr>& out) const {
  for (const auto& entry : m_sources) {
    if (!entry.second.pointStyles) continue;
    const size_t before = out.size();
    entry.second.pointStyles(styleKey, pair, out);
    if (out.size() != before) return;
  }
}

std::shared_ptr<zrc::CZvMapImage> SmartSceneStyles::findLabelImage(const std::string& name) const {
  for (const auto& entry : m_sources) {
    if (!entry.second.labelImages) continue;
    if (std::shared_ptr<zrc::CZvMapImage> image = entry.second.labelImages(name)) return image;
  }
  return nullptr;
}

vitrel::SmartPtr<vitrel::Texture> SmartSceneStyles::findImage(vitrel::Framework* framework, const std::string& name) {
  if (m_images) return m_images(framework, name);
  ScenePointServices* points = pointServices(framework);
  PlacemarkTexturePtr texture = points != nullptr ? points->getTexture(name, MakeImageRequest(name), true) : nullptr;
  return vitrel::SmartPtr<vitrel::Texture>(texture != nullptr ? texture->texture() : nullptr);
}

ScenePointServices* SmartSceneStyles::pointServices(vitrel::Framework* framework) {
  if (framework == nullptr) return nullptr;
  if (!m_points) m_points = std::make_unique<ScenePointServices>(this, framework);
  return m_points.get();
}

vitrel::SmartPtr<SmartSceneStyles> SmartSceneStylesOf(vitrel::Framework* framework) {
  vitrel::ObjectRegistry* registry = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  if (registry == nullptr) return nullptr;
  const int32_t slot = kSmartSceneStylesService.slot();
  return registry->FindOrAdd<SmartSceneStyles>(slot, [] { return vitrel::MakeSmart<SmartSceneStyles>(); });
}

ViewSceneComponentFactory* SharedViewSceneComponentFactory() {
  static ViewSceneComponentFactory factory;
  return &factory;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeLine(vitrel::Framework* framework,
                                                                  const vitrel::SmartPtr<LineData>& line) {
  if (!line) return nullptr;
  return std::make_shared<SceneItemComponent>(line, std::make_unique<MapLineComponent>(framework, line), framework);
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeCard(vitrel::Framework* framework,
                                                                  const MapDataPtr& point) {
  if (!point || point->GetType() != kMapDataPoint) return nullptr;
  auto* data = static_cast<PointData*>(point.Get());
  // The card item comes from the point's card template; a point whose
  // template is none (or not a card item) has no card to show.
  vitrel::SmartPtr<CardItemRecord> item(dynamic_cast<CardItemRecord*>(data->cardTemplate.Get()));
  if (!item || !data->cardDescription) return nullptr;
  item->poiId = data->placemarkId;
  item->minZoom = data->getMinZoom();
  item->maxZoom = data->getMaxZoom();
  item->lon = data->position.x;
  item->lat = data->position.y;
  item->height3 = data->position.z;
  // The point is the card's scene item: its layer key, order and pick.
  auto card = std::make_shared<MapStandardCardComponent>(item, point);
  // Tracked (collision, state hand-over) by the point's placemark id.
  card->setResourceHolder(
      std::make_shared<ComponentResourceHolder>(std::make_shared<PlacemarkData>(data->placemarkId, "")));
  // The view's label maker gives the card its label (and so its room in
  // the collision pass).
  card->owner().labels = StandardCardLabelsOf(framework);
  card->updatePosition(item->lon, item->lat, item->height3);
  card->initCardItem(framework, true);
  return card;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakePoint(vitrel::Framework* framework,
                                                                   const MapDataPtr& point) {
  if (!point || point->GetType() != kMapDataPoint) return nullptr;
  return std::make_shared<ScenePointComponent>(vitrel::SmartPtr<PointData>(static_cast<PointData*>(point.Get())),
                                               framework, &FindScenePointStyles);
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeSurface(vitrel::Framework* framework,
                                                                     const vitrel::SmartPtr<AreaData>& area,
                                                                     const MapDataPtr& source) {
  if (!area) return nullptr;
  // The fill asks the scene's style of the source item (the area itself, or
  // the line whose surface it is), whatever rule key the component passes:
  // the highlight style of its style map while that item is highlighted.
  const MapData* styled = source ? source.Get() : area.Get();
  const int64_t styleKey = styled->styleKey;
  const int32_t renderId = static_cast<int32_t>(styled->getObjectId());
  vitrel::SmartPtr<SmartSceneStyles> sceneStyles = SmartSceneStylesOf(framework);
  FlatStyleSource styles = [sceneStyles, styleKey, renderId](vitrel::Framework*, uint64_t, int32_t state, int32_t,
                                                             FlatStyle* out) {
    if (sceneStyles == nullptr) return false;
    if (sceneStyles->highlighted(renderId) && sceneStyles->findHighlight(styleKey, state, out)) return true;
    return sceneStyles->find(styleKey, state, out);
  };
  return std::make_shared<SceneItemComponent>(area, std::make_unique<MapPolygonComponent>(area, std::move(styles)),
                                              framework, renderId);
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeGroundOverlay(vitrel::Framework* framework,
                                                                           const MapDataPtr& item) {
  vitrel::SmartPtr<GroundOverlayData> ground(dynamic_cast<GroundOverlayData*>(item.Get()));
  if (!ground) return nullptr;
  vitrel::SmartPtr<SmartSceneStyles> resources = SmartSceneStylesOf(framework);
  auto images = [resources](vitrel::Framework* f, const std::string& name) {
    return resources != nullptr ? resources->findImage(f, name) : vitrel::SmartPtr<vitrel::Texture>();
  };
  return std::make_shared<SceneItemComponent>(
      ground, std::make_unique<MapGroundOverlayComponent>(ground, std::move(images)), framework);
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeParticle(vitrel::Framework* framework,
                                                                      const MapDataPtr& item) {
  vitrel::SmartPtr<ParticleData> particle(dynamic_cast<ParticleData*>(item.Get()));
  if (!particle) return nullptr;
  return std::make_shared<SceneItemComponent>(particle, std::make_unique<CMapParticleComponent>(particle), framework);
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeWeatherEffect(vitrel::Framework* framework,
                                                                           const MapDataPtr& item) {
  // The weather kinds read their configuration and, in their layout pass,
  // the view; they keep their item to themselves, so the scene sees it
  // through the wrapper.
  std::unique_ptr<MapComponent> weather;
  if (auto* ripples = dynamic_cast<RipplesData*>(item.Get())) {
    weather = std::make_unique<MapRipplesComponent>(vitrel::SmartPtr<RipplesData>(ripples));
  } else if (auto* raindrop = dynamic_cast<RaindropData*>(item.Get())) {
    weather = std::make_unique<MapRaindropComponent>(vitrel::SmartPtr<RaindropData>(raindrop));
  } else if (auto* lightning = dynamic_cast<LightningData*>(item.Get())) {
    weather = std::make_unique<MapLightningComponent>(vitrel::SmartPtr<LightningData>(lightning));
  }
  if (!weather) return nullptr;
  return std::make_shared<SceneItemComponent>(item, std::move(weather), framework);
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeSkeleton(vitrel::Framework* framework,
                                                                      const MapDataPtr& item) {
  vitrel::SmartPtr<SkeletonData> skeleton(dynamic_cast<SkeletonData*>(item.Get()));
  if (!skeleton) return nullptr;
  // The scene's skeletons keep their entity and draw in render mode 2.
  auto component = std::make_unique<CMapSkeletonComponent>(skeleton);
  component->setKeepEntity(true);
  component->setRenderMode(kSceneSkeletonRenderMode);
  return std::make_shared<SceneItemComponent>(skeleton, std::move(component), framework);
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeModel(vitrel::Framework* framework,
                                                                   const MapDataPtr& item) {
  vitrel::SmartPtr<ModelData> model(dynamic_cast<ModelData*>(item.Get()));
  if (!model) return nullptr;
  return std::make_shared<SceneItemComponent>(model, std::make_unique<CMapModelComponent>(model), framework);
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeLottie(vitrel::Framework* framework,
                                                                    const MapDataPtr& item) {
  vitrel::SmartPtr<LottieData> lottie(dynamic_cast<LottieData*>(item.Get()));
  if (!lottie) return nullptr;
  return std::make_shared<SceneItemComponent>(lottie, std::make_unique<CMapLottieComponent>(lottie), framework);
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeLight(vitrel::Framework* framework,
                                                                   const MapDataPtr& item) {
  vitrel::SmartPtr<LightData> light(dynamic_cast<LightData*>(item.Get()));
  if (!light) return nullptr;
  return std::make_shared<SceneItemComponent>(light, MakeSceneLight(*light), framework);
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeGroup(vitrel::Framework*, const MapDataPtr& group) {
  vitrel::SmartPtr<GroupData> data(dynamic_cast<GroupData*>(group.Get()));
  if (!data) return nullptr;
  return std::make_shared<SceneGroupComponent>(data);
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeIndicativeArrow(vitrel::Framework* framework,
                                                                             const MapDataPtr& item) {
  vitrel::SmartPtr<IndicativeArrowData> arrow(dynamic_cast<IndicativeArrowData*>(item.Get()));
  if (!arrow) return nullptr;
  // The arrow is placed by the camera of the view whose framework makes
  // it; an arrow that cannot be drawn (no texture, no length) makes none.
  vitrel::SmartPtr<SmartSceneStyles> styles = SmartSceneStylesOf(framework);
  IMapView* view = styles != nullptr ? styles->view() : nullptr;
  if (view == nullptr) return nullptr;
  return MapIndicativeArrowComponent::Create(arrow, view);
}

void ViewSceneComponentFactory::AddGroupMember(MapComponent* group, std::shared_ptr<MapComponent> member) {
  if (auto* made = dynamic_cast<PlacemarkGroupComponent*>(group)) made->addChild(std::move(member));
}

void ViewSceneComponentFactory::AdoptGroup(MapComponent* group, MapComponent* previous) {
  if (group != nullptr && previous != nullptr && group != previous) group->copyStateFrom(previous);
}

bool ViewSceneComponentFactory::FindLineSurfaceStyle(vitrel::Framework* framework, const LineSurfaceData& line,
                                                     int32_t& kindByte) {
  // The open scenes' line records: the record of the line's style state,
  // else the key's default (state 0), at the view's whole zoom.
  vitrel::SmartPtr<SmartSceneStyles> styles = SmartSceneStylesOf(framework);
  if (styles == nullptr || !styles->lineStyleSource()) return false;
  vitrel::StateMachine* states = framework->GetStateMachine();
  const int32_t level = states != nullptr && states->IsValidId(vitrel::kStateTableFloat, vitrel::kFloatStateZoom)
                            ? static_cast<int32_t>(states->GetFloat(vitrel::kFloatStateZoom))
                            : line.getMinZoom();
  const uint64_t key = static_cast<uint64_t>(line.styleKey);
  LineStyle style;
  if (!styles->lineStyleSource()(key, line.styleState, level, &style) &&
      (line.styleState == 0 || !styles->lineStyleSource()(key, 0, level, &style))) {
    return false;
  }
  kindByte = style.subKind;
  return true;
}

void ViewSceneComponentFactory::BorderRings(const AreaData& area, std::vector<MapDataPoints>& rings) {
  for (const MapDataPolygon& polygon : area.polygons) {
    if (!polygon.outer.empty()) rings.push_back(polygon.outer);
    if (!polygon.inner.empty()) rings.push_back(polygon.inner);
  }
}

}  // namespace veld
