#include "map_data/provider/data_provider.h"

#include <sys/stat.h>

#include <algorithm>

#include "qtk/file.h"
#include "qtk/observer_list.h"

namespace data_engine {

DataEngineSettings& DataEngineSettings::get() {
  static DataEngineSettings* settings = new DataEngineSettings();  // lives with the process
  return *settings;
}

void DataEngineSettings::setDataFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  dataFolder_ = folder;
}

std::string DataEngineSettings::dataFolder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dataFolder_;
}

void DataEngineSettings::setMapLogDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> lock(mutex_);
  mapLogDirectory_ = dir;
}

std::string DataEngineSettings::mapLogDirectory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mapLogDirectory_;
}

std::string SettingsMapDataPathProvider::getMapDataPath() {
  std::string folder = DataEngineSettings::get().dataFolder();
  if (folder.empty()) return std::string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return ensureMapDataDirectory(folder == "/" ? "/map/" : folder + "/map/");
}

std::string ensureMapDataDirectory(const std::string& path) {
  if (path.empty()) return std::string();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    qtk::CreateDirectory(path.c_str(), true, false);
    if (stat(path.c_str(), &st) != 0) return std::string();
  }
  if (!S_ISDIR(st.st_mode)) return std::string();
  return path;
}

// Placeholder: keeps the request set up and refuses every submission; serves
// no data requests yet.
class LocalDataProvider::Requests : public IRequestService {
 public:
  void setMode(int64_t mode) override {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
  }
  void setTarget(int64_t id, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    id_ = id;
    text_ = text;
  }
  void setTarget(int64_t id, int64_t /*value*/) override {
    std::lock_guard<std::mutex> lock(mutex_);
    id_ = id;
    text_.clear();
  }
  // Nothing is served by this build: every request is refused.
  int32_t submit(int64_t /*value*/) override { return -1; }
  std::string pendingText() override { return std::string(); }

 private:
  std::mutex mutex_;
  int64_t mode_ = 0;
  int64_t id_ = 0;
  std::string text_;
};

// Placeholder: knows no answer to any query.
class LocalDataProvider::Queries : public IQueryService {
 public:
  bool query(int64_t /*value*/, int32_t /*key*/, std::string* /*answer*/) override { return false; }
};

class LocalDataProvider::Updates : public IUpdateService {
 public:
  void notify(int32_t a, int32_t b, int32_t /*c*/) override {
    observers_.NotifyAll([&](IUpdateObserver* observer) { observer->onUpdateProgress(a, b); });
  }
  void notifyWithText(int32_t a, int32_t b, int32_t /*c*/, const std::string& /*text*/, bool /*flag*/) override {
    observers_.NotifyAll([&](IUpdateObserver* observer) { observer->onUpdateProgress(a, b); });
  }
  void addObserver(IUpdateObserver* observer) override { observers_.Add(observer); }

 private:
  qtk::ObserverList<IUpdateObserver> observers_;
};

namespace {
FileAdcodeDataSource& localAdcodeSource() {
  static FileAdcodeDataSource source;
  return source;
}
}  // namespace

LocalDataProvider::LocalDataProvider()
    : adcodeService_(&localAdcodeSource(), kAdcodeSourceStandard, AdcodePoster()),
      requests_(std::make_unique<Requests>()),
      queries_(std::make_unique<Queries>()),
      updates_(std::make_unique<Updates>()) {}

// Members go in reverse order: updates, queries, then requests.
LocalDataProvider::~LocalDataProvider() = default;

IRequestService* LocalDataProvider::requestService() { return requests_.get(); }
IQueryService* LocalDataProvider::queryService() { return queries_.get(); }
IUpdateService* LocalDataProvider::updateService() { return updates_.get(); }

}  // namespace data_engine
