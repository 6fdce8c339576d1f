/*
 * Turns a world position into an adcode, waits until that adcode has held for the settle time, and
 * maps its weather code through the configured table. A change is reported when the mapped type
 * differs from the one remembered for the same adcode and map time, or when the area is left. The
 * last adcode, its change time and the remembered types carry over between calls, so an answer
 * depends on the calls before it.
 */
#include "map_base/weather/weather_play_interface_impl.h"

#include <atomic>
#include <chrono>

#include "map_base/weather/weather_constants.h"
#include "map_base/weather/weather_interface_impl.h"
#include "render/base/log.h"

namespace maco {
namespace {

constexpr char kWeatherPlayTag[] = "weather";
std::atomic<bool> g_reportedNoTable{false};

int64_t SystemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

WeatherPlayInterfaceImpl::WeatherPlayInterfaceImpl(WeatherInterfaceImpl* weather, std::function<int64_t()> nowMs)
    : m_weather(weather),
      m_now(nowMs ? std::move(nowMs) : std::function<int64_t()>(&SystemNowMs)),
      m_lastAdcode(kNoAdcode) {}

bool WeatherPlayInterfaceImpl::CheckNeedPlayByWorld(WeatherType& type, const vitrel::Vector3d& position,
                                                    int32_t mapTime) {
  if (m_codeToType.empty()) {
    // The flag is shared by the whole process: the first caller without a table logs the error,
    // later ones only the info line.
    if (!g_reportedNoTable.exchange(true)) {
      VITREL_LOGE(kWeatherPlayTag, "[this=%p]Don't has Code To Type Defines, wType: %d, pos:[%f, %f] mapTime: %d",
                  static_cast<void*>(this), type, position.x, position.y, mapTime);
    }
    VITREL_LOGI(kWeatherPlayTag, "[this=%p]Don't has Code To Type Defines", static_cast<void*>(this));
    return false;
  }

  int32_t adcode = kNoAdcode;
  int32_t code = 0;
  bool play = false;
  if (m_weather != nullptr) {
    adcode = m_weather->AdcodeAtWorld(position.x, position.y);
    const int64_t now = m_now();
    if (adcode != m_lastAdcode) m_changeTimeMs = now;
    if (now - m_changeTimeMs > kWeatherSettleMs) {
      code = m_weather->GetWeather(adcode);
      if (code != 0) {
        auto found = m_codeToType.find(code);
        const WeatherType mapped = found != m_codeToType.end() ? found->second : 0;
        type = mapped;
        if (mapped != 0) {
          // A first visit creates the entry with 0, so a nonzero mapped type counts as a change.
          WeatherType& last = m_lastType[std::make_pair(adcode, mapTime)];
          const WeatherType previous = last;
          last = mapped;
          play = previous != mapped;
        }
      }
    }
  }
  if (adcode != m_lastAdcode && !play) {
    // Leaving an area stops its effect.
    type = 0;
    play = true;
  }
  VITREL_LOGI(kWeatherPlayTag, "[this=%p]POS:%f,%f,%f MapTime:%d ADcode:[%d,%d] WCode:%d WType:%d Play:%d",
              static_cast<void*>(this), position.x, position.y, position.z, mapTime, m_lastAdcode, adcode, code, type,
              play ? 1 : 0);
  // Stored last, because the timer restart and the leaving test above both compare with the
  // previous adcode.
  m_lastAdcode = adcode;
  return play;
}

void WeatherPlayInterfaceImpl::ClearCodeToType() { m_codeToType.clear(); }

void WeatherPlayInterfaceImpl::SetCodeToType(int32_t weatherCode, WeatherType type) {
  m_codeToType[weatherCode] = type;
}

}  // namespace maco
