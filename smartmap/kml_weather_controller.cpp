/*
 * Keeps one weather package and tracks which of its scenes is current. handleWeatherInfo takes the
 * package from a grid; Process asks the host whether a change is due, clears the listed scenes'
 * data and has ShowWeather select a scene; isDiscardedWeatherScene then tells which listed data is
 * unwanted. The package is held by SmartPtr, so the selected id, the query and the pending flag
 * are written into the grid's own item.
 */
#include "smartmap/kml_weather_controller.h"

#include <inttypes.h>
#include <stdlib.h>

#include <atomic>

#include "qtk/strings.h"
#include "smartmap/smart_grid.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

// The weather kind of a weather package.
constexpr int32_t kWeatherPackageKind = 1;

// Shared by all controllers of the process, so the report limit holds across scenes and not for
// each one.
std::atomic<int32_t> g_weatherErrors{0};

}  // namespace

std::string WeatherSceneQuery(const std::string& categoryId, int64_t sceneId) {
  std::string category;
  // Escaped first, so that a '&' or '=' in the category text cannot start another parameter.
  qtk::UrlEscapeComponent(categoryId.data(), static_cast<int>(categoryId.size()), &category);
  std::string query = "type=1&category_id=" + category + "&scene_id=" + std::to_string(sceneId);
  if (query.size() > kWeatherQueryChars) query.resize(kWeatherQueryChars);
  return query;
}

int32_t KMLWeatherController::reportedErrors() { return g_weatherErrors.load(); }

void KMLWeatherController::handleWeatherInfo(SmartGrid& grid) {
  for (const vitrel::SmartPtr<CZvSmartSceneConfigData>& item : grid.m_boundDataItems) {
    if (!item || item->m_nWeatherKind != kWeatherPackageKind) continue;
    if (m_pWeatherInfo) {
      SmartReport(kWeatherLogTag, __PRETTY_FUNCTION__, __LINE__,
                  "[this=%p]weatherInfo: %p, last_scene name = %s, last_scene id:%" PRId64
                  ", cur_scene name = %s, cur_scene id:%" PRId64 ", weatherInfo repetition! ",
                  static_cast<void*>(this), static_cast<void*>(m_pWeatherInfo.Get()), m_pWeatherInfo->m_strName.c_str(),
                  m_pWeatherInfo->m_nCurSceneId, item->m_strName.c_str(), item->m_nCurSceneId);
    }
    // A later weather item replaces an earlier one. The selection goes back to 0 and pending to 1
    // until ShowWeather finds a scene for a code.
    m_pWeatherInfo = item;
    item->m_nCurSceneId = 0;
    item->m_nPending.store(1);
    SmartLog(vitrel::kLogLevelInfo, kWeatherLogTag, __PRETTY_FUNCTION__, __LINE__,
             "[this=%p]scene name = %s, scene id:%" PRId64 ", weatherInfo:%p, itemSize:%ld", static_cast<void*>(this),
             item->m_strName.c_str(), item->m_nCurSceneId, static_cast<void*>(item.Get()),
             static_cast<long>(item->m_vecSceneItems.size()));
    const int scenes = static_cast<int>(item->m_vecSceneItems.size());
    for (int i = 0; i < scenes; ++i) {
      const SmartWeatherScene& scene = item->m_vecSceneItems[static_cast<size_t>(i)];
      const int codes = static_cast<int>(scene.weatherCodes.size());
      SmartLog(vitrel::kLogLevelInfo, kWeatherLogTag, __PRETTY_FUNCTION__, __LINE__,
               "[this=%p]item(%i/%i),id:%" PRId64 ", weatherCodeSize:%i", static_cast<void*>(this), i + 1, scenes,
               scene.sceneId, codes);
      for (int j = 0; j < codes; ++j) {
        SmartLog(vitrel::kLogLevelInfo, kWeatherLogTag, __PRETTY_FUNCTION__, __LINE__,
                 "[this=%p]weatherCode(%i/%i), weatherCode:%i", static_cast<void*>(this), j + 1, codes,
                 scene.weatherCodes[static_cast<size_t>(j)]);
      }
    }
  }
}

void KMLWeatherController::Process() {
  if (m_host == nullptr || !m_pWeatherInfo || m_pWeatherInfo->m_vecSceneItems.empty()) return;
  const float zoom = m_host->zoomLevel();
  // Both zoom bounds are inclusive: with limits 10 and 15, zoom 15.0 passes and 15.1 does not.
  if (zoom < static_cast<float>(m_pWeatherInfo->m_nMinZoom) || zoom > static_cast<float>(m_pWeatherInfo->m_nMaxZoom)) {
    return;
  }
  int32_t code = 0;
  if (!m_host->checkNeedPlay(code)) return;
  SmartLog(vitrel::kLogLevelInfo, kWeatherLogTag, __PRETTY_FUNCTION__, __LINE__, "[this=%p]show weather code:%i",
           static_cast<void*>(this), code);
  // The data of every listed scene goes, that of the scene selected so far included, before the
  // new code selects one.
  removeWeatherScenes();
  ShowWeather(code);
}

void KMLWeatherController::removeWeatherScenes() {
  if (m_host == nullptr || !m_pWeatherInfo) return;
  for (const SmartWeatherScene& scene : m_pWeatherInfo->m_vecSceneItems) {
    m_host->removeDataSource(std::to_string(scene.sceneId));
  }
}

// The first scene that lists the code wins, even if a later one lists it too. With no match the
// package ends with no selected scene, and a positive code is also reported while the process
// limit allows.
void KMLWeatherController::ShowWeather(int32_t code) {
  if (!m_pWeatherInfo) return;
  CZvSmartSceneConfigData& info = *m_pWeatherInfo;
  for (const SmartWeatherScene& scene : info.m_vecSceneItems) {
    for (int32_t listed : scene.weatherCodes) {
      if (listed != code) continue;
      info.m_nPending.store(0);
      info.m_nCurSceneId = scene.sceneId;
      info.m_strPost = WeatherSceneQuery(m_host != nullptr ? m_host->categoryId() : std::string(), scene.sceneId);
      SmartLog(vitrel::kLogLevelInfo, kWeatherLogTag, __PRETTY_FUNCTION__, __LINE__,
               "[this=%p]weatherCode:%i, sceneId:%" PRId64 ", strPost:%d bytes", static_cast<void*>(this), code,
               scene.sceneId, static_cast<int>(info.m_strPost.size()));
      return;
    }
  }
  if (code > 0) {
    int32_t reported = g_weatherErrors.load();
    // A failed exchange reloads the counter into `reported`, so the limit is tested again on the
    // fresh value. On success `reported` keeps the old value: from 2 the counter goes to 3 and the
    // report shows errorCount 3; the next call loads 3 and reports nothing.
    while (reported < kWeatherErrorReports && !g_weatherErrors.compare_exchange_weak(reported, reported + 1)) {
    }
    if (reported < kWeatherErrorReports) {
      SmartReport(kWeatherLogTag, __PRETTY_FUNCTION__, __LINE__,
                  "[this=%p]weatherInfo: %p, cur_scene name = %s, cur_scene id:%" PRId64
                  ", weatherCode: %d, errorCount: %d, ShowWeather error! ",
                  static_cast<void*>(this), static_cast<void*>(&info), info.m_strName.c_str(), info.m_nCurSceneId, code,
                  reported + 1);
    }
  }
  // Reset after the report, which still logs the id selected before.
  info.m_nCurSceneId = 0;
}

bool KMLWeatherController::isDiscardedWeatherScene(const std::string& dataSourceId) const {
  if (!m_pWeatherInfo || m_pWeatherInfo->m_vecSceneItems.empty()) return false;
  const int64_t id = atoll(dataSourceId.c_str());
  for (const SmartWeatherScene& scene : m_pWeatherInfo->m_vecSceneItems) {
    // With the selection at 0, a listed scene with any other id counts as discarded. An id that is
    // not listed falls through to false.
    if (scene.sceneId == id) return id != m_pWeatherInfo->m_nCurSceneId;
  }
  return false;
}

}  // namespace smartmap
