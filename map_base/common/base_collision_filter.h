// The collision filter base of every scene that draws buildings. Buildings
// make way for other map content; the filter keeps what they must make way
// for:
//   - building-id masks: per tile, which base-map building ids are affected
//     and why (a CollisionBuidingIdMask bit with a use count), and the same
//     for ids that belong to no tile;
//   - collision shapes (boxes and point lists in world units of zoom 20)
//     with a level threshold and an optional hit callback, indexed by the
//     level-15 tiles they cover;
//   - camera-ray targets: points that must stay visible from the eye;
//   - owner records: per tile, the building ids an owner watches.
// The owning scene runs DoCollision once per frame over the grids it draws.
//
// Threads: DoCollision, the camera and camera-ray operations and the owner
// tables belong to the logic thread. The tile, shape-index and global
// tables are guarded by one mutex and may be changed from any thread; the
// shape map has its own read-write lock. GetTileBuildingIds and
// GetTileCollisionShapes hand out copies, so a reader never holds a
// reference into a table another thread is changing.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "map_base/core/keys/world_tile_index.h"
#include "qtk/grid_key.h"
#include "qtk/lock.h"
#include "render/math/math.h"
#include "render/math/rectd.h"

namespace vitrel {
class Framework;
class VisitorParameter;
}  // namespace vitrel

namespace maco {

// Why a scene marks a base-map building of a tile. Independent bits; each
// building keeps a use count per bit.
enum CollisionBuidingIdMask : int32_t {
  kCollisionMaskIndoor = 4,    // covered by a shown indoor building or car park
  kCollisionMaskHidden = 8,    // read by the building filter: collision value 4
  kCollisionMaskReplaced = 16  // read by the building filter: collision value 8
};

// Clears the top 11 bits of a grid key (style level and data type): the key
// of every per-tile table of the filters.
inline constexpr uint64_t kCollisionTileIdMask = qtk::kBareGridKeyMask;
inline constexpr uint64_t ClearedCollisionTileId(uint64_t tile_id) { return tile_id & kCollisionTileIdMask; }

// Level of the tiles under which shapes are indexed.
inline constexpr int32_t kCollisionShapeTileLevel = 15;
// World units of zoom 20 across one level-15 tile, and the most level-15
// tiles an area shape may cover.
inline constexpr double kCollisionAreaTileUnits = 8192.0;
inline constexpr double kCollisionAreaMaxTiles = 4096.0;
// The level a scene's own buildings test shapes with.
inline constexpr float kCollisionSceneLevel = 100.0f;

// Camera test switches.
inline constexpr float kCameraTestMinPitchDegrees = 0.1f;
inline constexpr int32_t kCameraTestMinZoom = 16;  // integer zoom above 15
inline constexpr double kCameraDegreesToRadians = 0.017453292519943;
// Camera modes of the box test: 1 the sight line only; 2 (no camera
// distance) only boxes the camera stands in; others both.
inline constexpr int32_t kCameraModeSightLine = 1;
inline constexpr int32_t kCameraModeNoDistance = 2;
// Targets farther than this many metres from the view are not ray-tested.
inline constexpr double kCameraRayNearViewMetres = 900.0;
// Zoom-20 world units per metre (2^28 / 40,075,016.686).
inline constexpr double kCollisionWorldUnitsPerMetre = 6.698324;

// Engine states the camera test reads.
inline constexpr int32_t kCollisionFloatStatePitch = 54;
inline constexpr int32_t kCollisionFloatStateZoomLevel = 57;
inline constexpr int32_t kCollisionBoolStateRuntimeCollision = 146;
inline constexpr int32_t kCollisionIntStateMapMode = 46;
inline constexpr int32_t kCollisionBoolStateCameraTestInMode0 = 232;
inline constexpr int32_t kCollisionIntStateCameraMode = 38;

// Ray modes of the camera-ray targets.
enum CameraRayMode : int32_t {
  kCameraRayToPoints = 0,  // one ray from the eye to each target
  kCameraRaySegments = 1,  // triangles (target i, target i + 1, eye)
};

// Slab limits of the ray tests (the parallel tolerance is the world index's
// kRayParallelEpsilon).
inline constexpr double kRayZeroDirection = 1e-4;
inline constexpr double kRaySlabStart = 1e10;

// Box and points shapes hide what they touch; an area hides what lies
// inside it (an app's hide request).
enum CollisionShapeKind : int32_t { kCollisionShapeBox = 0, kCollisionShapePoints = 1, kCollisionShapeArea = 2 };

struct CollisionShape {
  float level = 0.0f;
  std::function<void(int32_t)> callback;  // called with 1 when touched
  CollisionShapeKind kind = kCollisionShapeBox;
  vitrel::AABBox3d box;                  // box shapes, world units of zoom 20
  std::vector<vitrel::Vector3d> points;  // points and area shapes, world units of zoom 20
};
using CollisionShapePtr = std::shared_ptr<const CollisionShape>;
using CollisionShapeSet = std::set<CollisionShapePtr>;

// The building ids of one tile with their mask use counts.
struct CollisionTileBuildings {
  std::set<uint64_t> ids;
  std::map<uint64_t, std::map<int32_t, int32_t>> masks;

  // Whether `mask` of building `id` is counted at least once.
  bool HasMask(uint64_t id, int32_t mask) const;
};

// What one owner watches under one tile.
struct CollisionOwnerRecord {
  std::set<uint64_t> ids;
  bool reportAll = false;
  std::map<uint64_t, int32_t> counts;
};

// Ray-slab test: true when the ray from `origin` along `dir` meets `box`
// ahead of the origin; `entry` gets the entry parameter.
bool RayHitsBox(const vitrel::Vector3d& origin, const vitrel::Vector3d& dir, const vitrel::AABBox3d& box,
                double* entry);
// Separating-axis test of a triangle against a box.
bool TriangleOverlapsBox(const vitrel::Vector3d& a, const vitrel::Vector3d& b, const vitrel::Vector3d& c,
                         const vitrel::AABBox3d& box);
// Whether the polyline through `points` crosses or lies in the x-y
// rectangle (min_x, min_y, max_x, max_y).
bool PolylineTouchesRect(const std::vector<vitrel::Vector3d>& points, double min_x, double min_y, double max_x,
                         double max_y);
// Whether the x-y rectangle lies inside the closed polygon through
// `points` (even-odd rule): its four corners are inside and no polygon
// point lies strictly within it. Fewer than three points hold nothing.
bool PolygonHoldsRect(const std::vector<vitrel::Vector3d>& points, double min_x, double min_y, double max_x,
                      double max_y);

class BaseCollisionFilter {
 public:
  explicit BaseCollisionFilter(vitrel::Framework* framework);
  virtual ~BaseCollisionFilter();
  BaseCollisionFilter(const BaseCollisionFilter&) = delete;
  BaseCollisionFilter& operator=(const BaseCollisionFilter&) = delete;

  // Shapes. `points` are longitude, latitude and height in metres.
  virtual bool AddCollisionBox(const vitrel::AABBox3d& box, std::function<void(int32_t)> callback, uint32_t* id,
                               float level);
  virtual bool AddCollisionPoints(const std::vector<vitrel::Vector3d>& points, std::function<void(int32_t)> callback,
                                  uint32_t* id, float level);
  // An area shape: the closed polygon through `points` (world units of
  // zoom 20, at least three) hides, at `level`, every building whose
  // footprint lies inside it. Removed with RemoveCollisionPoints. False
  // for fewer than three points.
  bool AddCollisionArea(const std::vector<vitrel::Vector3d>& points, uint32_t* id, float level);
  virtual void UpdateCollisionBox(uint32_t id, const vitrel::AABBox3d& box);
  virtual void UpdateCollisionPoints(uint32_t id, const std::vector<vitrel::Vector3d>& points);
  virtual void RemoveCollisionBox(uint32_t id);
  virtual void RemoveCollisionPoints(uint32_t id);
  // hit: a shape of `shapes` touches `box` with `level` not above the
  // shape's; touched shapes of a lower level get their callback with 1
  // instead. Returns false.
  virtual bool TestCollisionShapes(bool* hit, const CollisionShapeSet& shapes, const vitrel::AABBox3d& box,
                                   float level);
  // The same over a flat list of shapes (a collision pass flattens a tile's
  // set once and tests every building against the list).
  bool TestCollisionShapeList(bool* hit, const std::vector<const CollisionShape*>& shapes, const vitrel::AABBox3d& box,
                              float level);
  // A copy of the shapes indexed under the key's level-15 tile.
  virtual std::optional<CollisionShapeSet> GetTileCollisionShapes(uint64_t tile_key);
  // The shapes of every level-15 tile `box` covers; true when a tile was
  // covered.
  virtual bool CollectCollisionShapes(CollisionShapeSet* out, const vitrel::AABBox3d& box);

  // Building ids.
  virtual bool AddBuildingId(uint64_t tile_id, uint64_t building_id, CollisionBuidingIdMask mask);
  virtual bool AddBuildingIdList(uint64_t tile_id, const std::vector<uint64_t>& ids, CollisionBuidingIdMask mask);
  virtual bool AddBuildingIdMap(const std::map<uint64_t, std::vector<uint64_t>>& ids, CollisionBuidingIdMask mask);
  virtual void RemoveBuildingId(uint64_t tile_id, CollisionBuidingIdMask mask);
  virtual void RemoveBuildingIdList(uint64_t tile_id, const std::vector<uint64_t>& ids, CollisionBuidingIdMask mask);
  // A copy of the tile's entry.
  virtual std::optional<CollisionTileBuildings> GetTileBuildingIds(uint64_t tile_id);

  // One pass over the grids of the parameter; true when every node could
  // be tested.
  virtual bool DoCollision(vitrel::VisitorParameter* param) = 0;

  // Camera box test: hit when the camera hides the box; returns whether
  // the camera test is on.
  virtual bool TestCameraBox(bool* hit, const vitrel::AABBox3d& box, float height, float limit);
  virtual void UpdateCameraState();

  virtual void IndexCollisionShape(uint32_t id, const CollisionShape& shape);
  virtual void UnindexCollisionShape(uint32_t id);

  // Camera ray. `points` are longitude, latitude and height in metres.
  virtual void SetCameraRayPoints(const std::vector<vitrel::Vector3d>& points, int32_t ray_mode);
  virtual void ClearCameraRayPoints();
  virtual void PrepareCameraRay(const vitrel::Rectd* view_rect);
  virtual void TestCameraRay(bool* hit, const vitrel::AABBox3d& box);

  // Ids of no tile.
  virtual bool AddGlobalBuildingId(uint64_t building_id, CollisionBuidingIdMask mask);
  virtual bool RemoveGlobalBuildingId(uint64_t building_id);
  virtual bool GetGlobalBuildingMask(uint64_t building_id, int32_t* bits);

  // Owners (logic thread).
  virtual bool AddOwnerTileIds(void* owner, uint64_t tile_id, const std::set<uint64_t>& ids, bool report_all);
  virtual bool RemoveOwnerTileIds(void* owner, uint64_t tile_id, const std::set<uint64_t>& ids);
  virtual bool RemoveOwner(void* owner);

  bool IsChanged() const { return changed_.load(); }
  void SetChanged(bool changed) { changed_ = changed; }
  bool IsCameraTestOn() const { return camera_test_on_; }
  int32_t GetCameraMode() const { return camera_mode_; }
  float GetCameraDistance() const { return camera_distance_; }
  int32_t GetRayMode() const { return ray_.ray_mode; }
  const std::vector<vitrel::Vector3d>& GetRayTargets() const { return ray_.targets; }
  const std::map<uint64_t, std::map<void*, CollisionOwnerRecord>>& GetOwnerTiles() const { return owner_tiles_; }
  // Level-15 tile keys the shape `id` is indexed under.
  std::set<uint64_t> GetShapeTiles(uint32_t id);
  vitrel::Framework* GetFramework() const { return framework_; }

 protected:
  // Level-15 tile keys covered by the x-y rectangle of `box`.
  static std::set<uint64_t> CoveredTiles(const vitrel::AABBox3d& box);
  // The camera's answer whether `box` is hidden, with the test of `mode`.
  virtual bool CameraHidesBox(int32_t mode, const vitrel::AABBox3d& box);
  // The eye of the camera in world coordinates (its origin plus its
  // single-precision eye); false without a camera.
  virtual bool GetEyePosition(vitrel::Vector3d* eye);
  // Whether a target passes the near-view test for `view_rect`.
  virtual bool IsTargetNearView(const vitrel::Vector3d& target, const vitrel::Rectd* view_rect, double distance);

 private:
  struct CameraRay {
    std::vector<vitrel::Vector3d> targets;
    std::vector<int32_t> selected;
    vitrel::Vector3d eye;
    bool selection_valid = false;
    int32_t ray_mode = kCameraRayToPoints;
  };

  CollisionShapePtr FindShape(uint32_t id);
  bool AddShape(std::shared_ptr<CollisionShape> shape, uint32_t* id);
  void UpdateShape(uint32_t id, std::shared_ptr<CollisionShape> replacement);
  void RemoveShape(uint32_t id);
  void MarkChanged();

  vitrel::Framework* framework_;

  qtk::RWLock shapes_lock_;
  std::unordered_map<uint32_t, CollisionShapePtr> shapes_;

  qtk::Mutex lock_;
  std::map<uint64_t, CollisionShapeSet> tile_shapes_;
  std::map<uint32_t, std::set<uint64_t>> shape_tiles_;
  std::map<uint64_t, CollisionTileBuildings> tile_buildings_;
  std::set<uint64_t> global_ids_;
  std::map<uint64_t, std::map<int32_t, int32_t>> global_masks_;

  bool camera_test_on_ = false;
  int32_t camera_mode_ = 0;
  // Set from any thread by the table changes, read on the logic thread.
  std::atomic<bool> changed_{true};
  float camera_distance_ = 0.0f;
  CameraRay ray_;

  std::map<uint64_t, std::map<void*, CollisionOwnerRecord>> owner_tiles_;
  std::map<uint64_t, std::set<uint64_t>> id_tiles_;
};

}  // namespace maco
