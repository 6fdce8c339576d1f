// The walk of a decoded scene record file into a scene data cache: the
// version check, then the resources, images, scenes and documents of the
// file in a fixed order, each document's styles, placemarks, features,
// lights, models and ground overlays. The readers never fail a parse for
// one bad record: records they cannot use are skipped.
//
// Threads: one parser per file, on the thread of the task that loads the
// scene data; the cache is handed over whole afterwards.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_data_items.h"
#include "render/base/ref_counted.h"
#include "smartmap/records/scene_record_decoder.h"
#include "smartmap/scene/scene_item_registry.h"
#include "smartmap/scene_component_manager.h"
#include "smartmap/smart_data_cache.h"

namespace smartmap {

// The newest format version read.
inline constexpr int32_t kNewestSceneVersion = 4;
// The version whose placemarks carry their style keys as numbers.
inline constexpr int32_t kStyleKeyVersion = 4;
// Coordinate units: 1e-6 degree, 1e-7 in line pairs and placemark ground
// overlays (single-precision constants widened to double).
inline constexpr float kCoordinateScale = 1e-6f;
inline constexpr float kFineCoordinateScale = 1e-7f;
// A running coordinate sum of this value in all three fields stands for the
// device's current position.
inline constexpr double kCurrentPositionSentinel = -999999999.0;
// The pair key of a style map that placemarks resolve.
inline constexpr char kNormalStylePair[] = "normal";
inline constexpr char kHighlightStylePair[] = "highlight";
// The order of points of files that carry their style keys as numbers, of
// lights, and of weather effects.
inline constexpr float kNumberKeyedPointOrder = 400.0f;
inline constexpr float kLightOrder = 410.0f;
inline constexpr float kEffectOrder = 899.0f;

// The caller's context of one parse: a first object (its address is the
// context reference items keep) and the service that projects points.
struct KmlParseSceneContext {
  vitrel::SmartPtr<vitrel::RefCounted> first;
  std::shared_ptr<veld::MapDataPositionService> service;
};

// Asks for the device's current position: fills three values, true when
// there is one.
using KmlCurrentPosition = std::function<bool(std::vector<double>& values)>;

// The engine's style state of a record's style state (-2 -> 3, -1 -> 4,
// 0..2 kept, any other value 0).
int32_t MapStyleState(int32_t value);
// The order and suborder of a priority: the suborder is the priority
// modulo 1000, the order the table entry of priority / 1000.
void PriorityOrder(int32_t priority, float& order, float& subOrder);

// A record's floating-point value as an integer of type T: truncated
// toward zero, clamped to T's range, 0 for NaN (record values are outside
// input; an out-of-range conversion is undefined).
template <typename T>
T ClampedCast(double value) {
  if (!(value == value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
  if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

// The order and suborder of a priority, with a rank in (0, 999999) moving
// the suborder into the order's fraction and taking its place.
void DisplayOrder(SmartDisplayRecord& display, int32_t priority, bool hasRank, float rank);

// The order of a placemark record as an item's order: truncated to an
// unsigned integer.
uint32_t RecordOrder(const CZvSmartMapData* record);

// Whether the first coordinate of a list stands for the device's current
// position.
bool IsCurrentPosition(const smartmap_rec_Coordinate& first);
// Section codes of a document's animation parts (ParserDocumentObjects).
inline constexpr int32_t kSectionAnimatedObjects = 6;
inline constexpr int32_t kSectionTimeline = 35;
inline constexpr int32_t kSectionTemplates = 41;

// The minimum zoom of advert items that set none.
inline constexpr int32_t kAdvertMinZoom = 17;

// The device's current position into `out`; false (out unchanged) when
// there is none.
bool ResolveCurrentPosition(const KmlCurrentPosition& currentPosition, veld::MapDataPoint& out);
// The first position of a list (a heat point's); false when the list is
// empty or starts with a current position that cannot be resolved.
bool FirstPosition(const smartmap_rec_Coordinates& list, const KmlCurrentPosition& currentPosition,
                   veld::MapDataPoint& out);
// Event bindings into a record: "smart_" events apart from the others.
void ReadEvents(CZvSmartMapData* record, const smartmap_pb_slot& bindings);

// Decodes a coordinate list: running sums, the current-position sentinel,
// and parts of coordinate indexes (bit 0 of the flags ends a part).
void DecodeCoordinates(const smartmap_rec_Coordinates& list, veld::MapDataPoints& positions,
                       std::vector<std::vector<uint32_t>>& parts, double scale,
                       const KmlCurrentPosition& currentPosition);

class KmlParser {
 public:
  // Items are registered with `registry` (none: they only go into the
  // caches).
  KmlParser(CZvSmartMapDataCache* cache, SceneItemRegistry* registry, int32_t originX, int32_t originY,
            const KmlParseSceneContext& context);
  ~KmlParser();
  KmlParser(const KmlParser&) = delete;
  KmlParser& operator=(const KmlParser&) = delete;

  void setCurrentPosition(KmlCurrentPosition callback) { m_currentPosition = std::move(callback); }
  // The view's scene component manager: each item read gets its
  // component through the add operation of its type (none: items only go
  // into the cache).
  void setComponentManager(SceneComponentManager* manager) { m_components = manager; }

  // Decodes and walks one file; false (logged) for fewer than 4 bytes, an
  // undecodable file or a version above 4, leaving the cache unchanged.
  bool Parser(const uint8_t* data, int32_t length, const std::string& sceneKey);
  void ParserDocument(const smartmap_proto_kml_Document& document, const std::string& sceneKey);

  bool styleByUrl() const { return m_styleByUrl; }
  SceneItemRegistry* registry() const { return m_registry.Get(); }

  // Resources, images and styles.
  void ParserLottieResourceList(const smartmap_rec_smartmap_proto_lottie_LottieResourceList& list);
  void ParserParticleResourceList(const smartmap_rec_smartmap_proto_particle_ParticleResourceList& list);
  void ParserSkeletonResourceList(const smartmap_rec_smartmap_proto_skeleton_SkeletonResourceList& list);
  void ParserVideoResourceList(const smartmap_rec_smartmap_proto_video_VideoResourceList& list);
  void ParserImageList(const smartmap_rec_smartmap_proto_kml_base_ImageList& list);
  bool ParserImage(const smartmap_rec_smartmap_proto_kml_base_Image& image, std::string& name, int64_t imageId);
  void ParserStyleMap(const smartmap_proto_kml_Document& document);
  void ParserStyle(const smartmap_proto_kml_Document& document);
  vitrel::SmartPtr<maco::CMapBaseStyle> ParserIconStyle(const smartmap_rec_smartmap_proto_kml_style_IconStyle& style);
  vitrel::SmartPtr<maco::CMapBaseStyle> ParserCardStyle(const smartmap_rec_smartmap_proto_kml_style_CardStyle& style);
  void ParserLabelStyle(const smartmap_rec_smartmap_proto_kml_style_LabelStyle& style, maco::CMapStyleRecord* record);

  // Placemarks and geometry.
  void ParserPlacemark(const smartmap_proto_kml_Document& document);
  void ParserOnePlacemark(const smartmap_proto_kml_placemark_Placemark& placemark, CZvSmartMapDataCache* cache,
                          CZvSmartMapResourceManager* manager);
  vitrel::SmartPtr<CZvSmartMapData> CreatePlacemarkData(const smartmap_proto_kml_placemark_Placemark& placemark);
  void ParserOnePlacemarkForProperty(CZvSmartMapData* record, const smartmap_proto_kml_placemark_Placemark& placemark);
  void ParserGroundOverlay(const smartmap_proto_kml_Document& document);

  // Objects, lights, models, features and weather effects.
  void ParserLottieObject(CZvSmartMapData* record, const std::string& name,
                          const smartmap_rec_smartmap_proto_lottie_LottieObject& object, CZvSmartMapDataCache* cache);
  void ParserParticleObject(CZvSmartMapData* record, const std::string& name,
                            const smartmap_rec_smartmap_proto_particle_ParticleObject& object,
                            CZvSmartMapDataCache* cache);
  void ParserSkeletonObject(CZvSmartMapData* record, const std::string& name,
                            const smartmap_rec_smartmap_proto_skeleton_SkeletonObject& object);
  void ParserVideoObject(CZvSmartMapData* record, const std::string& name,
                         const smartmap_rec_smartmap_proto_video_VideoObject& object, CZvSmartMapDataCache* cache);
  void ParserOneLight(const smartmap_rec_smartmap_proto_kml_lightsource_Lightsource& light, CZvSmartMapDataCache* cache,
                      CZvSmartMapData* record);
  void ParserLight(const smartmap_proto_kml_Document& document);
  void ParserOneModel(const smartmap_rec_smartmap_proto_kml_model3d_Model3D& model, CZvSmartMapData* record,
                      CZvSmartMapDataCache* cache);
  void ParserModel(const smartmap_proto_kml_Document& document);
  void ParserFeature(const smartmap_proto_kml_Document& document);
  void ParserOneFeature(const smartmap_rec_Feature& feature);

  // Configuration scenes, open layers, postures, filters, heat and adverts
  // (kml_scene_reader.cpp).
  void ParserConfigScene(const smartmap_rec_smartmap_proto_config_SceneList& list);
  void ParserConfigPackageScene(const smartmap_rec_smartmap_proto_config_SceneList& list);
  void ParserOpenlayerList(const smartmap_rec_smartmap_proto_openlayer_openlayerList& list);
  // A posture record when the document has a camera posture or a region.
  void ParserPostureData(const smartmap_proto_kml_Document& document);
  void ParserFilterList(const smartmap_proto_kml_Document& document, const std::string& sceneKey);
  void ParserHeatData(const smartmap_proto_kml_Document& document);
  // A heat record; without a resolvable position it has no position object.
  void ParserOneHeat(const smartmap_rec_HeatPoint& point);
  void ParserAdvertData(const smartmap_proto_kml_Document& document);

  // Animated objects (section 6), the timeline (35) and template
  // animations (41) (kml_animation_reader.cpp); other sections do nothing.
  void ParserDocumentObjects(const smartmap_proto_kml_Document& document, int32_t section);
  void ParserOneObject(const smartmap_rec_smartmap_proto_kml_animation_AnimationObject& object);
  // The object's record: kind 2 with resolved styles and a point, else by
  // its object (11 Lottie, 21 particle, 29 skeleton); null for none.
  vitrel::SmartPtr<CZvSmartMapData> CreateObjectData(
      const smartmap_rec_smartmap_proto_kml_animation_AnimationObject& object, bool stylesResolved);
  void ParserObjectProperty(CZvSmartMapData* record,
                            const smartmap_rec_smartmap_proto_kml_animation_AnimationObject& object);
  void ParserTimelineAnimation(const smartmap_pb_slot& animations, size_t count);
  void ParserTemplateAnimation(const smartmap_pb_slot& templates, size_t count);

 private:
  // Placemark geometry (kml_placemark_reader.cpp).
  void ParserPoint(CZvSmartMapData* record, const std::string& name,
                   const smartmap_rec_smartmap_proto_kml_geometry_Point& point, CZvSmartMapDataCache* cache);
  void ParserLine(CZvSmartMapData* record, const std::vector<const smartmap_rec_LineStringGeometry*>& lines,
                  CZvSmartMapDataCache* cache);
  void ParserPolygon(CZvSmartMapData* record, const std::vector<const smartmap_rec_Polygon*>& polygons,
                     CZvSmartMapDataCache* cache);
  void ParserLinePair(CZvSmartMapData* record, const smartmap_rec_LinePair& pair, CZvSmartMapDataCache* cache);
  void ParserPlacemarkGroundOverlay(CZvSmartMapData* record, const smartmap_rec_PlacemarkGroundOverlay& overlay,
                                    CZvSmartMapDataCache* cache);
  // The fields every item copies from its placemark record.
  void CopyCommonFields(veld::MapData* item, const CZvSmartMapData* record) const;
  // Registers the item (which may give an equal item already held in its
  // place) and appends the result to the cache's item list.
  void AddItem(veld::MapDataPtr item, CZvSmartMapDataCache* cache);
  // The lists of the weather effects of a feature (kml_object_reader.cpp).
  void ParserLightning(const smartmap_rec_LightningEffect& effect, CZvSmartMapDataCache* cache);
  void ParserRipples(const smartmap_rec_RipplesEffect& effect, CZvSmartMapDataCache* cache);
  void ParserRaindrop(const smartmap_rec_RaindropEffect& effect, CZvSmartMapDataCache* cache);

  CZvSmartMapDataCache* m_cache;
  vitrel::SmartPtr<SceneItemRegistry> m_registry;
  int32_t m_originX;
  int32_t m_originY;
  uint64_t m_contextRef;
  std::shared_ptr<veld::MapDataPositionService> m_service;
  bool m_styleByUrl = true;
  int32_t m_version = 0;
  KmlCurrentPosition m_currentPosition;
  SceneComponentManager* m_components = nullptr;
};

}  // namespace smartmap
