// The tile services of the online map data as the data engine drives them:
// the standard-map tile service of the standard provider and the lane-level
// tile service of the lane-level provider. The online map data code
// implements them; the data engine only initialises, stops and tears them
// down and asks whether the network is available.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>

namespace veld {

class IDataProvider;

// Server hosts of the standard-map tile service.
struct SDTileRequestConfig {
  std::string mpsHost;     // "ozk.mps"
  std::string m5Host;      // "ozk.m5"
  std::string renderHost;  // "ozk.render"
  std::string extraHost;
};

// Tile host ("ozk.m5" + "ws/shield/") and project of the lane-level service.
struct LndsTileRequestConfig {
  std::string tileHost;
  std::string project;
};

class ISDTileService {
 public:
  virtual ~ISDTileService() {}
  virtual bool init(const SDTileRequestConfig& config) = 0;
  virtual void unInit() = 0;
  virtual void stop() = 0;
  // False when the network state last reported to the service is "none".
  virtual bool isNetworkAvailable() = 0;
  // Requests and reads in progress; the provider waits for 0 before a stop.
  virtual int32_t getInFlightCount() = 0;
};

class ILndsTileService {
 public:
  virtual ~ILndsTileService() {}
  // False at once when the tile host is empty.
  virtual bool init(const LndsTileRequestConfig& config, IDataProvider* sdProvider) = 0;
  virtual void unInit() = 0;
  virtual void stop() = 0;
};

// Placeholder: a fake standing in for the online map data service, which is
// built elsewhere. It keeps the configuration it is given, has nothing in
// flight, and answers the network flag that is set on it (available until
// set otherwise); it requests nothing.
class FakeSDTileService : public ISDTileService {
 public:
  bool init(const SDTileRequestConfig& config) override;
  void unInit() override;
  void stop() override;
  bool isNetworkAvailable() override { return networkAvailable_.load(); }
  int32_t getInFlightCount() override { return 0; }

  void setNetworkAvailable(bool available) { networkAvailable_.store(available); }
  SDTileRequestConfig config() const;
  bool initialised() const;

 private:
  mutable std::mutex mutex_;
  SDTileRequestConfig config_;
  bool initialised_ = false;
  std::atomic<bool> networkAvailable_{true};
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
