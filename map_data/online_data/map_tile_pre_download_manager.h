// The pre-download manager of map tiles: tiles wanted ahead of being shown
// (a route's corridor, a city the user will open), and the overseas
// administrative-code database. It queues what it is asked for and hands it
// on from a collect step on the data engine's cache thread, at low
// priority: a batch of a data type's keys goes to the standard tile service
// only while that type has no request waiting for its pace, so that the
// tiles of the maps on screen go first; the service files what arrives as it
// files every tile. The overseas database is downloaded through the same
// service into the file the administrative codes take it from.
//
// No timer runs while nothing is queued; a collect step is posted when work
// arrives and again (every kCollectPeriodMs) while work remains. stop drops
// the queue and cancels the download under way; nothing runs after it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/online_data/data_provider_interface.h"
#include "map_data/online_data/map_data_records.h"

namespace orvo_app {
class ITaskTarget;
}  // namespace orvo_app

namespace veld {
namespace mapdata {

class MapTilePreDownloadManager {
 public:
  // Period of the collect step while work is queued.
  static constexpr uint32_t kCollectPeriodMs = 100;
  // Keys of one data type handed to the tile service per step.
  static constexpr size_t kBatchKeys = 16;
  // Largest overseas database taken.
  static constexpr uint32_t kMaxDatabaseBytes = 256u * 1024u * 1024u;

  // The outcome of an overseas download: true once the file is in place.
  using DownloadDone = std::function<void(bool)>;

  MapTilePreDownloadManager();
  // stop.
  ~MapTilePreDownloadManager();
  MapTilePreDownloadManager(const MapTilePreDownloadManager&) = delete;
  MapTilePreDownloadManager& operator=(const MapTilePreDownloadManager&) = delete;

  // The thread the collect step runs on (not owned; null: nothing runs).
  void setThread(orvo_app::ITaskTarget* thread);
  // The standard provider, whose tile service takes the work (not owned).
  void setDataProvider(IDataProvider* provider);

  // Queues keys of a service type (repeated keys once); false when stopped,
  // without a thread or without keys.
  bool requestTiles(sd::SDDataType type, const std::vector<uint64_t>& keys);
  // Queues the download of the overseas database from `url` (http or https)
  // into `path` (written beside it first, then renamed into place); `done`
  // hears the outcome on the tile service's thread. False (not queued) when
  // stopped, for another URL or an empty path.
  bool requestOverseasDatabase(const std::string& url, const std::string& path, DownloadDone done);

  // Drops the queue and cancels the download under way; the manager takes
  // no more work.
  void stop();
  // Keys and downloads still queued (a download under way included).
  size_t queuedCount() const;
  bool stopped() const;

 private:
  struct Shared;
  class DownloadListener;

  void schedule(uint32_t delayMs);
  // One collect step (cache thread).
  static void collect(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
};

// The process-wide manager (not owned); null when none is installed.
void setMapTilePreDownloadManager(MapTilePreDownloadManager* manager);
MapTilePreDownloadManager* getMapTilePreDownloadManager();

}  // namespace mapdata
}  // namespace veld
