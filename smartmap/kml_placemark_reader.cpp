// The placemark readers of the scene record walk: the record of each
// placemark, its common properties and the point, line, area, line-surface
// and ground-overlay items built from its geometry.
#include <math.h>

#include <algorithm>
#include <sstream>

#include "map_base/core/keys/base36.h"
#include "smartmap/kml_parser.h"
#include "smartmap/kml_placemark_types.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

// The record value that marks no rank.
constexpr float kRankNone = kNoRank;
// The suborder is a priority modulo 1000, so dividing it by this gives a fraction below 1 that can
// be added to an order without reaching the next whole number.
constexpr float kSubOrderScale = 1000.0f;
// Property names kept off line placemarks, and the event names of the
// smart-map events.
constexpr char kLineLabelProperty[] = "smart_value_lineLabel_";
// Matched anywhere in an event name, not only at its start, so "my_smart_tap" also counts as a
// smart-map event.
constexpr char kSmartEventMark[] = "smart_";

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The first coordinate of a list, at 1e-6 degree.
veld::MapDataPoints Positions(const smartmap_rec_Coordinates& list, double scale,
                              std::vector<std::vector<uint32_t>>* partsOut, const KmlCurrentPosition& current) {
  // The whole list is decoded at the caller's scale, not just its first coordinate. An empty
  // result is possible, so callers have to check before they take the front element.
  veld::MapDataPoints positions;
  std::vector<std::vector<uint32_t>> parts;
  DecodeCoordinates(list, positions, parts, scale, current);
  // The part indexes are handed over only on request. The polygon reader asks for them, while
  // points, lines and line pairs pass null and drop them.
  if (partsOut != nullptr) *partsOut = std::move(parts);
  return positions;
}

// Empty pieces between commas are kept but a trailing one is not: "a,,b" gives "a", "" and "b",
// "a," gives only "a", and an empty text gives no pieces. Spaces around a piece stay in it.
std::vector<std::string> SplitAtComma(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  std::istringstream in(text);
  while (std::getline(in, piece, ',')) pieces.push_back(piece);
  return pieces;
}

}  // namespace

// The point, line, polygon and line-pair readers call this right after making their item, so a
// value they set afterwards, such as the fixed priority of a point, replaces the one copied here.
// The record has to be complete by then, since later changes to it do not reach the item.
void KmlParser::CopyCommonFields(veld::MapData* item, const CZvSmartMapData* record) const {
  item->placemarkId = record->m_strPlacemarkId;
  item->secondaryId = record->m_strSecondaryId;
  item->featureCode = record->m_strFeatureCode;
  item->extInfo = record->m_strExtInfo;
  // Only the whole part of the order survives. A rank fraction added by DisplayOrder is lost here:
  // an order of 12.345 becomes priority 12.
  item->priority = static_cast<int32_t>(RecordOrder(record));
  item->userValue = record->m_display.m_nUserValue;
  item->setZoomRange(record->m_display.m_nDisplayMinZoom, record->m_display.m_nDisplayMaxZoom);
  item->styleKey = record->m_nStyleKey;
  item->styleState = record->m_nStyleState;
  item->displayFlag = record->m_nDisplayFlag;
  item->tracked = record->m_display.m_bTracked != 0;
  item->clickable = record->m_bClickable;
}

// Items go into the parser's own cache in file order. The logged count is the number of records in
// the list, including those that ParserOnePlacemark skips.
void KmlParser::ParserPlacemark(const smartmap_proto_kml_Document& document) {
  RecordList<smartmap_proto_kml_placemark_Placemark> placemarks(document.placemarks);
  for (const smartmap_proto_kml_placemark_Placemark& placemark : placemarks) {
    ParserOnePlacemark(placemark, m_cache, m_cache->resourceManager());
  }
  SMART_LOGI("[this=%p]nPlacemarkCount %d \n", static_cast<void*>(this), static_cast<int>(placemarks.size()));
}

// Picks the record type from the first content found, so the order of the tests decides when a
// placemark carries several: a single point wins over a line, and any single geometry wins over a
// multi geometry or an object. Null tells the caller to skip the placemark. The switch in
// ParserOnePlacemark reads the same fields and has to stay in step with this chain.
vitrel::SmartPtr<CZvSmartMapData> KmlParser::CreatePlacemarkData(
    const smartmap_proto_kml_placemark_Placemark& placemark) {
  int32_t kind = kSmartKindNone;
  const smartmap_rec_MultiGeometry& multi = placemark.multi_geometry;
  if (placemark.has_point_geometry) {
    kind = kSmartKindPoint;
  } else if (placemark.has_line_geometry) {
    kind = kSmartKindLine;
  } else if (placemark.has_polygon_geometry) {
    kind = kSmartKindPolygon;
  } else if (placemark.has_line_pair_geometry) {
    kind = kSmartKindLineSurface;
  } else if (placemark.has_multi_geometry) {
    // The first non-empty list sets the kind of the whole placemark and the other lists are not
    // read: two points and one line give a point record, and the line is dropped.
    if (!RecordList<smartmap_rec_smartmap_proto_kml_geometry_Point>(multi.points).empty()) {
      kind = kSmartKindPoint;
    } else if (!RecordList<smartmap_rec_LineStringGeometry>(multi.lines).empty()) {
      kind = kSmartKindLine;
    } else if (!RecordList<smartmap_rec_Polygon>(multi.polygons).empty()) {
      kind = kSmartKindPolygon;
    } else if (!RecordList<smartmap_rec_LinePair>(multi.line_pairs).empty()) {
      kind = kSmartKindLineSurface;
    } else {
      // A multi geometry with four empty lists ends the search, so a Lottie object or light in the
      // same placemark is not considered.
      return vitrel::SmartPtr<CZvSmartMapData>();
    }
  } else if (placemark.has_lottie_object) {
    kind = kSmartKindLottie;
  } else if (placemark.has_particle_object) {
    kind = kSmartKindParticle;
  } else if (placemark.has_skeleton_object) {
    kind = kSmartKindSkeleton;
  } else if (placemark.has_light) {
    kind = kSmartKindLight;
  } else if (placemark.has_v_3d_model) {
    kind = kSmartKindModel;
  } else if (RecordHas(placemark.text_payload)) {
    // A text needs its own record class because ParserOnePlacemark casts the record to it to store
    // the name and payload. The object reference below follows the same pattern.
    return vitrel::MakeSmart<CZvSmartMapTextData>();
  } else if (placemark.has_ground_overlay) {
    kind = kSmartKindGroundOverlay;
  } else if (placemark.has_object_reference) {
    return vitrel::MakeSmart<CZvSmartMapObjectRefData>();
  } else {
    return vitrel::SmartPtr<CZvSmartMapData>();
  }
  return vitrel::MakeSmart<CZvSmartMapData>(kind);
}

// Without a usable rank, the order and suborder stay as PriorityOrder gives them. With priority
// 12345 and rank 7, the order is the table entry of 12 plus 0.345 and the suborder becomes 7, so
// the rank takes over the finer place and the old suborder still counts inside the order.
void DisplayOrder(SmartDisplayRecord& display, int32_t priority, bool hasRank, float rank) {
  PriorityOrder(priority, display.m_fOrder, display.m_fSubOrder);
  // A missing rank is stored as the no-rank mark, which the strict upper bound below rejects. A
  // rank of zero or less is stored as it is but does not change the order either.
  display.m_fRank = hasRank ? rank : kRankNone;
  if (display.m_fRank > 0.0f && display.m_fRank < kRankNone) {
    // The old suborder has to be added before the next line overwrites it with the rank.
    display.m_fOrder += display.m_fSubOrder / kSubOrderScale;
    display.m_fSubOrder = display.m_fRank;
  }
}

// Events are keyed by name within their map, so when a name occurs twice the later parameter
// replaces the earlier one.
void ReadEvents(CZvSmartMapData* record, const smartmap_pb_slot& bindings) {
  for (const smartmap_rec_EventBinding& event : RecordList<smartmap_rec_EventBinding>(bindings)) {
    const std::string name = RecordString(event.event_name);
    const std::string parameter = RecordString(event.parameter);
    SMART_LOGI("[this=%p]event name = %s, parameter = %s", static_cast<void*>(record), name.c_str(), parameter.c_str());
    (Contains(name, kSmartEventMark) ? record->m_mapSmartEvents : record->m_mapEvents)[name] = parameter;
  }
}

// Fills the record with what does not depend on the geometry. The record's kind has to be set
// already, because the property loop filters by it, and the geometry readers have to run later,
// because they copy these values into their items.
void KmlParser::ParserOnePlacemarkForProperty(CZvSmartMapData* record,
                                              const smartmap_proto_kml_placemark_Placemark& placemark) {
  SmartDisplayRecord& display = record->m_display;
  // An absent limit falls back to its own default, 3 or 20, independently of the other. A file
  // that sets only a minimum of 15 gives the range 15 to 20.
  display.m_nDisplayMinZoom = placemark.has_minimum_zoom ? placemark.minimum_zoom : 3;
  display.m_nDisplayMaxZoom = placemark.has_maximum_zoom ? placemark.maximum_zoom : 20;
  DisplayOrder(display, placemark.priority, placemark.has_rank, placemark.rank);
  display.m_nUserValue = placemark.has_v_64_bit_user_value ? placemark.v_64_bit_user_value : 0;
  // Tracking is on unless the file turns it off: an absent field counts as 1, and only a present
  // false value gives 0.
  display.m_bTracked = (!placemark.has_tracked || placemark.tracked) ? 1 : 0;
  record->m_strPlacemarkId = RecordString(placemark.placemark_id);
  record->m_strSecondaryId = RecordString(placemark.secondary_id_text);
  for (const smartmap_rec_KeyValue& pair : RecordList<smartmap_rec_KeyValue>(placemark.properties)) {
    const std::string name = RecordString(pair.name);
    // Line label values are dropped before they are read, for line records only; a point keeps a
    // property of the same name. The match is anywhere in the name, so numbered or prefixed
    // variants are dropped too.
    if (record->m_nKind == kSmartKindLine && Contains(name, kLineLabelProperty)) continue;
    const std::string value = RecordString(pair.value);
    record->m_mapProperties[name] = value;
    SMART_LOGI("[this=%p]propertyName = %s, propertyValue = %s", static_cast<void*>(this), name.c_str(), value.c_str());
  }
  ReadEvents(record, placemark.event_bindings);
  if (placemark.has_display_flag_byte) record->m_nDisplayFlag = static_cast<uint16_t>(placemark.display_flag_byte);
  if (placemark.has_bounding_box) {
    const smartmap_rec_LatLonBox& box = placemark.bounding_box;
    // The letters are not in storage order: d, a, c, b is the sequence that the ground overlay
    // readers take as west, south, east and north.
    const int32_t edges[4] = {box.edge_d, box.edge_a, box.edge_c, box.edge_b};
    for (int i = 0; i < 4; ++i) {
      // The edges end up as whole degrees, cut toward zero: 39912345 gives 39 and -500000 gives 0.
      record->m_bbox.edges[i] = static_cast<int64_t>(static_cast<float>(edges[i]) * kCoordinateScale);
    }
  }
  // For a point, the first two texts become the numeric code and the text list, and the third is
  // passed on as its extra text.
  record->m_strExtra[0] = RecordString(placemark.extra_text_1);
  record->m_strExtra[1] = RecordString(placemark.extra_text_2);
  record->m_strExtra[2] = RecordString(placemark.extra_text_3);
}

// Reads one placemark in a fixed sequence: resolve the style, create the record, fill it, then
// build items by its kind. The record acts as a template that the geometry readers copy from, so
// every shared field has to be set before the switch.
void KmlParser::ParserOnePlacemark(const smartmap_proto_kml_placemark_Placemark& placemark, CZvSmartMapDataCache* cache,
                                   CZvSmartMapResourceManager* manager) {
  if (cache == nullptr || manager == nullptr) return;
  const std::string name = RecordString(placemark.name);
  const std::string styleUrl = RecordString(placemark.style_url);
  SMART_LOGI(
      "[this=%p]placemarkId:%s, name:%s featureCode:%s, priority:%d, rank:%f, styleUrl:%s, styleKey:%ld, "
      "minZoom:%d, maxZoom:%d, clickable:%d, styleState:%d, tracked:%d",
      static_cast<void*>(this), RecordString(placemark.placemark_id).c_str(), name.c_str(),
      RecordString(placemark.feature_code).c_str(), placemark.priority, placemark.rank, styleUrl.c_str(),
      static_cast<long>(placemark.style_key), placemark.minimum_zoom, placemark.maximum_zoom, placemark.clickable,
      MapStyleState(placemark.style_state), placemark.tracked);
  uint64_t styleKey = 0;
  // The two ways of naming a style exclude each other. By URL, the key is computed from the text
  // and has to resolve; otherwise the number in the file is taken without a lookup here.
  if (m_styleByUrl) {
    styleKey = SmartStyleKey(styleUrl);
    std::vector<SmartStylePtr> styles;
    manager->FindStyleRecords(styleKey, kNormalStylePair, styles);
    // A placemark whose style has no "normal" entry leaves no record and no item. Styles therefore
    // have to be in the resource manager before placemarks are read.
    if (styles.empty()) return;
  }
  vitrel::SmartPtr<CZvSmartMapData> record = CreatePlacemarkData(placemark);
  if (!record) return;
  record->m_strFeatureCode = RecordString(placemark.feature_code);
  if (m_styleByUrl) {
    record->m_nStyleKey = static_cast<int64_t>(styleKey);
  } else if (placemark.has_style_key) {
    record->m_nStyleKey = placemark.style_key;
  }
  // An absent field keeps the state the record was created with, which is not the same as mapping
  // a zero. The clickable flag is handled the same way.
  if (placemark.has_style_state) record->m_nStyleState = MapStyleState(placemark.style_state);
  ParserOnePlacemarkForProperty(record.Get(), placemark);
  if (placemark.has_clickable) record->m_bClickable = placemark.clickable;
  if (RecordHas(placemark.extension_info)) {
    record->m_strExtInfo = RecordString(placemark.extension_info);
    SMART_LOGI("[this=%p]extInfo=%s", static_cast<void*>(this), record->m_strExtInfo.c_str());
  }
  const smartmap_rec_MultiGeometry& multi = placemark.multi_geometry;
  switch (record->m_nKind) {
    case kSmartKindPoint:
      if (placemark.has_point_geometry) {
        ParserPoint(record.Get(), name, placemark.point_geometry, cache);
      } else {
        // Each point becomes an item of its own, and all of them carry the same placemark id,
        // name, events and properties from the one record.
        for (const auto& point : RecordList<smartmap_rec_smartmap_proto_kml_geometry_Point>(multi.points)) {
          ParserPoint(record.Get(), name, point, cache);
        }
      }
      break;
    case kSmartKindLine: {
      // Unlike points, the lines of a multi geometry are gathered first, so that they become the
      // parts of a single item. Polygons are treated the same way.
      std::vector<const smartmap_rec_LineStringGeometry*> lines;
      if (placemark.has_line_geometry) {
        lines.push_back(&placemark.line_geometry);
      } else {
        for (const auto& line : RecordList<smartmap_rec_LineStringGeometry>(multi.lines)) lines.push_back(&line);
      }
      ParserLine(record.Get(), lines, cache);
      break;
    }
    case kSmartKindPolygon: {
      std::vector<const smartmap_rec_Polygon*> polygons;
      if (placemark.has_polygon_geometry) {
        polygons.push_back(&placemark.polygon_geometry);
      } else {
        for (const auto& polygon : RecordList<smartmap_rec_Polygon>(multi.polygons)) polygons.push_back(&polygon);
      }
      ParserPolygon(record.Get(), polygons, cache);
      break;
    }
    case kSmartKindLineSurface:
      if (placemark.has_line_pair_geometry) {
        ParserLinePair(record.Get(), placemark.line_pair_geometry, cache);
      } else {
        // Line pairs follow the points: one item for each pair.
        for (const auto& pair : RecordList<smartmap_rec_LinePair>(multi.line_pairs)) {
          ParserLinePair(record.Get(), pair, cache);
        }
      }
      break;
    case kSmartKindGroundOverlay:
      ParserPlacemarkGroundOverlay(record.Get(), placemark.ground_overlay, cache);
      break;
    case kSmartKindLottie:
      ParserLottieObject(record.Get(), name, placemark.lottie_object, cache);
      break;
    case kSmartKindParticle:
      ParserParticleObject(record.Get(), name, placemark.particle_object, cache);
      break;
    case kSmartKindSkeleton:
      ParserSkeletonObject(record.Get(), name, placemark.skeleton_object);
      break;
    case kSmartKindModel:
      ParserOneModel(placemark.v_3d_model, record.Get(), cache);
      break;
    case kSmartKindLight:
      ParserOneLight(placemark.light, cache, record.Get());
      break;
    case kSmartKindText: {
      auto* text = static_cast<CZvSmartMapTextData*>(record.Get());
      text->m_strName = name;
      text->m_strPayload = RecordString(placemark.text_payload);
      // A text builds no map item; the record itself is stored in the cache under its kind.
      cache->addData(kSmartKindText, record);
      break;
    }
    case kSmartKindObjectReference: {
      auto* reference = static_cast<CZvSmartMapObjectRefData*>(record.Get());
      reference->m_nObjectId = placemark.object_reference.referenced_object_id;
      // Only a flag of exactly 1 marks a reference; any other value leaves it false.
      reference->m_bReference = placemark.object_reference.flag == 1;
      cache->m_references.push_back(record);
      break;
    }
    default:
      break;
  }
}

// Builds one point item. Of the geometry readers here, this is the one that also carries over the
// name, events and properties of the record.
void KmlParser::ParserPoint(CZvSmartMapData* record, const std::string& name,
                            const smartmap_rec_smartmap_proto_kml_geometry_Point& point, CZvSmartMapDataCache* cache) {
  auto item = vitrel::MakeSmart<veld::PointData>();
  CopyCommonFields(item.Get(), record);
  item->setName(name);
  // Files with numeric style keys draw their points at one common order, 400, in place of the
  // order derived from the priority. This has to follow CopyCommonFields, which would otherwise
  // overwrite it.
  if (!m_styleByUrl) {
    item->priority = static_cast<int32_t>(kNumberKeyedPointOrder);
    item->contextRef = m_contextRef;
  }
  item->smartEvents = record->m_mapSmartEvents;
  item->events = record->m_mapEvents;
  item->properties = record->m_mapProperties;
  item->extraText = record->m_strExtra[2];
  // The code and the list belong together: if either text is empty, neither is set.
  if (!record->m_strExtra[0].empty() && !record->m_strExtra[1].empty()) {
    item->numericCode = maco::DecodeBase36(record->m_strExtra[0].c_str());
    item->textList = SplitAtComma(record->m_strExtra[1]);
  }
  item->points = Positions(point.the_coordinates, kCoordinateScale, nullptr, m_currentPosition);
  // A point without a decoded position is still added below; it just gets no position, projection
  // or service.
  if (!item->points.empty()) {
    item->position = item->points.front();
    if (m_service) {
      m_service->position(item->projected, item->position, item->position.z);
      item->service = m_service;
    }
  }
  // The log shows the 64-bit style key as its low and high halves: 0x0000000200000005 prints as
  // [5, 2]. Going through unsigned keeps a negative key from spreading its sign in the shift.
  SMART_LOGI("[this=%p]wp_debug name: %s, featureCode: %s, mainkey-subkey:[%d, %d], minZoom-maxZoom:[%d, %d] \n",
             static_cast<void*>(this), name.c_str(), item->featureCode.c_str(),
             static_cast<int32_t>(static_cast<uint64_t>(item->styleKey) & 0xFFFFFFFFu),
             static_cast<int32_t>(static_cast<uint64_t>(item->styleKey) >> 32), item->getMinZoom(), item->getMaxZoom());
  for (const auto& property : item->properties) {
    SMART_LOGI("[this=%p]wp_debug kv:[%s, %s]", static_cast<void*>(this), property.first.c_str(),
               property.second.c_str());
  }
  AddItem(item, cache);
}

// All lines share one item, one entry in its parts for each line. A line that decodes to nothing
// still adds an empty part, so the part positions match the input lines.
void KmlParser::ParserLine(CZvSmartMapData* record, const std::vector<const smartmap_rec_LineStringGeometry*>& lines,
                           CZvSmartMapDataCache* cache) {
  auto item = vitrel::MakeSmart<veld::LineData>();
  CopyCommonFields(item.Get(), record);
  item->contextRef = m_contextRef;
  item->originX = m_originX;
  item->originY = m_originY;
  for (const smartmap_rec_LineStringGeometry* line : lines) {
    item->parts.push_back(Positions(line->the_line.the_coordinates, kCoordinateScale, nullptr, m_currentPosition));
  }
  AddItem(item, cache);
}

// Collects all polygons of the placemark in one area item, each with its outer ring, an optional
// inner ring and the index parts of both.
void KmlParser::ParserPolygon(CZvSmartMapData* record, const std::vector<const smartmap_rec_Polygon*>& polygons,
                              CZvSmartMapDataCache* cache) {
  auto item = vitrel::MakeSmart<veld::AreaData>();
  CopyCommonFields(item.Get(), record);
  item->originX = m_originX;
  item->originY = m_originY;
  // The context is attached only for files of version 4; areas of other versions carry 0. Lines
  // and line pairs attach it whatever the version.
  item->contextRef = m_version == kStyleKeyVersion ? m_contextRef : 0;
  for (int i = 0; i < 4; ++i) item->box[i] = static_cast<double>(record->m_bbox.edges[i]);
  for (const smartmap_rec_Polygon* polygon : polygons) {
    veld::MapDataPolygon ring;
    ring.outer =
        Positions(polygon->outer_ring.the_ring.the_coordinates, kCoordinateScale, &ring.outerParts, m_currentPosition);
    // Without an inner ring, its positions and parts stay empty.
    if (polygon->has_inner_ring) {
      ring.inner = Positions(polygon->inner_ring.the_ring.the_coordinates, kCoordinateScale, &ring.innerParts,
                             m_currentPosition);
    }
    item->polygons.push_back(std::move(ring));
  }
  AddItem(item, cache);
}

// Line pairs are stored ten times finer than other geometry, so they need the 1e-7 scale; the 1e-6
// one would place them ten times too far out. Either line may be absent and then stays empty.
void KmlParser::ParserLinePair(CZvSmartMapData* record, const smartmap_rec_LinePair& pair,
                               CZvSmartMapDataCache* cache) {
  auto item = vitrel::MakeSmart<veld::LineSurfaceData>();
  CopyCommonFields(item.Get(), record);
  item->contextRef = m_contextRef;
  item->originX = m_originX;
  item->originY = m_originY;
  if (pair.has_first_line) {
    item->firstLine = Positions(pair.first_line.the_coordinates, kFineCoordinateScale, nullptr, m_currentPosition);
  }
  if (pair.has_second_line) {
    item->secondLine = Positions(pair.second_line.the_coordinates, kFineCoordinateScale, nullptr, m_currentPosition);
  }
  if (pair.has_anchor_coordinate) {
    // The anchor is one absolute coordinate, so it is scaled directly rather than decoded as a
    // running sum, and the current-position value is not looked for. The altitude is taken
    // unscaled.
    item->anchor = {static_cast<double>(static_cast<float>(pair.anchor_coordinate.longitude) * kFineCoordinateScale),
                    static_cast<double>(static_cast<float>(pair.anchor_coordinate.latitude) * kFineCoordinateScale),
                    pair.anchor_coordinate.altitude};
    // Tells a real anchor apart from an item that has none.
    item->hasAnchor = true;
  }
  AddItem(item, cache);
}

// Copies a chosen set of fields instead of calling CopyCommonFields, so the secondary id,
// extension text and style of the placemark do not reach the item. A field added to the common
// copy has to be added here as well if overlays need it.
void KmlParser::ParserPlacemarkGroundOverlay(CZvSmartMapData* record,
                                             const smartmap_rec_PlacemarkGroundOverlay& overlay,
                                             CZvSmartMapDataCache* cache) {
  auto item = vitrel::MakeSmart<veld::GroundOverlayData>();
  item->placemarkId = record->m_strPlacemarkId;
  item->featureCode = record->m_strFeatureCode;
  item->priority = static_cast<int32_t>(RecordOrder(record));
  item->userValue = record->m_display.m_nUserValue;
  item->tracked = record->m_display.m_bTracked != 0;
  item->clickable = record->m_bClickable;
  const smartmap_rec_LatLonBox& box = overlay.box_and_zoom_range;
  // The zoom range comes from the overlay's own box, with the same defaults of 3 and 20; the
  // limits of the placemark are not used.
  item->setZoomRange(box.has_minimum_zoom ? box.minimum_zoom : 3, box.has_maximum_zoom ? box.maximum_zoom : 20);
  // The record's identity names the image of its data.
  ParserImage(overlay.image, item->imageName,
              static_cast<int64_t>(reinterpret_cast<uintptr_t>(record) & 0x7FFFFFFFFFFFFFFFull));
  // This box is in 1e-7 degree, so an edge of 1163000000 means about 116.3 degrees. The document
  // overlays below use 1e-6 for the same box type.
  const double scale = kFineCoordinateScale;
  item->west = box.edge_d * scale;
  item->south = box.edge_a * scale;
  item->east = box.edge_c * scale;
  item->north = box.edge_b * scale;
  AddItem(item, cache);
}

// Document overlays have no placemark record, so each item is filled straight from the file, and
// no style is looked up that could cause it to be skipped.
void KmlParser::ParserGroundOverlay(const smartmap_proto_kml_Document& document) {
  RecordList<smartmap_rec_GroundOverlay> overlays(document.ground_overlays);
  for (const smartmap_rec_GroundOverlay& overlay : overlays) {
    auto item = vitrel::MakeSmart<veld::GroundOverlayData>();
    item->placemarkId = RecordString(overlay.ground_overlay_id);
    item->featureCode = RecordString(overlay.feature_code);
    // The image is only named here, whereas a placemark overlay hands its own image to
    // ParserImage.
    item->imageName = RecordString(overlay.image_reference.icon_name);
    float order = 0.0f;
    float subOrder = 0.0f;
    PriorityOrder(overlay.priority, order, subOrder);
    item->priority = static_cast<int32_t>(order);
    // The suborder is kept as a second order rather than dropped as for placemark items: priority
    // 2015 gives 15 here.
    item->secondOrder = static_cast<int32_t>(subOrder);
    const smartmap_rec_LatLonBox& box = overlay.box_and_zoom_range;
    item->setZoomRange(box.has_minimum_zoom ? box.minimum_zoom : 3, box.has_maximum_zoom ? box.maximum_zoom : 20);
    item->tracked = false;
    const double scale = kCoordinateScale;
    item->west = box.edge_d * scale;
    item->south = box.edge_a * scale;
    item->east = box.edge_c * scale;
    item->north = box.edge_b * scale;
    // Ranges are applied in file order and a later one overwrites the levels it shares with an
    // earlier one.
    for (const smartmap_rec_LevelValue& range : RecordList<smartmap_rec_LevelValue>(overlay.per_level_opacity_ranges)) {
      // Levels outside 0 to 21 are ignored (the range is clipped first, so
      // a record's range cannot make the loop long).
      const int32_t from = std::max(range.from_level, 0);
      const int32_t to = std::min(range.to_level, veld::GroundOverlayData::kLevelCount - 1);
      // Both ends are included: a range from 18 to 30 sets levels 18 to 21. A range whose end lies
      // below its start sets nothing.
      for (int32_t level = from; level <= to; ++level) {
        item->levelOpacity[static_cast<size_t>(level)] = static_cast<float>(range.second_value);
      }
    }
    AddItem(item, m_cache);
  }
  SMART_LOGI("[this=%p]ParserGroundOverlay nCount: %d \n", static_cast<void*>(this), static_cast<int>(overlays.size()));
}

}  // namespace smartmap
