// The view's smart-map component factory through the scene component
// manager: lines become the real line component and area surfaces the
// polygon component, registered with their items, points the scene point
// component; kinds the view does not make yet register nothing; ground
// images, particle effects, models, weather and Lottie objects become their scene
// components, wrapped with their items.
#include "map_modules/framework/view_framework/zv_smart_component_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "collision/smartmap/placemark_group_component.h"
#include "labels/point/standard_card_labels.h"
#include "labels/point/view_label_component.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_modules/components/component_style.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "map_modules/components/map_skeleton_component.h"
#include "map_modules/components/map_standard_card_component.h"
#include "map_modules/framework/view_framework/scene_points/zv_smart_point_components.h"
#include "overlay/arrow/indicative/map_indicative_arrow_component.h"
#include "render/framework/framework.h"
#include "scene/area/map_ground_overlay_component.h"
#include "scene/light/map_light_component.h"
#include "scene/line_component/line_view_style.h"
#include "scene/line_component/map_line_component.h"
#include "scene/model/map_model_component.h"
#include "scene/particle/map_particle_component.h"
#include "scene/weather/map_weather_components.h"
#include "smartmap/scene_component_manager.h"

namespace veld {
namespace {

TEST(ViewSceneComponentFactoryTest, LinesAreRealLineComponentsThatKeepTheirItem) {
  ViewSceneComponentFactory factory;
  smartmap::SceneComponentManager manager;
  manager.Init(nullptr, nullptr, &factory);
  auto line = vitrel::MakeSmart<LineData>();
  line->parts.push_back({{116.0, 39.0, 0.0}, {116.1, 39.1, 0.0}});
  const int32_t id = static_cast<int32_t>(line->getObjectId());
  ASSERT_EQ(id, manager.AddLineComponent(line));
  std::shared_ptr<MapComponent> component = manager.GetComponent(id);
  ASSERT_NE(nullptr, component);
  EXPECT_EQ(kComponentKindLine, component->getKind());
  EXPECT_EQ(line.Get(), manager.GetItemOfComponent(id).Get());

  auto area = vitrel::MakeSmart<AreaData>();
  area->polygons.push_back({{{116.0, 39.0, 0.0}, {116.1, 39.0, 0.0}, {116.1, 39.1, 0.0}}, {}, {}, {}});
  const int32_t areaId = static_cast<int32_t>(area->getObjectId());
  ASSERT_EQ(areaId, manager.AddAreaComponents(area));
  std::shared_ptr<MapComponent> surface = manager.GetComponent(areaId);
  ASSERT_NE(nullptr, surface);
  EXPECT_EQ(kMapComponentKindPolygon, surface->getKind());
  EXPECT_EQ(area.Get(), manager.GetItemOfComponent(areaId).Get());
  // Without a view there are no scene styles: the line has no look.
  EXPECT_FALSE(component->UpdateStyleData(0));

  // A point with a card but no card template of its own has no card to
  // show: nothing registered.
  auto bare = vitrel::MakeSmart<PointData>();
  bare->cardDescription = vitrel::MakeSmart<vitrel::RefCounted>();
  EXPECT_EQ(-1, manager.AddPointComponent(bare));
  bare->cardTemplate = vitrel::MakeSmart<vitrel::RefCounted>();
  EXPECT_EQ(-1, manager.AddPointComponent(bare)) << "a template that is no card item";
  EXPECT_EQ(-1, manager.AddLineSurfaceComponents(vitrel::MakeSmart<LineSurfaceData>()));
  EXPECT_EQ(2u, manager.size());

  // With its card item as template: the standard card only, built, at the
  // point's position and zoom range, tracked by the point's id.
  auto card = vitrel::MakeSmart<PointData>();
  card->placemarkId = "poi-card";
  card->setZoomRange(12, 18);
  card->position = {116.39, 39.91, 4.0};
  card->cardDescription = vitrel::MakeSmart<vitrel::RefCounted>();
  auto record = vitrel::MakeSmart<CardItemRecord>();
  record->templateText = "card_poi";
  record->width = 120;
  record->height = 48;
  card->cardTemplate = record;
  const int32_t cardId = manager.AddPointComponent(card);
  ASSERT_EQ(static_cast<int32_t>(card->getObjectId()), cardId);
  auto* made = dynamic_cast<MapStandardCardComponent*>(manager.GetComponent(cardId).get());
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(kComponentKindStandardCard, made->getKind());
  EXPECT_EQ(record.Get(), made->getCardItem());
  EXPECT_TRUE(made->hasCard());
  EXPECT_EQ(1, made->getBuildCount());
  EXPECT_EQ("poi-card", record->poiId);
  EXPECT_EQ(12, record->minZoom);
  EXPECT_EQ(18, record->maxZoom);
  EXPECT_DOUBLE_EQ(116.39, record->lon);
  EXPECT_DOUBLE_EQ(39.91, record->lat);
  ASSERT_NE(nullptr, made->getPlacemarkData());
  EXPECT_EQ("poi-card", made->getPlacemarkData()->getItemKey());
  EXPECT_EQ(card.Get(), made->getData()) << "the card shows the point as its scene item";
  EXPECT_EQ(3u, manager.size());
}

// A point's standard card takes the label maker of the view whose label
// services are installed (so it gets a label and its room in the collision
// pass); in a view without them it has none.
TEST(ViewSceneComponentFactoryTest, CardsTakeTheViewsCardLabelMaker) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  auto cardOf = [](smartmap::SceneComponentManager& manager) -> MapStandardCardComponent* {
    auto point = vitrel::MakeSmart<PointData>();
    point->placemarkId = "poi-card";
    point->setZoomRange(12, 18);
    point->cardDescription = vitrel::MakeSmart<vitrel::RefCounted>();
    auto record = vitrel::MakeSmart<CardItemRecord>();
    record->templateText = "card_poi";
    point->cardTemplate = record;
    const int32_t id = manager.AddPointComponent(point);
    return dynamic_cast<MapStandardCardComponent*>(manager.GetComponent(id).get());
  };
  ViewSceneComponentFactory factory;
  {
    smartmap::SceneComponentManager manager;
    manager.Init(&framework, nullptr, &factory);
    MapStandardCardComponent* card = cardOf(manager);
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(nullptr, card->owner().labels);
  }
  ViewPointLabels labels;
  ASSERT_TRUE(labels.Install(&framework));
  {
    smartmap::SceneComponentManager manager;
    manager.Init(&framework, nullptr, &factory);
    MapStandardCardComponent* card = cardOf(manager);
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(static_cast<IStandardCardLabels*>(labels.GetCardLabels()), card->owner().labels);
    EXPECT_EQ(card->owner().labels, StandardCardLabelsOf(&framework));
  }
  labels.Uninstall();
  EXPECT_EQ(nullptr, StandardCardLabelsOf(&framework));
  framework.Uninit();
}

// A point card on layer 400 is a screen card: collected as one, never in
// the frame's visible set; on any other layer it is a visible component.
// A scene line whose key has a line record in the scenes' line styles
// draws in that record's look (its width and border, and the line's own
// per-point flag reaching the render parameters); a line whose key has
// none keeps the colour of its style at the scene's line width, and so
// does every line once the line styles are gone. The record is asked for
// the item's key and state.
TEST(ViewSceneComponentFactoryTest, LinesTakeTheScenesLineRecordOfTheirKeyElseTheirStyleColour) {
  ViewSceneComponentFactory factory;
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  smartmap::SceneComponentManager manager;
  manager.Init(&framework, nullptr, &factory);
  vitrel::SmartPtr<SmartSceneStyles> styles = SmartSceneStylesOf(&framework);
  ASSERT_TRUE(styles != nullptr);
  constexpr int64_t kRecordKey = 0x0000000900000002;
  constexpr int64_t kColourKey = 7;
  SmartSceneStyles::SceneSources sources;
  sources.style = [](int64_t key, int32_t, FlatStyle* out) {
    out->color = static_cast<int32_t>(0xFF112233u);
    return key == kColourKey || key == kRecordKey;
  };
  styles->addSceneSources(&sources, sources);
  std::vector<std::pair<uint64_t, int32_t>> asked;
  styles->setLineStyleSource([&asked](uint64_t key, int32_t state, int32_t, LineStyle* out) {
    asked.push_back({key, state});
    if (key != static_cast<uint64_t>(kRecordKey)) return false;
    out->geometryKind = 2;
    out->width = 12.0f;
    out->secondWidth = 18.0f;
    out->colour = 0xFF30C040u;
    out->secondColour = 0xFF202020u;
    return true;
  });
  auto make = [&manager](int64_t key, bool perPoint) {
    auto line = vitrel::MakeSmart<LineData>();
    line->parts.push_back({{116.0, 39.0, 0.0}, {116.1, 39.1, 0.0}});
    line->styleKey = key;
    line->styleState = 3;
    line->perPointValues = perPoint;
    const int32_t id = manager.AddLineComponent(line);
    return manager.GetComponent(id);
  };
  std::shared_ptr<MapComponent> route = make(kRecordKey, true);
  std::shared_ptr<MapComponent> plain = make(kColourKey, false);
  ASSERT_NE(nullptr, route);
  ASSERT_NE(nullptr, plain);
  auto* routeLine = dynamic_cast<MapLineComponent*>(SceneItemInner(route.get()));
  auto* plainLine = dynamic_cast<MapLineComponent*>(SceneItemInner(plain.get()));
  ASSERT_NE(nullptr, routeLine);
  ASSERT_NE(nullptr, plainLine);

  ASSERT_TRUE(route->UpdateStyleData(3));
  EXPECT_EQ(asked, (std::vector<std::pair<uint64_t, int32_t>>{{static_cast<uint64_t>(kRecordKey), 3}}));
  ASSERT_NE(nullptr, routeLine->renderSet().line);
  EXPECT_EQ(12.0f, routeLine->renderSet().lineWidth);
  ASSERT_NE(nullptr, routeLine->renderSet().secondPass) << "the record's border";
  ASSERT_NE(nullptr, routeLine->renderSet().params);
  EXPECT_EQ(1, routeLine->renderSet().params->perPointValues);

  ASSERT_TRUE(plain->UpdateStyleData(0));
  EXPECT_EQ(8.0f, plainLine->renderSet().lineWidth) << "the scene's line width";
  EXPECT_EQ(nullptr, plainLine->renderSet().secondPass);

  // Without line styles the route falls back to its style's colour.
  styles->setLineStyleSource(LineStyleSource());
  ASSERT_TRUE(route->UpdateStyleData(3));
  EXPECT_EQ(8.0f, routeLine->renderSet().lineWidth);
  EXPECT_EQ(nullptr, routeLine->renderSet().secondPass);
  styles->removeSceneSources(&sources);
}

// A scene line whose data names a style source of the view draws from
// construction in its line record's look, without the scenes' line
// styles; a refresh takes the record's item for the view's whole zoom
// from that source, before the scenes' line styles.
TEST(ViewSceneComponentFactoryTest, LinesNamingAStyleSourceTakeTheirLookFromIt) {
  ViewSceneComponentFactory factory;
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  smartmap::SceneComponentManager manager;
  manager.Init(&framework, nullptr, &factory);
  constexpr uint64_t kSource = 5;
  constexpr int32_t kStyleId = 9;
  constexpr int32_t kSubId = 4;
  auto record = vitrel::MakeSmart<maco::StyleFileRecord>();
  record->SetId(maco::MakeStyleRecordId(kStyleId, kSubId));
  record->SetType(kLineStyleFileKind);
  const float widths[] = {5.0f, 11.0f};
  const int16_t levels[][2] = {{3, 14}, {15, 22}};
  for (size_t i = 0; i < 2; ++i) {
    auto item = vitrel::MakeSmart<maco::StyleLevelItem>();
    item->SetLevels(levels[i][0], levels[i][1]);
    item->width = widths[i];
    item->fillColor = 0xFF30C040u;
    record->MergeRecord(item.Get());
  }
  auto style = vitrel::MakeSmart<maco::StyleManager>(1, "lines", nullptr, 1);
  style->ReplaceRecords(maco::kStyleRecordSetMain, {vitrel::SmartPtr<maco::StyleRecord>(record.Get())});
  ASSERT_TRUE(ComponentStyleSourcesOf(&framework)->add(kSource, style));

  auto line = vitrel::MakeSmart<LineData>();
  line->parts.push_back({{116.0, 39.0, 0.0}, {116.1, 39.1, 0.0}});
  line->styleKey = static_cast<int64_t>(maco::MakeStyleRecordId(kStyleId, kSubId));
  line->styleSourceKey = kSource;
  std::shared_ptr<MapComponent> made = manager.GetComponent(manager.AddLineComponent(line));
  auto* inner = dynamic_cast<MapLineComponent*>(SceneItemInner(made.get()));
  ASSERT_NE(nullptr, inner);
  EXPECT_TRUE(inner->hasLineStyle());
  EXPECT_EQ(11.0f, inner->renderSet().lineWidth) << "the record's last item";

  // The scenes' line styles have another look for the key: the named
  // source comes first.
  vitrel::SmartPtr<SmartSceneStyles> styles = SmartSceneStylesOf(&framework);
  styles->setLineStyleSource([](uint64_t, int32_t, int32_t, LineStyle* out) {
    out->geometryKind = 2;
    out->width = 30.0f;
    return true;
  });
  LineViewState view;
  view.zoom = 12.4f;
  inner->setViewState(view);
  ASSERT_TRUE(made->UpdateStyleData(0));
  EXPECT_EQ(5.0f, inner->renderSet().lineWidth) << "the item of zoom 12";
  styles->setLineStyleSource(LineStyleSource());
}

TEST(ViewSceneComponentFactoryTest, CardsOfLayer400AreScreenCardsAndOthersAreDrawnByTheirLayer) {
  ViewSceneComponentFactory factory;
  smartmap::SceneComponentManager manager;
  manager.Init(nullptr, nullptr, &factory);
  auto makeCard = [&](int32_t layer) {
    auto point = vitrel::MakeSmart<PointData>();
    point->placemarkId = "card" + std::to_string(layer);
    point->priority = layer;
    point->setZoomRange(10, 20);
    point->cardDescription = vitrel::MakeSmart<vitrel::RefCounted>();
    auto record = vitrel::MakeSmart<CardItemRecord>();
    record->templateText = "card_poi";
    record->width = 120;
    record->height = 48;
    point->cardTemplate = record;
    EXPECT_EQ(static_cast<int32_t>(point->getObjectId()), manager.AddPointComponent(point));
    return point;
  };
  vitrel::SmartPtr<PointData> screen = makeCard(smartmap::kScreenCardLayer);
  vitrel::SmartPtr<PointData> mapCard = makeCard(1000);
  smartmap::SceneCullInputs inputs;
  inputs.zoom = 15.0f;
  manager.Cull(inputs);
  size_t count = 0;
  int64_t idSum = 0;
  manager.GetVisibleStats(count, idSum);
  EXPECT_EQ(1u, count);
  EXPECT_EQ(static_cast<int64_t>(mapCard->getObjectId()), idSum);
  std::vector<MapDataPtr> cards;
  manager.CollectScreenCards(15.0f, cards);
  ASSERT_EQ(1u, cards.size());
  EXPECT_EQ(screen.Get(), cards[0].Get());
  cards.clear();
  manager.CollectScreenCards(9.0f, cards);
  EXPECT_TRUE(cards.empty()) << "below the card's zoom range";
}

TEST(ViewSceneComponentFactoryTest, ObjectItemsBecomeTheirSceneComponents) {
  ViewSceneComponentFactory factory;
  vitrel::Framework framework;
  smartmap::SceneComponentManager manager;
  manager.Init(&framework, nullptr, &factory);
  auto ground = vitrel::MakeSmart<GroundOverlayData>();
  auto particle = vitrel::MakeSmart<ParticleData>();
  particle->m_resourceUrl = "http://effects.example/a.zip";
  auto model = vitrel::MakeSmart<ModelData>();
  model->m_resourceUrl = "http://models.example/a.dat";
  model->configuration = R"({"overlap": false})";
  auto ripples = vitrel::MakeSmart<RipplesData>();
  auto raindrop = vitrel::MakeSmart<RaindropData>();
  auto lightning = vitrel::MakeSmart<LightningData>();
  auto lottie = vitrel::MakeSmart<LottieData>();
  lottie->m_resourceUrl = "http://effects.example/a.lottie";
  lottie->configuration = R"({"scale": 2})";
  struct Case {
    MapDataPtr item;
    int32_t kind;
  } cases[] = {{ground, kMapComponentKindGroundOverlay},
               {particle, kComponentKindParticle},
               {model, kComponentKindModel},
               {ripples, kComponentKindRipples},
               {raindrop, kComponentKindRaindrop},
               {lightning, kComponentKindLightning},
               {lottie, kComponentKindLottie}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item->GetType());
    const int32_t id = manager.AddItemComponent(c.item);
    ASSERT_EQ(static_cast<int32_t>(c.item->getObjectId()), id);
    std::shared_ptr<MapComponent> component = manager.GetComponent(id);
    ASSERT_NE(nullptr, component);
    EXPECT_EQ(c.kind, component->getKind());
    EXPECT_EQ(c.item.Get(), component->getData());
    MapComponent* inner = SceneItemInner(component.get());
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(c.kind, inner->getKind());
    // The scene culls by the item: out of its zoom range only weather stays
    // in view (it switches itself off there).
    c.item->setZoomRange(10, 12);
    const bool weather =
        c.kind == kComponentKindRipples || c.kind == kComponentKindRaindrop || c.kind == kComponentKindLightning;
    EXPECT_EQ(weather, component->isInView(15.0f));
  }
  auto* effect =
      dynamic_cast<CMapParticleComponent*>(SceneItemInner(manager.GetComponent(particle->getObjectId()).get()));
  ASSERT_NE(nullptr, effect);
  EXPECT_EQ(particle->m_resourceUrl, effect->getQueryUri());
  auto* object = dynamic_cast<CMapModelComponent*>(SceneItemInner(manager.GetComponent(model->getObjectId()).get()));
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(model->m_resourceUrl, object->getUri());
  EXPECT_EQ(5, object->getCollisionBits()) << "the item's configuration is read";
  auto* animation =
      dynamic_cast<CMapLottieComponent*>(SceneItemInner(manager.GetComponent(lottie->getObjectId()).get()));
  ASSERT_NE(nullptr, animation);
  EXPECT_EQ(lottie->m_resourceUrl, animation->getResourceUri());
  EXPECT_EQ(2.0f, animation->getConfig().scale) << "the item's configuration is read";
  EXPECT_EQ(nullptr, SceneItemInner(nullptr));

  // The scene resources: images by name and the cache, none until set.
  EXPECT_TRUE(SmartSceneStylesOf(nullptr) == nullptr);
  auto resources = vitrel::MakeSmart<SmartSceneStyles>();
  EXPECT_TRUE(resources->findImage(&framework, "park.png") == nullptr);
  EXPECT_EQ(nullptr, resources->resourceCache());
  int asked = 0;
  resources->setImageSource([&asked](vitrel::Framework*, const std::string&) {
    ++asked;
    return vitrel::SmartPtr<vitrel::Texture>();
  });
  resources->findImage(&framework, "park.png");
  EXPECT_EQ(1, asked);
}

// Skeletons, lights and groups become their components: the skeleton of
// the item's resource in render mode 2, the light with its configuration's
// height and visibility and the item's zoom range, and the group that takes
// its members' components over (they are no longer registered apart); an
// arrow without a view to place it makes nothing.
TEST(ViewSceneComponentFactoryTest, SkeletonsLightsAndGroupsBecomeTheirComponents) {
  ViewSceneComponentFactory factory;
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  smartmap::SceneComponentManager manager;
  manager.Init(&framework, nullptr, &factory);

  auto skeleton = vitrel::MakeSmart<SkeletonData>();
  skeleton->m_resourceUrl = "http://effects.example/dancer.zip";
  const int32_t skeletonId = manager.AddSkeletonComponent(skeleton);
  ASSERT_EQ(static_cast<int32_t>(skeleton->getObjectId()), skeletonId);
  std::shared_ptr<MapComponent> made = manager.GetComponent(skeletonId);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(kComponentKindSkeleton, made->getKind());
  auto* dancer = dynamic_cast<CMapSkeletonComponent*>(SceneItemInner(made.get()));
  ASSERT_NE(nullptr, dancer);
  EXPECT_EQ(skeleton->m_resourceUrl, dancer->getQueryUri());
  EXPECT_EQ(2, dancer->getRenderMode());

  auto light = vitrel::MakeSmart<LightData>();
  light->configuration = R"({"height": 35, "visibleIn3DModel": false, "visibleIn2DModel": true})";
  light->position = {116.4, 39.9, 0.0};
  light->setZoomRange(13, 18);
  const int32_t lightId = manager.AddLightComponent(light);
  made = manager.GetComponent(lightId);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(kComponentKindLight, made->getKind());
  auto* lamp = dynamic_cast<CMapLightComponent*>(SceneItemInner(made.get()));
  ASSERT_NE(nullptr, lamp);
  ASSERT_NE(nullptr, lamp->getLightData());
  EXPECT_EQ(35, lamp->getLightData()->height);
  EXPECT_FALSE(lamp->getLightData()->visibleIn3DModel);
  EXPECT_TRUE(lamp->getLightData()->visibleIn2DModel);
  EXPECT_EQ(13, lamp->getLightData()->minZoom);
  EXPECT_EQ(18, lamp->getLightData()->maxZoom);
  EXPECT_DOUBLE_EQ(116.4, lamp->getLightData()->position[0]);
  // A configuration that is not JSON keeps the defaults.
  auto plain = vitrel::MakeSmart<LightData>();
  plain->configuration = "{height";
  lamp =
      dynamic_cast<CMapLightComponent*>(SceneItemInner(manager.GetComponent(manager.AddLightComponent(plain)).get()));
  ASSERT_NE(nullptr, lamp);
  EXPECT_EQ(0, lamp->getLightData()->height);
  EXPECT_TRUE(lamp->getLightData()->visibleIn3DModel);

  auto group = vitrel::MakeSmart<GroupData>();
  group->placemarkId = "feature-1";
  group->groupValue = 2;
  auto first = vitrel::MakeSmart<ModelData>();
  auto second = vitrel::MakeSmart<ParticleData>();
  group->children = {first, second};
  ASSERT_GE(manager.AddModelComponent(first), 0);
  ASSERT_GE(manager.AddParticleComponent(second), 0);
  const int32_t groupId = manager.AddGroupComponent(group);
  made = manager.GetComponent(groupId);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(kComponentKindPlacemarkGroup, made->getKind());
  EXPECT_EQ(group.Get(), made->getData());
  auto* members = dynamic_cast<PlacemarkGroupComponent*>(made.get());
  ASSERT_NE(nullptr, members);
  EXPECT_EQ(2u, members->getChildren().size());
  EXPECT_EQ(2, members->getMode());
  EXPECT_EQ(nullptr, manager.GetComponent(static_cast<int32_t>(first->getObjectId())));
  EXPECT_EQ(nullptr, manager.GetComponent(static_cast<int32_t>(second->getObjectId())));

  auto arrow = vitrel::MakeSmart<IndicativeArrowData>();
  EXPECT_EQ(nullptr, factory.MakeIndicativeArrow(&framework, arrow)) << "no view places it";
  EXPECT_EQ(nullptr, factory.MakeSkeleton(&framework, light)) << "not a skeleton item";
}

// A line with a surface finds its style among the scenes' line records
// (its state's, else the key's default): kinds 17 and 22 draw along the
// second line, others along the first; without a record nothing is made
// and the item keeps its lines.
TEST(ViewSceneComponentFactoryTest, LineSurfacesTakeTheirLineFromTheScenesLineRecord) {
  ViewSceneComponentFactory factory;
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  smartmap::SceneComponentManager manager;
  manager.Init(&framework, nullptr, &factory);
  vitrel::SmartPtr<SmartSceneStyles> styles = SmartSceneStylesOf(&framework);
  ASSERT_TRUE(styles != nullptr);
  // Key k has a record of sub-kind k at state 0 only; key 5 has none.
  std::vector<std::pair<uint64_t, int32_t>> asked;
  styles->setLineStyleSource([&asked](uint64_t key, int32_t state, int32_t, LineStyle* out) {
    asked.push_back({key, state});
    if (key == 5 || state != 0) return false;
    out->subKind = static_cast<int32_t>(key);
    out->width = 4.0f;
    out->colour = 0xFF00FF00u;
    return true;
  });
  const MapDataPoints firstLine = {{116.0, 39.0, 0.0}, {116.1, 39.0, 0.0}};
  const MapDataPoints secondLine = {{116.0, 39.1, 0.0}, {116.1, 39.1, 0.0}, {116.2, 39.1, 0.0}};
  const struct {
    int64_t key;
    size_t points;  // of the line drawn
  } cases[] = {{17, 3}, {22, 3}, {18, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto line = vitrel::MakeSmart<LineSurfaceData>();
    line->styleKey = c.key;
    line->styleState = 4;
    line->firstLine = firstLine;
    line->secondLine = secondLine;
    asked.clear();
    const int32_t id = manager.AddLineSurfaceComponents(line);
    ASSERT_EQ(static_cast<int32_t>(line->getObjectId()), id);
    EXPECT_EQ(asked, (std::vector<std::pair<uint64_t, int32_t>>{{static_cast<uint64_t>(c.key), 4},
                                                                {static_cast<uint64_t>(c.key), 0}}));
    ASSERT_EQ(1u, line->parts.size());
    EXPECT_EQ(c.points, line->parts[0].size());
    ASSERT_TRUE(line->attached);
    EXPECT_NE(nullptr, manager.GetComponent(static_cast<int32_t>(line->attached->getObjectId()))) << "the surface";
  }
  auto none = vitrel::MakeSmart<LineSurfaceData>();
  none->styleKey = 5;
  none->firstLine = firstLine;
  EXPECT_EQ(-1, manager.AddLineSurfaceComponents(none));
  EXPECT_EQ(firstLine.size(), none->firstLine.size()) << "the item keeps its lines";
  EXPECT_TRUE(none->parts.empty());
  styles->setLineStyleSource(LineStyleSource());
  EXPECT_EQ(-1, manager.AddLineSurfaceComponents(none)) << "no line records";
}

// A point without a card gets the scene point component: registered with
// its item, shown within the item's zoom range at its position; without a
// view's frame it has no items, so it is neither ready nor placed; other
// items are not points for it.
TEST(ViewSceneComponentFactoryTest, PointsArePointComponentsThatWaitForTheViewsFrames) {
  ViewSceneComponentFactory factory;
  smartmap::SceneComponentManager manager;
  manager.Init(nullptr, nullptr, &factory);
  auto point = vitrel::MakeSmart<PointData>();
  point->position = {116.25, 39.5, 12.0};
  point->setZoomRange(10, 16);
  const int32_t id = static_cast<int32_t>(point->getObjectId());
  ASSERT_EQ(id, manager.AddPointComponent(point));
  std::shared_ptr<MapComponent> component = manager.GetComponent(id);
  ASSERT_NE(nullptr, component);
  EXPECT_EQ(kComponentKindPoint, component->getKind());
  EXPECT_EQ(point.Get(), manager.GetItemOfComponent(id).Get());
  EXPECT_FALSE(component->isDisplayReady());
  EXPECT_FALSE(component->CanCollision(nullptr));

  const struct {
    float zoom;
    bool shown;
  } kZooms[] = {{9.9f, false}, {10.0f, true}, {16.9f, true}, {17.0f, false}};
  for (const auto& row : kZooms) EXPECT_EQ(row.shown, component->isInView(row.zoom)) << row.zoom;

  double lon = 0.0, lat = 0.0, height = 0.0;
  component->getPosition(lon, lat, height);
  EXPECT_EQ(116.25, lon);
  EXPECT_EQ(39.5, lat);
  EXPECT_EQ(12.0, height);
  auto* scenePoint = dynamic_cast<ScenePointComponent*>(component.get());
  ASSERT_NE(nullptr, scenePoint);
  component->update(nullptr);
  EXPECT_FALSE(scenePoint->placed()) << "no pass, no camera: nothing is laid out";
  EXPECT_EQ(0, scenePoint->drawnIcons());
  EXPECT_TRUE(scenePoint->labels()->items().empty());

  EXPECT_EQ(nullptr, factory.MakePoint(nullptr, MapDataPtr()));
  EXPECT_EQ(nullptr, factory.MakePoint(nullptr, vitrel::MakeSmart<LineData>()));
}

TEST(ViewSceneComponentFactoryTest, BorderRingsAreTheOuterAndInnerRingsOfEachPolygon) {
  ViewSceneComponentFactory factory;
  AreaData area;
  area.polygons.push_back({{{1, 1, 0}, {2, 1, 0}, {2, 2, 0}}, {{1.5, 1.2, 0}, {1.6, 1.3, 0}}, {}, {}});
  area.polygons.push_back({{{5, 5, 0}, {6, 5, 0}}, {}, {}, {}});
  std::vector<MapDataPoints> rings;
  factory.BorderRings(area, rings);
  ASSERT_EQ(3u, rings.size());
  EXPECT_EQ(3u, rings[0].size());
  EXPECT_EQ(2u, rings[1].size());
  EXPECT_EQ(5.0, rings[2][0].x);
}

}  // namespace
}  // namespace veld
