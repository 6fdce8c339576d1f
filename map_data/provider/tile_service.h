// The lane-level tile service as the data engine and the data provider drive
// it: the data engine initialises, stops and tears it down; the provider asks
// it for the data version of a navigation version. (The standard-map tile
// service is the online map data service's sd::SDTileServiceImpl.)
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>

namespace veld {

class IDataProvider;

// Tile host ("ozk.m5" + "ws/shield/") and project of the lane-level service.
struct LndsTileRequestConfig {
  std::string tileHost;
  std::string project;
};

class ILndsTileService {
 public:
  virtual ~ILndsTileService() {}
  // False at once when the tile host is empty.
  virtual bool init(const LndsTileRequestConfig& config, IDataProvider* sdProvider) = 0;
  virtual void unInit() = 0;
  virtual void stop() = 0;
};

namespace lnds {

// Placeholder: refuses an empty tile host and keeps the configuration, but
// has no request thread and sends nothing: a data-version request is only
// noted, nothing is ever in flight and there are no tile records to forget.
class LndsTileServiceImpl : public ILndsTileService {
 public:
  // `provider` (not owned) is the lane-level provider that owns the service.
  explicit LndsTileServiceImpl(IDataProvider* provider = nullptr) : provider_(provider) {}

  bool init(const LndsTileRequestConfig& config, IDataProvider* sdProvider) override;
  void unInit() override;
  void stop() override {}

  // Asks the lane-level server for the data version of `version`; false when
  // the request was not sent.
  bool requestDataVersion(const std::string& version);
  // Forgets the records of requested tiles, so that they are requested
  // again.
  void clearRequestRecords() {}
  // Requests sent and not yet answered.
  int32_t inFlightCount() const { return 0; }

  LndsTileRequestConfig config() const;
  // The version of the last data-version request; empty before any.
  std::string lastRequestedDataVersion() const;
  IDataProvider* provider() const { return provider_; }

 private:
  IDataProvider* const provider_;
  mutable std::mutex mutex_;
  LndsTileRequestConfig config_;
  IDataProvider* sdProvider_ = nullptr;
  std::string requestedVersion_;
};

}  // namespace lnds
}  // namespace veld
