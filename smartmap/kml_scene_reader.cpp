// The scene-level readers of the document walk: configuration and package
// scenes, open layers, the camera posture and region, filters with their
// rules, heat points and advert data.
#include <stdlib.h>

#include <string>

#include "qtk/clock.h"
#include "smartmap/kml_parser.h"
#include "smartmap/smart_log.h"
#include "smartmap/smart_scene_records.h"

namespace smartmap {

namespace {

// Scene coordinates and boxes are read in single precision, as written.
double Micro(int32_t value) { return static_cast<double>(static_cast<float>(value) * kCoordinateScale); }

// A box's four edges in the order edge D, edge A, edge C, edge B.
void BoxEdges(int32_t a, int32_t b, int32_t c, int32_t d, double out[4]) {
  // The output order differs from the parameter order: edges a=10, b=20, c=30, d=40 come out as
  // the scaled values of 40, 10, 30, 20. Every box in these readers goes through here, so they all
  // share one layout.
  out[0] = Micro(d);
  out[1] = Micro(a);
  out[2] = Micro(c);
  out[3] = Micro(b);
}

// The fields configuration scenes and package scenes share.
template <typename Record>
void ReadSceneFields(const Record& record, CZvSmartSceneConfigData* scene) {
  // Fields with a presence mark are copied only when present, which keeps the scene's constructed
  // defaults for the rest. The id, the two texts and the bounds are written in every case.
  scene->m_nCurSceneId = record.scene_id;
  if (RecordHas(record.number_as_decimal_text)) {
    // atoi stops at the first character that is no digit, so "12ab" gives 12 and text without a
    // leading number gives 0. Absent text leaves the default instead of 0.
    scene->m_nNumberValue = atoi(RecordString(record.number_as_decimal_text).c_str());
  }
  if (record.has_integer_value) scene->m_nIntegerValue = record.integer_value;
  if (record.has_zoom) scene->m_nZoom = record.zoom;
  if (record.has_minimum_zoom) scene->m_nMinZoom = record.minimum_zoom;
  if (record.has_maximum_zoom) scene->m_nMaxZoom = record.maximum_zoom;
  scene->m_strKey = RecordString(record.key_text);
  scene->m_strName = RecordString(record.name_text);
  if (record.has_flag) scene->m_bAlwaysShow = record.flag;
  if (record.has_second_integer_value) scene->m_nBoundsValue = record.second_integer_value;
  BoxEdges(record.bounds.edge_a, record.bounds.edge_b, record.bounds.edge_c, record.bounds.edge_d, scene->m_geoBounds);
}

// Builds a plain scene without adding it to the cache, because top-level scenes are filed there
// while sub-scenes belong to their package.
vitrel::SmartPtr<CZvSmartSceneConfigData> ConfigScene(const smartmap_rec_ConfigScene& record) {
  auto scene = vitrel::MakeSmart<CZvSmartSceneConfigData>();
  ReadSceneFields(record, scene.Get());
  return scene;
}

// One log line for all three sorts of scene; what names the sort, and the index counts from 0.
void LogScene(const void* parser, const char* what, size_t index, size_t count, const CZvSmartSceneConfigData& scene) {
  SMART_LOGI("[this=%p][%d/%d] %s: %ld, name:%s, key:%s, zoom:%d, minzoom:%d, maxzoom:%d", parser,
             static_cast<int>(index), static_cast<int>(count), what, static_cast<long>(scene.m_nCurSceneId),
             scene.m_strName.c_str(), scene.m_strKey.c_str(), scene.m_nZoom, scene.m_nMinZoom, scene.m_nMaxZoom);
}

// Parsed expression text, or null when absent or rejected.
SmartExprPtr Expression(const smartmap_pb_slot& slot) {
  // Absent text is settled here and never reaches the parser. Callers must expect a null result in
  // either case.
  if (!RecordHas(slot)) return SmartExprPtr();
  return CZvSmartMapExprDataParser().parser(RecordString(slot));
}

}  // namespace

// Stamps the advert data with the time it is built, bringing the clock's microseconds down to
// milliseconds.
CZvSmartMapAdvertData::CZvSmartMapAdvertData() : m_nCreateTime(qtk::WallClockMicros() / 1000) {}

// Files every configuration scene of the list as its own cache entry, in list order.
void KmlParser::ParserConfigScene(const smartmap_rec_smartmap_proto_config_SceneList& list) {
  RecordList<smartmap_rec_ConfigScene> scenes(list.configuration_scenes);
  SMART_LOGI("[this=%p]nSceneSize %d \n", static_cast<void*>(this), static_cast<int>(scenes.size()));
  for (size_t i = 0; i < scenes.size(); ++i) {
    vitrel::SmartPtr<CZvSmartSceneConfigData> scene = ConfigScene(scenes[i]);
    LogScene(this, "SceneId", i, scenes.size(), *scene);
    m_cache->addData(kSmartKindSceneConfig, scene);
  }
}

// Files each package under the same kind as the plain scenes. A consumer tells them apart by
// m_bPackage, which is set before the shared fields are read.
void KmlParser::ParserConfigPackageScene(const smartmap_rec_smartmap_proto_config_SceneList& list) {
  RecordList<smartmap_rec_PackageScene> packages(list.package_scenes);
  SMART_LOGI("[this=%p]nPackageSceneSize %d \n", static_cast<void*>(this), static_cast<int>(packages.size()));
  for (size_t i = 0; i < packages.size(); ++i) {
    const smartmap_rec_PackageScene& record = packages[i];
    auto package = vitrel::MakeSmart<CZvSmartSceneConfigData>();
    package->m_bPackage = true;
    ReadSceneFields(record, package.Get());
    if (record.has_second_flag) package->m_bBoundsFlag = record.second_flag;
    // Weather kind 1 is the one value taken over; any other leaves the default in place.
    if (record.has_weather_kind && record.weather_kind == 1) package->m_nWeatherKind = 1;
    if (record.has_weather_codes) {
      // Each entry pairs a scene id with its list of weather codes, and the pairs keep their
      // record order. An entry without codes is kept with an empty list.
      for (const smartmap_rec_SceneWeatherEntry& entry :
           RecordList<smartmap_rec_SceneWeatherEntry>(record.weather_codes.entries)) {
        SmartWeatherScene weather;
        weather.sceneId = entry.scene_id;
        for (int64_t code : RecordIntegers(entry.weather_codes)) {
          // Codes are read as 64-bit integers and narrowed to 32 bits for storage.
          weather.weatherCodes.push_back(static_cast<int32_t>(code));
        }
        package->m_vecSceneItems.push_back(std::move(weather));
      }
    }
    LogScene(this, "PackageSceneId", i, packages.size(), *package);
    RecordList<smartmap_rec_ConfigScene> subScenes(record.sub_scenes);
    SMART_LOGI("[this=%p]PackageSceneId %ld, nSubSceneSize %d \n", static_cast<void*>(this),
               static_cast<long>(package->m_nCurSceneId), static_cast<int>(subScenes.size()));
    for (size_t j = 0; j < subScenes.size(); ++j) {
      // Sub-scenes hang on their package and get no cache entry of their own, so they are reached
      // through it.
      vitrel::SmartPtr<CZvSmartSceneConfigData> sub = ConfigScene(subScenes[j]);
      LogScene(this, "SubSceneId", j, subScenes.size(), *sub);
      package->m_vecSubScenes.push_back(sub);
    }
    // Comes last, once weather entries and sub-scenes are attached, so the cache receives a
    // complete package.
    m_cache->addData(kSmartKindSceneConfig, package);
  }
}

// Files each open layer with its id and its two texts unparsed; nothing here looks inside the
// configuration or the style.
void KmlParser::ParserOpenlayerList(const smartmap_rec_smartmap_proto_openlayer_openlayerList& list) {
  RecordList<smartmap_rec_OpenLayer> layers(list.open_layers);
  for (const smartmap_rec_OpenLayer& record : layers) {
    auto layer = vitrel::MakeSmart<CZvSmartMapOpenLayerData>();
    layer->m_nLayerId = record.layer_id;
    layer->m_strConfig = RecordString(record.configuration_text);
    layer->m_strStyle = RecordString(record.style_text);
    // The texts are configuration documents: their lengths are logged.
    SMART_LOGI("[this=%p]openlayer layerID = %d config = %d bytes style = %d bytes \n", static_cast<void*>(this),
               layer->m_nLayerId, static_cast<int>(layer->m_strConfig.size()),
               static_cast<int>(layer->m_strStyle.size()));
    m_cache->addData(kSmartKindOpenLayer, layer);
  }
  SMART_LOGI("[this=%p]openlayer Size %d \n", static_cast<void*>(this), static_cast<int>(layers.size()));
}

// Gathers camera and region into a single posture entry. Since a missing value leaves its field at
// the default, each value taken sets a bit in the flags, and a reader must test the bit before
// trusting the field.
void KmlParser::ParserPostureData(const smartmap_proto_kml_Document& document) {
  // With neither part in the document no entry is added, so consumers never see a posture whose
  // source was missing altogether.
  if (!document.has_camera_posture && !document.has_region_of_the_posture) return;
  auto posture = vitrel::MakeSmart<CZvSmartMapPostureData>();
  // Collects the bits of both blocks. A document whose camera holds just a zoom level ends with
  // kPostureZoomLevel alone.
  int32_t flags = 0;
  if (document.has_camera_posture) {
    const smartmap_rec_ViewPosture& view = document.camera_posture;
    if (view.has_camera && view.camera.has_projection_centre) {
      // Scaled in double and narrowed to float afterwards, whereas Micro turns the integer into a
      // float before scaling. The last digits of the two can differ.
      posture->m_projectionCenter[0] = static_cast<float>(view.camera.projection_centre.x * 1e-6);
      posture->m_projectionCenter[1] = static_cast<float>(view.camera.projection_centre.y * 1e-6);
      flags |= kPostureProjectionCenter;
    }
    // The overview area is independent of the projection centre: either can be present without the
    // other, and each has its own bit.
    if (view.has_camera && view.camera.has_overview_area) {
      const smartmap_rec_IntBox& box = view.camera.overview_area;
      BoxEdges(box.edge_a, box.edge_b, box.edge_c, box.edge_d, posture->m_overviewArea);
      flags |= kPostureOverviewArea;
    }
    if (view.has_zoom_level) {
      posture->m_fZoomLevel = static_cast<float>(view.zoom_level);
      flags |= kPostureZoomLevel;
    }
    // The map centre is all or nothing. With longitude and latitude but no altitude, nothing is
    // stored and the bit stays clear, so no half-filled centre is passed on.
    if (view.has_map_centre_longitude && view.has_map_centre_latitude && view.has_map_centre_altitude) {
      posture->m_mapCenter[0] = Micro(view.map_centre_longitude);
      posture->m_mapCenter[1] = Micro(view.map_centre_latitude);
      posture->m_mapCenter[2] = Micro(view.map_centre_altitude);
      flags |= kPostureMapCenter;
    }
    if (view.has_pitch_angle) {
      posture->m_fPitchAngle = static_cast<float>(view.pitch_angle);
      flags |= kPosturePitchAngle;
    }
    if (view.has_roll_angle) {
      posture->m_fRollAngle = static_cast<float>(view.roll_angle);
      flags |= kPostureRollAngle;
    }
    SMART_LOGI(
        "[this=%p]has_camera has_vieweroptions: %d, has_zoom: %d, has_longitude: %d, has_heading: %d, "
        "has_tilt: %d \n",
        static_cast<void*>(this), view.has_camera, view.has_zoom_level, view.has_map_centre_longitude,
        view.has_pitch_angle, view.has_roll_angle);
  }
  if (document.has_region_of_the_posture) {
    // The region's box is taken as soon as the region is present, while its two zoom limits each
    // need their own mark and set their own bit.
    const smartmap_rec_IntBox& box = document.region_of_the_posture.region_box_and_zoom;
    BoxEdges(box.edge_a, box.edge_b, box.edge_c, box.edge_d, posture->m_regionBox);
    flags |= kPostureRegion;
    if (box.has_minimum_zoom) {
      posture->m_fRegionMinZoom = static_cast<float>(box.minimum_zoom);
      flags |= kPostureRegionMinZoom;
    }
    if (box.has_maximum_zoom) {
      posture->m_fRegionMaxZoom = static_cast<float>(box.maximum_zoom);
      flags |= kPostureRegionMaxZoom;
    }
    SMART_LOGI("[this=%p]has_region minzoom:%f, maxzoom: %f \n", static_cast<void*>(this), posture->m_fRegionMinZoom,
               posture->m_fRegionMaxZoom);
  }
  // The bits are stored before the entry goes to the cache, so whoever receives it can already
  // tell which fields count.
  posture->m_ePostureAttribute = flags;
  m_cache->addData(kSmartKindPosture, posture);
  SMART_LOGI("[this=%p]m_ePostureAttribute: %d \n", static_cast<void*>(this), flags);
}

// Files each filter with its optional condition and its rules. The scene key serves the log lines
// and is not stored on the filter.
void KmlParser::ParserFilterList(const smartmap_proto_kml_Document& document, const std::string& sceneKey) {
  RecordList<smartmap_rec_Filter> filters(document.filters);
  for (size_t i = 0; i < filters.size(); ++i) {
    const smartmap_rec_Filter& record = filters[i];
    auto filter = vitrel::MakeSmart<CZvSmartMapFilterData>();
    filter->m_nFilterId = record.filter_id;
    filter->m_nScope = record.scope;
    filter->m_nLayerType = record.layer_type;
    // Two fields keep three cases apart: no initial validity given, given as true, and given as
    // false.
    if (record.has_initial_validity) {
      filter->m_bHasInitValid = true;
      filter->m_bInitValid = record.initial_validity;
    }
    filter->m_strName = RecordString(record.name);
    if (RecordHas(record.condition_expression)) {
      // The rule object is made whenever condition text is present, but the expression inside is
      // null if the text was rejected. A non-null m_condition alone does not prove a usable
      // condition.
      filter->m_condition = std::make_unique<CZvSmartMapFilterRule>();
      filter->m_condition->m_condition = Expression(record.condition_expression);
    }
    // The record's layer_id appears in this log line but is not copied to the filter.
    SMART_LOGI(
        "[this=%p]sceneKey: %s, [%d] Id: %u, scope: %d, layerType: %d, layerId: %d, name: %s, "
        "has_initvalid: %d, initValid: %d, condition: %d bytes\n",
        static_cast<void*>(this), sceneKey.c_str(), static_cast<int>(i), filter->m_nFilterId, filter->m_nScope,
        filter->m_nLayerType, record.layer_id, filter->m_strName.c_str(), filter->m_bHasInitValid, filter->m_bInitValid,
        static_cast<int>(RecordText(record.condition_expression).size()));
    RecordList<smartmap_rec_FilterRule> rules(record.rules);
    for (size_t r = 0; r < rules.size(); ++r) {
      auto rule = std::make_unique<CZvSmartMapFilterRule>();
      // Any of the three expressions may be null. The rule is kept even so, which keeps rule
      // indexes equal to those in the record and in the log.
      rule->m_action = Expression(rules[r].action_text);
      rule->m_condition = Expression(rules[r].condition_text);
      rule->m_expression = Expression(rules[r].expression_text);
      SMART_LOGI("[this=%p]sceneKey: %s, ruleIndex: %d, condition: %d, expr: %d, action: %d bytes\n",
                 static_cast<void*>(this), sceneKey.c_str(), static_cast<int>(r),
                 static_cast<int>(RecordText(rules[r].condition_text).size()),
                 static_cast<int>(RecordText(rules[r].expression_text).size()),
                 static_cast<int>(RecordText(rules[r].action_text).size()));
      filter->m_rules.push_back(std::move(rule));
    }
    m_cache->addData(kSmartKindFilter, filter);
  }
  SMART_LOGI("[this=%p]ParserFilterList sceneKey: %s, nCount: %d \n", static_cast<void*>(this), sceneKey.c_str(),
             static_cast<int>(filters.size()));
}

// Splits the heat data into one cache entry per point. The heat map's id is logged but not passed
// to the points.
void KmlParser::ParserHeatData(const smartmap_proto_kml_Document& document) {
  if (!document.has_heat_data) return;
  RecordList<smartmap_rec_HeatPoint> points(document.heat_data.points);
  for (const smartmap_rec_HeatPoint& point : points) ParserOneHeat(point);
  SMART_LOGI("[this=%p]heatMap:%d dataNum:%d\n", static_cast<void*>(this), document.heat_data.heat_map_id,
             static_cast<int>(points.size()));
}

// Builds one heat point. A point without a position, or whose position cannot be found, is still
// filed, so consumers must be ready for a point without geometry.
void KmlParser::ParserOneHeat(const smartmap_rec_HeatPoint& point) {
  auto heat = vitrel::MakeSmart<CZvSmartMapHeatPointData>();
  if (point.has_minimum_zoom) heat->m_display.m_nDisplayMinZoom = point.minimum_zoom;
  if (point.has_maximum_zoom) heat->m_display.m_nDisplayMaxZoom = point.maximum_zoom;
  if (point.has_weight) heat->m_nWeight = static_cast<int32_t>(point.weight);
  // The signed value is reinterpreted as unsigned, so -1 becomes the largest 64-bit key.
  if (point.has_v_64_bit_value) heat->m_nHeatStyleKey = static_cast<uint64_t>(point.v_64_bit_value);
  if (point.has_position) {
    veld::MapDataPoint position;
    if (FirstPosition(point.position.the_coordinates, m_currentPosition, position)) {
      SmartGeometryPtr geometry = createGeometry(kGeometryPoint);
      // The static_cast relies on createGeometry returning a SmartPointGeometry for
      // kGeometryPoint; the kind asked for and the type cast to must change together.
      auto* at = static_cast<SmartPointGeometry*>(geometry.Get());
      at->coordinate = {position.x, position.y, position.z};
      heat->m_pGeometry = geometry;
    }
  }
  m_cache->addData(kSmartKindHeatPoint, heat);
}

// Yields the first position of a list, either the resolved current position or the first decoded
// coordinate. Callers should use out only when the result is true.
bool FirstPosition(const smartmap_rec_Coordinates& list, const KmlCurrentPosition& currentPosition,
                   veld::MapDataPoint& out) {
  RecordList<smartmap_rec_Coordinate> coordinates(list.coordinates);
  // This check must come first, because the test for a current position reads element 0.
  if (coordinates.empty()) return false;
  // A current position that cannot be resolved fails the decode.
  if (IsCurrentPosition(coordinates[0])) return ResolveCurrentPosition(currentPosition, out);
  veld::MapDataPoints positions;
  std::vector<std::vector<uint32_t>> parts;
  // Decodes the whole list although just its first position is used; the part boundaries are
  // collected because the call needs somewhere to put them.
  DecodeCoordinates(list, positions, parts, kCoordinateScale, currentPosition);
  // A list with records can still decode to no positions, and front() on an empty list would be
  // undefined.
  if (positions.empty()) return false;
  out = positions.front();
  return true;
}

// Copies the advert tree from items down to groups and their entries, building each level in full
// before it joins its parent. The whole tree then goes to the cache in one call.
void KmlParser::ParserAdvertData(const smartmap_proto_kml_Document& document) {
  if (!document.has_advert_data) return;
  const smartmap_rec_AdvertData& record = document.advert_data;
  auto advert = vitrel::MakeSmart<CZvSmartMapAdvertData>();
  for (std::string_view url : RecordTexts(record.advert_urls)) advert->m_vecUrls.emplace_back(url);
  for (const smartmap_rec_AdvertItem& itemRecord : RecordList<smartmap_rec_AdvertItem>(record.items)) {
    auto item = vitrel::MakeSmart<CZvSmartMapAdvertItem>();
    item->m_nItemId = itemRecord.item_id;
    if (itemRecord.has_v_64_bit_value) item->m_nValue64 = itemRecord.v_64_bit_value;
    if (itemRecord.has_item_flag_value) item->m_nFlagValue = itemRecord.item_flag_value;
    // Missing zoom limits are replaced by fixed bounds, kAdvertMinZoom and 20, so an item always
    // leaves here with both set.
    item->m_nMinZoom = itemRecord.has_minimum_zoom ? itemRecord.minimum_zoom : kAdvertMinZoom;
    item->m_nMaxZoom = itemRecord.has_maximum_zoom ? itemRecord.maximum_zoom : 20;
    item->m_nItemValue = itemRecord.has_item_value ? itemRecord.item_value : 0;
    for (const smartmap_rec_AdvertGroup& groupRecord : RecordList<smartmap_rec_AdvertGroup>(itemRecord.groups)) {
      SmartAdvertGroup group;
      group.name = RecordString(groupRecord.group_name);
      group.valueA = groupRecord.group_value_a;
      group.valueB = groupRecord.group_value_b;
      // A missing third value becomes -1, which keeps it apart from a stored 0. The first two are
      // copied without a presence check.
      group.valueC = groupRecord.has_group_value_c ? groupRecord.group_value_c : -1;
      for (const smartmap_rec_AdvertEntry& entryRecord : RecordList<smartmap_rec_AdvertEntry>(groupRecord.entries)) {
        SmartAdvertEntry entry;
        entry.text1 = RecordString(entryRecord.entry_text_1);
        entry.text2 = RecordString(entryRecord.entry_text_2);
        entry.value = entryRecord.has_entry_value ? entryRecord.entry_value : 0;
        entry.value64 = entryRecord.has_entry_64_bit_value ? entryRecord.entry_64_bit_value : 0;
        // An entry's flag is on unless the record turns it off, while its two missing numbers
        // become 0.
        entry.flag = !entryRecord.has_entry_flag || entryRecord.entry_flag;
        entry.text4 = RecordString(entryRecord.entry_text_4);
        entry.text3 = RecordString(entryRecord.entry_text_3);
        if (entryRecord.has_position) {
          RecordList<smartmap_rec_Coordinate> at(entryRecord.position.the_coordinates.coordinates);
          if (!at.empty()) {
            entry.hasPosition = true;
            // Uses the first coordinate and ignores any others. Longitude and latitude are scaled,
            // the altitude is copied unscaled, and current positions are not resolved here as they
            // are for heat points.
            entry.position = {Micro(at[0].longitude), Micro(at[0].latitude), at[0].altitude};
          }
        }
        for (const smartmap_rec_EventBinding& pair :
             RecordList<smartmap_rec_EventBinding>(entryRecord.entry_properties)) {
          // A repeated property name overwrites the earlier value, so the last one wins, the
          // reverse of the pairs in a style map.
          entry.properties[RecordString(pair.event_name)] = RecordString(pair.parameter);
        }
        group.entries.push_back(std::move(entry));
      }
      item->m_vecGroups.push_back(std::move(group));
    }
    for (const smartmap_rec_AdvertTag& tag : RecordList<smartmap_rec_AdvertTag>(itemRecord.tags)) {
      // Every tag is kept, with 0 for a missing value.
      item->m_vecTags.push_back({RecordString(tag.tag_text), tag.has_tag_value ? tag.tag_value : 0});
    }
    advert->m_vecItems.push_back(item);
  }
  SMART_LOGI("[this=%p]adUrlCount:%d, itemCount:%d\n", static_cast<void*>(this),
             static_cast<int>(advert->m_vecUrls.size()), static_cast<int>(advert->m_vecItems.size()));
  // The advert data has its own setter instead of joining the entries filed by kind, and it is set
  // even when it holds no urls or items.
  m_cache->setAdvertData(advert);
}

}  // namespace smartmap
