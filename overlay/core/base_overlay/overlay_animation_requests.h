// The attribute animation requests of an overlay's items, as the overlay
// keeps them until the overlay scene turns them into label animations: one
// pending request per item, and the requests stopped or released since the
// scene last drained them.
//
// Threads: the overlay scene reads and drains the requests in the logic
// thread's frame pass, as the overlay's sole writer; a host's add, stop and
// release are commands of the overlay's view (overlay_host_writes.h),
// applied on the logic thread before the frame. Every change takes the
// owner overlay's lock, so a host reading the sets under that lock reads
// them whole.
// The body reads the overlay that holds it:
// map_base_overlay_animation_requests.cpp.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace veld {

class MapBaseOverlay;

// Parameters of an attribute animation of an item, as the overlay scene
// turns them into a label animation: the kind (1000, 1003, 2008, 2009; other
// kinds add nothing), two value pairs, the mode, and scalar and array
// parameters by key.
struct OverlayAttributeAnimationParam {
  int32_t kind = 0;
  double first[2] = {0.0, 0.0};
  double second[2] = {0.0, 0.0};
  int32_t mode = 0;
  std::map<int32_t, double> scalarList;
  std::map<int32_t, double> scalarMap;
  std::map<int32_t, std::vector<double>> arrays;
};

// Submission states of an animation request.
inline constexpr int32_t kAnimationRequestPending = 0;
inline constexpr int32_t kAnimationRequestSubmitted = 2;

// An animation request of an item as its overlay keeps it: under the item's
// id until the overlay scene turns it into an animation.
struct OverlayAttributeAnimationRecord {
  int32_t id = 0;
  int32_t itemId = -1;
  OverlayAttributeAnimationParam param;
  int32_t state = kAnimationRequestPending;
};

// Order of the stopped and released sets.
inline bool operator<(const OverlayAttributeAnimationRecord& a, const OverlayAttributeAnimationRecord& b) {
  return a.itemId != b.itemId ? a.itemId < b.itemId : a.id < b.id;
}

class OverlayAnimationRequests {
 public:
  explicit OverlayAnimationRequests(MapBaseOverlay& overlay) : m_overlay(overlay) {}
  OverlayAnimationRequests(const OverlayAnimationRequests&) = delete;
  OverlayAnimationRequests& operator=(const OverlayAnimationRequests&) = delete;

  // Stores a copy under the item id, replacing an earlier one (posted).
  bool addAnimationRequest(int32_t itemId, const OverlayAttributeAnimationRecord& request);
  // Moves an earlier request of the item into the stopped set and stores
  // `request` in its place, in one command (posted).
  void restartAnimationRequest(int32_t itemId, const OverlayAttributeAnimationRecord& request);
  // Moves the item's request into the stopped, or the released, set; false
  // when the item has none. The caller waits for its command.
  bool stopAnimationRequest(int32_t itemId);
  bool releaseAnimationRequest(int32_t itemId);
  // Nothing while the overlay has no view.
  void setAnimationRequestsState(int32_t state);
  void clearStoppedAnimations();
  void clearReleasedAnimations();
  // Read by the frame pass, or under the owner's lock.
  const std::unordered_map<int32_t, OverlayAttributeAnimationRecord>& getAnimationRequests() const {
    return m_animationRequests;
  }
  const std::set<OverlayAttributeAnimationRecord>& getStoppedAnimations() const { return m_stoppedAnimations; }
  const std::set<OverlayAttributeAnimationRecord>& getReleasedAnimations() const { return m_releasedAnimations; }

 private:
  // The changes themselves, on the thread the commands apply on.
  void store(int32_t itemId, const OverlayAttributeAnimationRecord& request);
  bool moveInto(int32_t itemId, std::set<OverlayAttributeAnimationRecord>& target);

  MapBaseOverlay& m_overlay;
  std::unordered_map<int32_t, OverlayAttributeAnimationRecord> m_animationRequests;
  std::set<OverlayAttributeAnimationRecord> m_stoppedAnimations;
  std::set<OverlayAttributeAnimationRecord> m_releasedAnimations;
};

}  // namespace veld
