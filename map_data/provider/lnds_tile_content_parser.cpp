// The lane-level tile content parser (declared in lnds_data_manager.h).
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "map_data/adcode/share_tile_ur_db_parser.h"
#include "map_data/base/data_log.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/paths/path_manager.h"
#include "map_data/provider/lnds_data_manager.h"
#include "qtk/tile_math.h"

namespace veld {
namespace lnds {

namespace {

constexpr const char* kContentTag = "lnds";
constexpr double kMicroDegrees = 1000000.0;

// Counts a question for as long as it runs.
class InUse {
 public:
  // Raised here and lowered in the destructor, so every early return of a question gives its count
  // back.
  explicit InUse(std::atomic<uint32_t>& count) : count_(count) { count_.fetch_add(1); }
  ~InUse() { count_.fetch_sub(1); }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

 private:
  std::atomic<uint32_t>& count_;
};

// A malloc copy of `regions` for the caller (null when empty).
uint32_t* copyRegions(const std::vector<int32_t>& regions) {
  // Null stands for an empty list and for a failed malloc alike. The copy is the caller's to free.
  if (regions.empty()) return nullptr;
  auto* out = static_cast<uint32_t*>(malloc(regions.size() * sizeof(uint32_t)));
  if (out == nullptr) return nullptr;
  for (size_t i = 0; i < regions.size(); ++i) out[i] = static_cast<uint32_t>(regions[i]);
  return out;
}

}  // namespace

bool LndsTileContentParser::initTileContent(const char* path) { return load(path) != nullptr; }

std::shared_ptr<const adcode::ShareTileUrDBParser> LndsTileContentParser::load(const char* path) {
  IDataProvider* provider = provider_.load();
  if (path == nullptr || provider == nullptr || provider->getDataSource() != DATA_SOURCE_LNDS) return nullptr;
  std::lock_guard<std::mutex> lock(lock_);
  // A changed path is recorded, but an index already loaded is still the one returned; the new
  // path takes effect after uninitTileContent has dropped it.
  if (path_ != path) path_ = path;
  if (index_ != nullptr) return index_;
  int32_t kind = 0;
  if (parserType_ == kLndsContentParserUrTiles) {
    kind = adcode::kShareIndexKindUrTile;
  } else if (parserType_ == kLndsContentParserDataTiles) {
    kind = adcode::kShareIndexKindDataTile;
  } else {
    return nullptr;
  }
  // The index is built and initialised in a local while the lock is held. Other callers wait and
  // then share the result, and a failed init leaves index_ null, so the next question tries again.
  auto index = std::make_shared<adcode::ShareTileUrDBParser>(kind);
  index->setPath(path_.c_str());
  if (index->init() != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kContentTag, "initTileContent failed: path %s mParserType %d ", path_.c_str(),
            parserType_);
    return nullptr;
  }
  index_ = std::move(index);
  // The caller's own reference: an unload right after leaves it usable.
  return index_;
}

void LndsTileContentParser::uninitTileContent() {
  // Declared outside the locked block so that, if this is the last reference, the index is
  // destroyed after the mutex is released.
  std::shared_ptr<const adcode::ShareTileUrDBParser> dropped;
  {
    std::lock_guard<std::mutex> lock(lock_);
    DBL_LOG(data_engine::kDataLogInfo, kContentTag, "LndsTileContentParser::uninitTileContent");
    dropped = std::move(index_);
  }
  // A question still holding the index frees it when it ends.
}

bool LndsTileContentParser::isContentLoaded() const { return loaded() != nullptr; }

std::shared_ptr<const adcode::ShareTileUrDBParser> LndsTileContentParser::loaded() const {
  std::lock_guard<std::mutex> lock(lock_);
  return index_;
}

std::string LndsTileContentParser::contentDir() const {
  IDataProvider* provider = provider_.load();
  PathManagerImp* paths = provider != nullptr ? provider->getPathManager() : nullptr;
  // Without a provider or path manager the directory is empty, and loadOnDemand passes it to load
  // as it is.
  return paths != nullptr ? paths->getOfflinePath() : std::string();
}

std::shared_ptr<const adcode::ShareTileUrDBParser> LndsTileContentParser::loadOnDemand() {
  // The lock is released between this look and load, so another thread may load in the meantime;
  // load checks index_ again under the lock and returns that one.
  std::shared_ptr<const adcode::ShareTileUrDBParser> index = loaded();
  if (index != nullptr) return index;
  const std::string dir = contentDir();
  return load(dir.c_str());
}

int32_t LndsTileContentParser::getCities(int32_t tileId, uint32_t** cities) {
  IDataProvider* provider = provider_.load();
  // Cleared before the first return, so the caller never reads an old pointer. The result is -1
  // when the question could not be answered and 0 when the tile has no regions.
  if (cities != nullptr) *cities = nullptr;
  if (provider == nullptr) return -1;
  // Counted before the updating flag is read. A thread that sets the flag and then waits for the
  // count to reach zero either sees this question or is seen by it; the other order would leave a
  // gap.
  InUse use(inUse_);
  if (parserType_ == kLndsContentParserUrTiles) {
    if (provider->isLndsParserUpdating()) {
      DBL_LOG(data_engine::kDataLogInfo, kContentTag, "ur_tile_index getCities updating return");
      return -1;
    }
  } else if (parserType_ == kLndsContentParserDataTiles) {
    if (provider->isSecondLndsParserUpdating()) {
      DBL_LOG(data_engine::kDataLogInfo, kContentTag, "data_tile_index getCities updating return");
      return -1;
    }
  } else {
    return -1;
  }
  const std::shared_ptr<const adcode::ShareTileUrDBParser> index = loadOnDemand();
  if (index == nullptr) return -1;
  int32_t x = 0;
  int32_t y = 0;
  int32_t level = 0;
  if (!qtk::geo::MortonDecode(static_cast<uint32_t>(tileId), x, y, level)) return -1;
  std::vector<int32_t> regions;
  if (level == kLndsTileLevel) {
    index->getURsByTile(static_cast<uint32_t>(x), static_cast<uint32_t>(y), kLndsTileLevel, &regions);
  } else if (level == kLndsParentTileLevel) {
    // Children in the order (2x, 2y), (2x+1, 2y), (2x, 2y+1), (2x+1, 2y+1).
    for (int32_t child = 0; child < 4; ++child) {
      regions.clear();
      const uint32_t cx = static_cast<uint32_t>(2 * x + (child & 1));
      // Bit 0 of `child` moves x and bit 1 moves y: for x = 5, y = 3, child 2 is (10, 7) and child
      // 3 is (11, 7). The first child with regions answers for the parent; the lists are not
      // merged.
      const uint32_t cy = static_cast<uint32_t>(2 * y + (child >> 1));
      index->getURsByTile(cx, cy, kLndsTileLevel, &regions);
      if (!regions.empty()) break;
    }
  } else {
    return -1;
  }
  // The count is returned even when the caller passes no `cities` and wants no list.
  if (cities != nullptr) *cities = copyRegions(regions);
  return static_cast<int32_t>(regions.size());
}

bool LndsTileContentParser::isRequestLndsNearCities(int32_t lon, int32_t lat, uint32_t curCity, uint32_t curTile,
                                                    uint32_t* outCity, uint32_t* outTile) {
  IDataProvider* provider = provider_.load();
  if (parserType_ != kLndsContentParserUrTiles || outCity == nullptr || outTile == nullptr || provider == nullptr) {
    return false;
  }
  *outTile = curTile;
  *outCity = curCity;
  InUse use(inUse_);
  if (provider->isLndsParserUpdating()) {
    DBL_LOG(data_engine::kDataLogInfo, kContentTag, "isRequestLndsNearCities updating return");
    return false;
  }
  const std::shared_ptr<const adcode::ShareTileUrDBParser> index = loadOnDemand();
  int32_t x = 0;
  int32_t y = 0;
  // The position comes in millionths of a degree, so 116397128 becomes 116.397128. Latitude goes
  // before longitude in this call.
  qtk::geo::TileOfLonLat(kLndsTileLevel, lat / kMicroDegrees, lon / kMicroDegrees, x, y);
  const uint32_t tile = ::mortonTileId(x, y, kLndsTileLevel);
  *outTile = tile;
  if (index != nullptr) {
    std::vector<int32_t> regions;
    index->getURsByTile(static_cast<uint32_t>(x), static_cast<uint32_t>(y), kLndsTileLevel, &regions);
    // A tile shared by several regions, or by none, does not decide the city: the answer is false
    // and outCity stays at curCity, while outTile already names the new tile.
    if (regions.size() != 1) return false;
    const uint32_t region = static_cast<uint32_t>(regions[0]);
    if (region == 0 || region == curCity) return false;
    *outCity = region;
    return true;
  }
  DBL_LOG(data_engine::kDataLogInfo, "", "ur_tile_index init failed");
  // Without an index the provider is asked instead, and only when the position has moved to
  // another tile, so standing still does not repeat the question.
  if (tile == 0 || tile == curTile) return false;
  int32_t* list = nullptr;
  const int32_t count =
      provider->getURsByTile(static_cast<uint32_t>(x), static_cast<uint32_t>(y), kLndsTileLevel, &list);
  bool answer = false;
  // No region known for the tile counts as a yes, with city 0. One region counts when it is
  // neither 0 nor the current city, and several leave the answer false.
  if (count <= 0) {
    *outCity = 0;
    answer = true;
  } else if (count == 1 && list[0] != 0 && static_cast<uint32_t>(list[0]) != curCity) {
    *outCity = static_cast<uint32_t>(list[0]);
    answer = true;
  }
  // The list is released on every way through the fallback; free accepts the null it started as.
  free(list);
  return answer;
}

}  // namespace lnds
}  // namespace veld
