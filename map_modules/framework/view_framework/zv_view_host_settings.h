// What a map view hands its per-view framework and reads back: the map
// configuration document's path and text with the integers the view
// sets in it, the map and text scales, the host value, the observer
// manager, the main-view flag, the label configuration flag and the counts
// of the framework events it dispatched.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace veld {
class IMapCoreEventSink;
class IMapCoreProxySink;
}  // namespace veld

class CZvViewHostSettings {
 public:
  // The built-in default map configuration document.
  static const char* GetBuiltinMapConfig();

  void SetConfigPath(const std::string& path) { m_configPath = path; }
  const std::string& GetConfigPath() const { return m_configPath; }
  // The text of the document the map core was built from.
  void SetConfigDocument(const std::string& document) { m_configDocument = document; }
  const std::string& GetConfigDocument() const { return m_configDocument; }
  // An integer of the configuration document; false when absent.
  bool GetConfigInt(int32_t type, int32_t key, int32_t* out) const;
  void SetConfigInt(int32_t type, int32_t key, int32_t value) { m_config[std::make_pair(type, key)] = value; }

  void SetMapScaleAndTextScale(float mapScale, float textScale) {
    m_mapScale = mapScale;
    m_textScale = textScale;
  }
  float GetMapScale() const { return m_mapScale; }
  float GetTextScale() const { return m_textScale; }

  void SetHostValue(uint64_t value) { m_hostValue = value; }
  uint64_t GetHostValue() const { return m_hostValue; }
  void SetObserverMgr(veld::IMapCoreEventSink* observers) { m_observers = observers; }
  veld::IMapCoreEventSink* GetObserverMgr() const { return m_observers; }
  // The view's proxy, which the proxy binder forwards to.
  void SetProxySink(veld::IMapCoreProxySink* proxy) { m_proxySink = proxy; }
  veld::IMapCoreProxySink* GetProxySink() const { return m_proxySink; }
  // The view's runtime theme id, kept up to date by its style (style load
  // tasks read it on their threads); empty until one was set.
  void SetRuntimeThemeId(const std::string& themeId) {
    std::lock_guard<std::mutex> lock(m_themeMutex);
    m_runtimeThemeId = themeId;
    m_themeRevision.fetch_add(1, std::memory_order_release);
  }
  std::string GetRuntimeThemeId() const {
    std::lock_guard<std::mutex> lock(m_themeMutex);
    return m_runtimeThemeId;
  }
  // Copies the runtime theme id into `out` when it was set since the copy
  // that left `revision`; a steady frame takes no lock and copies nothing.
  void CopyRuntimeThemeId(std::string* out, uint32_t* revision) const {
    if (out == nullptr || revision == nullptr) return;
    const uint32_t now = m_themeRevision.load(std::memory_order_acquire);
    if (now == *revision) return;
    std::lock_guard<std::mutex> lock(m_themeMutex);
    *out = m_runtimeThemeId;
    *revision = m_themeRevision.load(std::memory_order_relaxed);
  }
  void SetMainView(bool mainView) { m_mainView = mainView; }
  bool IsMainView() const { return m_mainView; }
  void ApplyLabelConfig() { m_labelConfigApplied = true; }
  bool IsLabelConfigApplied() const { return m_labelConfigApplied; }

  // A framework event of `kind`: kinds 6 and 25 go to the view handler, all
  // others to the general one.
  void DispatchEvent(void* object, int32_t kind) {
    if (kind == 6 || kind == 25) {
      ++m_viewEvents;
    } else {
      ++m_otherEvents;
    }
    (void)object;
  }
  int32_t GetViewEventCount() const { return m_viewEvents; }
  int32_t GetOtherEventCount() const { return m_otherEvents; }

 private:
  std::string m_configPath;
  std::string m_configDocument;
  std::map<std::pair<int32_t, int32_t>, int32_t> m_config;
  float m_mapScale = 1.0f;
  float m_textScale = 1.0f;
  uint64_t m_hostValue = 0;
  veld::IMapCoreEventSink* m_observers = nullptr;  // not owned
  veld::IMapCoreProxySink* m_proxySink = nullptr;  // not owned
  mutable std::mutex m_themeMutex;
  std::string m_runtimeThemeId;  // guarded by m_themeMutex
  // Counts the runtime theme's settings (written under m_themeMutex).
  std::atomic<uint32_t> m_themeRevision{0};
  bool m_mainView = false;
  bool m_labelConfigApplied = false;
  int32_t m_viewEvents = 0;
  int32_t m_otherEvents = 0;
};
