/*
 * Turns scene record bytes or JSON text into a filled data cache and moves such a cache into the
 * smart grid of a data source. ParserKmz runs its steps in a fixed order, parse, fill, then
 * notice, and a failed parse ends the load before the grid is touched. The parsers write through a
 * plain pointer, so the function that made the cache holds the owning reference until parsing is
 * over.
 */
#include "smartmap/scene/kml_engine.h"

#include "smartmap/animation/json_animation_parser.h"
#include "smartmap/smart_kinds.h"
#include "smartmap/smart_log.h"

namespace smartmap {

SmartDataCachePtr KmlEngine::ParseToCache(const std::string& sceneKey, const uint8_t* data, int32_t length,
                                          SceneItemRegistry* registry, const KmlParseSceneContext& context,
                                          int32_t originX, int32_t originY) {
  auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  KmlParser parser(cache.Get(), registry, originX, originY, context);
  if (!parser.Parser(data, length, sceneKey)) return SmartDataCachePtr();
  return cache;
}

void KmlEngine::FillGrid(vitrel::Framework* framework, vitrel::SmartPtr<SmartGrid>& grid, CZvSmartMapDataCache* cache,
                         const std::string& dataSourceName) {
  // The namespace qualifier is needed: a plain FillGrid would find this member first, accept the
  // same arguments and call itself without end.
  smartmap::FillGrid(framework, grid, cache, dataSourceName);
}

bool KmlEngine::ParserKmz(const KmlLoadRequest& request, KmlParseNoticeSink* sink, vitrel::SmartPtr<SmartGrid>& grid) {
  SMART_LOGI("ParserKmz Start For Datasource: %s", request.dataSourceName.c_str());
  // The smart pointer keeps the registry referenced for the whole load, since ParseToCache
  // receives only the plain pointer.
  vitrel::SmartPtr<SceneItemRegistry> registry = FindSceneItemRegistry(request.framework);
  SmartDataCachePtr cache = ParseToCache(request.sceneKey, request.data, request.length, registry.Get(),
                                         request.context, request.originX, request.originY);
  if (!cache) return false;
  FillGrid(request.framework, grid, cache.Get(), request.dataSourceName);
  PostParseNotice(sink, request.sceneType, grid, cache.Get(), request.requestTag);
  SMART_LOGI("ParserKmz End For Datasource: %s, kmlDataSource: %p", request.dataSourceName.c_str(),
             static_cast<void*>(grid.Get()));
  return true;
}

void KmlEngine::PostParseNotice(KmlParseNoticeSink* sink, const std::string& sceneType,
                                const vitrel::SmartPtr<SmartGrid>& grid, const CZvSmartMapDataCache* cache,
                                int32_t requestTag) {
  if (sink == nullptr) return;
  KmlParseNotice notice;
  notice.sceneType = sceneType;
  notice.grid = grid;
  if (cache != nullptr) {
    for (const auto& entry : cache->getBucket(kSmartKindPosture)) {
      // An entry with an empty list does not count, so the flag needs at least one stored posture.
      if (!entry.second.empty()) notice.hasPosture = true;
    }
  }
  notice.requestTag = requestTag;
  sink->PostParseNotice(notice);
}

SmartDataCachePtr KmlEngine::ParserJson(const char* text) {
  auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  JsonAnimationParser parser(cache.Get());
  if (!parser.Parser(text)) return SmartDataCachePtr();
  return cache;
}

}  // namespace smartmap
