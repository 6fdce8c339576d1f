#include "map_data/engine/host_app_info.h"

#include <atomic>

#include "app/default_host_services.h"
#include "map_data/base/data_log.h"
#include "qtk/host_hooks.h"

namespace data_engine {

namespace {

constexpr const char* kTagAppInfo = "init";
constexpr bool kDefaultInternationalMapSwitch = true;

std::atomic<bool> gSwitchDefaultSaid{false};
std::atomic<bool> gLaneTextDefaultSaid{false};

// The module host installs the process-wide information provider as the
// service hook; a table without one has no service.
orvo_app::AppInfoProvider* appInfoService() {
  return static_cast<orvo_app::AppInfoProvider*>(qtk::HostHooks::GetServiceHook());
}

}  // namespace

bool hostInternationalMapSwitch() {
  orvo_app::AppInfoProvider* service = appInfoService();
  bool on = kDefaultInternationalMapSwitch;
  if (service != nullptr && service->internationalMapSwitch(&on)) return on;
  if (!gSwitchDefaultSaid.exchange(true)) {
    DBL_LOG(kDataLogInfo, kTagAppInfo, "appInfo=%p gives no international-map switch: the international map stays on",
            static_cast<void*>(service));
  }
  return kDefaultInternationalMapSwitch;
}

std::string hostLaneContentText() {
  orvo_app::AppInfoProvider* service = appInfoService();
  std::string text;
  if (service != nullptr && service->laneContentText(&text)) return text;
  if (!gLaneTextDefaultSaid.exchange(true)) {
    DBL_LOG(kDataLogInfo, kTagAppInfo, "appInfo=%p gives no lane-level content text: the text stays empty",
            static_cast<void*>(service));
  }
  return std::string();
}

}  // namespace data_engine
