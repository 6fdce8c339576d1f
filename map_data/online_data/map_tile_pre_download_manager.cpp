/*
 * Works off queued map tile keys and database file downloads in the background, one step at a time
 * on a task thread. The request calls only queue work and post a step through schedule. The step,
 * collect, starts at most one download, hands one batch of keys of a single type to the tile
 * service and posts itself again while work is queued. All state sits in one record behind a
 * mutex, which posted steps share, so a step may outlive the manager. Requests are refused until a
 * thread is set, and stop is final.
 */
#include "map_data/online_data/map_tile_pre_download_manager.h"

#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <utility>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "map_data/base/data_log.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_tile_service.h"

namespace veld {
namespace mapdata {
namespace {

constexpr char kPreDownloadTag[] = "predownload";
constexpr char kPartSuffix[] = ".part";

std::atomic<MapTilePreDownloadManager*> gManager{nullptr};

// Case-sensitive prefix test. A text shorter than the prefix simply compares unequal, so an empty
// url gives false.
bool isWebUrl(const std::string& url) {
  return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

// Writes the bytes beside `path` and renames them into place: a reader never
// sees half a file.
bool writeInPlace(const std::string& path, const uint8_t* data, size_t size) {
  const std::string part = path + kPartSuffix;
  FILE* file = fopen(part.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = fwrite(data, 1, size, file) == size;
  // Buffered bytes may fail to reach the disk only at the close, so its result counts as much as
  // that of fwrite.
  const bool closed = fclose(file) == 0;
  if (!written || !closed || rename(part.c_str(), path.c_str()) != 0) {
    unlink(part.c_str());
    return false;
  }
  return true;
}

}  // namespace

struct MapTilePreDownloadManager::Shared {
  struct Download {
    std::string url;
    std::string path;
    DownloadDone done;
  };

  std::mutex mutex;
  bool stopped = false;
  orvo_app::ITaskTarget* thread = nullptr;
  IDataProvider* provider = nullptr;
  // Holds the same pairs as `queued`: this deque gives the order, the set keeps a pair from being
  // queued twice. Change both together.
  std::deque<std::pair<sd::SDDataType, uint64_t>> keys;
  std::set<std::pair<sd::SDDataType, uint64_t>> queued;
  std::deque<Download> downloads;
  // The download under way: its request and its listener.
  bool downloading = false;
  // Stays 0 while `downloading` is true until the tile service has returned the request's id.
  uint64_t downloadId = 0;
  // Kept after the answer too, since OnResponse runs inside it; the next download or stop takes it
  // away.
  std::unique_ptr<DownloadListener> listener;
  // True from posting a step until that step begins, so at most one step is pending.
  bool stepPosted = false;
};

// Hears the answer of the overseas download (on the tile service's thread).
class MapTilePreDownloadManager::DownloadListener : public MapDataRequestListener {
 public:
  // The reference to the state is weak because the state owns this listener; a strong one would
  // make a cycle.
  DownloadListener(std::weak_ptr<Shared> shared, Shared::Download download)
      : shared_(std::move(shared)), download_(std::move(download)) {}

  void OnResponse(uint64_t /*requestId*/, const MapDataRequestBuffer& buffer) override {
    bool ok = false;
    if (buffer.networkStatus != kNetworkStatusSuccess || buffer.data == nullptr || buffer.length <= 0) {
      DATA_LOG(data_engine::kDataLogInfo, data_engine::kDataLogModuleMapData, kPreDownloadTag,
               "overseas database not downloaded, network status %d", buffer.networkStatus);
    } else if (static_cast<uint32_t>(buffer.length) > kMaxDatabaseBytes) {
      DATA_LOG(data_engine::kDataLogError, data_engine::kDataLogModuleMapData, kPreDownloadTag,
               "overseas database of %d bytes refused (at most %u)", buffer.length, kMaxDatabaseBytes);
    } else {
      // Written within the call, because the buffer's bytes are valid no longer than that.
      ok = writeInPlace(download_.path, buffer.data, static_cast<size_t>(buffer.length));
      DATA_LOG(data_engine::kDataLogInfo, data_engine::kDataLogModuleMapData, kPreDownloadTag,
               "overseas database of %d bytes %s", buffer.length, ok ? "in place" : "could not be written");
    }
    // The manager is ready for the next download before the outcome is told:
    // whoever hears it may queue that one at once. Once the state is cleared
    // the next download may replace this listener, so nothing of it is used
    // after: the outcome's receiver is a copy.
    const DownloadDone done = download_.done;
    if (std::shared_ptr<Shared> shared = shared_.lock()) {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->downloading = false;
      shared->downloadId = 0;
    }
    if (done) done(ok);
  }

 private:
  std::weak_ptr<Shared> shared_;
  Shared::Download download_;
};

MapTilePreDownloadManager::MapTilePreDownloadManager() : shared_(std::make_shared<Shared>()) {}

MapTilePreDownloadManager::~MapTilePreDownloadManager() {
  // Withdraws the global pointer first, so that later lookups do not find a manager that is
  // shutting down.
  if (getMapTilePreDownloadManager() == this) setMapTilePreDownloadManager(nullptr);
  stop();
}

void MapTilePreDownloadManager::setThread(orvo_app::ITaskTarget* thread) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->thread = thread;
  }
  // Work left from an earlier thread starts again here. The lock is released first because
  // schedule takes the same non-recursive mutex.
  schedule(0);
}

void MapTilePreDownloadManager::setDataProvider(IDataProvider* provider) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->provider = provider;
}

// True means the keys are queued, even if all of them were queued before; it does not mean that
// the tiles have arrived.
bool MapTilePreDownloadManager::requestTiles(sd::SDDataType type, const std::vector<uint64_t>& keys) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->stopped || shared_->thread == nullptr || keys.empty()) return false;
    for (uint64_t key : keys) {
      if (shared_->queued.insert({type, key}).second) shared_->keys.emplace_back(type, key);
    }
  }
  schedule(0);
  return true;
}

// On false `done` is not called. Otherwise it runs on the tile service's thread with the answer,
// or on the step's thread when the request could not be sent. Downloads still queued at stop are
// dropped without it.
bool MapTilePreDownloadManager::requestOverseasDatabase(const std::string& url, const std::string& path,
                                                        DownloadDone done) {
  if (!isWebUrl(url) || path.empty()) {
    DATA_LOG(data_engine::kDataLogError, data_engine::kDataLogModuleMapData, kPreDownloadTag,
             "overseas database request refused: %s", path.empty() ? "no destination" : "not an http(s) address");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->stopped || shared_->thread == nullptr) return false;
    shared_->downloads.push_back(Shared::Download{url, path, std::move(done)});
  }
  schedule(0);
  return true;
}

void MapTilePreDownloadManager::stop() {
  uint64_t downloadId = 0;
  IDataProvider* provider = nullptr;
  std::unique_ptr<DownloadListener> listener;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopped = true;
    shared_->keys.clear();
    shared_->queued.clear();
    shared_->downloads.clear();
    downloadId = shared_->downloading ? shared_->downloadId : 0;
    provider = shared_->provider;
    shared_->downloading = false;
    shared_->downloadId = 0;
    // Moved to a local so that the listener lives until the cancel below has returned.
    listener = std::move(shared_->listener);
  }
  // Without the lock: the cancel waits for an answer being delivered, which
  // takes it.
  sd::SDTileServiceImpl* tiles = provider != nullptr ? provider->getSDTileService() : nullptr;
  if (tiles != nullptr && downloadId != 0) tiles->cancelRequestMapData(downloadId);
}

// The running download has left its queue and is added here: 3 keys, 1 waiting download and 1
// running give 5. Keys already handed to the tile service no longer count.
size_t MapTilePreDownloadManager::queuedCount() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->keys.size() + shared_->downloads.size() + (shared_->downloading ? 1 : 0);
}

bool MapTilePreDownloadManager::stopped() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->stopped;
}

void MapTilePreDownloadManager::schedule(uint32_t delayMs) {
  std::shared_ptr<Shared> shared = shared_;
  std::lock_guard<std::mutex> lock(shared->mutex);
  // A pending step is not brought forward: a call with delay 0 still waits for one posted with the
  // collect period.
  if (shared->stopped || shared->thread == nullptr || shared->stepPosted) return;
  if (shared->keys.empty() && shared->downloads.empty()) return;
  // The step holds the shared state, not the manager: a step that runs after
  // the manager went finds it stopped.
  auto* task = new orvo_app::FunctionTask([shared] { collect(shared); });  // owns itself
  // Posted under the lock that collect takes, so the thread must run the task later, not inside
  // post. After a refused post the flag stays false and a later call can try again.
  shared->stepPosted = shared->thread->post(task, delayMs);
  if (!shared->stepPosted) task->discard(nullptr);
}

void MapTilePreDownloadManager::collect(const std::shared_ptr<Shared>& shared) {
  IDataProvider* provider = nullptr;
  Shared::Download download;
  bool startDownload = false;
  sd::SDDataType type = 0;
  std::vector<uint64_t> batch;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->stepPosted = false;
    if (shared->stopped) return;
    provider = shared->provider;
    if (!shared->downloading && !shared->downloads.empty()) {
      download = std::move(shared->downloads.front());
      shared->downloads.pop_front();
      shared->downloading = true;
      startDownload = true;
    }
  }
  sd::SDTileServiceImpl* tiles = provider != nullptr ? provider->getSDTileService() : nullptr;
  if (tiles == nullptr || !tiles->isInit()) {
    // Nothing can take the work now; it waits for the next step.
    std::lock_guard<std::mutex> lock(shared->mutex);
    // Back to the front, so the download keeps its turn and the next step tries it again.
    if (startDownload) {
      shared->downloading = false;
      shared->downloads.push_front(std::move(download));
    }
  } else {
    if (startDownload) {
      // The listener gets a copy; `download` keeps its own `done` for the case that nothing is
      // sent.
      auto listener = std::make_unique<DownloadListener>(shared, download);
      DownloadListener* raw = listener.get();
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        // Stored before the request goes out, so the listener exists however early the answer
        // comes.
        shared->listener = std::move(listener);
      }
      // Called without the lock, as the answer may come before this returns and OnResponse takes
      // the lock.
      const uint64_t id = tiles->downloadMapData(kDataNetworkDefault, download.url, raw);
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (id == 0) {
          shared->downloading = false;
        } else if (shared->downloading) {
          // Reached only while the download is still under way; if the answer came first,
          // `downloading` is already false and storing the id would leave a stale one.
          shared->downloadId = id;
        }
      }
      if (id == 0) {
        DATA_LOG(data_engine::kDataLogInfo, data_engine::kDataLogModuleMapData, kPreDownloadTag, "%s",
                 "overseas database request not sent");
        // Told without the lock: the outcome's receiver may call the manager.
        if (download.done) download.done(false);
      }
    }
    {
      // Low priority: a type's keys go only while none of its requests waits
      // for its pace.
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (!shared->keys.empty()) {
        type = shared->keys.front().first;
        // Only the front key's type is tried; while it waits, keys of other types behind it wait
        // as well.
        if (tiles->pacedWaiting(type) == 0) {
          // Picks the type's keys from the whole queue, up to kBatchKeys. From (1,a), (4,b), (1,c)
          // the batch is a and c, and (4,b) leads the next step.
          for (auto it = shared->keys.begin(); it != shared->keys.end() && batch.size() < kBatchKeys;) {
            if (it->first != type) {
              ++it;
              continue;
            }
            batch.push_back(it->second);
            // Must come before the deque's erase, which invalidates `it`. From here on the same
            // tile can be queued again.
            shared->queued.erase(*it);
            it = shared->keys.erase(it);
          }
        }
      }
    }
    if (!batch.empty()) {
      MapDataReadParam read;
      read.dataType = type;
      read.requestKind = kReadKindLocalAndOnline;
      read.datakeys = std::move(batch);
      // The stored keys are found, the others asked for and filed on arrival.
      tiles->readTiles(read, nullptr);
    }
  }
  // Declared before the lock, so the mutex is released before this reference to the state goes.
  std::shared_ptr<Shared> keep = shared;
  std::lock_guard<std::mutex> lock(keep->mutex);
  if (keep->stopped || keep->thread == nullptr || keep->stepPosted) return;
  // With both queues empty the chain of steps ends, and the next request starts it again through
  // schedule. While downloads wait it goes on, which is how the next one starts after an answer.
  if (keep->keys.empty() && keep->downloads.empty()) return;
  auto* task = new orvo_app::FunctionTask([keep] { collect(keep); });  // owns itself
  keep->stepPosted = keep->thread->post(task, kCollectPeriodMs);
  if (!keep->stepPosted) task->discard(nullptr);
}

void setMapTilePreDownloadManager(MapTilePreDownloadManager* manager) { gManager.store(manager); }

MapTilePreDownloadManager* getMapTilePreDownloadManager() { return gManager.load(); }

}  // namespace mapdata
}  // namespace veld
