// The built-in rows of the space monitor: the engine's own directories, then
// the directories of other parts of the host application.
#include "storage/space_monitor_config.h"

namespace gc_dir_config {

namespace {

constexpr float kNone = -1.0f;

// Fills the reserved limits with -1, where a plain ExcelCol has 0. The kind, bizId, encryption and
// top-directory members keep their defaults, so rows that need them set them on the returned
// value. The path is copied, so a temporary string may be passed.
ExcelCol row(const char* path, bool external, int32_t type, float maxSize, int32_t maxCount, float maxDays,
             int32_t strategy, bool forceThin, bool onekeyClean, int32_t module, int32_t group) {
  ExcelCol col;
  col.path = path;
  col.isExternal = external;
  col.containerType = type;
  col.maxSize = maxSize;
  col.maxFileCount = maxCount;
  col.maxDays = maxDays;
  col.strategy = strategy;
  col.reservedSize = kNone;
  col.reservedFileCount = -1;
  col.reservedDays = kNone;
  col.forceThin = forceThin;
  col.onekeyClean = onekeyClean;
  col.moduleToken = module;
  col.groupId = group;
  return col;
}

// Folders of other parts of the host that are only tidied (strategy 2), each
// on both roots.
const char* const kTidiedFolders[] = {
    "files/webview/cache",    "files/webview/code_cache", "files/plugin/cache", "files/plugin/tmp",
    "files/media/thumbnails", "files/media/tmp",          "files/voice/cache",  "files/voice/tmp",
    "files/navi/tmp",         "files/navi/cache",         "files/share/cache",  "files/share/tmp",
    "files/search/cache",     "files/search/history_tmp", "files/splash/cache", "files/ad/cache",
    "files/feedback/tmp",     "files/update/tmp",         "files/update/patch", "files/bus/cache",
    "files/bus/tmp",          "files/walk/cache",         "files/ride/cache",   "files/car/cache",
    "files/poi/cache",        "files/photo/upload_tmp",   "files/hotfix/tmp",
};

// Folders of other parts that expire after an age (strategy 1), each on
// both roots, with their age in days.
struct Aged {
  const char* path;
  float days;
};
// The array length drives the loop in inCodeRows, so each entry added here yields two rows and
// raises the total by two.
const Aged kAgedFolders[] = {
    {"files/logs/crash", 7},     {"files/logs/anr", 7},     {"files/logs/trace", 3},
    {"files/records/track", 30}, {"files/records/nav", 30}, {"files/records/voice", 15},
    {"files/media/recorder", 7}, {"files/share/images", 3}, {"files/feedback/logs", 7},
};

}  // namespace

const std::vector<ExcelCol>& inCodeRows() {
  // The lambda runs on the first call only, and later calls return the same vector. References to
  // it therefore stay valid for the life of the process.
  static const std::vector<ExcelCol>* rows = [] {
    auto* out = new std::vector<ExcelCol>();  // lives until exit
    // The engine's own directories.
    out->push_back(row("files/render", true, 0, 530, -1, kNone, 4, true, true, 7, 8));
    // The same path appears once per root; isExternal is what tells the two rows apart.
    out->push_back(row("files/render", false, 0, 530, -1, kNone, 4, true, true, 7, 8));
    out->push_back(row("files/cache/offlinemap_lite_v3", false, 4, 300, -1, kNone, 4, false, true, 7, 8));
    // The three zeros are real limits of nothing, unlike the -1 used for "no limit" in the rows
    // above.
    out->push_back(row("files/render_v14", true, 3, 0, 0, 0, 2, true, true, 7, 8));
    out->push_back(row("files/render_v14", false, 3, 0, 0, 0, 2, true, true, 7, 8));
    out->push_back(row("files/location/route", false, 5, 100, -1, kNone, 4, true, true, 8, 8));
    out->push_back(row("files/location/route_v14", false, 3, 0, 0, 0, 2, true, true, 8, 8));
    out->push_back(row("files/location/route_v14", true, 3, 0, 0, 0, 2, true, true, 8, 8));
    // Two bases, two leaves and two roots make eight rows.
    for (const char* base : {"files/render/dl_sql_cloudres", "files/render/dl_sql_cloudres_v1"}) {
      for (const char* leaf : {"/map_assets", "/map_assets_0"}) {
        const std::string path = std::string(base) + leaf;
        out->push_back(row(path.c_str(), false, 3, 0, 0, 0, 2, false, true, 6, 9002));
        out->push_back(row(path.c_str(), true, 3, 0, 0, 0, 2, false, true, 6, 9002));
      }
    }
    // Other parts of the host.
    for (const char* path : kTidiedFolders) {
      out->push_back(row(path, false, 3, 0, 0, 0, 2, false, true, 30, 20));
      out->push_back(row(path, true, 3, 0, 0, 0, 2, false, true, 30, 20));
    }
    for (const Aged& aged : kAgedFolders) {
      // Age is the only limit here: size and count are both -1, so "files/logs/trace" is bounded
      // by its 3 days alone.
      out->push_back(row(aged.path, false, 3, kNone, -1, aged.days, 1, false, true, 31, 21));
      out->push_back(row(aged.path, true, 3, kNone, -1, aged.days, 1, false, true, 31, 21));
    }
    out->push_back(row("files/download/apk", false, 3, 200, -1, 7, 5, false, true, 32, 22));
    out->push_back(row("files/download/apk", true, 3, 200, -1, 7, 5, false, true, 32, 22));
    // Custom folders (two of them managed entry by entry).
    const char* const custom[] = {
        "files/custom/skins",    "files/custom/fonts",      "files/custom/models",  "files/custom/voice_packs",
        "files/custom/emoji",    "files/custom/h5_offline", "files/custom/lottie",  "files/custom/banners",
        "files/custom/stickers", "files/custom/ar",         "files/custom/weather", "files/custom/festival",
        "files/custom/ugc",      "files/custom/minimap",
    };
    // The position in the list selects the limits and the special kinds below, so reordering or
    // inserting folders changes the rows of those that follow.
    int index = 0;
    for (const char* path : custom) {
      // All folders get a size limit of 100. Even positions add a limit of 500 files and no age;
      // odd ones have no file limit but an age of 15 days. So "files/custom/skins" (0) is held by
      // count and "files/custom/fonts" (1) by age.
      ExcelCol col =
          row(path, false, 4, 100, index % 2 == 0 ? 500 : -1, index % 2 == 0 ? kNone : 15, 5, false, true, 33, 23);
      // The comma joins both assignments into the one statement the if governs.
      if (index == 0) col.kind = 1, col.isClearTopDirOnly = true;
      if (index == 1) col.kind = 2, col.isClearTopDirOnly = true;
      out->push_back(col);
      ++index;
    }
    out->push_back(row("files/cache/images", false, 1, 150, 5000, kNone, 5, false, true, 34, 24));
    // Bounded by age alone, while the images row before it is bounded by size and count.
    out->push_back(row("files/cache/files", false, 1, kNone, -1, 30, 5, false, true, 34, 24));
    ExcelCol poi = row("databases/poi.db", false, 2, 50, -1, 90, 5, false, true, 35, 25);
    poi.encryptedRecord = true;
    // Replaces the -1 that row() put there; the history row keeps its -1.
    poi.reservedDays = 1;
    out->push_back(poi);
    ExcelCol history = row("databases/history.db", false, 2, 20, -1, 180, 4, false, true, 35, 25);
    history.encryptedRecord = true;
    out->push_back(history);
    // The total is 8 engine rows, 8 cloud resource rows, 27 x 2 tidied, 9 x 2 aged, 2 downloads,
    // 14 custom, 2 cache and 2 database rows: 108. kInCodeRowCount states the same number and has
    // to follow any change.
    return out;
  }();
  return *rows;
}

}  // namespace gc_dir_config
