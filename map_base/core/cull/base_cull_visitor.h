// The base of every map-core cull visitor. A tile source runs its filter (a
// cull visitor) over the frame's visitor parameter; the base supplies the
// common visit contract (is the source's data type shown), the covering of
// the view by grid keys (world and longitude/latitude grids, shared by the
// sources of a frame through the view's cull result container) and the
// centre correction of tilted views. The screen cull visitor, the simplest
// subclass, fills a plain key list with the view's world covering.
//
// What a cull visitor reads of the visitor parameter:
//   slot A  the tile group the visitor fills (for the screen source its
//           key list, a KeyGroup)
//   slot D  the data type of the source's grids
//   slot E  the source's cull settings (const CullSettings*)
//   slot F  the source
//   the frame's context (GetFrameContext, frame_context.h), and in it the
//           visible area (GetVisibleArea): the view per family of data
//           types and the zoom
//   the framework (state machine, frame count, cull services) and the camera.
// The source sets slots A, D, E and F before it runs its filter; the view
// points the parameter at the frame's context before the scenes cull.
//
// Threads: the view's logic thread, like the scenes that run the visitors;
// the cull services' LoadFrameMapState on any thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "map_base/core/cull/cull_result_container.h"
#include "map_base/core/cull/cull_types.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/visible_area.h"
#include "qtk/thread/seq_snapshot.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/resource_node.h"

namespace vitrel {
class Camera;
class Framework;
class StateMachine;
}  // namespace vitrel

namespace maco {

class GridBase;
class GridTable;
class TileGroup;
class TileSource;

// Cull kinds: the visitor id of each cull visitor class.
enum CullKind : int32_t {
  kCullKindBase = 0,
  kCullKindScreen = 1,
  kCullKindLonLat = 2,
  kCullKindWorld = 3,
  kCullKindFill = 8,
  kCullKindQuad = 10,
  kCullKindPreload = 11,
  kCullKindSort = 24,
  kCullKindIndexLonLat = 25,
};

// A source's cull settings: how its filters cover the view.
struct CullSettings {
  // The data level of the covering; 0 takes the data level of the data type
  // at the current zoom.
  int32_t dataLevel = 0;
  // The view's near edge moves out by kNearEdgeExtension, and tiles outside
  // the view rectangle may join the covering.
  bool extendNearEdge = false;
  // The style level of a key is the integer zoom instead of the data level.
  bool styleLevelFollowsZoom = false;
  // Longitude/latitude cull: a key whose projected tile is smaller than this
  // in x or y is left out; 0 turns the test off. Viewport units (the view
  // spans 2 in clip space) unless `sizeInPixels` is kSizeInPixels.
  float minTileSize = 0.0f;
  // Height of the tile box of the size test (0: the flat tile).
  float tileHeight = 0.0f;
  int32_t sizeInPixels = 0;
  // Fill cull: the style level of the filled keys; the input grids of level
  // `dataLevel` are the ones copied.
  int32_t fillStyleLevel = 0;
  // Fill cull: the input grid becomes the companion of the grid filled from it.
  bool linkInputGrid = false;
  // Fill cull: the filled grid and its input grid share their linked values.
  bool shareGridValues = false;
};

// CullSettings::sizeInPixels: the minimum tile size is in pixels.
constexpr int32_t kSizeInPixels = 1;

// What culling needs of its view beyond the state machine and the frame's
// visible area. The view's core user parameters provide it through the
// framework's user slot kCullServicesUserSlot.
class CullServices {
 public:
  virtual ~CullServices() = default;
  // The coverings the view's sources share.
  virtual CullResultContainer* GetCullResults() = 0;
  // Whether the view shows grids of the data type.
  virtual bool IsDataTypeVisible(uint32_t dataType) const = 0;
  // Any thread: the map state of the frame context the view published last,
  // loaded whole, for work that runs off the logic thread without a copy of
  // the context (the map worker's tile expansion); the defaults before the
  // first frame.
  FrameMapState LoadFrameMapState() const { return m_frameMapState.load(); }

 protected:
  // The view's logic thread alone, as it publishes a frame context.
  void StoreFrameMapState(const FrameMapState& state) { m_frameMapState.storeAlone(state); }

 private:
  qtk::SeqSnapshot<FrameMapState> m_frameMapState;
};

// The framework's user slot that holds the view's CullServices.
constexpr int32_t kCullServicesUserSlot = 3;

// The view's cull services; null without a framework, before its Init, or
// when none were set.
CullServices* GetCullServices(const vitrel::Framework* framework);
// The map state the view published last (CullServices::LoadFrameMapState),
// on any thread; the defaults without cull services.
FrameMapState LoadFrameMapState(const vitrel::Framework* framework);
// A boolean state as that frame saw it: the engine switches the tile
// expansion reads on the map worker. A framework without cull services has
// no view that publishes frames: its state machine is read.
bool FrameSwitch(const vitrel::Framework* framework, int32_t id);
// The zoom and the screen density as that frame saw them (the line batches'
// road levels and the base-map style look-ups on the map worker); read from
// the state machine as FrameSwitch does.
float FrameZoom(const vitrel::Framework* framework);
float FrameDensity(const vitrel::Framework* framework);
// Hangs `services` (may be null) into the framework; false before its Init.
bool SetCullServices(vitrel::Framework* framework, CullServices* services);

// The parameter's inputs (see the file comment); null / 0 when not set.
void* GetCullTileGroup(const vitrel::VisitorParameter* param);
uint32_t GetCullDataType(const vitrel::VisitorParameter* param);
const CullSettings* GetCullSettings(const vitrel::VisitorParameter* param);
// Sets slots D and E.
void SetCullInputs(vitrel::VisitorParameter* param, uint32_t dataType, const CullSettings* settings);
// The source whose filter runs (slot F); null when not set.
TileSource* GetCullSource(const vitrel::VisitorParameter* param);
// The input group of a filter run (slot B: the grids a layer's filter reads);
// null when none.
TileGroup* InputGroupOf(const vitrel::VisitorParameter* param);
void SetInputGroup(vitrel::VisitorParameter* param, TileGroup* group);
// The framework's current frame time (ms); 0 without a framework.
int64_t GetCullFrameTime(const vitrel::VisitorParameter* param);
// A filter keeps `grid` for the frame: appends it to `group` (the
// parameter's tile group) and records it in the parameter's cull collector
// when the call has one.
void KeepCulledGrid(vitrel::VisitorParameter* param, TileGroup* group, GridBase* grid);
// A covering that keeps last frame's group (the view did not change)
// records its grids in the parameter's cull collector, in group order.
void RecordKeptGroup(vitrel::VisitorParameter* param, TileGroup* group);

// Degrees of a camera's posture, read from its direction: elevation (90 when
// it looks straight down), pitch (90 minus the elevation) and rotation
// (compass heading of its up vector, clockwise from north).
struct CameraPosture {
  double elevation;
  double pitch;
  double rotation;
};
CameraPosture GetCameraPosture(const vitrel::Camera& camera);

// Makes a new grid (one creation reference) for the data type; null when the
// source makes none.
using GridCreator = std::function<vitrel::SmartPtr<vitrel::ResourceNode>(uint32_t dataType)>;

// Lifetime of a grid that a covering keeps visible.
constexpr int32_t kVisibleGridLifetimeMs = 1000;

// The grids of a covering: for every bare key, in order, the data key (the
// key with its column wrapped into the world, `styleLevel` and `dataType`)
// is looked up in `table`, or a grid made by `create` is given that key and
// added. Each grid is kept visible (lifetime kVisibleGridLifetimeMs, last use
// `frameTimeMs`) and appended to `grids` once, also when world copies name
// it twice. Returns the number of grids made.
size_t FindOrCreateGrids(GridTable& table, const KeyGroup& keys, uint32_t dataType, int32_t styleLevel,
                         int64_t frameTimeMs, const GridCreator& create,
                         std::vector<vitrel::SmartPtr<vitrel::ResourceNode>>& grids);

class CZvMapBaseCullVisitor : public vitrel::Visitor {
 public:
  // The centre correction runs while the camera's elevation (degrees) is
  // above this factor times its field-of-view value.
  static constexpr double kFixCenterElevationFactor = 0.8;
  // The data type whose limits size the centre correction.
  static constexpr uint32_t kFixCenterDataType = 7;

  CZvMapBaseCullVisitor() { SetId(kCullKindBase); }
  ~CZvMapBaseCullVisitor() override = default;

  // The data-type test: false without cull settings or tile group, or when
  // the view does not show the data type.
  bool DoVisit(vitrel::VisitorParameter* param) override;
  // Update (param) of every grid of the parameter's tile group (a
  // TileGroup), in order, under the group's lock. True.
  virtual bool UpdateGrids(vitrel::VisitorParameter* param);
  // After the filter and its child filters: UpdateGrids.
  bool PostVisit(vitrel::VisitorParameter* param) override { return UpdateGrids(param); }

  // The covering of `quad` (world units) and `rect` (its rectangle, world
  // units) on the world grid; the key group belongs to the view's cull
  // result container. Null when the limits, the level or the view's services
  // are missing.
  const KeyGroup* CullWorldGridKeyGroup(vitrel::VisitorParameter* param, const ViewQuad& quad, const RectD& rect);
  // The covering on the longitude/latitude grid; `rect` in degrees {west,
  // south, east, north}. The near-edge extension changes `quad`.
  const KeyGroup* CullLonlatGridKeyGroup(vitrel::VisitorParameter* param, ViewQuad& quad, const RectD& rect);
  // The coverings of the data type's view in the parameter's visible area;
  // null while the area has no view for the data type's family.
  const KeyGroup* CullWorldView(vitrel::VisitorParameter* param);
  const KeyGroup* CullLonlatView(vitrel::VisitorParameter* param);

  // The centre correction of a tilted view (NearEdgeCenter); leaves the
  // centre alone without camera, for a camera at a low elevation, or when
  // the limits of kFixCenterDataType are missing.
  void FixCenter(vitrel::StateMachine* states, int32_t& cx, int32_t& cy, const ViewQuad& quad, int32_t shift,
                 vitrel::Camera* camera);
  // ReadCullLimits.
  bool GetCullLimits(vitrel::StateMachine* states, int32_t& maxGrid, int32_t& sortCount, uint32_t dataType);
  // With the settings' near-edge flag: ExtendQuadNearEdge and true; else
  // false and the quad as it was.
  bool ExtendNearEdge(vitrel::VisitorParameter* param, ViewQuad& quad);

  float GetCornerCut() const { return corner_cut_; }
  void SetCornerCut(float cut) { corner_cut_ = cut; }

 private:
  // The covering level of the parameter at `zoom`; -1 when there is none.
  int32_t CoveringLevel(vitrel::VisitorParameter* param, uint32_t zoom) const;
  void ReportEmpty(const char* kind, vitrel::VisitorParameter* param, int32_t zoom, const RectD& rect);

  float corner_cut_ = 0.0f;
};

// The filter of the screen source: the world covering of the view as a
// plain key list (slot A is a KeyGroup), each key with the integer part of
// the visible area's zoom as style level and the data type. While the map's change state is 2
// or more a non-empty list is kept.
class ScreenCullVisitor : public CZvMapBaseCullVisitor {
 public:
  // The change state from which the previous frame's keys are kept.
  static constexpr int32_t kKeepKeysChangeState = 2;

  ScreenCullVisitor() { SetId(kCullKindScreen); }

  bool DoVisit(vitrel::VisitorParameter* param) override;
  bool UpdateGrids(vitrel::VisitorParameter* param) override;
};

}  // namespace maco
