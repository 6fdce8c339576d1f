/*
 * Decodes a protobuf table of names by integer id and installs it in the view configuration, on
 * the logic thread when the host can post there. The answer to LoadConfig and a result given to
 * OnConfigResult both end in OnGetDataBlob, which decodes into a message of its own; UpdateConfig
 * then replaces the names under the mutex. Late callbacks hold m_life and go through RunIfAlive
 * instead of keeping a raw pointer.
 */
#include "map_modules/framework/view/map_view_config.h"

#include <pb_decode.h>

#include <memory>

#include "map_data/online_data/map_data_records.h"
#include "map_modules/framework/view/map_view_config_messages.pb.h"

namespace veld {

namespace {

constexpr char kViewConfigTag[] = "config";

struct DecodeState {
  std::unordered_map<int32_t, std::string>* names;
  bool tooLarge = false;
};

bool DecodeName(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  std::string* name = static_cast<std::string*>(*arg);
  // nanopb hands over a stream limited to this one field, so bytes_left is the name's length; it
  // is tested before the string grows.
  if (stream->bytes_left > kMultiNameMaxNameBytes) return false;
  name->resize(stream->bytes_left);
  // An empty name is accepted without a read.
  return name->empty() || pb_read(stream, reinterpret_cast<pb_byte_t*>(&(*name)[0]), name->size());
}

bool DecodeEntry(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  DecodeState* state = static_cast<DecodeState*>(*arg);
  // The limit is tested before the entry's id is known, so with a full table even a repeated id
  // fails the whole message.
  if (state->names->size() >= kMultiNameMaxEntries) {
    state->tooLarge = true;
    return false;
  }
  std::string name;
  MultiNameEntry entry = MultiNameEntry_init_zero;
  // Zeroing the entry clears its callback, so it has to be set afterwards.
  entry.name.funcs.decode = &DecodeName;
  entry.name.arg = &name;
  if (!pb_decode(stream, MultiNameEntry_fields, &entry)) return false;
  // The first name of an id stays.
  state->names->emplace(entry.id, std::move(name));
  return true;
}

}  // namespace

bool DecodeMultiNameConfig(const uint8_t* data, size_t size, std::unordered_map<int32_t, std::string>* out) {
  if (out == nullptr) return false;
  out->clear();
  // No bytes means a valid, empty configuration, even with a null pointer; null with a nonzero
  // size is an error.
  if (size == 0) return true;
  if (data == nullptr) return false;
  DecodeState state{out};
  MultiNameConfig config = MultiNameConfig_init_zero;
  config.entry.funcs.decode = &DecodeEntry;
  config.entry.arg = &state;
  pb_istream_t stream = pb_istream_from_buffer(data, size);
  if (!pb_decode(&stream, MultiNameConfig_fields, &config)) {
    // Entries decoded before the failure are dropped, so a failed call leaves an empty table and
    // not a partial one.
    out->clear();
    return false;
  }
  return true;
}

void MapViewConfig::OnConfigResult(int32_t dataType, uint64_t key, int32_t errorCode, const uint8_t* data,
                                   uint32_t size) {
  const bool error = errorCode >= kConfigResultErrorFirst && errorCode <= kConfigResultErrorLast;
  if (dataType != kConfigDataType || error) {
    VELD_LOGW(kViewConfigTag, "[this=%p]callback error! dataType: %d, key: %ld, errorCode: %d, data: %p, size: %d ",
              this, dataType, static_cast<long>(key), errorCode, static_cast<const void*>(data),
              static_cast<int>(size));
    return;
  }
  VELD_LOGI(kViewConfigTag, "[this=%p]callback success! dataType: %d, key: %ld, errorCode: %d, data: %p, size: %d ",
            this, dataType, static_cast<long>(key), errorCode, static_cast<const void*>(data), static_cast<int>(size));
  // Codes outside both the error range and the apply range are logged as success and then ignored.
  if (errorCode < kConfigResultApplyFirst || errorCode > kConfigResultApplyLast) return;
  mapdata::MapDataBlob blob;
  blob.status = 0;
  // The blob only borrows the bytes. That is enough because OnGetDataBlob decodes them before it
  // posts anything.
  blob.data = data;
  blob.size = size;
  OnGetDataBlob(0, blob);
}

bool MapViewConfig::LoadConfig(int32_t type) {
  VELD_LOGI("config", "[this=%p]LoadConfig MapConfigPoiMultiName", static_cast<void*>(this));
  if (!m_bound || !m_host.requestConfig) return false;
  MapConfigQuery query;
  query.keys.push_back(type);
  query.config = m_host.configString;
  // The answer may come after this configuration went.
  std::shared_ptr<Life> life = m_life;
  return m_host.requestConfig(query, [life](const mapdata::MapDataBlob& blob) {
    RunIfAlive(life, [&blob](MapViewConfig& config) { config.OnGetDataBlob(0, blob); });
  });
}

void MapViewConfig::OnGetDataBlob(int32_t /*requestId*/, const mapdata::MapDataBlob& blob) {
  if (!m_bound) return;
  auto param = std::make_shared<ViewConfigMsgParam>();
  param->engineId = m_host.engineId;
  if (blob.status >= kConfigBlobFailedStatus) {
    VELD_LOGW(kViewConfigTag, "[this=%p]load failed, status: %d, dataPtr: %p, dataSize: %d ", this, blob.status,
              static_cast<const void*>(blob.data), static_cast<int>(blob.size));
    return;
  }
  // This is set for an empty blob as well, and UpdateConfig then clears the names. A failed decode
  // returns below, and the old names stay.
  param->hasMultiNames = true;
  if (blob.data != nullptr && blob.size != 0 && !DecodeMultiNameConfig(blob.data, blob.size, &param->m_multiNames)) {
    VELD_LOGW(kViewConfigTag, "[this=%p]decode failed, decodeStatus %d, status: %d, dataPtr: %p, dataSize: %d ", this,
              0, blob.status, static_cast<const void*>(blob.data), static_cast<int>(blob.size));
    return;
  }
  VELD_LOGI(kViewConfigTag, "[this=%p]load success, status: %d, dataPtr: %p, dataSize: %d, multiNames.size: %d ", this,
            blob.status, static_cast<const void*>(blob.data), static_cast<int>(blob.size),
            static_cast<int>(param->m_multiNames.size()));
  // The update runs at once when there is no thread test, when this already is the logic thread,
  // or when there is no way to post.
  if (!m_host.isLogicThread || m_host.isLogicThread() || !m_host.postToLogicThread) {
    UpdateConfig(param.get());
    return;
  }
  std::shared_ptr<Life> life = m_life;
  if (!m_host.postToLogicThread([life, param]() {
        RunIfAlive(life, [&param](MapViewConfig& config) { config.UpdateConfig(param.get()); });
      })) {
    VELD_LOGW(kViewConfigTag, "[this=%p]the configuration could not reach the logic thread", this);
  }
}

void MapViewConfig::UpdateConfig(const ViewConfigMsgParam* param) {
  if (param == nullptr || !m_bound) return;
  VELD_LOGI(kViewConfigTag, "[this=%p]hasMultiNames: %d, m_multiNames size: %d ", this, param->hasMultiNames ? 1 : 0,
            static_cast<int>(param->m_multiNames.size()));
  if (!param->hasMultiNames) return;
  // The lock is held over both clearing and refilling, so whoever takes the same mutex does not
  // see a half-filled table.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_multiNames.clear();
  for (const auto& entry : param->m_multiNames) m_multiNames.emplace(static_cast<uint16_t>(entry.first), entry.second);
}

}  // namespace veld
