// The common collision dispatch: one component through which the engine
// reaches the collision interfaces of the map-core scene kinds. Each kind
// is one bit of a 14-bit mask; an operation goes to the kinds of the
// caller's mask in the operation's fixed order, and once per frame the
// kinds' collision passes run in their fixed order.
//
// A kind's interface is looked up for every call through the view's
// component table with the kind's (component id, interface key) address
// (the kinds register their addresses in a process-wide address book);
// a kind without an address, host or interface is skipped for that call.
//
// Threads: the operations run on the caller's thread and the frame pass
// where the framework runs its node-list callbacks; the dispatch holds no
// lock of its own (the kinds guard their data; the address book locks).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "render/framework/scenes/component_table.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

// Collision kind bits.
inline constexpr uint32_t kCollisionKindBuildings = 1;
inline constexpr uint32_t kCollisionKindUnsupported = 2;
inline constexpr uint32_t kCollisionKindCustomModels = 4;
inline constexpr uint32_t kCollisionKindDetailedIndoor = 8;
inline constexpr uint32_t kCollisionKind16 = 16;
inline constexpr uint32_t kCollisionKind32 = 32;
inline constexpr uint32_t kCollisionKindIndoorParking = 64;
inline constexpr uint32_t kCollisionKind128 = 128;
inline constexpr uint32_t kCollisionKind256 = 256;
inline constexpr uint32_t kCollisionKind512 = 512;
inline constexpr uint32_t kCollisionKind1024 = 1024;
inline constexpr uint32_t kCollisionKind2048 = 2048;
inline constexpr uint32_t kCollisionKind4096 = 4096;
inline constexpr uint32_t kCollisionKind8192 = 8192;
inline constexpr uint32_t kCollisionKindMask = 0x3FFF;

// Log lines: module, group bits and the camera-ray tag.
inline constexpr char kCollisionLogModule[] = "mapcore";
inline constexpr uint32_t kCollisionLogGroup = 2;
inline constexpr char kCameraRayLogTag[] = "CameraRay";

// An axis-aligned box of an item.
struct CollisionBox {
  double min[3] = {0.0, 0.0, 0.0};
  double max[3] = {0.0, 0.0, 0.0};
};

// What a kind calls when it decides an item's visibility: (item id, hidden).
struct CollisionItemDescriptor {
  std::function<void(int64_t, bool)> on_visibility;
};

// One item a kind made: its kind bit and the kind's id of it.
struct CollisionItemRef {
  uint32_t kind = 0;
  int64_t id = 0;
};
using CollisionItemList = std::vector<CollisionItemRef>;

// The context of one frame's collision pass: made for the view's framework
// before the kinds' passes, handed to each kind in the pass order (a kind
// sees which kinds ran before it) and finished after the last.
class CollisionPassContext {
 public:
  explicit CollisionPassContext(vitrel::Framework* framework) : framework_(framework) {}
  CollisionPassContext(const CollisionPassContext&) = delete;
  CollisionPassContext& operator=(const CollisionPassContext&) = delete;

  vitrel::Framework* GetFramework() const { return framework_; }
  // Notes that `kind`'s pass ran; nothing once the context is finished.
  void MarkPassRun(uint32_t kind) {
    if (!finished_) passes_ |= kind;
  }
  // The kind bits whose pass ran in this frame so far.
  uint32_t GetPassesRun() const { return passes_; }
  bool HasRun(uint32_t kind) const { return kind != 0 && (passes_ & kind) == kind; }
  void Finish() { finished_ = true; }
  bool IsFinished() const { return finished_; }

 private:
  vitrel::Framework* framework_;
  uint32_t passes_ = 0;
  bool finished_ = false;
};

// A scene kind's collision interface. Every operation answers "nothing
// done" in this base; the kinds override what they take part in.
class CollisionKindInterface : public vitrel::Component {
 public:
  // True and the kind's new id in `id` when the kind took the item.
  virtual bool AddBoxItem(const CollisionBox& box, const CollisionItemDescriptor& item, float priority, int64_t* id);
  virtual bool AddPolygonItem(const std::vector<vitrel::Vector3d>& points, const CollisionItemDescriptor& item,
                              float priority, int64_t* id);
  virtual void UpdateBoxItem(int64_t id, const CollisionBox& box);
  virtual void UpdatePolygonItem(int64_t id, const std::vector<vitrel::Vector3d>& points);
  virtual void RemoveBoxItem(int64_t id);
  virtual void RemovePolygonItem(int64_t id);
  virtual void ResetKind();
  virtual void AddIdGroup(uint64_t tile_key, const std::vector<uint64_t>& ids, int32_t mode);
  virtual void RefreshKind();
  virtual void ClearIdGroups(uint64_t tile_key, int32_t mode);
  virtual void RemoveIdGroup(uint64_t tile_key, const std::vector<uint64_t>& ids, int32_t mode);
  // False when the kind refuses the points (the base refuses).
  virtual bool AddCameraRayPoints(const std::vector<vitrel::Vector3d>& points, uint32_t group);
  virtual bool QueryRay();
  virtual void BeginKind();
  virtual void EndKind();
  virtual void Broadcast1(int32_t a, int64_t b, void* c);
  virtual void Broadcast2(int32_t a, int64_t b, void* c);
  virtual void Broadcast3(void* a);
  // The kind's collision pass of the frame.
  virtual void RunCollisionPass(CollisionPassContext* context);
};

// Where a kind's interface lives: (component id, interface key).
struct CollisionKindAddress {
  int32_t component_id = 0;
  uint32_t interface_key = 0;
};

// The process-wide address book of the kinds; a kind registers its address
// once (a later registration of the same kind replaces it). False for a
// value that is not exactly one kind bit.
bool RegisterCollisionKind(uint32_t kind, const CollisionKindAddress& address);
// False when the kind has no address.
bool FindCollisionKind(uint32_t kind, CollisionKindAddress* address);
// Drops the kind's address (for tests and shutdown).
void UnregisterCollisionKind(uint32_t kind);

// The key under which the common component keeps the dispatch, drawn once
// per process from the engine's unique id counter.
uint32_t GetCommonCollisionKey();

class CommonCollisionImp : public vitrel::Component {
 public:
  // Registers the frame pass with the framework's node list 1 (when there
  // is a framework).
  explicit CommonCollisionImp(vitrel::Framework* framework);
  // Removes the frame pass.
  ~CommonCollisionImp() override;
  CommonCollisionImp(const CommonCollisionImp&) = delete;
  CommonCollisionImp& operator=(const CommonCollisionImp&) = delete;

  // The component table through which the kinds are found (not owned);
  // while none is set, the view's table as the map core finds it from the
  // framework.
  void SetComponentTable(vitrel::ComponentTable* table) { table_ = table; }

  // Always true; `out` gets (kind, id) of each kind that took the item.
  bool AddBoxItems(CollisionItemList* out, const CollisionBox& box, const CollisionItemDescriptor& item, uint32_t mask,
                   float priority);
  bool AddPolygonItems(CollisionItemList* out, const std::vector<vitrel::Vector3d>& points,
                       const CollisionItemDescriptor& item, uint32_t mask, float priority);
  void UpdateBoxItems(int64_t id, const CollisionBox& box, uint32_t mask);
  void UpdatePolygonItems(int64_t id, const std::vector<vitrel::Vector3d>& points, uint32_t mask);
  void RemoveBoxItems(int64_t id, uint32_t mask);
  void RemovePolygonItems(int64_t id, uint32_t mask);
  bool ResetKinds(uint32_t mask);
  bool AddIdGroup(uint64_t tile_key, const std::vector<uint64_t>& ids, int32_t mode, uint32_t mask);
  bool RefreshKinds(uint32_t mask);
  void ClearIdGroups(uint64_t tile_key, int32_t mode, uint32_t mask);
  void RemoveIdGroup(uint64_t tile_key, const std::vector<uint64_t>& ids, int32_t mode, uint32_t mask);
  // Logs the points, then hands them to every selected kind (all of them,
  // also after a refusal); true when none refused.
  bool AddCameraRayPoints(const std::vector<vitrel::Vector3d>& points, uint32_t mask, uint32_t group);
  // The last selected kind's answer; false when none is reached.
  bool QueryRay(uint32_t mask);
  bool BeginKinds(uint32_t mask);
  bool EndKinds(uint32_t mask);
  bool Broadcast1(int32_t a, int64_t b, void* c, uint32_t mask);
  bool Broadcast2(int32_t a, int64_t b, void* c, uint32_t mask);
  bool Broadcast3(void* a, uint32_t mask);

  // The frame pass: every kind's collision pass in the pass order; the
  // kind bits whose pass ran.
  uint32_t RunFramePass();

  // The visiting orders (for callers that need to know them).
  static const std::vector<uint32_t>& ItemOrder();
  static const std::vector<uint32_t>& PassOrder();

 private:
  static void OnFrame(void* target, void* argument);
  // Calls `call` with every selected kind's interface of `order`.
  void ForKinds(const std::vector<uint32_t>& order, uint32_t mask,
                const std::function<void(uint32_t, CollisionKindInterface*)>& call);

  vitrel::Framework* framework_;
  vitrel::ComponentTable* table_ = nullptr;
  bool registered_ = false;
};

}  // namespace maco
