// The two map-core plugins of indoor maps: `maco::SeniorIndoorPlugin`
// (scene type "senior_indoor": detailed indoor maps, data types 35 and 34)
// and `maco::IndoorParkingPlugin` (scene type "indoor_parking": car parks,
// data types 25 to 27 and 24). Both make the indoor scene family, the
// indoor source with its parser, task and group factories, the tile
// loader, the cull visitor, the indoor layers and layout node and the
// component host of their scene type. Also the detailed indoor cull
// visitor, `maco::SeniorIndoorCullVisitor`, which every frame turns the
// index tiles in view into groups, collects the visible buildings and picks
// the floor grids to draw.
//
// Logic thread (culling); the factories run where the framework asks.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "map_base/core/config/map_core_plugin.h"
#include "map_base/indoor/senior/senior_indoor_cull.h"
#include "render/framework/layout/visitor.h"
#include "render/math/math.h"

namespace maco {

class IndexNode;
class IndoorParkingScene;
struct IndoorParkingSceneLink;
class IndoorViewLinks;
class SeniorIndoorScene;

inline constexpr char kSeniorIndoorPluginName[] = "senior_indoor";
inline constexpr char kIndoorParkingPluginName[] = "indoor_parking";
inline constexpr int32_t kSeniorIndoorCullType = 23;
inline constexpr uint16_t kSeniorIndoorTraceId = 42;
inline constexpr char kSeniorIndoorTraceName[] = "mapcore.senior_indoor";
inline constexpr uint16_t kIndoorParkingTraceId = 46;
inline constexpr char kIndoorParkingTraceName[] = "mapcore.indoor.parking";
inline constexpr int32_t kSeniorIndoorLoaderType = 20;
inline constexpr int32_t kIndoorParkingLoaderType = 17;
// Further car park data type the factories accept.
inline constexpr int32_t kIndoorParkingExtraType = 27;
// The value the index load tasks are made with.
inline constexpr int32_t kIndoorIndexTaskValue = 128;

// A leaf of the detailed indoor index in view: the grid key and bounds of
// one index tile.
struct IndoorIndexEntry {
  uint64_t key = 0;
  vitrel::AABBox3d bounds;
};

class SeniorIndoorCullVisitor : public vitrel::Visitor {
 public:
  // The index leaves in view; false when a child node was missing.
  using IndexWalk = std::function<bool(std::vector<IndoorIndexEntry>* entries)>;
  // The car park scene of the view (null when there is none).
  using ParkingSceneQuery = std::function<IndoorParkingScene*()>;
  // The view-volume test of a building's bounds.
  using ViewTest = std::function<bool(const vitrel::AABBox3d& bounds)>;

  explicit SeniorIndoorCullVisitor(SeniorIndoorScene* scene);
  ~SeniorIndoorCullVisitor() override;

  // The per-frame cull; always true.
  bool DoVisit(vitrel::VisitorParameter* param) override;
  // The groups' variant flags and per-frame updates; true.
  bool ReadyCheck(vitrel::VisitorParameter* param);
  // The ready check after the cull of every frame.
  bool PostVisit(vitrel::VisitorParameter* param) override { return ReadyCheck(param); }
  // Turns the index leaves into groups, then the visible-building pass.
  void DoVisitForIndoor(const std::vector<IndoorIndexEntry>& entries);

  // By default the cull walks the source's spatial index over the view's
  // ground rectangle; a walk set here takes its place (tests).
  void SetIndexWalk(IndexWalk walk) { index_walk_ = std::move(walk); }
  void SetParkingSceneQuery(ParkingSceneQuery query) { parking_scene_ = std::move(query); }
  // Without a test a building is in view when its ground meets the view's
  // ground rectangle (none without a view).
  void SetViewTest(ViewTest test) { view_test_ = std::move(test); }

  // Both switches also follow the view's indoor display switches (a
  // switch turned off here stays off).
  bool switch_a_on = true;
  bool switch_b_on = true;
  bool complete = false;

 private:
  void VisibleBuildingPass();
  void FloorSelectionPass();
  bool ParkingCovers(const IndoorOverallBuilding& building);
  // The source index's leaves under the view, each with its bounds; false
  // when the walk is incomplete or there is no index or view.
  bool WalkSourceIndex(std::vector<IndoorIndexEntry>* entries);

  SeniorIndoorScene* scene_;
  IndexWalk index_walk_;
  ParkingSceneQuery parking_scene_;
  ViewTest view_test_;
  std::vector<IndoorIndexEntry> entries_;
  std::vector<const IndexNode*> leaves_;
  std::vector<const IndexNode*> one_leaf_;
  std::vector<uint64_t> leaf_keys_;
  // The group key of each visible building, in list order.
  std::vector<uint64_t> visible_keys_;
};

// What both plugins share: the view links their scenes use (borrowed; they
// outlive the plugin's scenes).
class IndoorPluginBase : public MapCorePlugin {
 public:
  explicit IndoorPluginBase(IndoorViewLinks* view) : view_(view) {}
  ~IndoorPluginBase() override;

  // The layout node of the "layout" element; none otherwise.
  vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) override;

 protected:
  IndoorViewLinks* view_;
};

class SeniorIndoorPlugin : public IndoorPluginBase {
 public:
  using IndoorPluginBase::IndoorPluginBase;
  ~SeniorIndoorPlugin() override;

  // A detailed indoor scene (type code 27); none without view links.
  MapCoreScene* CreateScene(const char* type) override;
  // "floor", "shop", "side", "roof".
  MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene) override;
  // The indoor source of data types 35 and 34 with its factories.
  TileSource* CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo) override;
  void SetupSource(const char* type, TileSource* source) override;
  TileLoader* CreateLoader(const char* type, const char* id, TileSource* source) override;
  // "cull": the detailed indoor cull visitor.
  vitrel::Visitor* CreateFilter(const char* type) override;
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;

 private:
  SeniorIndoorScene* scene_ = nullptr;
};

class IndoorParkingPlugin : public IndoorPluginBase {
 public:
  using IndoorPluginBase::IndoorPluginBase;
  ~IndoorParkingPlugin() override;

  // A car park scene (type code 24) whatever the name; none without view
  // links.
  MapCoreScene* CreateScene(const char* type) override;
  // "layer_floor", "layer_road", "layer_shop", "layer_side", "layer_roof".
  MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene) override;
  // The indoor source of data types 25 and 24 with its factories.
  TileSource* CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo) override;
  void SetupSource(const char* type, TileSource* source) override;
  TileLoader* CreateLoader(const char* type, const char* id, TileSource* source) override;
  // "cull": the car park cull visitor.
  vitrel::Visitor* CreateFilter(const char* type) override;
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;

  // The platform server's base URL, which the parking status requests go
  // under: kept for a scene made later and handed to the car park scene
  // made already.
  void SetServerBaseUrl(const std::string& url);
  const std::string& GetServerBaseUrl() const { return server_url_; }

 private:
  // The scene made last, while it lives.
  vitrel::SmartPtr<IndoorParkingSceneLink> link_;
  std::string server_url_;
};

// Registers both plugins under their names (a name keeps its first
// plugin); false when either name was taken or the registry is null.
bool RegisterIndoorPlugins(MapCorePluginRegistry* registry, vitrel::Framework* framework, IndoorViewLinks* view);

}  // namespace maco
