// The weather requester of a map view: asks the map-data service for the
// current weather of an administrative code, caches the answers per code
// and finds the code of a world position.
//
// Threads: requests, the cache and the adcode lookups run on the logic
// thread; responses arrive on the data layer's callback thread. The pending
// map and the records' weather fields are guarded by one mutex.
#pragma once

#include <stdint.h>

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_data/online_data/map_data_records.h"
#include "render/base/ref_counted.h"

class DataAccessMgr;

namespace maco {

class AdcodeAccessor;

using ADCode = int32_t;

// The weather of one administrative code.
class WeatherInfo : public vitrel::RefCounted {
 public:
  explicit WeatherInfo(ADCode code) : adcode(code) {}
  ADCode adcode;
  int32_t weatherCode = 0;
  int32_t second = 0;
  int64_t third = 0;
  int32_t state = 0;
  int32_t age = 0;
};

// What the requester uses of its view; none is owned.
struct WeatherLinks {
  DataAccessMgr* access = nullptr;
  AdcodeAccessor* adcodes = nullptr;
  // The view's engine integer states (null: every state 0).
  std::function<int32_t(int32_t)> intState;
};

class WeatherInterfaceImpl : public veld::mapdata::MapDataRequestListener {
 public:
  explicit WeatherInterfaceImpl(WeatherLinks links);
  ~WeatherInterfaceImpl() override;
  WeatherInterfaceImpl(const WeatherInterfaceImpl&) = delete;
  WeatherInterfaceImpl& operator=(const WeatherInterfaceImpl&) = delete;

  // The adcode of a level-20 world pixel position (0 when none is known).
  ADCode AdcodeAtWorld(double x, double y);
  ADCode AdcodeAtLonLat(double longitude, double latitude);
  // The known weather code of `adcode` (0 until known); asks the service
  // when the record is idle or its last request failed.
  int32_t GetWeather(ADCode adcode);
  // Ages every cached record by one call and drops those not asked for
  // during kWeatherMaxAge calls.
  void AgeCache();
  void SetHost(const std::string& host);

  void OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) override;

  // For the view and tests: a copy of the cached record of `adcode`; false
  // when it is not cached.
  bool CachedInfo(ADCode adcode, WeatherInfo* out);
  size_t PendingCount();

 private:
  void RequestFromMapData(ADCode adcode, WeatherInfo* record);
  // Applies one response to `record` (under m_mutex).
  void ApplyResponse(WeatherInfo* record, int32_t networkStatus, const uint8_t* data, int32_t length);

  // A response that arrived while a request was being sent, before its key
  // was known here.
  struct EarlyResponse {
    int32_t networkStatus = 0;
    std::vector<uint8_t> data;
  };

  WeatherLinks m_links;
  std::unordered_map<ADCode, vitrel::SmartPtr<WeatherInfo>> m_cache;
  std::unordered_map<uint64_t, vitrel::SmartPtr<WeatherInfo>> m_pending;
  std::mutex m_mutex;
  // Sends in progress and the responses they may have missed (under
  // m_mutex); emptied when no send is in progress.
  int32_t m_sending = 0;
  std::unordered_map<uint64_t, EarlyResponse> m_early;
  std::string m_serviceName;
  std::string m_paramKey;
  std::string m_paramValue;
  std::string m_host;
  std::string m_path;
};

}  // namespace maco
