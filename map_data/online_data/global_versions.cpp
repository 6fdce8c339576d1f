/*
 * Turns the server's protobuf version answer into a map of versions keyed by data type, layer and
 * sub-layer, and keeps the versions gathered so far in a table behind a mutex. Decoding fills a
 * local result and does not touch the table; update merges a decoded answer into it. Readers get
 * copies made under the lock, so no reference to the table's data leaves it.
 */
#include "map_data/online_data/global_versions.h"

#include <pb_decode.h>

#include <memory>

#include "map_data/online_data/global_versions.pb.h"

namespace veld {
namespace mapdata {

bool DecodeGlobalVersionAnswer(const uint8_t* data, size_t size, GlobalVersionAnswerData* out) {
  if (out == nullptr) return false;
  *out = GlobalVersionAnswerData();
  if (data == nullptr && size != 0) return false;
  // The message is large (its bounded arrays): not on the stack.
  auto message = std::make_unique<veld_mapdata_GlobalVersionAnswer>();
  *message = veld_mapdata_GlobalVersionAnswer_init_zero;
  pb_istream_t stream = pb_istream_from_buffer(data, size);
  if (!pb_decode(&stream, veld_mapdata_GlobalVersionAnswer_fields, message.get())) return false;
  GlobalVersionAnswerData answer;
  for (pb_size_t i = 0; i < message->versions_count; ++i) {
    const veld_mapdata_GeoVersionItem& item = message->versions[i];
    // One version that is too large rejects the whole answer, not just its entry; *out is still
    // empty because the entries go into a local answer first.
    if (item.version > kGeoVersionMax) return false;
    answer.versions[std::make_tuple(item.data_type, item.layer_id, item.sub_layer_id)] = item.version;
  }
  answer.lndsVersion = message->lnds_version;
  // Protobuf decoding skips unknown fields, so a successful decode does not prove that any version
  // came.
  if (answer.versions.empty() && answer.lndsVersion.empty()) return false;
  *out = std::move(answer);
  return true;
}

void GlobalGeoVersionTable::update(const GlobalVersionAnswerData& answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Merges without comparing, so a lower version also replaces a higher one. With types 1 and 2 at
  // 5 and 7, an answer naming only type 1 at 6 leaves 6 and 7.
  for (const auto& entry : answer.versions) data_.versions[entry.first] = entry.second;
  if (!answer.lndsVersion.empty()) data_.lndsVersion = answer.lndsVersion;
}

uint32_t GlobalGeoVersionTable::version(int32_t dataType, uint32_t layerId, uint32_t subLayerId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = data_.versions.find(std::make_tuple(dataType, layerId, subLayerId));
  return found != data_.versions.end() ? found->second : 0;
}

std::unordered_map<int32_t, int32_t> GlobalGeoVersionTable::baseVersions() const {
  std::unordered_map<int32_t, int32_t> versions;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : data_.versions) {
    // The result is keyed by data type alone, so entries of other layers would overwrite each
    // other here.
    if (std::get<1>(entry.first) == 0 && std::get<2>(entry.first) == 0) {
      versions[std::get<0>(entry.first)] = static_cast<int32_t>(entry.second);
    }
  }
  return versions;
}

std::string GlobalGeoVersionTable::lndsVersion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return data_.lndsVersion;
}

void GlobalGeoVersionTable::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  data_ = GlobalVersionAnswerData();
}

}  // namespace mapdata
}  // namespace veld
