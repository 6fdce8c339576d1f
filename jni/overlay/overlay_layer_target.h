// Where the overlay layer's peer files and draws its overlays: the map's
// overlay container for a bare engine, or the overlay dispatcher of a map
// made through the SDK map-engine wrapper. The dispatcher keeps the point
// kinds in its own container and the rest in the engine object's
// container, and its passes draw both.
//
// A plain pair of pointers (neither owned), copied freely; the map that
// owns the container or dispatcher outlives every copy the peer hands out.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"

class GLOverlayDispatcher;

namespace orvo_jni {

class OverlayLayerTarget {
 public:
  OverlayLayerTarget() = default;
  explicit OverlayLayerTarget(GLOverlayContainer* container) : container_(container) {}
  explicit OverlayLayerTarget(GLOverlayDispatcher* dispatcher);

  bool empty() const { return container_ == nullptr && dispatcher_ == nullptr; }
  GLOverlayDispatcher* dispatcher() const { return dispatcher_; }

  bool Add(GLOverlayOptions* options, GLOverlay* overlay) const;
  void Remove(GLOverlayOptions* options) const;
  GLOverlay* Find(GLOverlayOptions* options) const;
  std::vector<GLOverlayOptions*> Keys() const;
  std::vector<GLOverlayOptions*> SortedKeys() const;
  void MarkDirty() const;
  void Draw(int32_t pass) const;
  // The listener and the style's resource provider go to every container
  // the target files into. Several layers may share a map's containers:
  // the one that joined last listens; when it leaves, the one that joined
  // before it (and is still there) listens again, and a layer that leaves
  // while another listens changes nothing.
  void JoinListener(GLOverlayListener* listener) const;
  void LeaveListener(GLOverlayListener* listener) const;
  void SetResourceProvider(const std::weak_ptr<GLOverlayResourceProvider>& provider) const;
  // Clears the provider where it is still `provider`.
  void ClearResourceProvider(const std::shared_ptr<GLOverlayResourceProvider>& provider) const;
  // The animation-event queues of those containers (one or two).
  std::vector<GLAnimationEventQueue*> AnimationEvents() const;

  // Holds off the passes of every container of the target (in the order
  // they are filed into) while it lives.
  class PassGuard {
   public:
    PassGuard() = default;
    PassGuard(PassGuard&&) = default;
    PassGuard& operator=(PassGuard&&) = default;

   private:
    friend class OverlayLayerTarget;
    std::unique_lock<std::recursive_mutex> first_;
    std::unique_lock<std::recursive_mutex> second_;
  };
  // Allocates nothing; an empty target holds nothing.
  PassGuard LockPasses() const;

 private:
  // The containers the target files into: the container, or the
  // dispatcher's own container and its engine container (when it has one).
  std::vector<GLOverlayContainer*> Containers() const;

  GLOverlayContainer* container_ = nullptr;
  GLOverlayDispatcher* dispatcher_ = nullptr;
};

}  // namespace orvo_jni
