#include "map_base/weather/weather_interface_impl.h"

#include <inttypes.h>

#include <utility>

#include "map_base/grid/data_access_mgr.h"
#include "map_base/util/web_mercator.h"
#include "map_base/weather/adcode_accessor.h"
#include "map_base/weather/weather_constants.h"
#include "map_base/weather/weather_message.h"
#include "render/base/log.h"

namespace maco {
namespace {
constexpr char kWeatherTag[] = "weather";
}  // namespace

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

WeatherInterfaceImpl::~WeatherInterfaceImpl() {
  if (m_links.access != nullptr) m_links.access->GetCdnListeners().Remove(this);
}

ADCode WeatherInterfaceImpl::AdcodeAtWorld(double x, double y) {
  double latitude = 0.0;
  double longitude = 0.0;
  PixelToLonLat(static_cast<int32_t>(x), static_cast<int32_t>(y), kWeatherWorldLevel, &latitude, &longitude);
  return AdcodeAtLonLat(longitude, latitude);
}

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
  vitrel::SmartPtr<WeatherInfo> record = slot;
  RequestFromMapData(adcode, record.Get());
  std::lock_guard<std::mutex> lock(m_mutex);
  record->age = 0;
  return record->weatherCode;
}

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

void WeatherInterfaceImpl::SetHost(const std::string& host) { m_host = host; }

void WeatherInterfaceImpl::RequestFromMapData(ADCode adcode, WeatherInfo* record) {
  if (adcode == 0 || m_host.empty() || record == nullptr || m_links.access == nullptr) return;
  if (m_links.intState && m_links.intState(kWeatherBlockingIntState) == kWeatherBlockingValue) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (record->state == kWeatherStateRequesting || record->state == kWeatherStateReceived) return;
  }
  std::string body;
  if (!EncodeWeatherRequest(static_cast<uint32_t>(adcode), &body)) return;
  const std::string url = m_host + m_path;
  veld::mapdata::BinStreamRequestParam param(kWeatherRequestType, kWeatherRequestMethod, kWeatherRequestPriority, url,
                                             std::string(), std::move(body));
  // Held across the send: a response delivered at once waits until the key
  // is pending.
  std::lock_guard<std::mutex> lock(m_mutex);
  const uint64_t key = m_links.access->RequestMapData(param, m_links.access->GetCdnResponseCallback());
  if (key != 0) {
    record->state = kWeatherStateRequesting;
    m_pending[key] = vitrel::SmartPtr<WeatherInfo>(record);
  } else {
    VITREL_LOGW(kWeatherTag, "[this=%p]request failed Adcode is %d", static_cast<void*>(this), adcode);
    record->state = kWeatherStateIdle;
  }
  VITREL_LOGI(kWeatherTag, "[this=%p]request adcode %d key %" PRIu64 " url %s", static_cast<void*>(this), adcode, key,
              url.c_str());
}

void WeatherInterfaceImpl::OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) {
  VITREL_LOGI(kWeatherTag, "[this=%p] key %" PRIu64 " networkType %d networkStatus %d data %p len %d",
              static_cast<void*>(this), requestId, buffer.networkType, buffer.networkStatus,
              static_cast<const void*>(buffer.data), buffer.length);
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_pending.find(requestId);
  if (found == m_pending.end()) {
    // Other requests of the view answer through the same fan-out; only
    // this requester's keys are its business.
    return;
  }
  WeatherInfo* record = found->second.Get();
  if (record == nullptr) {
    m_pending.erase(found);
    VITREL_LOGE(kWeatherTag, "[this=%p]weatherInfo null for key %" PRIu64 "!", static_cast<void*>(this), requestId);
    return;
  }
  int32_t state = buffer.networkStatus == veld::mapdata::kNetworkStatusNetworkFailure ? kWeatherStateNetworkFailure
                                                                                       : kWeatherStateIdle;
  if (buffer.networkStatus == veld::mapdata::kNetworkStatusSuccess && buffer.data != nullptr && buffer.length >= 1) {
    WeatherAnswer answer;
    if (DecodeWeatherResponse(buffer.data, static_cast<size_t>(buffer.length), &answer)) {
      record->weatherCode = answer.code;
      record->second = answer.second;
      record->third = answer.third;
      state = kWeatherStateReceived;
      VITREL_LOGI(kWeatherTag, "[this=%p]Received weather data, adCode: %d, weather code: %d",
                  static_cast<void*>(this), record->adcode, answer.code);
    } else {
      VITREL_LOGE(kWeatherTag, "[this=%p]The received weather data is not correct! Adcode is %d, state: %d",
                  static_cast<void*>(this), record->adcode, record->state);
    }
  }
  record->state = state;
  m_pending.erase(found);
}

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
