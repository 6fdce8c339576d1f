/*
 * Routes each overlay operation to one of two backends: the dispatcher when it is set, otherwise
 * the plain container. Filing, lookup, listing and drawing are single calls on the dispatcher,
 * which knows which container holds an overlay. Work that has to reach both of its containers,
 * such as dirty marks, listeners, the resource provider and the animation queues, loops over
 * Containers() instead. A target with neither pointer answers false, null or an empty list and
 * otherwise does nothing.
 */
#include "jni/overlay/overlay_layer_target.h"

#include "OrvoCommon/core/gl_overlay_dispatcher.h"

namespace orvo_jni {

OverlayLayerTarget::OverlayLayerTarget(GLOverlayDispatcher* dispatcher) : dispatcher_(dispatcher) {}

// The list is rebuilt on each call, so it follows the dispatcher's current engine container. With
// both present it has two entries, the own container first; for an empty target it has none, which
// turns the loops over it into no-ops.
std::vector<GLOverlayContainer*> OverlayLayerTarget::Containers() const {
  std::vector<GLOverlayContainer*> containers;
  if (dispatcher_ != nullptr) {
    containers.push_back(dispatcher_->OwnContainer());
    if (dispatcher_->EngineContainer() != nullptr) containers.push_back(dispatcher_->EngineContainer());
  } else if (container_ != nullptr) {
    containers.push_back(container_);
  }
  return containers;
}

bool OverlayLayerTarget::Add(GLOverlayOptions* options, GLOverlay* overlay) const {
  if (dispatcher_ != nullptr) return dispatcher_->Add(options, overlay);
  return container_ != nullptr && container_->Add(options, overlay);
}

void OverlayLayerTarget::Remove(GLOverlayOptions* options) const {
  if (dispatcher_ != nullptr) {
    dispatcher_->Remove(options);
  } else if (container_ != nullptr) {
    container_->Remove(options);
  }
}

GLOverlay* OverlayLayerTarget::Find(GLOverlayOptions* options) const {
  if (dispatcher_ != nullptr) return dispatcher_->Find(options);
  return container_ != nullptr ? container_->Find(options) : nullptr;
}

std::vector<GLOverlayOptions*> OverlayLayerTarget::Keys() const {
  if (dispatcher_ != nullptr) return dispatcher_->Keys();
  return container_ != nullptr ? container_->Keys() : std::vector<GLOverlayOptions*>();
}

std::vector<GLOverlayOptions*> OverlayLayerTarget::SortedKeys() const {
  if (dispatcher_ != nullptr) return dispatcher_->SortedKeys();
  return container_ != nullptr ? container_->SortedKeys() : std::vector<GLOverlayOptions*>();
}

void OverlayLayerTarget::MarkDirty() const {
  // The dispatcher marks only its own container; a re-sort the layer asks
  // for covers the engine container's overlays too.
  for (GLOverlayContainer* container : Containers()) container->MarkDirty();
}

void OverlayLayerTarget::Draw(int32_t pass) const {
  if (dispatcher_ != nullptr) {
    dispatcher_->Draw(pass);
  } else if (container_ != nullptr) {
    container_->Draw(pass);
  }
}

void OverlayLayerTarget::JoinListener(GLOverlayListener* listener) const {
  for (GLOverlayContainer* container : Containers()) container->JoinListener(listener);
}

void OverlayLayerTarget::LeaveListener(GLOverlayListener* listener) const {
  for (GLOverlayContainer* container : Containers()) container->LeaveListener(listener);
}

void OverlayLayerTarget::SetResourceProvider(const std::weak_ptr<GLOverlayResourceProvider>& provider) const {
  for (GLOverlayContainer* container : Containers()) container->GetStyleConfig()->SetResourceProvider(provider);
}

// The comparison comes first so that a layer that leaves does not wipe a provider another layer
// has set since. Each container is tested on its own, so one may be cleared while the other keeps
// its provider.
void OverlayLayerTarget::ClearResourceProvider(const std::shared_ptr<GLOverlayResourceProvider>& provider) const {
  for (GLOverlayContainer* container : Containers()) {
    GLOverlayVectorStyle* style = container->GetStyleConfig();
    if (style->ResourceProvider() == provider) style->SetResourceProvider(std::weak_ptr<GLOverlayResourceProvider>());
  }
}

std::vector<GLAnimationEventQueue*> OverlayLayerTarget::AnimationEvents() const {
  std::vector<GLAnimationEventQueue*> queues;
  for (GLOverlayContainer* container : Containers()) queues.push_back(container->AnimationEvents());
  return queues;
}

// Names the containers directly instead of looping over Containers(), whose vector would allocate.
// The own container is locked before the engine's; two threads that take both locks in this order
// cannot each hold one and wait for the other. The locks move out with the guard and are released
// when it is destroyed.
OverlayLayerTarget::PassGuard OverlayLayerTarget::LockPasses() const {
  PassGuard guard;
  if (dispatcher_ != nullptr) {
    guard.first_ = dispatcher_->OwnContainer()->LockPasses();
    if (GLOverlayContainer* engine = dispatcher_->EngineContainer()) guard.second_ = engine->LockPasses();
  } else if (container_ != nullptr) {
    guard.first_ = container_->LockPasses();
  }
  return guard;
}

}  // namespace orvo_jni
