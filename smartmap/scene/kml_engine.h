// The entries into a scene record file: parse it into a new data cache,
// move a cache's content into a data source's smart grid, and the whole
// load of one data source (parse, fill the grid, tell the scene). A second
// entry builds a cache from a JSON animation description.
//
// Threads: the thread of the task that loads the scene data; the cache and
// the grid are not shared until the notice hands the grid over.
#pragma once

#include <stdint.h>

#include <string>

#include "smartmap/kml_parser.h"
#include "smartmap/smart_data_cache.h"
#include "smartmap/smart_grid.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace smartmap {

// The notice kind of a finished parse.
inline constexpr int32_t kKmlParseNoticeKind = 19;

// What a finished load tells the scene: the grid that holds the data
// source's content and whether it brought a camera posture.
struct KmlParseNotice {
  int32_t kind = kKmlParseNoticeKind;
  std::string sceneType;
  vitrel::SmartPtr<SmartGrid> grid;
  bool hasPosture = false;
  int32_t requestTag = 0;
};

// Where the notices of finished loads go (the scene's inbox); called on the
// loading thread.
class KmlParseNoticeSink {
 public:
  virtual ~KmlParseNoticeSink() = default;
  virtual void PostParseNotice(KmlParseNotice& notice) = 0;
};

// One load of a data source's scene file.
struct KmlLoadRequest {
  std::string sceneKey;
  std::string sceneType;
  std::string dataSourceName;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  // The view: its scene item registry, when it has one, registers the
  // items read.
  vitrel::Framework* framework = nullptr;
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t requestTag = 0;
  KmlParseSceneContext context;
};

class KmlEngine {
 public:
  // A new cache (with a new resource manager) filled by one parse of the
  // file; null when the parse failed (logged by the parser).
  // Items are registered with `registry` when there is one.
  static SmartDataCachePtr ParseToCache(const std::string& sceneKey, const uint8_t* data, int32_t length,
                                        SceneItemRegistry* registry, const KmlParseSceneContext& context,
                                        int32_t originX, int32_t originY);
  // Moves the cache's content into `grid` (made when null) under the data
  // source name.
  static void FillGrid(vitrel::Framework* framework, vitrel::SmartPtr<SmartGrid>& grid, CZvSmartMapDataCache* cache,
                       const std::string& dataSourceName);
  // Parses the file, fills `grid` (made when null) and posts the notice to
  // `sink` (none: nothing is posted). False, with nothing posted and `grid`
  // untouched, when the parse failed.
  static bool ParserKmz(const KmlLoadRequest& request, KmlParseNoticeSink* sink, vitrel::SmartPtr<SmartGrid>& grid);
  // The notice of a filled grid: kind 19, the scene type, the grid and
  // whether `cache` holds a camera posture; nothing without a sink.
  static void PostParseNotice(KmlParseNoticeSink* sink, const std::string& sceneType,
                              const vitrel::SmartPtr<SmartGrid>& grid, const CZvSmartMapDataCache* cache,
                              int32_t requestTag);
  // A new cache filled from a JSON animation description; null for a null
  // text.
  static SmartDataCachePtr ParserJson(const char* text);
};

}  // namespace smartmap
