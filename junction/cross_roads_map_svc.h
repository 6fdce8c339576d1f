// The junction data service: it holds the junction the junction view shows.
// It takes a junction data buffer, parses its blobs, applies the first (the
// others wait in a queue and follow one another as the camera posture
// reaches the last key of each), reads the common data, drives the posture
// and lays the junction out every frame.
//
// One recursive mutex guards loading, clearing, the two layout operations,
// the destructor and the posture's state changes.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "junction/cross_card_objects.h"
#include "junction/cross_item_renderers.h"
#include "junction/cross_mesh_items.h"
#include "junction/cross_render_objects.h"
#include "junction/cross_render_resources.h"
#include "junction/cross_roads_map_svc_base.h"
#include "junction/cross_state_types.h"
#include "junction/cross_style_source.h"
#include "junction/cross_view_service.h"
#include "junction/junction_blob.h"
#include "junction/vector_cross_posture.h"

// Route line groups.
inline constexpr int32_t kCrossGroupNaviLine = 1;
inline constexpr int32_t kCrossGroupSegments = 2;
inline constexpr int32_t kCrossGroupArrows = 3;
// Point-pair record types.
inline constexpr uint8_t kCrossPairRouteLabel = 1;
inline constexpr uint8_t kCrossPairMarkerFirst = 5;
inline constexpr uint8_t kCrossPairMarkerLast = 29;
inline constexpr uint8_t kCrossPairMarkerWhole = 102;
inline constexpr uint8_t kCrossPairRouteLabelAlt = 2;
inline constexpr uint8_t kCrossPairBackdrop = 4;
inline constexpr uint8_t kCrossPairGuideBoard = 200;
inline constexpr uint8_t kCrossPairLabelUp = 100;
inline constexpr uint8_t kCrossPairLabelTunnel = 101;
// Texts of the two label records ("onto the elevated road", "into the
// tunnel"), their angle, and the far plane of their projection.
inline constexpr char kCrossLabelTextUp[] = "上高架";
inline constexpr char kCrossLabelTextTunnel[] = "进隧道";
inline constexpr float kCrossLabelAngle = -90.0f;
inline constexpr float kCrossLabelFar = 5000.0f;

// Head angles of the guide arrow (degrees): cross type 100, others.
inline constexpr float kCrossHeadAngle100 = 26.0f;
inline constexpr float kCrossHeadAngle = 35.0f;
// Cross types whose arrow ranges (group 3) are drawn as arrows.
inline constexpr int32_t kCrossTypeArrowsA = 30;
inline constexpr int32_t kCrossTypeArrowsB = 21;
// The tessellation's rounded share of the head (0 for the arrow ranges).
inline constexpr float kCrossHeadRounding = 0.05f;
// Alpha of the second pass of drawArrowTwice.
inline constexpr float kCrossArrowSecondAlpha = 0.4f;
// One record of a route line group.
struct CrossRouteLineRecord {
  uint32_t styleCode = 0;
  float width = 0.0f;
  float value = 0.0f;
  std::vector<uint32_t> words;
  int32_t first = 0;
  int32_t last = 0;
  int32_t id = 0;
  // Local points of the record's range of the navigation route.
  std::vector<VectorCrossPoint> points;
};

struct CrossRouteLineGroup {
  int32_t kind = 0;
  std::vector<CrossRouteLineRecord> records;
};

// A screen label of the junction from a point-pair record of type 100 or
// 101: codes, its two local points, its style cell and text.
struct CrossLabelRecord {
  int32_t codes[2] = {0, 0};
  vitrel::Vector3f a;
  vitrel::Vector3f b;
  int32_t styleCell = 0;
  std::string text;
};

// A label drawn on the screen: a route label point (screen position equal
// to its source) or a label record projected through the camera.
struct CrossRouteLabelRecord {
  int32_t codes[2] = {0, 0};
  vitrel::Vector3f screen;
  vitrel::Vector3f source;
  std::string name;
  float matrix[16] = {};
  float scale = 1.0f;
  float angle = 0.0f;
  float labelScale = 1.0f;
};

class CrossRoadsMapSvc : public CrossViewService {
 public:
  // `clock` drives the posture's glide (the steady clock when empty).
  CrossRoadsMapSvc(vitrel::Framework* framework, int32_t traceId, CrossClock clock = CrossClock());
  ~CrossRoadsMapSvc() override;

  // Clears the current junction, reads the envelope and applies the first
  // blob; a code of cross_result_codes.h.
  int32_t SetCrossDataBuf(const uint8_t* data, uint32_t length, VectorCrossOverlayData* overlay,
                          CrossViewParams* params) override;
  bool BuildGuideRoute() override;
  bool BuildRouteLabels() override;
  // Per frame: clears textures left from a destroyed junction, steps the
  // posture and queues the renderers of the junction's items (through the
  // camera) and of the backdrop (in screen space); false while empty.
  // The render source's screen objects are laid out after the items.
  bool LayoutCross(vitrel::LayoutParameter* layout) override;
  // The cards are screen objects of the render source, laid out by
  // LayoutCross; nothing more to lay out here. True.
  bool LayoutLabels(int32_t traceId, vitrel::LayoutParameter* layout) override;
  // What the screen rectangle (pixels of the viewport) hits of the cards
  // and guide boards the last layout drew, the topmost first (kCrossHit...;
  // none without a junction).
  int32_t HitTest(const CrossRect& rect);
  void SetState(int32_t type, const int32_t* value) override;
  // The posture takes the junction, then the guide route, route labels and
  // screen objects are built.
  void Build(VectorCrossOverlayData* overlay, CrossViewParams* params) override;
  bool IsCrossType100() const override { return common_.crossType == kCrossType100; }
  void ClearCross() override;

  bool SwitchToNextModel(VectorCrossOverlayData* overlay, CrossViewParams* params) override;
  void ApplyViewToLabels(VectorCrossOverlayData* overlay, CrossViewParams* params) override;

  std::recursive_mutex& GetMutex() override { return mutex_; }
  VectorCrossPostureImplOpt& GetPosture() { return *posture_; }
  std::vector<svc::CrossViewKey>& GetCameraKeys() override { return cameraKeys_; }
  const CrossCommonSwitches& GetCommon() const override { return common_; }
  bool IsLoaded() const { return loaded_; }
  int32_t GetSceneId() const { return sceneId_; }
  int32_t GetTraceId() const { return traceId_; }
  size_t GetQueuedCount() const;
  const std::map<int32_t, CrossRouteLineGroup>& GetRouteLineGroups() const { return routeLineGroups_; }
  const std::map<int32_t, std::vector<vitrel::Vector3f>>& GetGuideBoardPoints() const { return guideBoardPoints_; }
  const int32_t* GetBackdropCodes() const { return backdropCodes_; }
  // The junction's model meshes, sorted by (class code, sub code).
  const CrossMeshItemList& GetRenderItems() const { return renderItems_; }
  CZvVectorCrossRenderResourceManager& GetResources() { return *resources_; }
  // The style entries the item renderers colour and texture items by; null
  // (the default) reads them from the junction records of the view's map
  // style.
  void SetStyleTable(CrossStyleTable* styles);
  const CrossRoadsRenderer& GetRenderer() const { return renderer_; }
  // The route meshes the posture's key selects, cross-fading from the
  // previous key's over kCrossFadeMillis when the glide to the last key
  // starts.
  bool LayoutGuideLine(vitrel::LayoutParameter* layout) override;
  // The route meshes of group kCrossGroupNaviLine, kCrossGroupSegments or
  // kCrossGroupArrows (empty for another group); made by BuildGuideRoute
  // with the overlay's tessellator.
  const CrossMeshItemList& GetGuideRouteItems(int32_t group) const;
  CZvVectorCrossRenderSource& GetRenderSource() { return *renderSource_; }
  // Renderers queued by the last LayoutCross.
  int32_t GetQueuedRendererCount() const { return queuedRenderers_; }
  // Quads (four points each) of the visible guide line, for the card
  // placement.
  const std::vector<std::vector<vitrel::Vector3f>>& GetGuideLinePolygons() const { return guideLinePolygons_; }
  // The card and guide-board records of the junction's label icons, in
  // their order.
  const CrossCardDataList& GetCards() const { return cards_; }
  const std::vector<CrossLabelRecord>& GetLabelRecords() const { return labelRecords_; }
  const std::vector<CrossRouteLabelRecord>& GetRouteLabelRecords() const { return routeLabels_; }
  // The backdrop quad (drawn with the identity matrix).
  const CrossMeshItemList& GetBackdropItems() const { return backdropItems_; }
  // Where the sky meets the ground (local, height in z), placed by the
  // layout when showSky is set.
  const vitrel::Vector3f& GetSkyLinePoint() const { return skyLinePoint_; }
  // Objects the layout placed, in key order (priority key, kind).
  const std::vector<std::pair<float, int32_t>>& GetRenderObjectKeys() const { return renderObjectKeys_; }

 private:
  void Destory();
  void ApplyModel(svc::SvcModel& model, VectorCrossOverlayData* overlay, CrossViewParams* params);
  void ParseSvcCommonData(const svc::SvcCommonData* data);
  void BuildCommonCamera(const svc::SvcModel& model, CrossViewParams* params);
  void BuildNaviLine(const svc::SvcModel& model, VectorCrossOverlayData* overlay, CrossViewParams* params);
  void BuildPointPairs(const svc::SvcModel& model, VectorCrossOverlayData* overlay, CrossViewParams* params);
  void BuildRanges(const svc::SvcModel& model, const VectorCrossOverlayData* overlay);
  void BuildModels(svc::SvcModel& model);
  // Label records of kinds 2 and 3, card records of kinds 1 and 4.
  void ParseSvcLabelIconData(const std::vector<svc::SvcLabelIcon>* icons);
  void LayoutCards();
  // Marker quads along S curves and the backdrop quad.
  void BuildMarkers(const svc::SvcModel& model);
  void BuildBackdrop();
  // Offsets from the junction centre to local coordinates, in place.
  void ModelToLocal(svc::JunctionBlobModel* model) const;
  void Layout();
  void RebuildGuideLinePolygons();
  // The host's style table, else the one read from the view's map style for
  // the junction's items and route meshes.
  const CrossStyleTable* FrameStyles();
  // Tessellates one route line record into `out`; false when it makes no
  // mesh.
  bool TessellateRecord(const CrossRouteLineRecord& record, const CrossRouteMeshParams& params, CrossMeshItemList* out);
  // The guide line's meshes for key index `key`: into `all` alone, or, while
  // the fade runs (`previous` and `current` given), split into what stays,
  // the previous key's and the current key's.
  void SelectGuideLineItems(int32_t key, CrossMeshItemList* all, CrossMeshItemList* previous,
                            CrossMeshItemList* current) const;
  // The projection of the label records: flipped orthographic M over the
  // viewport and P = view x projection; the screen position of `source`.
  void ProjectLabel(const CrossViewParams& params, const vitrel::Vector3f& source, CrossRouteLabelRecord* out) const;
  // Local coordinates of an offset from the junction centre.
  VectorCrossPoint OffsetToLocal(const vitrel::Vector3f& offset) const;

  std::recursive_mutex mutex_;
  int32_t traceId_;
  std::unique_ptr<VectorCrossPostureImplOpt> posture_;
  int32_t sceneId_ = 0;
  std::vector<std::unique_ptr<svc::SvcModel>> queue_;
  int32_t backdropCodes_[2] = {0, 0};
  int32_t backdropPoint_[3] = {0, 0, 0};
  std::map<int32_t, CrossRouteLineGroup> routeLineGroups_;
  std::vector<svc::CrossViewKey> cameraKeys_;
  CrossCommonSwitches common_;
  double junctionCentre_[3] = {0, 0, 0};
  bool loaded_ = false;
  int32_t viewportCopy_[4] = {0, 0, 0, 0};
  std::map<int32_t, std::vector<vitrel::Vector3f>> guideBoardPoints_;
  std::vector<std::pair<float, int32_t>> renderObjectKeys_;
  CrossRoadsMeshBuilder meshBuilder_;
  CrossMeshItemList renderItems_;
  CrossMeshItemList mergeList_;
  vitrel::Vector3f skyLinePoint_;
  std::vector<std::vector<vitrel::Vector3f>> guideLinePolygons_;
  std::vector<CrossLabelRecord> labelRecords_;
  CrossCardDataList cards_;
  std::unique_ptr<CrossCardCommitter> committer_;
  std::vector<CrossRouteLabelRecord> routeLabels_;
  CrossMeshItemList backdropItems_;
  vitrel::SmartPtr<CZvVectorCrossRenderResourceManager> resources_;
  CrossRoadsRenderer renderer_;
  vitrel::SmartPtr<CZvVectorCrossRenderSource> renderSource_ = vitrel::MakeSmart<CZvVectorCrossRenderSource>();
  vitrel::SmartPtr<CrossStyleTable> styles_;
  CrossViewStyleSource viewStyles_;
  CrossClock clock_;
  std::unique_ptr<CrossRouteMeshGenerator> tessellator_;
  CrossMeshItemList routeLineItems_;
  CrossMeshItemList segmentItems_;
  CrossMeshItemList arrowItems_;
  std::unique_ptr<VectorCrossLinearAnimation> guideFade_;
  bool guideFadeArmed_ = false;
  // Renderers queued by the last LayoutGuideLine.
  int32_t guideLineQueued_ = 0;
  // Counts the junctions applied (the view's style entries follow them).
  uint64_t junctionSerial_ = 0;
  int32_t queuedRenderers_ = 0;
  VectorCrossOverlayData* overlay_ = nullptr;
  CrossViewParams* params_ = nullptr;
};
