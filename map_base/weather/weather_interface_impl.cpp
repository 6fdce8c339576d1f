/*
 * Serves weather codes from a per-adcode cache and fills that cache with asynchronous requests.
 * GetWeather finds or creates a record, lets RequestFromMapData send for it if its state allows,
 * and returns the code known at that moment, so a caller polls until the answer is in. OnResponse
 * later finds the record by request key and ApplyResponse writes the result into it. m_mutex
 * covers what both threads touch: the record fields, the pending keys and the early answers. A
 * host must be set before anything is sent.
 */
#include "map_base/weather/weather_interface_impl.h"

#include <inttypes.h>

#include <utility>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/util/web_mercator.h"
#include "map_base/weather/adcode_accessor.h"
#include "map_base/weather/weather_constants.h"
#include "map_base/weather/weather_message.h"
#include "render/base/log.h"

namespace maco {
namespace {
constexpr char kWeatherTag[] = "weather";
}  // namespace

// Joining the listeners comes last, when the members are initialised, because OnResponse can be
// called from another thread from then on. The body uses m_links since links has been moved from.
WeatherInterfaceImpl::WeatherInterfaceImpl(WeatherLinks links)
    : m_links(std::move(links)),
      m_serviceName(kWeatherServiceName),
      m_paramKey(kWeatherParamKey),
      m_paramValue(kWeatherParamValue),
      m_path(kWeatherRequestPath) {
  m_cache.max_load_factor(1.0f);
  // Responses come through the data access's response fan-out, which waits
  // for a delivery in progress when this requester leaves it.
  if (m_links.access != nullptr) m_links.access->GetCdnListeners().Add(this);
}

// Leaving the listeners happens in the body, before the members are destroyed, so a delivery still
// running finds the mutex and maps alive.
WeatherInterfaceImpl::~WeatherInterfaceImpl() {
  if (m_links.access != nullptr) m_links.access->GetCdnListeners().Remove(this);
}

// The world is 256 * 2^20 = 268435456 pixels wide at this level, so a position inside it fits
// int32_t. PixelToLonLat fills latitude first, while AdcodeAtLonLat takes longitude first.
ADCode WeatherInterfaceImpl::AdcodeAtWorld(double x, double y) {
  double latitude = 0.0;
  double longitude = 0.0;
  PixelToLonLat(static_cast<int32_t>(x), static_cast<int32_t>(y), kWeatherWorldLevel, &latitude, &longitude);
  return AdcodeAtLonLat(longitude, latitude);
}

// Degrees become whole microdegrees, 116.4 giving about 116400000; even 180 degrees fits int32_t.
// When the lookup returns several entries the first one is used.
ADCode WeatherInterfaceImpl::AdcodeAtLonLat(double longitude, double latitude) {
  if (m_links.adcodes == nullptr) return 0;
  AdcodeStatus status;
  m_links.adcodes->Query(static_cast<int32_t>(longitude * kMicroDegreesPerDegree),
                         static_cast<int32_t>(latitude * kMicroDegreesPerDegree), kWeatherAdcodeQueryLevel, status);
  return status.entries.empty() ? 0 : status.entries.front().code;
}

int32_t WeatherInterfaceImpl::GetWeather(ADCode adcode) {
  vitrel::SmartPtr<WeatherInfo>& slot = m_cache[adcode];
  if (slot.Get() == nullptr) slot = vitrel::MakeSmart<WeatherInfo>(adcode);
  // A reference of its own keeps the record alive through the send. The mutex is taken only
  // afterwards, because RequestFromMapData locks it itself and std::mutex is not recursive.
  vitrel::SmartPtr<WeatherInfo> record = slot;
  RequestFromMapData(adcode, record.Get());
  std::lock_guard<std::mutex> lock(m_mutex);
  // The age is reset even when no request went out, so a record that is polled regularly stays
  // cached.
  record->age = 0;
  return record->weatherCode;
}

// A record may be dropped while its request is outstanding. m_pending holds its own reference, so
// the late answer goes into the detached record, and the next GetWeather starts with a new record
// and a new request.
void WeatherInterfaceImpl::AgeCache() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_cache.begin(); it != m_cache.end();) {
    if (++it->second->age >= kWeatherMaxAge) {
      it = m_cache.erase(it);
    } else {
      ++it;
    }
  }
}

// The path is appended as it is, so the host must end in a slash. An empty host stops requests.
// m_host is not under the mutex, so set it on the thread that calls GetWeather.
void WeatherInterfaceImpl::SetHost(const std::string& host) { m_host = host; }

void WeatherInterfaceImpl::RequestFromMapData(ADCode adcode, WeatherInfo* record) {
  // These checks and the encoding come before the state changes, so a call that stops here leaves
  // the record as it was and a later GetWeather tries again.
  if (adcode == 0 || m_host.empty() || record == nullptr || m_links.access == nullptr) return;
  if (m_links.intState && m_links.intState(kWeatherBlockingIntState) == kWeatherBlockingValue) return;
  std::string body;
  if (!EncodeWeatherRequest(static_cast<uint32_t>(adcode), &body)) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Check and change happen under one lock, so a record has at most one request out. Idle and
    // network failure pass. m_sending goes up before the send so that OnResponse keeps answers
    // whose key is not known yet.
    if (record->state == kWeatherStateRequesting || record->state == kWeatherStateReceived) return;
    record->state = kWeatherStateRequesting;
    ++m_sending;
  }
  const std::string url = m_host + m_path;
  veld::mapdata::BinStreamRequestParam param(kWeatherRequestType, kWeatherRequestMethod, kWeatherRequestPriority, url,
                                             std::string(), std::move(body));
  // Sent without the lock: the data layer may answer on its thread before
  // the key is known here; such an answer waits in m_early.
  const uint64_t key = m_links.access->RequestMapData(param, m_links.access->GetCdnResponseCallback());
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_sending;
    if (key != 0) {
      auto early = m_early.find(key);
      if (early != m_early.end()) {
        ApplyResponse(record, early->second.networkStatus, early->second.data.data(),
                      static_cast<int32_t>(early->second.data.size()));
        m_early.erase(early);
      } else {
        // The reference count lives in the record, so building a smart pointer from the raw one
        // adds a reference to the same count.
        m_pending[key] = vitrel::SmartPtr<WeatherInfo>(record);
      }
    } else {
      VITREL_LOGW(kWeatherTag, "[this=%p]request failed Adcode is %d", static_cast<void*>(this), adcode);
      record->state = kWeatherStateIdle;
    }
    // What is left belongs to other requests. While another send is running an entry may still be
    // its answer, so the map is emptied only at zero.
    if (m_sending == 0) m_early.clear();
  }
  VITREL_LOGI(kWeatherTag, "[this=%p]request adcode %d key %" PRIu64 " url %s", static_cast<void*>(this), adcode, key,
              url.c_str());
}

// Only a success status with at least one decodable byte sequence changes the weather fields;
// otherwise they keep their values and just the state moves. An HTTP error or a broken body gives
// idle, a network failure its own state, and both allow a new request.
void WeatherInterfaceImpl::ApplyResponse(WeatherInfo* record, int32_t networkStatus, const uint8_t* data,
                                         int32_t length) {
  int32_t state =
      networkStatus == veld::mapdata::kNetworkStatusNetworkFailure ? kWeatherStateNetworkFailure : kWeatherStateIdle;
  if (networkStatus == veld::mapdata::kNetworkStatusSuccess && data != nullptr && length >= 1) {
    WeatherAnswer answer;
    if (DecodeWeatherResponse(data, static_cast<size_t>(length), &answer)) {
      record->weatherCode = answer.code;
      record->second = answer.second;
      record->third = answer.third;
      state = kWeatherStateReceived;
      VITREL_LOGI(kWeatherTag, "[this=%p]Received weather data, adCode: %d, weather code: %d", static_cast<void*>(this),
                  record->adcode, answer.code);
    } else {
      VITREL_LOGE(kWeatherTag, "[this=%p]The received weather data is not correct! Adcode is %d, state: %d",
                  static_cast<void*>(this), record->adcode, record->state);
    }
  }
  record->state = state;
}

void WeatherInterfaceImpl::OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) {
  VITREL_LOGI(kWeatherTag, "[this=%p] key %" PRIu64 " networkType %d networkStatus %d data %p len %d",
              static_cast<void*>(this), requestId, buffer.networkType, buffer.networkStatus,
              static_cast<const void*>(buffer.data), buffer.length);
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_pending.find(requestId);
  if (found == m_pending.end()) {
    // Other requests of the view answer through the same fan-out; only
    // this requester's keys are its business. While a send is in progress
    // the answer may be its own, kept until the send returns its key.
    if (m_sending > 0) {
      // The bytes are copied because they are used only after this call has returned.
      EarlyResponse& early = m_early[requestId];
      early.networkStatus = buffer.networkStatus;
      // Larger than any acceptable answer: kept as an answer without data.
      if (buffer.data != nullptr && buffer.length > 0 &&
          static_cast<uint32_t>(buffer.length) <= kWeatherMaxResponseBytes)
        early.data.assign(buffer.data, buffer.data + buffer.length);
    }
    return;
  }
  WeatherInfo* record = found->second.Get();
  if (record == nullptr) {
    m_pending.erase(found);
    VITREL_LOGE(kWeatherTag, "[this=%p]weatherInfo null for key %" PRIu64 "!", static_cast<void*>(this), requestId);
    return;
  }
  ApplyResponse(record, buffer.networkStatus, buffer.data, buffer.length);
  // Erased last, because this entry may hold the only reference to a record that has aged out of
  // the cache.
  m_pending.erase(found);
}

// Reading a record here does not reset its age, unlike GetWeather. The lookup needs no lock
// because only the logic thread changes the cache; the fields do, since responses write them. out
// is untouched on a miss.
bool WeatherInterfaceImpl::CachedInfo(ADCode adcode, WeatherInfo* out) {
  auto found = m_cache.find(adcode);
  if (found == m_cache.end()) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  const WeatherInfo& info = *found->second;
  out->adcode = info.adcode;
  out->weatherCode = info.weatherCode;
  out->second = info.second;
  out->third = info.third;
  out->state = info.state;
  out->age = info.age;
  return true;
}

size_t WeatherInterfaceImpl::PendingCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pending.size();
}

}  // namespace maco
