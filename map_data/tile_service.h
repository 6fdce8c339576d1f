// The lane-level tile service as the data engine drives it: the data engine
// only initialises, stops and tears it down. (The standard-map tile service
// is the online map data service's sd::SDTileServiceImpl.)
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

// Placeholder: a fake standing in for the lane-level tile service: refuses an
// empty tile host, keeps the configuration, requests nothing.
class FakeLndsTileService : public ILndsTileService {
 public:
  bool init(const LndsTileRequestConfig& config, IDataProvider* sdProvider) override;
  void unInit() override;
  void stop() override {}

  LndsTileRequestConfig config() const;

 private:
  mutable std::mutex mutex_;
  LndsTileRequestConfig config_;
  IDataProvider* sdProvider_ = nullptr;
};

}  // namespace veld
