// The cache controller of a per-view framework ("m_cacheControler"): drops
// rendered and loaded map data of the view's scenes on command, pausing and
// purging the map-data load tasks of task proxy 0 while it does so, clears
// the glyph caches and turns a cache-count factor into a tile count for the
// scenes. Also the glyph-cache refresh window (FontCacheFrameCounter): after
// a glyph-cache clear the label cards treat their cached text as stale for
// a number of card builds.
//
// The framework makes it with its controllers and deletes it with them; it
// owns nothing. Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <vector>

class CZvMapUserParameter;

namespace vitrel {
class Framework;
}  // namespace vitrel

// One entry of ResetMapCacheByType: the data type and what to clear of it.
struct ClearCacheDataType {
  int32_t dataType = -1;
  bool clearRendered = true;
  bool clearLoaded = true;
  bool clearExtra = true;
};

// Data types of ResetMapCacheByType and the task selection it purges.
inline constexpr int32_t kClearTypeStandard = 1;
inline constexpr int32_t kClearTypeRoad = 2;
inline constexpr int32_t kClearTypePoi = 3;
inline constexpr int32_t kClearTypeIndoor = 6;
inline constexpr int32_t kClearTypeSubway = 38;
// Map-data load tasks: their category union, and the task types a
// by-type reset deletes.
inline constexpr int32_t kMapDataTaskCategory = -25;
inline constexpr int32_t kMapDataTaskTypes = 527;
// The framework task key of the view's worker threads.
inline constexpr int32_t kCacheTaskProxyKey = 0;

class CZvCacheControler {
 public:
  // `framework`: the view's render framework (state machine, scene table,
  // task-proxy table, and the data access manager of its load services);
  // `userParam`: its user parameters (frame requests, label refreshes,
  // camera); either may be null, which skips its steps.
  CZvCacheControler(vitrel::Framework* framework, CZvMapUserParameter* userParam);
  ~CZvCacheControler();
  CZvCacheControler(const CZvCacheControler&) = delete;
  CZvCacheControler& operator=(const CZvCacheControler&) = delete;

  // Logs the release line once; later calls do nothing.
  void Release();

  // Drops rendered data and visible grids of every scene and raises the
  // first-frame and indoor-clear states.
  void ResetCacheLevel1();
  // Every scene drops its loaded tile data.
  void ClearSceneDataCaches();
  void ResetMapCache(bool level1, bool clearData);
  void ResetAll() { ResetMapCache(true, false); }
  void ResetMapCacheByType(const std::vector<ClearCacheDataType>& entries);
  // Both glyph databases are cleared (not reopened), the refresh window
  // opens and the label scene drops its texts.
  void ClearFontAllCache();
  // Tiles across x tiles down of the current camera's viewport, times
  // `factor`, to every scene.
  void SetCacheCountFactor(float factor);
  // The count SetCacheCountFactor sends for a viewport of `width` x
  // `height` pixels at `screenScale`.
  static int32_t CacheCountFor(float width, float height, float screenScale, float factor);
  void ResetAllScenes();
  void ClearPoiGpuCache();

 private:
  void Notify(int32_t scene, int32_t code, void* argument);
  void ClearScene(int32_t scene, bool rendered, bool loaded);
  void PauseMapDataTasks(bool purgeAll);
  void ResumeMapDataTasks();
  void RequestFrame();

  vitrel::Framework* m_framework;
  CZvMapUserParameter* m_userParam;
  bool m_released = false;
};

// The glyph-cache refresh window of a view: its states are the view's, the
// switch and the length N (advances) are process-wide settings.
namespace FontCacheFrameCounter {
void SetWindow(bool enabled, int32_t length);
// bool 287 := true, int 96 := 0; nothing without a framework.
void Start(vitrel::Framework* framework);
// One card build: while the window is open it counts, and the build that
// reaches N closes it.
void Advance(vitrel::Framework* framework);
// Whether cached text must be treated as stale: true without a framework,
// with the switch off or N = 0; otherwise whether the window is open.
bool IsRefreshing(vitrel::Framework* framework);
}  // namespace FontCacheFrameCounter
