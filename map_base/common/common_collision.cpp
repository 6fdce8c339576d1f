/*
 * Fans each collision call out to the kinds that registered an address, so the caller needs a bit
 * mask and no pointers to the kinds. RegisterCollisionKind stores where a kind is found; ForKinds
 * later walks a fixed order for the operation, looks each selected address up, resolves it through
 * the component table and makes the call. Kinds that are not registered or do not resolve are
 * skipped silently. With a framework, the dispatcher also hooks itself into the after-layout list,
 * whose callback runs the collision passes through that same path.
 */
#include "map_base/common/common_collision.h"

#include <stdarg.h>
#include <stdio.h>

#include "map_base/core/layout/effect_creator_tables.h"
#include "qtk/thread/seq_snapshot.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "render/base/observer_list.h"
#include "render/framework/framework.h"
#include "render/system/technique.h"

namespace maco {

namespace {

// The visiting orders of the operations.
const std::vector<uint32_t> kItemOrder = {kCollisionKindBuildings,      kCollisionKindCustomModels,
                                          kCollisionKindDetailedIndoor, kCollisionKind128,
                                          kCollisionKind1024,           kCollisionKind8192};
// Shared by ResetKinds, RefreshKinds and ClearIdGroups, so a kind added here joins all three
// operations.
const std::vector<uint32_t> kResetOrder = {kCollisionKindBuildings, kCollisionKind16, kCollisionKind2048};
const std::vector<uint32_t> kAddIdGroupOrder = {kCollisionKindBuildings, kCollisionKindCustomModels, kCollisionKind128,
                                                kCollisionKind32,        kCollisionKind16,           kCollisionKind2048,
                                                kCollisionKind4096};
// Also holds kCollisionKindDetailedIndoor, which the add order lacks: that kind gets removals of
// id groups but no additions through this dispatcher.
const std::vector<uint32_t> kRemoveIdGroupOrder = {
    kCollisionKindBuildings, kCollisionKindCustomModels, kCollisionKindDetailedIndoor, kCollisionKind128,
    kCollisionKind16,        kCollisionKind32,           kCollisionKind2048,           kCollisionKind4096};
const std::vector<uint32_t> kRayOrder = {kCollisionKindBuildings, kCollisionKindCustomModels, kCollisionKind128,
                                         kCollisionKind1024, kCollisionKind8192};
// EndKinds walks this order too, so kinds end in the order they began, not in reverse.
const std::vector<uint32_t> kBeginOrder = {kCollisionKind128, kCollisionKind32, kCollisionKind4096};
const std::vector<uint32_t> kBroadcastOrder = {
    kCollisionKindBuildings,     kCollisionKindCustomModels, kCollisionKindDetailedIndoor,
    kCollisionKindIndoorParking, kCollisionKind128,          kCollisionKind256,
    kCollisionKind512,           kCollisionKind16,           kCollisionKind32,
    kCollisionKind2048,          kCollisionKind4096};
// Buildings come last, after every other pass of the frame has run. A kind missing here, such as
// kCollisionKind128, gets no pass even though RunFramePass selects the full mask.
const std::vector<uint32_t> kPassOrder = {kCollisionKindDetailedIndoor,
                                          kCollisionKindIndoorParking,
                                          kCollisionKind256,
                                          kCollisionKind4096,
                                          kCollisionKind2048,
                                          kCollisionKind32,
                                          kCollisionKind16,
                                          kCollisionKind512,
                                          kCollisionKindCustomModels,
                                          kCollisionKindBuildings};

// True for exactly one bit inside the kind mask. kind & (kind - 1) clears the lowest set bit: 16 &
// 15 gives 0 and passes, while 24 & 23 leaves 16 and fails. Rejecting 0 also matters to SlotOf,
// whose bit count is undefined for it.
bool IsOneKind(uint32_t kind) { return kind != 0 && (kind & kCollisionKindMask) == kind && (kind & (kind - 1)) == 0; }

// The address book: a slot a kind bit. A kind's address is a value stored
// whole (SeqSnapshot), so the frame's dispatch reads it without a lock
// while a registration on another thread replaces it; registrations take
// turns per slot.
struct AddressSlot {
  CollisionKindAddress address;
  // Stays false in a default slot, which is how an empty or unregistered kind is told from one
  // with an address.
  bool present = false;
};

constexpr size_t kKindSlots = 32;
// The mask is widened to 64 bits first, because shifting a 32-bit value by 32 is undefined.
static_assert((uint64_t{kCollisionKindMask} >> kKindSlots) == 0, "a slot for every kind bit");

// The table is a function-local static, built on first use, so a kind may register from another
// file's static initializer before this file's globals exist.
qtk::SeqSnapshot<AddressSlot>* Book() {
  static qtk::SeqSnapshot<AddressSlot> book[kKindSlots];
  return book;
}

// Index of the lowest set bit, so a kind value of 128 uses slot 7. Callers must have passed
// IsOneKind first.
size_t SlotOf(uint32_t kind) { return static_cast<size_t>(__builtin_ctz(kind)); }

// The format attribute lets the compiler check the arguments against the format string, as it does
// for printf.
void LogCameraRay(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The function name and line handed to the log are those of this helper, not of its caller, so the
// message text itself has to identify the call.
void LogCameraRay(const char* format, ...) {
  static constexpr vitrel::LogChannel kCameraRayChannel = {kCollisionLogGroup, kCollisionLogModule, 256};
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kCameraRayChannel, vitrel::kLogLevelInfo, kCameraRayLogTag, __PRETTY_FUNCTION__, __LINE__,
                           format, args);
  va_end(args);
}

}  // namespace

// --- kind interface base --------------------------------------------------------------

bool CollisionKindInterface::AddBoxItem(const CollisionBox&, const CollisionItemDescriptor&, float, int64_t*) {
  // The default refuses the item and leaves the id unwritten; AddBoxItems then records nothing for
  // this kind.
  return false;
}
bool CollisionKindInterface::AddPolygonItem(const std::vector<vitrel::Vector3d>&, const CollisionItemDescriptor&, float,
                                            int64_t*) {
  return false;
}
void CollisionKindInterface::UpdateBoxItem(int64_t, const CollisionBox&) {}
void CollisionKindInterface::UpdatePolygonItem(int64_t, const std::vector<vitrel::Vector3d>&) {}
void CollisionKindInterface::RemoveBoxItem(int64_t) {}
void CollisionKindInterface::RemovePolygonItem(int64_t) {}
void CollisionKindInterface::ResetKind() {}
void CollisionKindInterface::AddIdGroup(uint64_t, const std::vector<uint64_t>&, int32_t) {}
void CollisionKindInterface::RefreshKind() {}
void CollisionKindInterface::ClearIdGroups(uint64_t, int32_t) {}
void CollisionKindInterface::RemoveIdGroup(uint64_t, const std::vector<uint64_t>&, int32_t) {}
// A kind in the ray order that keeps this default turns the combined result of AddCameraRayPoints
// to false whenever it is selected.
bool CollisionKindInterface::AddCameraRayPoints(const std::vector<vitrel::Vector3d>&, uint32_t) { return false; }
bool CollisionKindInterface::QueryRay() { return false; }
void CollisionKindInterface::BeginKind() {}
void CollisionKindInterface::EndKind() {}
void CollisionKindInterface::Broadcast1(int32_t, int64_t, void*) {}
void CollisionKindInterface::Broadcast2(int32_t, int64_t, void*) {}
void CollisionKindInterface::Broadcast3(void*) {}
// A kind that keeps this empty pass is still marked as run in the frame's context, since
// RunFramePass marks after the call whatever it did.
void CollisionKindInterface::RunCollisionPass(CollisionPassContext*) {}

// --- address book ---------------------------------------------------------------------

bool RegisterCollisionKind(uint32_t kind, const CollisionKindAddress& address) {
  if (!IsOneKind(kind)) return false;
  AddressSlot slot;
  slot.address = address;
  slot.present = true;
  Book()[SlotOf(kind)].store(slot);
  return true;
}

// Pass a null address to ask only whether the kind is registered. On false, the output keeps its
// old value.
bool FindCollisionKind(uint32_t kind, CollisionKindAddress* address) {
  if (!IsOneKind(kind)) return false;
  // The slot is copied once, so the presence flag and the address come from the same registration
  // even if another thread replaces it now.
  const AddressSlot slot = Book()[SlotOf(kind)].load();
  if (!slot.present) return false;
  if (address != nullptr) *address = slot.address;
  return true;
}

void UnregisterCollisionKind(uint32_t kind) {
  if (!IsOneKind(kind)) return;
  // Storing an empty slot clears flag and address together. A dispatch that already copied the old
  // address may still go on to look it up.
  Book()[SlotOf(kind)].store(AddressSlot());
}

// --- dispatch -------------------------------------------------------------------------

uint32_t GetCommonCollisionKey() {
  // Drawn once, on the first call, and the same for the rest of the process; initialization of a
  // local static is thread-safe.
  static const uint32_t key = static_cast<uint32_t>(vitrel::NextUniqueId());
  return key;
}

CommonCollisionImp::CommonCollisionImp(vitrel::Framework* framework) : framework_(framework) {
  // Without a framework nothing is hooked up, and passes run only when RunFramePass is called
  // directly.
  if (framework_ != nullptr)
    registered_ = framework_->AddNodeList(vitrel::kNodeListAfterLayout,
                                          vitrel::StateObserver::BindFunction(&CommonCollisionImp::OnFrame, this));
}

CommonCollisionImp::~CommonCollisionImp() {
  // Undoes the registration with the same function and object pair it was made with. The framework
  // must outlive this object, since it is used here.
  if (registered_)
    framework_->RemoveNodeList(vitrel::kNodeListAfterLayout,
                               vitrel::StateObserver::BindFunction(&CommonCollisionImp::OnFrame, this));
}

void CommonCollisionImp::OnFrame(void* target, void* argument) {
  (void)argument;
  // The target is the object bound in the constructor, which makes this cast valid.
  static_cast<CommonCollisionImp*>(target)->RunFramePass();
}

const std::vector<uint32_t>& CommonCollisionImp::ItemOrder() { return kItemOrder; }
const std::vector<uint32_t>& CommonCollisionImp::PassOrder() { return kPassOrder; }

// The order list decides both sequence and reach: a bit set in the mask but absent from the order
// is ignored. With order {A, B, C} and a mask of C and A, A is called first, then C.
void CommonCollisionImp::ForKinds(const std::vector<uint32_t>& order, uint32_t mask,
                                  const std::function<void(uint32_t, CollisionKindInterface*)>& call) {
  // A table found through the framework is not kept, so it is looked up afresh on each dispatch
  // while table_ is null.
  vitrel::ComponentTable* table = table_ != nullptr ? table_ : FindComponentTable(framework_);
  if (table == nullptr) return;
  for (uint32_t kind : order) {
    if ((mask & kind) == 0) continue;
    // The address is a private copy and no slot is held during the call, so a kind may register or
    // unregister from inside it.
    CollisionKindAddress address;
    if (!FindCollisionKind(kind, &address)) continue;
    // Host and interface are held by smart pointers in this scope, which keeps them alive until
    // the call returns.
    vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(address.component_id);
    vitrel::SmartPtr<CollisionKindInterface> kind_interface =
        vitrel::QueryComponentAs<CollisionKindInterface>(host.Get(), address.interface_key);
    if (kind_interface) call(kind, kind_interface.Get());
  }
}

// The result is true even when no kind took the item; the entries appended to the list tell who
// did. The list is not cleared first. With a null list accepted items stay in their kinds, but
// their ids are lost to the caller.
bool CommonCollisionImp::AddBoxItems(CollisionItemList* out, const CollisionBox& box,
                                     const CollisionItemDescriptor& item, uint32_t mask, float priority) {
  ForKinds(kItemOrder, mask, [&](uint32_t kind, CollisionKindInterface* k) {
    // Reset for each kind, so an id left over from the previous kind can't be recorded.
    int64_t id = 0;
    if (k->AddBoxItem(box, item, priority, &id) && out != nullptr) out->push_back({kind, id});
  });
  return true;
}

bool CommonCollisionImp::AddPolygonItems(CollisionItemList* out, const std::vector<vitrel::Vector3d>& points,
                                         const CollisionItemDescriptor& item, uint32_t mask, float priority) {
  ForKinds(kItemOrder, mask, [&](uint32_t kind, CollisionKindInterface* k) {
    int64_t id = 0;
    if (k->AddPolygonItem(points, item, priority, &id) && out != nullptr) out->push_back({kind, id});
  });
  return true;
}

// Ids are handed out by each kind separately, so pass the kind stored beside the id as the mask. A
// wider mask would send the same number to kinds where it may belong to another item.
void CommonCollisionImp::UpdateBoxItems(int64_t id, const CollisionBox& box, uint32_t mask) {
  ForKinds(kItemOrder, mask, [&](uint32_t, CollisionKindInterface* k) { k->UpdateBoxItem(id, box); });
}

void CommonCollisionImp::UpdatePolygonItems(int64_t id, const std::vector<vitrel::Vector3d>& points, uint32_t mask) {
  ForKinds(kItemOrder, mask, [&](uint32_t, CollisionKindInterface* k) { k->UpdatePolygonItem(id, points); });
}

// As with updates, use the mask from the item's own list entry, or another kind may drop an
// unrelated item with an equal id.
void CommonCollisionImp::RemoveBoxItems(int64_t id, uint32_t mask) {
  ForKinds(kItemOrder, mask, [&](uint32_t, CollisionKindInterface* k) { k->RemoveBoxItem(id); });
}

void CommonCollisionImp::RemovePolygonItems(int64_t id, uint32_t mask) {
  ForKinds(kItemOrder, mask, [&](uint32_t, CollisionKindInterface* k) { k->RemovePolygonItem(id); });
}

bool CommonCollisionImp::ResetKinds(uint32_t mask) {
  ForKinds(kResetOrder, mask, [](uint32_t, CollisionKindInterface* k) { k->ResetKind(); });
  return true;
}

bool CommonCollisionImp::AddIdGroup(uint64_t tile_key, const std::vector<uint64_t>& ids, int32_t mode, uint32_t mask) {
  ForKinds(kAddIdGroupOrder, mask, [&](uint32_t, CollisionKindInterface* k) { k->AddIdGroup(tile_key, ids, mode); });
  return true;
}

bool CommonCollisionImp::RefreshKinds(uint32_t mask) {
  ForKinds(kResetOrder, mask, [](uint32_t, CollisionKindInterface* k) { k->RefreshKind(); });
  return true;
}

// Takes no id list: each kind gets just the tile key and mode, and decides what to clear.
// RemoveIdGroup is the call for chosen ids.
void CommonCollisionImp::ClearIdGroups(uint64_t tile_key, int32_t mode, uint32_t mask) {
  ForKinds(kResetOrder, mask, [&](uint32_t, CollisionKindInterface* k) { k->ClearIdGroups(tile_key, mode); });
}

void CommonCollisionImp::RemoveIdGroup(uint64_t tile_key, const std::vector<uint64_t>& ids, int32_t mode,
                                       uint32_t mask) {
  ForKinds(kRemoveIdGroupOrder, mask,
           [&](uint32_t, CollisionKindInterface* k) { k->RemoveIdGroup(tile_key, ids, mode); });
}

bool CommonCollisionImp::AddCameraRayPoints(const std::vector<vitrel::Vector3d>& points, uint32_t mask,
                                            uint32_t group) {
  LogCameraRay("[this=%p]size:%d mask:%u", static_cast<void*>(this), static_cast<int>(points.size()), mask);
  // Every point is logged before dispatch, even if the mask then selects no kind.
  for (size_t i = 0; i < points.size(); ++i)
    LogCameraRay("[this=%p]point:%d [%f %f %f]", static_cast<void*>(this), static_cast<int>(i), points[i].x,
                 points[i].y, points[i].z);
  // Starts true, so the result is also true when no kind is reached. If the first of two kinds
  // refuses and the second accepts, the result is false though the second now holds the points.
  bool result = true;
  ForKinds(kRayOrder, mask, [&](uint32_t, CollisionKindInterface* k) {
    // Every selected kind gets the points, also after a refusal.
    const bool taken = k->AddCameraRayPoints(points, group);
    result = result && taken;
  });
  return result;
}

bool CommonCollisionImp::QueryRay(uint32_t mask) {
  bool answer = false;
  // Each visited kind overwrites the answer, so the caller gets that of the last one in ray order,
  // and false when none is reached.
  ForKinds(kRayOrder, mask, [&](uint32_t, CollisionKindInterface* k) { answer = k->QueryRay(); });
  return answer;
}

bool CommonCollisionImp::BeginKinds(uint32_t mask) {
  ForKinds(kBeginOrder, mask, [](uint32_t, CollisionKindInterface* k) { k->BeginKind(); });
  return true;
}

bool CommonCollisionImp::EndKinds(uint32_t mask) {
  ForKinds(kBeginOrder, mask, [](uint32_t, CollisionKindInterface* k) { k->EndKind(); });
  return true;
}

bool CommonCollisionImp::Broadcast1(int32_t a, int64_t b, void* c, uint32_t mask) {
  // The arguments go unchanged to each kind in turn, so all of them share the one pointer.
  ForKinds(kBroadcastOrder, mask, [&](uint32_t, CollisionKindInterface* k) { k->Broadcast1(a, b, c); });
  return true;
}

bool CommonCollisionImp::Broadcast2(int32_t a, int64_t b, void* c, uint32_t mask) {
  ForKinds(kBroadcastOrder, mask, [&](uint32_t, CollisionKindInterface* k) { k->Broadcast2(a, b, c); });
  return true;
}

bool CommonCollisionImp::Broadcast3(void* a, uint32_t mask) {
  ForKinds(kBroadcastOrder, mask, [&](uint32_t, CollisionKindInterface* k) { k->Broadcast3(a); });
  return true;
}

uint32_t CommonCollisionImp::RunFramePass() {
  // One context serves all passes of the frame and dies on return, so a kind must not keep the
  // pointer it is given.
  CollisionPassContext context(framework_);
  ForKinds(kPassOrder, kCollisionKindMask, [&](uint32_t kind, CollisionKindInterface* k) {
    k->RunCollisionPass(&context);
    context.MarkPassRun(kind);
  });
  // Finish comes after the last pass, and the result is read while the context still exists. Kinds
  // that were skipped are never marked.
  context.Finish();
  return context.GetPassesRun();
}

}  // namespace maco
