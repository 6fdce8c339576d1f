/*
 * Stores the services set for one map view and forwards calls to them, answering with a neutral
 * value when the service needed was not set. The registry and style controller are plain pointers
 * that are tested before use, while the cloud configuration and the business observer are held by
 * counted references. One mutex covers the observer slot and the traffic style name; the other
 * members handled here are touched without it. Posted events carry a shared flag, which the
 * destructor clears.
 */
#include "map_modules/config/zv_view_service_links.h"

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/config/map_cloud_config_param.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace {

constexpr char kServiceLogTag[] = "userparam";

}  // namespace

// Defined here so that the header gets by with a forward declaration of the record type.
struct CZvViewServiceLinks::PoiSceneLists {
  std::vector<veld::CloudPoiSceneRecord> fly;
  std::vector<veld::CloudPoiSceneRecord> collide;
  std::vector<veld::CloudPoiSceneRecord> special;
};

CZvViewServiceLinks::CZvViewServiceLinks(const void* logOwner)
    : m_logOwner(logOwner), m_alive(std::make_shared<bool>(true)), m_poiLists(std::make_unique<PoiSceneLists>()) {}

// The flag is owned jointly with whoever copied the token, so it can still be read, as false,
// after this object is destroyed.
CZvViewServiceLinks::~CZvViewServiceLinks() { MarkGone(); }

int32_t CZvViewServiceLinks::GetStateMapping(int32_t id, int32_t table) const {
  return m_stateRegistry != nullptr ? m_stateRegistry->GetStateMapping(id, table) : -1;
}

bool CZvViewServiceLinks::SetStateSwitch(int32_t id, bool on) {
  return m_stateRegistry != nullptr && m_stateRegistry->SetStateSwitch(id, on);
}

bool CZvViewServiceLinks::GetStateSwitch(int32_t id, int32_t* out) const {
  return m_stateRegistry != nullptr && m_stateRegistry->GetStateSwitch(id, out);
}

void CZvViewServiceLinks::SetCloudConfig(veld::MapCloudConfigParam* config) {
  if (config == m_cloudConfig.Get()) return;
  m_cloudConfig = vitrel::SmartPtr<veld::MapCloudConfigParam>(config);
}

void CZvViewServiceLinks::SetPoiSceneLists(const std::vector<veld::CloudPoiSceneRecord>& fly,
                                           const std::vector<veld::CloudPoiSceneRecord>& collide,
                                           const std::vector<veld::CloudPoiSceneRecord>& special) {
  m_poiLists->fly = fly;
  m_poiLists->collide = collide;
  m_poiLists->special = special;
}

size_t CZvViewServiceLinks::GetPoiFlyCount() const { return m_poiLists->fly.size(); }

void CZvViewServiceLinks::SetStyleCacheFlag(const vitrel::StateMachine* states, bool flag) {
  // A null state machine counts as not being the main map, so the flag is then logged but not
  // passed on.
  const bool mainMap = states != nullptr && states->GetBool(vitrel::kBoolStateMainMap);
  VELD_LOGI(kServiceLogTag, "[this=%p]set val=%d, isMainMap=%d, machine=%p, control=%p", m_logOwner, flag ? 1 : 0,
            mainMap ? 1 : 0, static_cast<const void*>(states), static_cast<void*>(m_styleController));
  if (mainMap && m_styleController != nullptr) m_styleController->SetStyleCacheEnabled(flag);
}

void CZvViewServiceLinks::SetStyleCountryCode(const StyleCountryConfig& config) {
  VELD_LOGI(kServiceLogTag, "[this=%p]set coutryCode. control=%p, enable=%d, defaultCode=%d, countrySize=%d",
            m_logOwner, static_cast<void*>(m_styleController), config.enabled ? 1 : 0, config.defaultKey,
            static_cast<int32_t>(config.keys.size()));
  if (m_styleController != nullptr) m_styleController->SetCountryStyleConfig(config);
}

void CZvViewServiceLinks::SetBusinessObserver(IZvBusinessObserver* observer) {
  vitrel::SmartPtr<IZvBusinessObserver> old;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The extra reference keeps the swap below from dropping the last one under the lock. An
    // observer destructor that called back into this class would otherwise block on the mutex.
    old = m_businessObserver;
    m_businessObserver = observer;
  }
  // `old` is released here, outside the lock.
}

bool CZvViewServiceLinks::PostToBusinessObserver(uint32_t eventCode, std::function<void()> event) {
  // The slot is copied under the lock and called outside it. The observer may therefore replace
  // itself during the call, and the counted copy keeps it alive until the call returns.
  vitrel::SmartPtr<IZvBusinessObserver> observer;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    observer = m_businessObserver;
  }
  if (observer == nullptr || !event) return false;
  return observer->OnBusinessEvent(eventCode, std::move(event), m_alive);
}

void CZvViewServiceLinks::SetTrafficStyleName(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_trafficStyleName = name;
}

// Returns a copy, because a reference would be read after the lock is released.
std::string CZvViewServiceLinks::GetTrafficStyleName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_trafficStyleName;
}
