/*
 * Decodes the bytes of a scene into a record tree and walks it to fill a map data cache: resource
 * lists first, then configuration, open layers and documents. Parser is the entry point and hands
 * documents to ParserDocument, which runs one pass per kind of content; AddItem stores a finished
 * item. The version that Parser reads decides m_styleByUrl, which ParserDocument depends on, so it
 * must be set before a document is walked. The free functions turn raw record values into
 * positions, parts, style states and orders without using parser state.
 */
#include "smartmap/kml_parser.h"

#include <math.h>

#include "glyph/resource/map_resource_cache.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

// The least file length read.
constexpr int32_t kLeastFileBytes = 4;
// The order of each thousand of priorities (groups 0 to 17); larger groups
// order by themselves.
constexpr float kPriorityGroupOrders[] = {40, 51,  249, 338, 410, 899, 899, 390, 40,
                                          51, 249, 338, 166, 410, 410, 249, 890, 295};
constexpr int32_t kPriorityGroupSize = 1000;
// How near a value must be to count as a sentinel.
constexpr double kSentinelTolerance = 1e-8;
// Positions that a position source answers when it has none.
constexpr double kNoLongitude = -180.0;
constexpr double kNoLatitude = 85.051129;
constexpr size_t kPositionValues = 3;

bool Near(double a, double b) { return fabs(a - b) <= kSentinelTolerance; }

// The device's current position into `out`; false (out unchanged) when
// there is none.
bool ResolvePosition(const KmlCurrentPosition& currentPosition, veld::MapDataPoint& out) {
  std::vector<double> values;
  // The size check has to come before the indexing below, as the source may answer true with fewer
  // values.
  if (!currentPosition || !currentPosition(values) || values.size() != kPositionValues) return false;
  // One matching value is enough to reject the answer, so a longitude of -180 counts as no
  // position whatever the latitude is.
  if (Near(values[0], kCurrentPositionSentinel) || Near(values[1], kCurrentPositionSentinel) ||
      Near(values[0], kNoLongitude) || Near(values[1], kNoLatitude)) {
    return false;
  }
  out = {values[0], values[1], values[2]};
  return true;
}

}  // namespace

// Unlike the check in ResolvePosition, all three values must match. It compares raw record values,
// before any scale is applied.
bool IsCurrentPosition(const smartmap_rec_Coordinate& first) {
  return Near(static_cast<double>(first.longitude), kCurrentPositionSentinel) &&
         Near(static_cast<double>(first.latitude), kCurrentPositionSentinel) &&
         Near(first.altitude, kCurrentPositionSentinel);
}

bool ResolveCurrentPosition(const KmlCurrentPosition& currentPosition, veld::MapDataPoint& out) {
  return ResolvePosition(currentPosition, out);
}

// Moves the two negative values behind the plain states: -2 gives 3 and -1 gives 4. An input of 3
// or 4 is not passed through but falls to 0 like other unknown values.
int32_t MapStyleState(int32_t value) {
  switch (value) {
    case -2:
      return 3;
    case -1:
      return 4;
    case 0:
    case 1:
    case 2:
      return value;
    default:
      return 0;
  }
}

// Splits a priority into a group and a rest: 2345 gives group 2, so order 249 and subOrder 345,
// while 18000 is past the table and gives order 18. Division truncates toward zero, so -500 is
// still in group 0 (order 40) with subOrder -500.
void PriorityOrder(int32_t priority, float& order, float& subOrder) {
  // The priority passes through a single-precision value.
  const float single = static_cast<float>(priority);
  // The largest int32 rounds up to 2147483648 as a float, which no longer fits, so a plain cast
  // back would be undefined.
  const int32_t whole = ClampedCast<int32_t>(single);
  subOrder = static_cast<float>(whole % kPriorityGroupSize);
  const int32_t group = whole / kPriorityGroupSize;
  const int32_t groups = static_cast<int32_t>(sizeof kPriorityGroupOrders / sizeof kPriorityGroupOrders[0]);
  order = (group >= 0 && group < groups) ? kPriorityGroupOrders[group] : static_cast<float>(group);
}

// The record is dereferenced unchecked and must not be null.
uint32_t RecordOrder(const CZvSmartMapData* record) { return ClampedCast<uint32_t>(record->getOrder()); }

// Coordinates are stored as differences, so each position is the running sum so far: longitudes
// 100 and 5 at scale 0.01 give 1.0 and 1.05. Altitude is summed but not scaled. Results are
// appended, and parts hold indices into the whole of positions, so earlier content stays valid.
void DecodeCoordinates(const smartmap_rec_Coordinates& list, veld::MapDataPoints& positions,
                       std::vector<std::vector<uint32_t>>& parts, double scale,
                       const KmlCurrentPosition& currentPosition) {
  double sumX = 0.0;
  double sumY = 0.0;
  double sumZ = 0.0;
  RecordList<smartmap_rec_Coordinate> coordinates(list.coordinates);
  for (size_t i = 0; i < coordinates.size(); ++i) {
    const smartmap_rec_Coordinate& coordinate = coordinates[i];
    sumX += static_cast<double>(coordinate.longitude);
    sumY += static_cast<double>(coordinate.latitude);
    sumZ += coordinate.altitude;
    veld::MapDataPoint position;
    // The sums are tested, not the single differences, and before scaling. They are not reset
    // afterwards, so the next difference counts from the sentinel.
    if (Near(sumX, kCurrentPositionSentinel) && Near(sumY, kCurrentPositionSentinel) &&
        Near(sumZ, kCurrentPositionSentinel)) {
      // The device's current position, else the previous position.
      if (!positions.empty()) position = positions.back();
      // The result can be ignored because a failed call leaves position as it was: the previous
      // one, or the default if this is the first.
      ResolvePosition(currentPosition, position);
    } else {
      position = {sumX * scale, sumY * scale, sumZ};
    }
    const uint32_t index = static_cast<uint32_t>(positions.size());
    positions.push_back(position);
    // Bit 0 marks the last point of a part. Flags 0, 0, 1, 0 on four points give the parts {0, 1,
    // 2} and {3}.
    const bool endsPart = coordinate.has_flags && (coordinate.flags & 1) != 0;
    if (parts.empty()) parts.emplace_back();
    if (!endsPart) {
      // Without an end mark the index joins the last part, which may be one the caller passed in.
      parts.back().push_back(index);
    } else if (!parts.back().empty()) {
      // An end mark on an empty part adds no index, though its position is already stored. After a
      // mark on the final point, an empty part remains at the end of the list.
      parts.back().push_back(index);
      parts.emplace_back();
    }
  }
}

// The context object is kept as the integer value of its address, which does not by itself keep
// the object alive.
KmlParser::KmlParser(CZvSmartMapDataCache* cache, SceneItemRegistry* registry, int32_t originX, int32_t originY,
                     const KmlParseSceneContext& context)
    : m_cache(cache),
      m_registry(registry),
      m_originX(originX),
      m_originY(originY),
      m_contextRef(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(context.first.Get()))),
      m_service(context.service) {}

KmlParser::~KmlParser() = default;

// Returns false for missing input, a failed decode or a version above kNewestSceneVersion, all
// before anything is handed to the section parsers. Past those checks the result is true, whatever
// the sections contain.
bool KmlParser::Parser(const uint8_t* data, int32_t length, const std::string& sceneKey) {
  if (length < kLeastFileBytes || data == nullptr || m_cache == nullptr) {
    SMART_LOGE("[this=%p]NULL Data m_pCache: %p, pData: %p, nDataSize: %d \n", static_cast<void*>(this),
               static_cast<void*>(m_cache), static_cast<const void*>(data), length);
    return false;
  }
  SceneRecordTree tree;
  std::string error;
  if (!tree.Decode(data, static_cast<size_t>(length), &error)) {
    SMART_LOGE("[this=%p]Decode Protofile Failed!!!", static_cast<void*>(this));
    return false;
  }
  const KmlProtoFile& file = tree.file();
  m_version = file.format_version;
  if (m_version > kNewestSceneVersion) {
    SMART_LOGE("[this=%p]Check Version Failed %d > %d \n", static_cast<void*>(this), m_version, kNewestSceneVersion);
    return false;
  }
  m_styleByUrl = m_version != kStyleKeyVersion;
  const std::string fileName = RecordString(file.file_name);
  SMART_LOGI("[this=%p]StartParser Version = %d, (fileId:%ld, name:%s)\n", static_cast<void*>(this), m_version,
             static_cast<long>(file.file_id), fileName.c_str());
  // Without a resource manager these lists are skipped, as are the styles in ParserDocument, but
  // the rest is still parsed.
  if (m_cache->resourceManager() != nullptr) {
    if (file.has_lottie_resources) ParserLottieResourceList(file.lottie_resources);
    if (file.has_particle_resources) ParserParticleResourceList(file.particle_resources);
    if (file.has_skeleton_resources) ParserSkeletonResourceList(file.skeleton_resources);
    if (file.has_video_resources) ParserVideoResourceList(file.video_resources);
    if (file.has_images) ParserImageList(file.images);
  }
  if (file.has_configuration_scenes_and_package) {
    ParserConfigScene(file.configuration_scenes_and_package);
    ParserConfigPackageScene(file.configuration_scenes_and_package);
  }
  if (file.has_open_layers) ParserOpenlayerList(file.open_layers);
  if (file.has_further_documents) {
    for (const smartmap_rec_DocumentEntry& entry :
         RecordList<smartmap_rec_DocumentEntry>(file.further_documents.the_document_array.documents)) {
      ParserDocument(entry.the_document, sceneKey);
    }
  }
  if (file.has_main_document) ParserDocument(file.main_document, sceneKey);
  SMART_LOGI("[this=%p]EndParser (fileId:%ld, name:%s)\n", static_cast<void*>(this), static_cast<long>(file.file_id),
             fileName.c_str());
  return true;
}

// Style maps and styles go before the placemarks and other content, and only if m_styleByUrl is
// set. The object pass runs three times, once per section.
void KmlParser::ParserDocument(const smartmap_proto_kml_Document& document, const std::string& sceneKey) {
  if (m_styleByUrl && m_cache->resourceManager() != nullptr) {
    ParserStyleMap(document);
    ParserStyle(document);
  }
  ParserPlacemark(document);
  ParserFeature(document);
  ParserDocumentObjects(document, kSectionAnimatedObjects);
  ParserDocumentObjects(document, kSectionTimeline);
  ParserDocumentObjects(document, kSectionTemplates);
  ParserLight(document);
  ParserModel(document);
  ParserGroundOverlay(document);
  ParserPostureData(document);
  ParserFilterList(document, sceneKey);
  ParserHeatData(document);
  ParserAdvertData(document);
}

// The same item goes to the registry, the given cache and the component list, in that order. A
// null item or cache stops it before the registry is touched; the registry and component list are
// optional. Duplicates are not checked, so adding an item twice stores it twice.
void KmlParser::AddItem(veld::MapDataPtr item, CZvSmartMapDataCache* cache) {
  if (!item || cache == nullptr) return;
  if (m_registry) RegisterSceneItem(*m_registry, item);
  cache->m_vecItems.push_back(item);
  if (m_components != nullptr) m_components->AddItemComponent(item);
}

}  // namespace smartmap
