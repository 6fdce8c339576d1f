// The walk of scene record files into a data cache: the failures that leave
// the cache untouched, the section order, styles, placemarks, objects,
// features and resources, on fixtures encoded from text form.
#include "smartmap/kml_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devkit/fixture/fixture_smartmap.h"
#include "devkit/fixture/scene_record_writer.h"
#include "glyph/resource/map_image.h"
#include "smartmap/tests/smartmap_fixtures.h"

namespace smartmap {
namespace {

// Keeps the cache next to the result of the walk. Pointers that ItemsOf returns are borrowed from
// this cache, so a test has to hold its Walk for as long as it uses them.
struct Walk {
  SmartDataCachePtr cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  bool parsed = false;
};

// Reads a fixture and walks it into a new cache. Without a position argument the parser gets an
// empty source, so coordinates that ask for the current position have nothing to take.
Walk Parse(const std::string& fixture, KmlCurrentPosition position = KmlCurrentPosition()) {
  Walk walk;
  std::vector<uint8_t> bytes = ReadFixture(fixture);
  // An ASSERT needs a function returning void, so a missing fixture is only recorded here and the
  // walk goes on with no bytes.
  EXPECT_FALSE(bytes.empty()) << fixture;
  KmlParser parser(walk.cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
  parser.setCurrentPosition(std::move(position));
  walk.parsed = parser.Parser(bytes.data(), static_cast<int32_t>(bytes.size()), "scene");
  // The file's bytes are freed on return, so whatever a test reads afterwards has to be held by
  // the cache and must not point into them.
  return walk;
}

// Picks the cache's top-level items of one type, in cache order. The cast is decided by the type
// number alone, so T has to be the class that belongs to the number passed; children of groups are
// not searched.
template <typename T>
std::vector<T*> ItemsOf(const CZvSmartMapDataCache& cache, int32_t type) {
  std::vector<T*> items;
  for (const veld::MapDataPtr& item : cache.m_vecItems) {
    if (item->GetType() == type) items.push_back(static_cast<T*>(item.Get()));
  }
  return items;
}

TEST(KmlParserTest, FailuresLeaveTheCacheUntouched) {
  auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  KmlParser parser(cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
  const uint8_t three[] = {0x28, 0x01, 0x30};
  EXPECT_FALSE(parser.Parser(three, 3, "scene"));
  // The length is 100, so it is the null pointer that gets refused here and not an empty input.
  EXPECT_FALSE(parser.Parser(nullptr, 100, "scene"));
  const uint8_t junk[] = {0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(parser.Parser(junk, sizeof junk, "scene"));
  Walk newer = Parse("version5");
  // The version is limited upwards: 5 is refused with nothing added, while 0 and -1 below are
  // still read.
  EXPECT_FALSE(newer.parsed);
  EXPECT_TRUE(newer.cache->m_vecItems.empty());
  EXPECT_TRUE(Parse("version0").parsed);
  EXPECT_TRUE(Parse("version_minus1").parsed);
}

TEST(KmlParserTest, PlacemarksResolveTheirStylesAndOrders) {
  // The source fills longitude, latitude and altitude and returns true to say that it has a
  // position. The third point below takes its x of 116.5 from here.
  Walk walk = Parse("walk_styles", [](std::vector<double>& values) {
    values = {116.5, 39.5, 10.0};
    return true;
  });
  ASSERT_TRUE(walk.parsed);
  std::vector<veld::PointData*> points = ItemsOf<veld::PointData>(*walk.cache, veld::kMapDataPoint);
  // "unstyled" resolves no style and is skipped; point + line builds only
  // the point.
  ASSERT_EQ(3u, points.size());
  veld::PointData* both = points[0];
  EXPECT_EQ("both", both->placemarkId);
  EXPECT_EQ(410, both->priority) << "order 410.5 truncated";
  EXPECT_EQ(SmartStyleKey("map"), static_cast<uint64_t>(both->styleKey));
  EXPECT_NEAR(116.0, both->position.x, 1e-4);
  EXPECT_EQ(1u, both->properties.count("smart_value_lineLabel_1")) << "points keep line-label properties";
  EXPECT_EQ("a", both->smartEvents.at("smart_tap"));
  EXPECT_EQ("b", both->events.at("tap"));
  // Large priorities order by their thousands: 25000 / 1000 = 25. The priority 4500 behind the
  // first point gives 410 instead, so the division does not hold for small ones.
  EXPECT_EQ(25, points[1]->priority) << "priority 25000 orders by its group";
  EXPECT_DOUBLE_EQ(116.5, points[2]->position.x) << "the sentinel asks for the current position";

  std::vector<veld::LineData*> lines = ItemsOf<veld::LineData>(*walk.cache, veld::kMapDataLine);
  ASSERT_EQ(1u, lines.size());
  ASSERT_EQ(2u, lines[0]->parts[0].size());
  // Taking the difference of the two vertices tests the step between them: ten millionths of a
  // degree right and ten down. The tolerance of 1e-9 is far below one millionth, so a step that is
  // off by a single unit fails.
  EXPECT_NEAR(10e-6, lines[0]->parts[0][1].x - lines[0]->parts[0][0].x, 1e-9);
  EXPECT_NEAR(-10e-6, lines[0]->parts[0][1].y - lines[0]->parts[0][0].y, 1e-9);

  std::vector<veld::GroundOverlayData*> overlays =
      ItemsOf<veld::GroundOverlayData>(*walk.cache, veld::kMapDataGroundOverlay);
  ASSERT_EQ(1u, overlays.size());
  // Levels 0 to 4 keep full opacity and the overlay's own value of 0.5 starts at level 5, so a
  // shift of the boundary by one level shows up in either direction.
  for (int level = 0; level < veld::GroundOverlayData::kLevelCount; ++level) {
    EXPECT_FLOAT_EQ(level >= 5 ? 0.5f : 1.0f, overlays[0]->levelOpacity[static_cast<size_t>(level)]) << level;
  }
  EXPECT_NEAR(4.0, overlays[0]->west, 1e-6);
  EXPECT_NEAR(1.0, overlays[0]->south, 1e-6);
  EXPECT_FALSE(overlays[0]->tracked);
}

TEST(KmlParserTest, LinePlacemarksKeepLineLabelPropertiesOff) {
  std::vector<uint8_t> bytes = ReadFixture("walk_styles");
  // Decodes the file directly to get at a single raw placemark. The reference taken from the tree
  // points into it, so the tree has to stay alive while the parser reads the placemark.
  SceneRecordTree tree;
  ASSERT_TRUE(tree.Decode(bytes.data(), bytes.size(), nullptr));
  const auto& road = RecordList<smartmap_proto_kml_placemark_Placemark>(tree.file().main_document.placemarks)[1];
  auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  KmlParser parser(cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
  // The same placemark is read into a record of each kind. A line drops the line-label property
  // and a point keeps it, while "other" stays on both, so the filter depends on the kind as well
  // as on the property.
  for (int32_t kind : {kSmartKindLine, kSmartKindPoint}) {
    auto record = vitrel::MakeSmart<CZvSmartMapData>(kind);
    parser.ParserOnePlacemarkForProperty(record.Get(), road);
    EXPECT_EQ(kind == kSmartKindLine ? 0u : 1u, record->m_mapProperties.count("smart_value_lineLabel_1")) << kind;
    EXPECT_EQ(1u, record->m_mapProperties.count("other"));
    EXPECT_FLOAT_EQ(410.0f, record->getOrder()) << "priority 4500 without a rank";
    // The suborder is what 4500 leaves after its thousands, 500.
    EXPECT_FLOAT_EQ(500.0f, record->getSubOrder());
  }
  const auto& both = RecordList<smartmap_proto_kml_placemark_Placemark>(tree.file().main_document.placemarks)[0];
  auto ranked = vitrel::MakeSmart<CZvSmartMapData>(kSmartKindPoint);
  parser.ParserOnePlacemarkForProperty(ranked.Get(), both);
  // With a rank the 500 moves into the fraction of the order, giving 410.5, and the rank 7 takes
  // its place as the suborder. Items of the same order can thus still be sorted by priority first
  // and by rank second.
  EXPECT_FLOAT_EQ(410.5f, ranked->getOrder()) << "priority 4500 with rank 7";
  EXPECT_FLOAT_EQ(7.0f, ranked->getSubOrder());
}

TEST(KmlParserTest, StylesAreAddedCardIconLabelAndBackground) {
  Walk walk = Parse("walk_styles");
  ASSERT_TRUE(walk.parsed);
  SmartStylePtr record = walk.cache->resourceManager()->FindStyleRecord("full");
  ASSERT_TRUE(record);
  ASSERT_EQ(5u, record->styles().size());
  std::vector<int32_t> kinds;
  // The fifth style is the data style checked further down, so the loop over the kinds ends at
  // four.
  for (int i = 0; i < 4; ++i) kinds.push_back(static_cast<CZvSmartCardStyle*>(record->styles()[i].Get())->kind());
  EXPECT_EQ((std::vector<int32_t>{kSmartStyleKindCard, kSmartStyleKindIcon, kSmartStyleKindLabel, kSmartStyleKindIcon}),
            kinds);
  auto* icon = static_cast<CZvSmartIconStyle*>(record->styles()[1].Get());
  EXPECT_EQ(0xFF00FF00u, icon->m_nColor) << "the low 32 bits of the colour";
  auto* label = static_cast<CZvSmartLabelStyle*>(record->styles()[2].Get());
  EXPECT_TRUE(label->m_bAbsoluteAnchor) << "a background icon forces the absolute anchor";
  // Forcing the absolute anchor does not invent a position for it: the x stays at its unset value.
  EXPECT_EQ(kUnsetAnchor, label->m_dAnchorX);
  EXPECT_EQ(14u, label->m_nFontSize);
  auto* background = static_cast<CZvSmartIconStyle*>(record->styles()[3].Get());
  EXPECT_EQ("bubble", background->m_strIconName);
  auto* data = static_cast<CZvSmartDataStyle*>(record->styles()[4].Get());
  EXPECT_EQ(0x11223344u, data->m_nColor);
  EXPECT_TRUE(data->m_bFlagA);
  EXPECT_EQ(2, record->getIdValue());

  std::vector<SmartStylePtr> normal;
  walk.cache->resourceManager()->FindStyleRecords(SmartStyleKey("map"), "normal", normal);
  ASSERT_EQ(1u, normal.size()) << "the first pair of a key is kept; its missing style is skipped";
  // Comparing the pointers shows that the lookup through the style map gives the very record found
  // by name, and not a second one with equal contents.
  EXPECT_EQ(record.Get(), normal[0].Get());
}

// Here the placemarks carry their style keys as plain numbers, 99 and 1234, and the style records
// of the file are not registered. The placemark of the listed document has to come before that of
// the main one, since the points are checked by position.
TEST(KmlParserTest, VersionFourReadsStyleKeysAndListedDocumentsFirst) {
  Walk walk = Parse("walk_objects");
  ASSERT_TRUE(walk.parsed);
  EXPECT_FALSE(walk.cache->resourceManager()->FindStyleRecord("ignored"));
  std::vector<veld::PointData*> points = ItemsOf<veld::PointData>(*walk.cache, veld::kMapDataPoint);
  ASSERT_EQ(2u, points.size());
  EXPECT_EQ("listed", points[0]->placemarkId);
  EXPECT_EQ(99, points[0]->styleKey);
  EXPECT_EQ("main", points[1]->placemarkId);
  EXPECT_EQ(1234, points[1]->styleKey);
  EXPECT_EQ(400, points[1]->priority) << "points of number-keyed files order at 400";
}

TEST(KmlParserTest, ResourcesAndImagesKeepOnlyWhatTheirBytesHold) {
  Walk walk = Parse("walk_objects");
  ASSERT_TRUE(walk.parsed);
  const auto& resources = walk.cache->resourceManager()->resources();
  // The count is asserted before at() is used, because at() throws on a missing name and would
  // hide which resource was lost.
  ASSERT_EQ(1u, resources.count("kept"));
  EXPECT_EQ(8u, resources.at("kept")->block.size()) << "stored unpacked: the bytes as they are";
  ASSERT_EQ(1u, resources.count("query only"));
  // A query-only resource keeps its entry without any data, which tells it apart from "dropped",
  // whose name is not entered at all.
  EXPECT_FALSE(resources.at("query only")->HasData());
  EXPECT_EQ(0u, resources.count("dropped"));
  EXPECT_EQ(0u, resources.count("too long")) << "a size beyond the bytes refuses the record";
  EXPECT_EQ(1u, resources.count("fire"));
  EXPECT_EQ(0u, resources.count("short"));
  std::vector<std::string> names;
  for (const auto& image : walk.cache->m_images) names.push_back(image->GetName());
  EXPECT_EQ((std::vector<std::string>{"seven", "card"}), names);

  std::string name;
  smartmap_rec_smartmap_proto_kml_base_Image image = {};
  std::vector<uint8_t> bytes = ReadFixture("walk_objects");
  SceneRecordTree tree;
  ASSERT_TRUE(tree.Decode(bytes.data(), bytes.size(), nullptr));
  // The record is copied out of the tree but may still refer to data held there, so bytes and tree
  // stay in scope until the call below is done.
  image = RecordList<smartmap_rec_smartmap_proto_kml_base_Image>(tree.file().images.images)[0];
  KmlParser parser(walk.cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
  // The name is filled in even though the call returns false, so a false result does not mean that
  // the name was left alone.
  EXPECT_FALSE(parser.ParserImage(image, name, 7));
  EXPECT_EQ("7", name) << "an image of data with id 7 is named 7";
}

TEST(KmlParserTest, ObjectsWriteTheirConfigurationTexts) {
  Walk walk = Parse("walk_objects");
  ASSERT_TRUE(walk.parsed);
  std::vector<veld::LottieData*> lotties = ItemsOf<veld::LottieData>(*walk.cache, veld::kMapDataLottie);
  ASSERT_EQ(2u, lotties.size());
  // Settings that the first object does not give are left out of its text altogether. The second
  // one shows the order in which they follow screenPos, with extInfo set in as a JSON object and
  // not as a quoted string.
  EXPECT_EQ("{\"screenPos\":false}", lotties[0]->configuration);
  EXPECT_EQ(
      "{\"screenPos\":false,\"scaleWithMap\":true,\"rotateWithMap\":true,\"pitchWithMap\":true,\"endFrame\":-3,"
      "\"overlap\":true,\"mapOverlap\":false,\"extInfo\":{\"k\":1}}",
      lotties[1]->configuration);
  std::vector<veld::ParticleData*> particles = ItemsOf<veld::ParticleData>(*walk.cache, veld::kMapDataParticle);
  ASSERT_EQ(1u, particles.size());
  EXPECT_NE(std::string::npos, particles[0]->configuration.find("\"isPerspective\":false"));
  // A particle that stands directly in the cache is not marked as grouped.
  EXPECT_FALSE(particles[0]->inGroup);

  std::vector<veld::GroupData*> groups = ItemsOf<veld::GroupData>(*walk.cache, veld::kMapDataGroup);
  ASSERT_EQ(1u, groups.size()) << "a feature of empty lists makes no group";
  EXPECT_EQ("lit", groups[0]->placemarkId);
  // The light sits inside its group and does not appear a second time at the top level: the list
  // of lights below has exactly one entry, and that is a different light.
  ASSERT_EQ(1u, groups[0]->children.size());
  auto* grouped = static_cast<veld::LightData*>(groups[0]->children[0].Get());
  EXPECT_EQ(veld::kMapDataLight, grouped->GetType());
  EXPECT_NEAR(1.0, grouped->position.x, 1e-6);

  std::vector<veld::LightData*> lights = ItemsOf<veld::LightData>(*walk.cache, veld::kMapDataLight);
  ASSERT_EQ(1u, lights.size());
  EXPECT_EQ(0, lights[0]->getMinZoom());
  EXPECT_EQ(0, lights[0]->getMaxZoom()) << "a light without zoom fields shows from 0 to 0";
  EXPECT_EQ(410, lights[0]->priority);
}

// The configuration text of every item made by `make` into a fresh cache,
// in the cache's order (groups give their children's).
template <typename Make>
std::vector<std::string> ConfigurationsOf(Make make) {
  // Starting from an empty cache means that the texts come from this one call of make, and their
  // order is the order in which make added its items.
  auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  KmlParser parser(cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
  // The cache is handed over as well as the parser because some parser methods take the target
  // cache as an argument, while others, such as the one for features, add to the cache the parser
  // was built with.
  make(parser, cache.Get());
  std::vector<std::string> texts;
  for (const veld::MapDataPtr& item : cache->m_vecItems) {
    if (item->GetType() == veld::kMapDataGroup) {
      // Only one level of grouping is opened, and each child or plain item is read as object data.
      // make therefore has to add items that carry a configuration text, and no group inside a
      // group.
      for (const veld::MapDataPtr& child : static_cast<veld::GroupData*>(item.Get())->children) {
        texts.push_back(static_cast<veld::ObjectData*>(child.Get())->configuration);
      }
    } else {
      texts.push_back(static_cast<veld::ObjectData*>(item.Get())->configuration);
    }
  }
  return texts;
}

TEST(KmlParserTest, ObjectSettingsTakeEachFieldOrItsDefaultInOrder) {
  // Weather effects reach their items through a feature.
  smartmap_rec_RipplesEffect ripples = {};
  // The fractions used in these tests, such as 1.5, 0.25 and 990.5, are exact in binary, so they
  // print in their short form in both float and double and the texts can be compared literally.
  ripples.intensity = 1.5;
  ripples.ratio = 0.25;
  ripples.frame_rate = -1;
  ripples.min_pitch_angle = 3;
  ripples.max_pitch_angle = 90;
  ripples.uv_ratio = 990.5;
  ripples.normal_strength = -2.5;
  smartmap_rec_RaindropEffect rain = {};
  rain.drop_amount = 0.5;
  rain.drop_size = 2.5;
  rain.foggy = 0.125;
  rain.offset = 1.5;
  rain.gray = 0.75;
  rain.speed = 4.5;
  rain.frame_rate = 30;
  rain.min_pitch_angle = 1;
  rain.max_pitch_angle = 2;
  // The lists hold plain pointers to the records, and the feature points to the lists. All of them
  // are locals of this test, so they have to outlive the call that parses the feature.
  SceneRecordValues rippleList;
  rippleList.messages.push_back(&ripples);
  SceneRecordValues rainList;
  rainList.messages.push_back(&rain);
  smartmap_rec_Feature feature = {};
  feature.ripple_effects.values = &rippleList;
  feature.raindrop_effects.values = &rainList;
  // Ripples come out before raindrops. Whole-number fields such as the frame rate print without a
  // decimal point, which separates them from the floating-point ones.
  EXPECT_EQ((std::vector<std::string>{
                "{\"intensity\":1.5,\"ratio\":0.25,\"frameRate\":-1,\"minPitchAngle\":3,\"maxPitchAngle\":90,"
                "\"uvRatio\":990.5,\"normalStrength\":-2.5}",
                "{\"dropAmount\":0.5,\"dropSize\":2.5,\"foggy\":0.125,\"offset\":1.5,\"gray\":0.75,\"speed\":4.5,"
                "\"frameRate\":30,\"minPitchAngle\":1,\"maxPitchAngle\":2}"}),
            ConfigurationsOf([&](KmlParser& parser, CZvSmartMapDataCache*) { parser.ParserOneFeature(feature); }));

  // Lights and models: present flags and their defaults.
  smartmap_rec_smartmap_proto_kml_lightsource_Lightsource light = {};
  light.lightid = 12;
  light.height = 2.5f;
  // The value is false but its presence flag is not set, so the default true has to be written.
  // Giving such fields the opposite of their default shows whether the parser looks at the flag or
  // at the value.
  light.visible_in3_dmodel = false;  // absent: true
  light.has_visible_in2_dmodel = true;
  light.visible_in2_dmodel = false;
  light.force_visible = true;  // absent: false
  // The copy differs from the first light in its rank and in the flag for force_visible. The rank
  // 4.5 then replaces the default 999999.0, and the force_visible value of true, ignored before,
  // is now taken.
  smartmap_rec_smartmap_proto_kml_lightsource_Lightsource ranked = light;
  ranked.has_rank = true;
  ranked.rank = 4.5f;
  ranked.has_force_visible = true;
  smartmap_rec_smartmap_proto_kml_model3d_Model3D model = {};
  model.heading_angle = 45.5f;
  model.scale = 0.5f;
  model.rank = 3.0f;
  model.has_map_overlap = true;
  model.map_overlap = false;
  EXPECT_EQ((std::vector<std::string>{
                "{\"lightid\":12,\"height\":2.5,\"rank\":999999.0,\"visibleIn3DModel\":true,"
                "\"visibleIn2DModel\":false,\"forceVisible\":false}",
                "{\"lightid\":12,\"height\":2.5,\"rank\":4.5,\"visibleIn3DModel\":true,\"visibleIn2DModel\":false,"
                "\"forceVisible\":true}",
                "{\"headingAngle\":45.5,\"scale\":0.5,\"rank\":3.0,\"overlap\":true,\"mapOverlap\":false}"}),
            ConfigurationsOf([&](KmlParser& parser, CZvSmartMapDataCache* cache) {
              // The target cache is the second argument for a light but the third for a model.
              // Both are called with null for their remaining pointer, so neither needs a
              // surrounding record here.
              parser.ParserOneLight(light, cache, nullptr);
              parser.ParserOneLight(ranked, cache, nullptr);
              parser.ParserOneModel(model, nullptr, cache);
            }));

  // Videos, skeletons and particles.
  smartmap_rec_smartmap_proto_video_VideoObject video = {};
  // One flag covers the display part as a whole. Inside it the sizes, offsets, mode and loop count
  // are taken as they stand, whereas open_volume needs a flag of its own and so is written as
  // false.
  video.has_display = true;
  video.display.width = 640;
  video.display.height = 360;
  video.display.offset_x = -1;
  video.display.offset_y = 2;
  video.display.offset_z = -3;
  video.display.video_mode = 1;
  video.display.loop_count = 5;
  video.display.open_volume = true;  // absent: false
  smartmap_rec_smartmap_proto_skeleton_SkeletonObject skeleton = {};
  skeleton.has_display_options = true;
  skeleton.display_options.scale_with_map = true;  // absent: false
  skeleton.display_options.has_rotate_with_map = true;
  skeleton.display_options.rotate_with_map = true;
  skeleton.display_options.has_end_frame = true;
  // The text tells whether an end frame was given, not which one: frame 0 with its flag set gives
  // "endFrame":true, and clearing the flag for the second skeleton gives false. Lottie objects
  // differ, as they write the number itself.
  skeleton.display_options.end_frame = 0;
  skeleton.display_options.overlap = false;  // absent: true
  skeleton.display_options.has_map_overlap = true;
  skeleton.display_options.rotate = 7.5;  // absent: 0
  smartmap_rec_smartmap_proto_skeleton_SkeletonObject turned = skeleton;
  // The 7.5 was already in the copied record, so setting the flag is all it takes for the angle to
  // replace 0.0 in the text.
  turned.display_options.has_rotate = true;
  turned.display_options.has_end_frame = false;
  smartmap_rec_smartmap_proto_particle_ParticleObject particle = {};
  particle.frame_rate = 24;
  particle.particle_type = 2;
  particle.min_pitch_angle = 10;
  particle.max_pitch_angle = 80;
  particle.max_particle_count = 3000;
  EXPECT_EQ((std::vector<std::string>{
                "{\"screenPos\":false,\"width\":640,\"height\":360,\"offsetX\":-1,\"offsetY\":2,\"offsetZ\":-3,"
                "\"videoMode\":1,\"loopCount\":5,\"openVolume\":false}",
                "{\"scaleWithMap\":false,\"rotateWithMap\":true,\"pitchWithMap\":false,\"endFrame\":false,"
                "\"overlap\":true,\"mapOverlap\":false,\"rotate\":0.0}",
                "{\"scaleWithMap\":false,\"rotateWithMap\":true,\"pitchWithMap\":false,\"endFrame\":true,"
                "\"overlap\":true,\"mapOverlap\":false,\"rotate\":7.5}",
                "{\"frameRate\":24,\"particleType\":2,\"minPitchAngle\":10,\"maxPitchAngle\":80,"
                "\"geoLocation\":false,\"maxParticleCount\":3000}"}),
            ConfigurationsOf([&](KmlParser& parser, CZvSmartMapDataCache* cache) {
              // One record of the video kind serves all four calls; the texts come from the
              // settings passed next to it, so its kind does not show in them.
              auto record = vitrel::MakeSmart<CZvSmartMapData>(kSmartKindVideo);
              parser.ParserVideoObject(record.Get(), "video", video, cache);
              parser.ParserSkeletonObject(record.Get(), "skeleton", skeleton);
              parser.ParserSkeletonObject(record.Get(), "turned", turned);
              parser.ParserParticleObject(record.Get(), "particle", particle, cache);
            }));
}

TEST(KmlParserTest, ParticleCameraSettingsTakeEachFieldOrItsDefault) {
  // Every camera part given: an orthographic camera; the target and up
  // vectors fall back field by field (target y 10, up y 1, x and z 0).
  smartmap_rec_smartmap_proto_particle_ParticleObject framed = {};
  framed.has_scale = true;
  framed.scale = {0.5f, 2.0f, 4.0f};
  framed.has_camera = true;
  smartmap_rec_ParticleCamera& camera = framed.camera;
  camera.has_projection = true;
  // A projection of 0 makes the camera orthographic only because its flag is set. The second
  // object leaves the flag off and comes out as perspective, although its zero-initialised field
  // holds the same 0.
  camera.projection = 0;
  camera.has_perspective_param = true;
  camera.perspective_param.fov = 0.25;
  camera.perspective_param.zn = 3;
  camera.perspective_param.zf = 100.5;
  camera.has_ortho_param = true;
  // The bounds are written in the order bottom, left, right, top and not in the order given here.
  // The distinct values make a swapped pair visible, and whole numbers gain a decimal as in -3.0.
  camera.ortho_param.left = -1;
  camera.ortho_param.right = 2;
  camera.ortho_param.bottom = -3;
  camera.ortho_param.top = 4;
  camera.ortho_param.zn = 5;
  camera.ortho_param.zf = 600;
  camera.has_camera_position = true;
  camera.camera_position.x = 1.5;
  camera.camera_position.y = 2.5;
  camera.camera_position.z = -3.5;
  camera.has_camera_target = true;
  camera.camera_target.has_x = true;
  camera.camera_target.x = 7;
  camera.has_camera_up = true;
  camera.camera_up.has_y = true;
  camera.camera_up.y = -2;
  camera.camera_up.z = 9;  // not flagged: 0
  camera.has_layout_mode = true;
  camera.layout_mode = 2;
  // Only empty target and up vectors: a perspective camera at the defaults.
  smartmap_rec_smartmap_proto_particle_ParticleObject bare = {};
  // An empty target or up vector is still written in full from its defaults once its flag is set.
  // Parts without a flag, such as the scale, the camera position and the layout mode, are missing
  // from the text instead of being filled in.
  bare.has_camera = true;
  bare.camera.has_camera_target = true;
  bare.camera.has_camera_up = true;
  EXPECT_EQ((std::vector<std::string>{
                "{\"frameRate\":0,\"particleType\":0,\"minPitchAngle\":0,\"maxPitchAngle\":0,\"geoLocation\":false,"
                "\"maxParticleCount\":0,\"scale\":{\"x\":0.5,\"y\":2.0,\"z\":4.0},\"isPerspective\":false,"
                "\"perspectiveParam\":{\"fov\":0.25,\"zn\":3.0,\"zf\":100.5},"
                "\"orthoParam\":{\"bottom\":-3.0,\"left\":-1.0,\"right\":2.0,\"top\":4.0,\"zn\":5.0,\"zf\":600.0},"
                "\"cameraPosition\":{\"x\":1.5,\"y\":2.5,\"z\":-3.5},\"cameraTarget\":{\"x\":7.0,\"y\":10.0,\"z\":0.0},"
                "\"cameraUp\":{\"x\":0.0,\"y\":-2.0,\"z\":0.0},\"layoutMode\":2}",
                "{\"frameRate\":0,\"particleType\":0,\"minPitchAngle\":0,\"maxPitchAngle\":0,\"geoLocation\":false,"
                "\"maxParticleCount\":0,\"isPerspective\":true,\"cameraTarget\":{\"x\":0.0,\"y\":10.0,\"z\":0.0},"
                "\"cameraUp\":{\"x\":0.0,\"y\":1.0,\"z\":0.0}}"}),
            ConfigurationsOf([&](KmlParser& parser, CZvSmartMapDataCache* cache) {
              auto record = vitrel::MakeSmart<CZvSmartMapData>(kSmartKindParticle);
              parser.ParserParticleObject(record.Get(), "framed", framed, cache);
              parser.ParserParticleObject(record.Get(), "bare", bare, cache);
            }));
}

}  // namespace
}  // namespace smartmap

namespace smartmap {
namespace {

TEST(DecodeCoordinatesTest, RunningSumsPartsAndTheCurrentPosition) {
  std::vector<uint8_t> bytes = ReadFixture("coordinates");
  SceneRecordTree tree;
  ASSERT_TRUE(tree.Decode(bytes.data(), bytes.size(), nullptr));
  const auto& line = RecordList<smartmap_proto_kml_placemark_Placemark>(tree.file().main_document.placemarks)[0];
  veld::MapDataPoints positions;
  std::vector<std::vector<uint32_t>> parts;
  // A scale of 1.0 leaves the file's units unchanged, so the sums can be compared exactly. Steps
  // of 1000, 2000 and 3 add up to 3000, 6000 and 9 at the third point.
  DecodeCoordinates(line.line_geometry.the_line.the_coordinates, positions, parts, 1.0, KmlCurrentPosition());
  ASSERT_EQ(3u, positions.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(1000.0 * static_cast<double>(i + 1), positions[i].x);
    EXPECT_EQ(2000.0 * static_cast<double>(i + 1), positions[i].y);
    EXPECT_EQ(3.0 * static_cast<double>(i + 1), positions[i].z);
  }
  // The parts hold indexes into the one list of positions, not positions of their own: the first
  // part covers points 0 and 1, the second point 2.
  EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 1}, {2}}), parts) << "bit 0 on the second ends the first part";

  // The sentinel alone, without a position source, stays at the origin;
  // a source answering its own "no position" values is not taken.
  smartmap_rec_Coordinates list = {};
  SceneRecordValues values;
  smartmap_rec_Coordinate coordinate = {};
  // All three fields carry the sentinel, which stands for the current position and is no real
  // place. It must not be scaled and passed on as a coordinate.
  coordinate.longitude = -999999999;
  coordinate.latitude = -999999999;
  coordinate.altitude = -999999999.0;
  values.messages.push_back(&coordinate);
  list.coordinates.values = &values;
  struct Case {
    const char* name;
    KmlCurrentPosition source;
    double x;
  };
  const Case cases[] = {
      {"no source", KmlCurrentPosition(), 0.0},
      {"a position",
       [](std::vector<double>& v) {
         // The answer is taken as it is: x stays 1.5 although the call below scales by 1e-6,
         // because a source already speaks in degrees.
         v = {1.5, 2.5, 3.5};
         return true;
       },
       1.5},
      {"no position answer",
       [](std::vector<double>& v) {
         // The longitude of -180 marks this answer as no position, even though the source returns
         // true and its latitude looks usable.
         v = {-180.0, 10.0, 0.0};
         return true;
       },
       0.0},
      {"two values",
       [](std::vector<double>& v) {
         // A position needs three values, so an answer of two is refused as a whole and the point
         // stays at the origin.
         v = {1.0, 2.0};
         return true;
       },
       0.0},
  };
  for (const Case& c : cases) {
    veld::MapDataPoints out;
    std::vector<std::vector<uint32_t>> outParts;
    DecodeCoordinates(list, out, outParts, 1e-6, c.source);
    // Even when the source gives nothing, the sentinel still yields one point, so the number of
    // points does not depend on the source.
    ASSERT_EQ(1u, out.size()) << c.name;
    EXPECT_EQ(c.x, out[0].x) << c.name;
  }
}

}  // namespace
}  // namespace smartmap

namespace smartmap {
namespace {

TEST(KmlParserTest, ValuesBeyondTheirTargetsAreClampedNotWrapped) {
  Walk walk = Parse("walk_hostile");
  ASSERT_TRUE(walk.parsed);
  SmartStylePtr record = walk.cache->resourceManager()->FindStyleRecord("big");
  ASSERT_TRUE(record);
  ASSERT_EQ(1u, record->styles().size());
  // The size does not fit 32 bits and stops at the largest value. Wrapping would instead turn a
  // huge size into an arbitrary small one.
  EXPECT_EQ(UINT32_MAX, static_cast<CZvSmartLabelStyle*>(record->styles()[0].Get())->m_nFontSize);
  std::vector<veld::PointData*> points = ItemsOf<veld::PointData>(*walk.cache, veld::kMapDataPoint);
  ASSERT_EQ(1u, points.size());
  // The largest 32-bit priority, 2147483647, divided by 1000 gives 2147483.
  EXPECT_EQ(2147483, points[0]->priority) << "the largest priority orders by its thousands";
  std::vector<veld::ModelData*> models = ItemsOf<veld::ModelData>(*walk.cache, veld::kMapDataModel);
  ASSERT_EQ(1u, models.size());
  EXPECT_EQ(UINT64_MAX, models[0]->userValue);
  std::vector<veld::GroundOverlayData*> overlays =
      ItemsOf<veld::GroundOverlayData>(*walk.cache, veld::kMapDataGroundOverlay);
  ASSERT_EQ(1u, overlays.size());
  // This overlay has its opacity of 0.25 from level 0 upwards, unlike the overlay of the style
  // test, which starts at level 5.
  for (float opacity : overlays[0]->levelOpacity) EXPECT_FLOAT_EQ(0.25f, opacity);

  struct Case {
    double value;
    int32_t expected;
  };
  // Converting a double that is out of range, or NaN, to an integer is undefined in C++, so the
  // limits have to be tested before the cast. Values in range lose their fraction towards zero, as
  // -3.7 becomes -3, and NaN gives 0.
  for (const Case& c : {Case{1e20, INT32_MAX}, Case{-1e20, INT32_MIN}, Case{-3.7, -3}, Case{0.0 / 0.0, 0}}) {
    EXPECT_EQ(c.expected, ClampedCast<int32_t>(c.value)) << c.value;
  }
}

}  // namespace
}  // namespace smartmap

namespace smartmap {
namespace {

// A file of one Lottie resource carrying `data` with the given flags.
std::string LottieFile(const std::string& data, bool present, bool unpacked, int32_t size) {
  // The record is built from the inside out: the resource goes into a list, and the list into the
  // file. The size is passed separately from the data, so a caller can state one that differs from
  // the real length.
  fixture::SceneRecordWriter resource;
  resource.Bytes(1, "anim").Bytes(2, data).Bool(3, present).Int(4, size);
  // The field is left out when false, so the packed case also shows that a missing flag means
  // packed.
  if (unpacked) resource.Bool(6, true);
  fixture::SceneRecordWriter list;
  list.Message(1, resource);
  fixture::SceneRecordWriter file;
  file.Int(5, 1).Int(6, 3).Bytes(10, "").Bytes(11, "").Message(12, list);
  return file.bytes();
}

TEST(KmlParserTest, APackedLottieResourceKeepsItsArchivesFirstEntry) {
  std::string package;
  ASSERT_TRUE(bmd::MakeFixtureSmartMapPackage(1, &package));
  struct Case {
    const char* name;
    bool unpacked;
    bool hasText;
  };
  for (const Case& c : {Case{"packed", false, true}, Case{"stored unpacked", true, false}}) {
    // Both cases carry the same package bytes and differ in the flag alone, so any difference in
    // the result comes from how the flag is read.
    const std::string file = LottieFile(package, true, c.unpacked, static_cast<int32_t>(package.size()));
    auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
    KmlParser parser(cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
    // The parser reads straight from the string's buffer, which is why the file is kept in a named
    // variable for the whole call.
    ASSERT_TRUE(parser.Parser(reinterpret_cast<const uint8_t*>(file.data()), static_cast<int32_t>(file.size()), "s"));
    const auto& resources = cache->resourceManager()->resources();
    ASSERT_EQ(1u, resources.count("anim")) << c.name;
    const zrc::MapAsyncData& resource = *resources.at("anim");
    // Packed data ends up as the text of the archive's first entry, with the block left empty.
    // Data stored unpacked goes into the block at its full length, and no text is made from it.
    EXPECT_EQ(c.hasText, resource.json.find("\"layers\"") != std::string::npos) << c.name;
    EXPECT_EQ(c.unpacked ? package.size() : 0u, resource.block.size()) << c.name;
  }
}

TEST(SceneRecordDecoderTest, AFieldBeyondItsByteCapRefusesTheFile) {
  // One byte over the cap is the smallest field that has to be refused. The stated size of 8 does
  // not match the data, but decoding does not compare the two, as the accepted file below shows.
  const std::string file = LottieFile(std::string(SceneRecordLimits::kMaxFieldBytes + 1, 'x'), true, true, 8);
  SceneRecordTree tree;
  std::string error;
  EXPECT_FALSE(tree.Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &error));
  EXPECT_EQ("field bytes cap", error);
  // The same layout with 1024 bytes is accepted, so the refusal above is due to the length and not
  // to the way the file is built.
  const std::string within = LottieFile(std::string(1024, 'x'), true, true, 8);
  EXPECT_TRUE(tree.Decode(reinterpret_cast<const uint8_t*>(within.data()), within.size(), &error)) << error;
}

}  // namespace
}  // namespace smartmap
