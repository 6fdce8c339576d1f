// The view animation managers of a map view's animations facet:
// CMapAnimationsManager runs its view animations one at a time in the order
// they were added; CMapAnimationsManagerEx runs all of its animations in
// every frame and can be driven by name through the process-wide named
// function registry ("addAnimationsEx", "removeAllAnimationsEx",
// "finishAnimationsEx" followed by the view's engine id).
//
// Both managers live on the view's logic thread; observers may be added and
// removed from any thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/base_api/animation/animation_base.h"
#include "qtk/observer_list.h"
#include "render/base/ref_counted.h"

namespace veld {

class IMapView;
class IMapViewPosture;

// Operations reported to animation observers.
enum MapAnimationOperation : int32_t {
  kMapAnimationOperationNone = 0,
  kMapAnimationOperationAllRemoved = 1,
  kMapAnimationOperationRemoved = 2,
  kMapAnimationOperationAdded = 3,
};

// Result of a frame step of the animations.
enum MapAnimationStateType : int32_t {
  MapAnimationStateTypeNone = 0,
  MapAnimationStateTypeRunning = 1,
  MapAnimationStateTypeFinished = 2,
};

// What an animation observer is told.
class MapAnimationOperatorNotice {
 public:
  int32_t getEngineId() const { return m_engineId; }
  uint64_t getUserData() const { return m_userData; }
  int32_t getCountBefore() const { return m_countBefore; }
  int32_t getCountAfter() const { return m_countAfter; }
  int32_t getAffected() const { return m_affected; }
  int32_t getOperation() const { return m_operation; }
  uint32_t getAnimationId() const { return m_animationId; }
  int32_t getToken() const { return m_token; }
  int32_t getElementType() const { return m_elementType; }
  int32_t getStatus() const { return m_status; }
  int32_t getTrace() const { return m_trace; }
  void* getReserved() const { return m_reserved; }

  void setEngineId(int32_t value) { m_engineId = value; }
  void setUserData(uint64_t value) { m_userData = value; }
  void setCounts(int32_t before, int32_t after, int32_t affected) {
    m_countBefore = before;
    m_countAfter = after;
    m_affected = affected;
  }
  void setAffected(int32_t value) { m_affected = value; }
  void setOperation(int32_t value) { m_operation = value; }
  void setAnimationId(uint32_t value) { m_animationId = value; }
  void setToken(int32_t value) { m_token = value; }
  void setElementType(int32_t value) { m_elementType = value; }
  void setStatus(int32_t value) { m_status = value; }
  void setTrace(int32_t value) { m_trace = value; }

 private:
  int32_t m_engineId = 0;
  uint64_t m_userData = 0;
  int32_t m_countBefore = 0;
  int32_t m_countAfter = 0;
  int32_t m_affected = 0;
  int32_t m_operation = kMapAnimationOperationNone;
  uint32_t m_animationId = 0;
  int32_t m_token = 0;
  int32_t m_elementType = 0;
  int32_t m_status = 0;
  int32_t m_trace = 0;
  void* m_reserved = nullptr;
};

class IMapAnimationOperatorObserver {
 public:
  virtual ~IMapAnimationOperatorObserver() {}
  virtual void onAnimationOperatorNotice(const MapAnimationOperatorNotice& notice) = 0;
};

using MapAnimationVector = std::vector<vitrel::SmartPtr<AnimationBase>>;

// Invalidates the wrap's animation and each chained successor; returns how
// many animations were visited.
int32_t setAnimationInvalid(const MapAnimationWrap& wrap, bool bForceRemove);

// One argument of a named function: a pointer or a number (a boolean is a
// number 0 or 1).
struct MapNamedFunctionArg {
  void* pointer = nullptr;
  int64_t number = 0;
  static MapNamedFunctionArg Pointer(void* value) {
    MapNamedFunctionArg arg;
    arg.pointer = value;
    return arg;
  }
  static MapNamedFunctionArg Bool(bool value) {
    MapNamedFunctionArg arg;
    arg.number = value ? 1 : 0;
    return arg;
  }
};
using MapNamedFunctionArgs = std::vector<MapNamedFunctionArg>;
using MapNamedFunction = std::function<void(const MapNamedFunctionArgs&)>;

// The process-wide registry of named functions, guarded by a read-write
// lock. A function runs on the caller's thread, outside the lock.
class MapNamedFunctionRegistry {
 public:
  static MapNamedFunctionRegistry& Instance();

  // Binds `name`; false when the name is already bound (nothing changes).
  bool add(const std::string& name, MapNamedFunction function);
  // False when the name was not bound.
  bool remove(const std::string& name);
  bool contains(const std::string& name) const;
  // Runs the function bound to `name`; false when none is.
  bool call(const std::string& name, const MapNamedFunctionArgs& args) const;

 private:
  mutable std::shared_mutex m_lock;
  std::unordered_map<std::string, std::shared_ptr<MapNamedFunction>> m_functions;
};

// The sequential manager: the first animation of the queue runs; the next
// starts in the frame after it ended.
class CMapAnimationsManager : public vitrel::RefCounted {
 public:
  CMapAnimationsManager();
  ~CMapAnimationsManager() override;
  CMapAnimationsManager(const CMapAnimationsManager&) = delete;
  CMapAnimationsManager& operator=(const CMapAnimationsManager&) = delete;

  // Stores the view and takes its engine id (0 without a view).
  virtual void setOwnerView(IMapView* view);
  // Appends the animation; returns the new size.
  virtual int32_t doAddAnimation(const MapAnimationWrap& wrap, void* userData, uint64_t time);
  // Invalidates the animation (not forced) and removes it when that took;
  // returns the number of animations visited (0 when not listed).
  virtual int32_t doRemoveAnimation(const MapAnimationWrap& wrap, void* userData);
  // Invalidates and removes the animations added at or before `time`
  // (tracked types always, by force); returns the total visited.
  virtual int32_t doRemoveAllAnimations(void* userData, bool bForceRemove, uint64_t time);
  virtual int32_t getAnimationCount() const { return m_animationCount; }
  virtual int32_t getEngineId() const { return m_engineId; }

  // Once per logic frame: advances the first animation. 0 when nothing ran,
  // 2 when the queue became empty, else 1.
  int32_t doAnimations(IMapViewPosture* posture);
  void doAddObserver(IMapAnimationOperatorObserver* observer);
  void doRemoveObserver(IMapAnimationOperatorObserver* observer);

  // The auto-lift-fps flag of the animation that ran last.
  bool getAutoLiftFps() const { return m_autoLiftFps; }
  size_t getListSize() const { return m_wraps.size(); }
  IMapView* getOwnerView() const { return m_view; }

 protected:
  // Status notification to the animation's listener.
  void notifyStatus(AnimationBase* animation, int32_t status);
  void notifyObservers(int32_t before, int32_t after, int32_t affected, int32_t operation, void* userData);
  void requireRender();

  IMapView* m_view = nullptr;
  int32_t m_engineId = 0;

 private:
  // Removes the first wrap holding `animation`; false when none does.
  bool eraseWrap(const AnimationBase* animation);
  void decreaseCount();

  std::vector<MapAnimationWrap> m_wraps;
  qtk::ObserverList<IMapAnimationOperatorObserver> m_observers;
  int32_t m_animationCount = 0;
  bool m_autoLiftFps = true;
};

// The parallel manager: every listed animation runs in every frame.
class CMapAnimationsManagerEx : public CMapAnimationsManager {
 public:
  CMapAnimationsManagerEx();
  ~CMapAnimationsManagerEx() override;

  // Also (re)binds the three named functions of the view's engine id; a
  // null view unbinds those of the engine id in use.
  void setOwnerView(IMapView* view) override;
  int32_t doAddAnimation(const MapAnimationWrap& wrap, void* userData, uint64_t time) override;
  // Invalidates the animation (not forced); with a non-null `userData` it
  // leaves the list at once, otherwise at the next doAnimationEx. 0 when not
  // listed, else 1.
  int32_t doRemoveAnimation(const MapAnimationWrap& wrap, void* userData) override;
  // Finishes all, runs one step with the view's posture, clears the list;
  // returns the size before.
  int32_t doRemoveAllAnimations(void* userData, bool bForceRemove, uint64_t time) override;
  virtual int32_t getNeedFramesCount() const;

  // Once per logic frame, after the sequential manager: 0 for an empty list,
  // 2 when the list became empty, else 1.
  int32_t doAnimationEx(IMapViewPosture* posture);
  void doFinishAnimationGroup(const MapAnimationVector& animations, void* userData);
  void doAddAnimationGroup(const MapAnimationVector& animations);
  void doRemoveAnimationGroup(const MapAnimationVector& animations, bool forceRemove);

  size_t getExListSize() const { return m_list.size(); }

  // The registry keys of an engine id.
  static std::string AddKey(int32_t engineId);
  static std::string RemoveAllKey(int32_t engineId);
  static std::string FinishKey(int32_t engineId);

 private:
  void bindNamedFunctions();
  void unbindNamedFunctions(int32_t engineId);
  // Runs `task` at once on the view's logic thread (or without a view),
  // else posts it there.
  void runOnLogicThread(std::function<void()> task);

  MapAnimationVector m_list;
  bool m_bound = false;
};

}  // namespace veld
