// The data engine: builds, connects and tears down the data providers, their
// tile services, the cache thread "data_map_cache", the data profiler and
// the render cache container that it registers with the host's storage
// manager. The data
// module owns one; its start runs init, its stop runs stop. The data module
// is the engine application's (one per process, started before the first
// map): its threads and open stores serve every map and are reused by the
// next one after a map goes; they end with the module's stop.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_data/engine/data_init_param.h"
#include "map_data/profile/profiler_host.h"
#include "map_data/provider/data_manager.h"
#include "map_data/provider/data_online_manager.h"

namespace orvo_app {
class ICacheContainer;
class INetworkService;
class PollableMessageThread;
class StorageManager;
}  // namespace orvo_app

namespace veld {
class MapDataCloudConfigParam;
namespace mapdata {
class MapTilePreDownloadManager;
}  // namespace mapdata
}  // namespace veld

namespace data_profiler {
class DataProfiler;
}  // namespace data_profiler

namespace data_engine {

class ProfileDocumentSender;
class RenderContainerImp;

// The profile data lives in this configuration-data file of data type 103,
// kept by the standard provider's runtime cache loader.
constexpr int32_t kProfileDataType = 103;
constexpr const char* kProfileDataFile = "monitor_data.kpz";

class OrvoDataEngineFactoryImp {
 public:
  static constexpr const char* kCacheThreadName = "data_map_cache";
  // Priority the cache thread is created with.
  static constexpr int32_t kCacheThreadPriority = 0;

  // Makes a provider for a data source (tests stand in their own).
  using ProviderMaker = std::function<std::unique_ptr<veld::IDataProvider>(veld::DataSource)>;

  OrvoDataEngineFactoryImp();
  explicit OrvoDataEngineFactoryImp(ProviderMaker maker);
  // Stops the cache thread when stop did not, unregisters the render
  // container from the storage manager, then tears everything down.
  ~OrvoDataEngineFactoryImp();
  OrvoDataEngineFactoryImp(const OrvoDataEngineFactoryImp&) = delete;
  OrvoDataEngineFactoryImp& operator=(const OrvoDataEngineFactoryImp&) = delete;

  void setParam(const DataInitParam& param);
  const DataInitParam& param() const { return param_; }
  // A non-empty path replaces online_data_path and sets the external flag.
  void setCachePath(const std::string& path, bool external);
  bool external() const { return external_; }
  void setNetworkService(orvo_app::INetworkService* service) { networkService_ = service; }

  // Builds what is still missing, in this order: the cache thread (with a
  // registered thread factory), the data profiler (started on the cache
  // thread when there is one, and installed process-wide; its profile
  // documents leave through the network service, profile_sender.h), the
  // cloud configuration and the render storage configuration, the standard
  // provider and its tile service, the lane-level provider and its tile
  // service, the pre-download manager of map tiles (on the cache thread,
  // installed process-wide), the render cache container. The answer is the
  // standard tile service's init; false without provider or service, or
  // when it was initialised before.
  bool init();
  // Stops the tile services, closes every store handle of both providers,
  // uninstalls the profiler and the pre-download manager (whose queue and
  // download are cancelled), ends a profile upload under way and stops the
  // cache thread; the objects stay.
  void stop();

  bool clearCache();
  bool recycle(int32_t level);
  int64_t clearCacheByFilePath(std::vector<veld::RenderFileInfo>& files);
  int32_t recycleCacheARC(int32_t folderType, const std::string& path);
  int32_t updateFrequency(int32_t dataType, const std::map<uint64_t, int32_t>& counts);
  bool IsNetworkAvailable();

  void registerRenderContainer(orvo_app::ICacheContainer* container);
  void unregisterRenderContainer(orvo_app::ICacheContainer* container);

  veld::IDataProvider* getSDDataProvider() const { return sdProvider_.get(); }
  veld::IDataProvider* getLndsDataProvider() const { return lndsProvider_.get(); }
  RenderContainerImp* renderContainer() const { return renderContainer_.get(); }
  orvo_app::PollableMessageThread* cacheThread() const { return cacheThread_.get(); }
  data_profiler::DataProfiler* profiler() const { return profiler_.get(); }
  veld::mapdata::MapTilePreDownloadManager* preDownloadManager() const { return preDownloadManager_.get(); }

 private:
  std::unique_ptr<veld::IDataProvider> makeProvider(veld::DataSource source);
  void configureSDProvider();
  void configureLndsProvider();
  bool initSDTileService();
  void initLndsTileService();
  void createRenderContainer();
  void stopCacheThread();
  // Closes every open store handle of the provider.
  static void closeStoreHandles(veld::IDataProvider* provider);
  // Clears the process-wide profiler when it is this engine's.
  void uninstallProfiler();

  // What the profiler reaches of the providers and the configuration.
  class ProfilerHost;

  ProviderMaker maker_;
  DataInitParam param_;
  std::unique_ptr<veld::IDataProvider> sdProvider_;
  std::unique_ptr<veld::IDataProvider> lndsProvider_;
  bool sdTileServiceInitialised_ = false;
  bool lndsTileServiceInitialised_ = false;
  orvo_app::INetworkService* networkService_ = nullptr;
  std::unique_ptr<orvo_app::PollableMessageThread> cacheThread_;
  bool cacheThreadStopped_ = false;
  std::unique_ptr<ProfilerHost> profilerHost_;
  std::unique_ptr<data_profiler::DataProfiler> profiler_;
  std::unique_ptr<RenderContainerImp> renderContainer_;
  // The storage manager the container was registered with.
  orvo_app::StorageManager* containerHost_ = nullptr;
  std::unique_ptr<veld::MapDataCloudConfigParam> cloudConfig_;
  std::unique_ptr<ProfileDocumentSender> profileSender_;
  std::unique_ptr<veld::mapdata::MapTilePreDownloadManager> preDownloadManager_;
  bool external_ = true;
  std::string sdTileHostExtra_;
};

}  // namespace data_engine
