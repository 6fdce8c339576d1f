// The configuration of a map view: the POI multi-name table the data
// service answers for the view, decoded on the thread that receives it and
// applied on the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "labels/card/card_name_layout.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view_device_message.h"

namespace veld {

namespace mapdata {
struct MapDataBlob;
}  // namespace mapdata

// The data type and result codes of configuration answers.
inline constexpr int32_t kConfigDataType = 32;
inline constexpr int32_t kConfigResultApplyFirst = 3;
inline constexpr int32_t kConfigResultApplyLast = 4;
inline constexpr int32_t kConfigResultErrorFirst = 5;
inline constexpr int32_t kConfigResultErrorLast = 6;
// A blob of this status or above carries no usable result.
inline constexpr int32_t kConfigBlobFailedStatus = 2;
// The opcode of the view message that applies a configuration.
inline constexpr int32_t kViewConfigMsgOpcode = 3;
// Bounds of a multi-name configuration: more entries, or a longer name,
// fail its decoding.
inline constexpr size_t kMultiNameMaxEntries = 1u << 16;
inline constexpr size_t kMultiNameMaxNameBytes = 1024;

// A decoded configuration, also the payload of the view message that
// applies it.
struct ViewConfigMsgParam {
  int32_t opcode = kViewConfigMsgOpcode;
  int32_t engineId = 0;
  std::unordered_map<int32_t, std::string> m_multiNames;
  bool hasMultiNames = false;
  ViewConfigMsgParam() { m_multiNames.max_load_factor(1.0f); }
};

// The view message that applies a decoded configuration on the view's
// logic thread (opcode 3 of the view's message handler).
class ViewConfigMessage : public MapDeviceMessage {
 public:
  explicit ViewConfigMessage(std::shared_ptr<const ViewConfigMsgParam> param)
      : MapDeviceMessage(kViewConfigMsgOpcode, param != nullptr ? param->engineId : 0), m_param(std::move(param)) {}
  const ViewConfigMsgParam* getParam() const { return m_param.get(); }

 private:
  std::shared_ptr<const ViewConfigMsgParam> m_param;
};
static_assert(kViewConfigMsgOpcode == kDeviceOpcodeViewConfig, "the configuration message is opcode 3");

// Decodes a multi-name configuration into `out` (emptied first): every
// entry as (id, name or ""), the first name of an id winning. False for
// bytes that are no such message or exceed the bounds above.
bool DecodeMultiNameConfig(const uint8_t* data, size_t size, std::unordered_map<int32_t, std::string>* out);

// Configuration types, and the request kind of configuration queries.
inline constexpr int32_t kMapConfigPoiMultiName = 1;
inline constexpr int32_t kConfigRequestKind = 2;

// The data service query of a configuration.
struct MapConfigQuery {
  int32_t dataType = kConfigDataType;
  int32_t requestKind = kConfigRequestKind;
  std::vector<int32_t> keys;
  // The configuration string of the view's framework environment.
  std::string config;
};
// Receives the blob a query answers (any thread); the data service frees
// the blob's bytes after the call returns.
using MapConfigBlobCallback = std::function<void(const mapdata::MapDataBlob& blob)>;

// What the configuration needs of its view.
struct MapViewConfigHost {
  int32_t engineId = 0;
  // Whether the calling thread is the view's logic thread.
  std::function<bool()> isLogicThread;
  // Runs the work on the view's logic thread; false when it cannot.
  std::function<bool(std::function<void()>)> postToLogicThread;
  // Starts an asynchronous query of the data service; false when none can
  // be made.
  std::function<bool(const MapConfigQuery& query, MapConfigBlobCallback done)> requestConfig;
  // The configuration string of the view's framework environment.
  std::string configString;
};

// The multi-name table (alternative names of card labels by 16-bit name
// index) is replaced on the view's logic thread and read on the label
// thread; both hold the mutex for the whole operation.
class MapViewConfig : public MultiNameProvider {
 public:
  MapViewConfig() { m_multiNames.max_load_factor(1.0f); }
  ~MapViewConfig() override {
    // A result being applied on another thread finishes first; none is
    // applied after this.
    {
      std::lock_guard<std::recursive_mutex> lock(m_life->mutex);
      m_life->config = nullptr;
    }
    VELD_LOGI("lifecycle", "[this=%p]~MapViewConfig", this);
  }
  MapViewConfig(const MapViewConfig&) = delete;
  MapViewConfig& operator=(const MapViewConfig&) = delete;

  // Binds the view; without one, results are dropped.
  void bindView(MapViewConfigHost host) {
    m_host = std::move(host);
    m_bound = true;
  }

  // Asks the data service for the configuration of `type` (answered later
  // through OnGetDataBlob); false when the view offers no query.
  bool LoadConfig(int32_t type);
  // A data-service result: data type 32 with result 3 or 4 decodes and
  // applies `data`; results 5 and 6 and other data types change nothing.
  void OnConfigResult(int32_t dataType, uint64_t key, int32_t errorCode, const uint8_t* data, uint32_t size);
  // Decodes the blob and applies it on the logic thread (at once when
  // called there). A failed blob or undecodable bytes change nothing; a
  // usable blob without bytes empties the table.
  void OnGetDataBlob(int32_t requestId, const mapdata::MapDataBlob& blob);
  // Applies a decoded configuration; null is ignored.
  void UpdateConfig(const ViewConfigMsgParam* param);

  // Empties the table and copies every entry of `names` into it.
  void setMultiNames(const std::unordered_map<uint16_t, std::string>& names) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_multiNames.clear();
    for (const auto& entry : names) m_multiNames[entry.first] = entry.second;
  }
  // The name of `index` modulo 65536; false when the table is empty or
  // lacks it.
  bool getMultiName(int32_t index, std::string& out) const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_multiNames.empty()) return false;
    auto found = m_multiNames.find(static_cast<uint16_t>(index));
    if (found == m_multiNames.end()) return false;
    out = found->second;
    return true;
  }
  size_t getMultiNameCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_multiNames.size();
  }

 private:
  // What a query's answer and a posted configuration hold instead of the
  // configuration: they run under the mutex while `config` is set, and the
  // destructor clears it under the same mutex, so neither runs on a
  // configuration that is going or gone (it goes on the GL thread while
  // they run on the logic thread or the data service's). Recursive: an
  // answer may apply its configuration at once, within its own run.
  struct Life {
    explicit Life(MapViewConfig* owner) : config(owner) {}
    std::recursive_mutex mutex;
    MapViewConfig* config;
  };
  // Runs `work` on the configuration under its life's mutex unless it went.
  template <typename Work>
  static void RunIfAlive(const std::shared_ptr<Life>& life, const Work& work) {
    std::lock_guard<std::recursive_mutex> lock(life->mutex);
    if (life->config != nullptr) work(*life->config);
  }

  MapViewConfigHost m_host;
  std::shared_ptr<Life> m_life = std::make_shared<Life>(this);
  bool m_bound = false;
  mutable std::mutex m_mutex;
  std::unordered_map<uint16_t, std::string> m_multiNames;
};

}  // namespace veld
