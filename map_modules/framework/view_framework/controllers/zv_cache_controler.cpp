/*
 * Empties the caches of a view by sending scene operations through the framework's change
 * notification, and keeps the counter behind the glyph refresh window. Both ResetMapCache methods
 * bracket their notifications: load tasks are refused and purged first, then the scenes are told,
 * then tasks are accepted again and a frame is requested. The other commands leave the load tasks
 * alone. The window's flag and count live in the view's state machine; its switch and length are
 * process-wide.
 */
#include "map_modules/framework/view_framework/controllers/zv_cache_controler.h"

#include <atomic>
#include <cmath>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/zv_business_constants.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"

namespace {

// Pixels per tile side, as a shift.
constexpr int32_t kCacheTileShift = 8;
// Tiles added to each side of the viewport's tile count.
constexpr int32_t kCacheTileMargin = 2;

// The task proxy the map-data load tasks run on, or null.
vitrel::SmartPtr<zrc::AsyncTaskProxy> CacheTaskProxy(vitrel::Framework* framework) {
  zrc::AsyncTaskProxyTable* table = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  if (table == nullptr) return vitrel::SmartPtr<zrc::AsyncTaskProxy>();
  return table->getProxyOf<zrc::AsyncTaskProxy>(kCacheTaskProxyKey);
}

vitrel::StateMachine* CacheStates(vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

void CacheSetBool(vitrel::Framework* framework, int32_t id, bool value) {
  vitrel::StateMachine* states = CacheStates(framework);
  if (states != nullptr && states->IsValidId(vitrel::kStateTableBool, id)) states->SetBool(id, value);
}

// With the switch on but a length of 0, IsRefreshing answers true and Advance counts nothing until
// SetWindow gives a length.
std::atomic<bool> g_cacheWindowEnabled{true};
std::atomic<int32_t> g_cacheWindowLength{0};

}  // namespace

CZvCacheControler::CZvCacheControler(vitrel::Framework* framework, CZvMapUserParameter* userParam)
    : m_framework(framework), m_userParam(userParam) {}

CZvCacheControler::~CZvCacheControler() {}

void CZvCacheControler::Release() {
  if (m_released) return;
  m_released = true;
  LogFrameworkPartRelease(this, "CZvCacheControler");
}

void CZvCacheControler::Notify(int32_t scene, int32_t code, void* argument) {
  if (m_framework != nullptr) m_framework->NotifyChange(scene, code, argument);
}

void CZvCacheControler::RequestFrame() {
  if (m_userParam != nullptr) m_userParam->RequireRenderFrames(veld::kBizFrameRequestOne);
}

// New tasks are refused before the queued ones are deleted, otherwise one posted in between would
// survive the purge. purgeAll widens the deletion from kMapDataTaskTypes to all task types; the
// refusal covers the whole category either way. Each call needs a later ResumeMapDataTasks, or the
// category stays closed.
void CZvCacheControler::PauseMapDataTasks(bool purgeAll) {
  vitrel::SmartPtr<zrc::AsyncTaskProxy> proxy = CacheTaskProxy(m_framework);
  if (!proxy) return;
  const auto category = static_cast<zrc::TaskCategoryUnion>(kMapDataTaskCategory);
  proxy->SetReceiveTask(category, false);
  const auto types = purgeAll ? zrc::kTaskUnionAll : static_cast<zrc::TaskTypeUnion>(kMapDataTaskTypes);
  proxy->DeleteTasks(category, types, zrc::kTaskUnionAll, 0);
}

void CZvCacheControler::ResumeMapDataTasks() {
  vitrel::SmartPtr<zrc::AsyncTaskProxy> proxy = CacheTaskProxy(m_framework);
  if (proxy) proxy->SetReceiveTask(static_cast<zrc::TaskCategoryUnion>(kMapDataTaskCategory), true);
}

// Called directly, this neither pauses loading nor requests a frame; ResetMapCache adds both
// around it. The scenes are not told to drop loaded tile data here.
void CZvCacheControler::ResetCacheLevel1() {
  CacheSetBool(m_framework, vitrel::kBoolStateFirstFrame, true);
  VELD_LOGI(kFrameworkLogTag, "[this=%p]call refreshLabelImmediately", static_cast<void*>(this));
  if (m_userParam != nullptr) {
    m_userParam->GetLabelState().GetRefreshController()->refreshLabelImmediately(veld::kBizRefreshSourceCache);
  }
  Notify(veld::kBizSceneAll, veld::kSceneOpClearGpuCache, nullptr);
  Notify(veld::kBizSceneAll, veld::kSceneOpResetVisibleGrid, nullptr);
  CacheSetBool(m_framework, vitrel::kBoolStateCleanIndoorData, true);
}

void CZvCacheControler::ClearSceneDataCaches() { Notify(veld::kBizSceneAll, veld::kSceneOpDropLoadedData, nullptr); }

// Nothing returns between pause and resume; an early exit added there would leave loading refused.
// (true, false) clears rendered and loaded data, (false, true) drops loaded data alone, and
// (false, false) still purges the queued tasks and requests a frame.
void CZvCacheControler::ResetMapCache(bool level1, bool clearData) {
  PauseMapDataTasks(true);
  if (level1) {
    ResetCacheLevel1();
    ClearSceneDataCaches();
  }
  if (clearData) ClearSceneDataCaches();
  ResumeMapDataTasks();
  RequestFrame();
}

void CZvCacheControler::ClearScene(int32_t scene, bool rendered, bool loaded) {
  if (rendered) Notify(scene, veld::kSceneOpClearGpuCache, nullptr);
  if (loaded) Notify(scene, veld::kSceneOpDropLoadedData, nullptr);
}

// Entries are handled in order inside one pause, and the visible grids are reset once after the
// last. An empty list still deletes queued tasks of the selected types, resets the grids and
// requests a frame.
void CZvCacheControler::ResetMapCacheByType(const std::vector<ClearCacheDataType>& entries) {
  PauseMapDataTasks(false);
  for (const ClearCacheDataType& entry : entries) {
    bool handled = true;
    switch (entry.dataType) {
      case kClearTypeStandard:
        ClearScene(veld::kBizSceneStandard, entry.clearRendered, entry.clearLoaded);
        break;
      case kClearTypeRoad:
        ClearScene(veld::kBizSceneRoad, entry.clearRendered, entry.clearLoaded);
        break;
      case kClearTypePoi: {
        if (entry.clearRendered) {
          // The label scene is told twice, once with a pointer to the text argument and once with
          // null. The pointer refers to a local, so a receiver must not keep it past the call.
          int32_t withText = veld::kSceneClearTextArgument;
          Notify(veld::kBizSceneLabel, veld::kSceneOpClearGpuCache, &withText);
          Notify(veld::kBizSceneLabel, veld::kSceneOpClearGpuCache, nullptr);
          Notify(veld::kBizScenePoi, veld::kSceneOpClearGpuCache, nullptr);
        }
        if (entry.clearLoaded) {
          Notify(veld::kBizSceneLabel, veld::kSceneOpDropLoadedData, nullptr);
          Notify(veld::kBizScenePoi, veld::kSceneOpDropLoadedData, nullptr);
        }
        // POIs stand on the standard areas: those go as well.
        ClearScene(veld::kBizSceneStandard, entry.clearRendered, entry.clearLoaded);
        break;
      }
      case kClearTypeIndoor:
        ClearScene(veld::kBizSceneSeniorIndoor, entry.clearRendered, entry.clearLoaded);
        // clearExtra is read for indoor entries only; the other types ignore it.
        if (entry.clearExtra) Notify(veld::kBizSceneSeniorIndoor, veld::kSceneOpIndoorExtraData, nullptr);
        break;
      case kClearTypeSubway:
        ClearScene(veld::kBizSceneSubway, entry.clearRendered, entry.clearLoaded);
        break;
      default:
        // An unknown type sends nothing and does not raise the first-frame state, though its
        // number is still logged.
        handled = false;
        break;
    }
    if (handled) CacheSetBool(m_framework, vitrel::kBoolStateFirstFrame, true);
    VELD_LOGI(kFrameworkLogTag, "[this=%p]call ResetMapCacheByType %d", static_cast<void*>(this), entry.dataType);
  }
  Notify(veld::kBizSceneAll, veld::kSceneOpResetVisibleGrid, nullptr);
  ResumeMapDataTasks();
  RequestFrame();
}

void CZvCacheControler::ClearFontAllCache() {
  VELD_LOGI(kFrameworkLogTag, "[this=%p]ClearFontAllCache", static_cast<void*>(this));
  if (DataAccessMgr* access = maco::GetDataAccessMgr(m_framework)) access->ClearFontAllCache(false);
  // The window opens before the label scene is notified, so a card built in answer to that already
  // finds it open.
  FontCacheFrameCounter::Start(m_framework);
  int32_t withText = veld::kSceneClearTextArgument;
  Notify(veld::kBizSceneLabel, veld::kSceneOpClearGpuCache, &withText);
  if (m_userParam != nullptr) {
    m_userParam->GetLabelState().GetRefreshController()->refreshLabelImmediately(veld::kBizRefreshSourceCache);
  }
}

// Whole 256-pixel tiles per side plus the margin, multiplied together and scaled. For 1080 x 1920
// at scale 1 the sides give 4 + 2 = 6 and 7 + 2 = 9, so 54 tiles; a factor of 1.5 makes it 81.
int32_t CZvCacheControler::CacheCountFor(float width, float height, float screenScale, float factor) {
  // Pixel sizes beyond the 32-bit range are no viewport: they count as 0.
  auto tiles = [screenScale](float side) {
    const double pixels = std::trunc(static_cast<double>(side) * static_cast<double>(screenScale));
    // The range is tested before the cast because converting NaN or an out-of-range value to
    // int32_t is undefined. Such a side still yields the margin of 2 tiles.
    const int32_t whole = pixels >= 0.0 && pixels < 2147483647.0 ? static_cast<int32_t>(pixels) : 0;
    return (whole >> kCacheTileShift) + kCacheTileMargin;
  };
  const double count = std::trunc(static_cast<double>(tiles(width)) * tiles(height) * static_cast<double>(factor));
  // The test is negated so that NaN, which fails both comparisons, lands here too and returns 0;
  // too large a product returns INT32_MAX.
  if (!(count > -2147483648.0 && count < 2147483647.0)) return count > 0.0 ? INT32_MAX : 0;
  return static_cast<int32_t>(count);
}

void CZvCacheControler::SetCacheCountFactor(float factor) {
  CZvMapCameraControl* camera = m_userParam != nullptr ? m_userParam->getCameraControlSet()->current() : nullptr;
  if (camera == nullptr) return;
  const CamWorldRect viewport = camera->GetViewportRect();
  const float width = static_cast<float>(viewport.right - viewport.left);
  const float height = static_cast<float>(viewport.bottom - viewport.top);
  int32_t count = CacheCountFor(width, height, camera->param().logicalZoomScale, factor);
  Notify(veld::kBizSceneAll, veld::kSceneOpSetCacheCountFactor, &count);
}

void CZvCacheControler::ResetAllScenes() { Notify(veld::kBizSceneAll, veld::kSceneOpResetAll, nullptr); }

void CZvCacheControler::ClearPoiGpuCache() {
  Notify(veld::kBizScenePoi, veld::kSceneOpClearGpuCache, nullptr);
  Notify(veld::kBizScenePoi, veld::kSceneOpDropLoadedData, nullptr);
}

// ---------------------------------------------------------------------------

namespace FontCacheFrameCounter {

void SetWindow(bool enabled, int32_t length) {
  g_cacheWindowEnabled.store(enabled, std::memory_order_relaxed);
  g_cacheWindowLength.store(length, std::memory_order_relaxed);
}

void Start(vitrel::Framework* framework) {
  vitrel::StateMachine* states = CacheStates(framework);
  if (states == nullptr) return;
  states->SetBool(vitrel::kBoolStateGlyphRefreshWindow, true);
  states->SetInt(vitrel::kIntStateGlyphRefreshCount, 0);
}

void Advance(vitrel::Framework* framework) {
  vitrel::StateMachine* states = CacheStates(framework);
  const int32_t length = g_cacheWindowLength.load(std::memory_order_relaxed);
  if (states == nullptr || !g_cacheWindowEnabled.load(std::memory_order_relaxed) || length == 0) return;
  if (!states->GetBool(vitrel::kBoolStateGlyphRefreshWindow)) return;
  const int32_t counted = states->GetInt(vitrel::kIntStateGlyphRefreshCount);
  // With a length of 3 the first two calls raise the count to 1 and 2, and the third closes the
  // window without writing the count. The sum is widened to 64 bits so that a count of INT32_MAX
  // cannot overflow.
  if (static_cast<int64_t>(counted) + 1 < length) {
    states->SetInt(vitrel::kIntStateGlyphRefreshCount, counted + 1);
  } else {
    states->SetBool(vitrel::kBoolStateGlyphRefreshWindow, false);
  }
}

bool IsRefreshing(vitrel::Framework* framework) {
  vitrel::StateMachine* states = CacheStates(framework);
  // The cases in which Advance would not count answer true here, so switching the window off makes
  // cached text permanently stale, not permanently fresh.
  if (states == nullptr || !g_cacheWindowEnabled.load(std::memory_order_relaxed)) return true;
  if (g_cacheWindowLength.load(std::memory_order_relaxed) == 0) return true;
  return states->GetBool(vitrel::kBoolStateGlyphRefreshWindow);
}

}  // namespace FontCacheFrameCounter
