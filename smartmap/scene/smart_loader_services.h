// The loader host of a view: scene requests go to the view's data access
// manager with the view's own map-service base address, answers come back
// through the view's response listener list, and failed forced loads go to
// the view's host notice.
//
// Threads: requests on the logic thread; the list is safe on any thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>

#include "smartmap/scene/smart_data_loader.h"

class DataAccessMgr;

namespace smartmap {

class SmartDataAccessHost : public SmartLoaderHost {
 public:
  // The view's base address, read for each request.
  using BaseUrl = std::function<std::string()>;
  // The host notice of a failed forced load (owner guid, id text).
  using FailureNotice = std::function<void(int32_t, const std::string&)>;

  // `access` (may be null: every request is refused) outlives the host.
  SmartDataAccessHost(DataAccessMgr* access, BaseUrl baseUrl, FailureNotice failure = FailureNotice())
      : m_access(access), m_baseUrl(std::move(baseUrl)), m_failure(std::move(failure)) {}

  std::string serviceBaseUrl() override { return m_baseUrl ? m_baseUrl() : std::string(); }
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                          veld::mapdata::MapDataRequestListener& listener) override;
  void postLoadFailure(int32_t ownerGuid, const std::string& idText) override {
    if (m_failure) m_failure(ownerGuid, idText);
  }
  SmartResponseListenerList* responseListeners() override { return &m_listeners; }

 private:
  DataAccessMgr* m_access;
  BaseUrl m_baseUrl;
  FailureNotice m_failure;
  SmartResponseListenerList m_listeners;
};

}  // namespace smartmap
