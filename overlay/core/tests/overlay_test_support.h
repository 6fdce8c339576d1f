// Fixtures of the overlay model's tests: a bare map view that counts its
// render requests, has a posture of a settable zoom and finds a settable
// overlay scene; a scene interface that counts what the facet asks; an item
// kind that is hit inside a square, and a listener that records its
// notifications; a run of work while a host thread holds the overlays lock.
#pragma once

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/i_map_overlay_scene_interface.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"

namespace veld {
namespace overlay_test {

// A posture that answers only its zoom.
class ZoomPosture : public CMapPostureImpl {
 public:
  float getZoomLevel() const override { return zoom; }
  float zoom = 15.0f;
};

// An overlay scene interface that counts what the facet asks of it.
class RecordingOverlayScene : public IMapOverlaySceneInterface {
 public:
  void initOverlayScene(qtk::Mutex* m, MapOverlayWrapArray* o, MapOverlayWrapArray* s) override {
    mutex = m;
    overlays = o;
    store = s;
  }
  void requestStorePurge() override { ++purgeRequests; }
  void resetQueues() override {}
  bool needsContinuousRender() override { return false; }
  const OverlayTopPriority* getTopPriorityOverlay() override { return &top; }
  bool getFpsRequest(int32_t&, int32_t&) override { return false; }
  qtk::Mutex* mutex = nullptr;
  MapOverlayWrapArray* overlays = nullptr;
  MapOverlayWrapArray* store = nullptr;
  int32_t purgeRequests = 0;
  OverlayTopPriority top;
};

class CountingMapView : public CMapView {
 public:
  explicit CountingMapView(int32_t engineId) : CMapView(engineId) {}
  IMapViewPosture* getPosture() const override { return const_cast<ZoomPosture*>(&zoomPosture); }
  IMapOverlaySceneInterface* getOverlayScene() const override { return scene; }
  // The scene the facet finds (none unless a test sets one).
  IMapOverlaySceneInterface* scene = nullptr;
  void RequireMapRender(int32_t reason) override {
    std::lock_guard<std::mutex> lock(mutex);
    reasons.push_back(reason);
  }
  int32_t renderCount(int32_t reason) {
    std::lock_guard<std::mutex> lock(mutex);
    int32_t n = 0;
    for (int32_t r : reasons) n += r == reason ? 1 : 0;
    return n;
  }
  std::mutex mutex;
  std::vector<int32_t> reasons;
  ZoomPosture zoomPosture;
};

// Hit within `half` pixels of (cx, cy) on both axes; its position is
// (cx, cy, 0) in every coordinate type.
class SquareItem : public MapBaseOverlayItem {
 public:
  SquareItem(int32_t code, bool threadSafe) : MapBaseOverlayItem(code, threadSafe) { addItemType(0x1); }
  bool isIntersectCircle(double x, double y, int32_t /*radius*/) const override {
    return x >= cx - half && x <= cx + half && y >= cy - half && y <= cy + half;
  }
  void getPosition(Coord3D<double>& out, OverlayCoordType /*type*/, bool /*withOffset*/) const override {
    out.x = cx;
    out.y = cy;
    out.z = 0.0;
  }
  double cx = 100.0;
  double cy = 100.0;
  double half = 10.0;
};

using SquareItemProxy = MapOverlayItemProxyOf<SquareItem>;

inline MapOverlayItemWrap MakeSquareItem(double cx, double cy, bool threadSafe = true) {
  auto proxy = vitrel::MakeSmart<SquareItemProxy>(0, threadSafe);
  proxy->impl()->cx = cx;
  proxy->impl()->cy = cy;
  return proxy;
}

class RecordingListener : public OverlayItemListener {
 public:
  struct Call {
    MapOverlayItemProxy* item;
    int64_t dataId;
    int32_t code;
  };
  void notify(MapOverlayItemProxy* item, const OverlayItemListenerData* data, int32_t code, void*) override {
    calls.push_back({item, data ? data->id : -99, code});
  }
  std::vector<Call> calls;
};

// Runs `work` while a host thread holds the overlays lock of `facet` (the
// view's overlays facet: lockOverlays/unlockOverlays); answers whether
// `work` finished while the lock was still held. Not a time window: work
// that waits for the lock ends only after the host gives up, and the
// answer is false.
template <typename Facet, typename Work>
bool FinishesWhileAHostHoldsTheOverlaysLock(Facet* facet, Work&& work) {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool done = false;
  bool doneWhileHeld = false;
  std::thread host([&] {
    facet->lockOverlays();
    std::unique_lock<std::mutex> lock(mutex);
    held = true;
    changed.notify_all();
    doneWhileHeld = changed.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
    lock.unlock();
    facet->unlockOverlays();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return held; });
  }
  work();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    changed.notify_all();
  }
  host.join();
  return doneWhileHeld;
}

// Host a holds the overlays lock (lockOverlays) and, once host b's inline
// command waits for that lock under the queue's lock, runs `write`; then
// both let go. Aborts, naming `what`, when the two hosts deadlock instead
// (neither can go on, so there is nothing left to join).
template <typename Facet, typename Write>
void WriteWhileAnotherHostsCommandWaitsForTheOverlaysLock(Facet* facet, const char* what, Write&& write) {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false, entered = false, doneA = false, doneB = false;
  auto mark = [&](bool& flag) {
    std::lock_guard<std::mutex> lock(mutex);
    flag = true;
    changed.notify_all();
  };
  auto await = [&](const bool& flag) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return flag; });
  };
  std::thread a([&] {
    facet->lockOverlays();
    mark(held);
    await(entered);
    write();
    facet->unlockOverlays();
    mark(doneA);
  });
  std::thread b([&] {
    await(held);
    // Applied here, under the queue's lock: it waits for the overlays
    // mutex that host a holds.
    facet->hostCommands().post([&] {
      mark(entered);
      facet->lockOverlays();
      facet->unlockOverlays();
    });
    mark(doneB);
  });
  bool finished = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    finished = changed.wait_for(lock, std::chrono::seconds(30), [&] { return doneA && doneB; });
  }
  if (!finished) {
    fprintf(stderr, "deadlock: a host holding the overlays lock waits for the queue's lock (%s)\n", what);
    abort();
  }
  a.join();
  b.join();
}

}  // namespace overlay_test
}  // namespace veld
