/*
 * Turns parameter records into request bodies along two paths: protobuf through nanopb callbacks,
 * and JSON through a cJSON tree. A protobuf builder fills a generated message whose callback
 * fields hold raw pointers to texts in the record and to a list on the builder's own stack;
 * encodeMessage then walks them before the builder returns. Both paths finish the whole output
 * before assigning it to the caller's body, so a failure halfway leaves the old content.
 */
#include "map_data/online/request_bodies.h"

#include <cjson/cJSON.h>
#include <pb_encode.h>

#include <memory>
#include <vector>

#include "map_data/online/online_constants.h"
#include "map_data/online/online_log.h"
#include "map_data/online/online_requests.pb.h"

namespace fsdata {
namespace {

// nanopb output stream appending to a text.
bool appendToString(pb_ostream_t* stream, const pb_byte_t* bytes, size_t count) {
  // The state is the string that stringStream stored. Appending has no short write to report, so
  // the answer is true.
  auto* out = static_cast<std::string*>(stream->state);
  out->append(reinterpret_cast<const char*>(bytes), count);
  return true;
}

pb_ostream_t stringStream(std::string* out) {
  // SIZE_MAX lifts nanopb's size limit, so the string grows as needed. The stream keeps only the
  // pointer, so the string must outlive it.
  pb_ostream_t stream = {&appendToString, out, SIZE_MAX, 0, nullptr};
  return stream;
}

// A text field; proto3 leaves an empty text out.
bool encodeText(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  // nanopb hands over the address of the callback's arg, hence the extra dereference. Inside a
  // sub-message this runs twice, once to measure and once to write, so it must produce the same
  // bytes each time and change nothing.
  const auto* text = static_cast<const std::string*>(*arg);
  if (text == nullptr || text->empty()) return true;
  return pb_encode_tag_for_field(stream, field) &&
         pb_encode_string(stream, reinterpret_cast<const pb_byte_t*>(text->data()), text->size());
}

// Stores the address, not a copy: the text must stay alive and unmoved until pb_encode returns.
// The const_cast only satisfies the void* arg, since encodeText reads it as const.
void setText(pb_callback_t& callback, const std::string* text) {
  callback.funcs.encode = &encodeText;
  callback.arg = const_cast<std::string*>(text);
}

// A repeated sub-message field over a vector of message structs.
template <class Message>
struct RepeatedMessages {
  // Needed because encodeRepeated is generic and can't find the message layout from the type
  // alone; set it before encoding a list that has items.
  const pb_msgdesc_t* descriptor;
  std::vector<Message> items;
};

template <class Message>
bool encodeRepeated(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  const auto* list = static_cast<const RepeatedMessages<Message>*>(*arg);
  // Sub-messages can't be packed, so each item repeats the field tag before its length and
  // content. An empty list writes nothing and still succeeds.
  for (const Message& item : list->items) {
    if (!pb_encode_tag_for_field(stream, field)) return false;
    if (!pb_encode_submessage(stream, list->descriptor, &item)) return false;
  }
  return true;
}

template <class Message>
void setRepeated(pb_callback_t& callback, RepeatedMessages<Message>* list) {
  // The arg loses its type here, so the callback must be instantiated for the same Message as the
  // list; deducing both from one parameter keeps them matched.
  callback.funcs.encode = &encodeRepeated<Message>;
  callback.arg = list;
}

// The list of `descriptor` messages made by `make` from each item.
template <class Message, class Items, class Make>
RepeatedMessages<Message> repeatedOf(const pb_msgdesc_t* descriptor, const Items& items, Make make) {
  // Returned by value, so callers pass it to setRepeated only once it sits in its final variable.
  RepeatedMessages<Message> list{descriptor, {}};
  for (const auto& item : items) list.items.push_back(make(item));
  return list;
}

template <class Message>
bool encodeMessage(const pb_msgdesc_t* descriptor, const Message& message, std::string& body) {
  // Encoding goes to a local buffer because a failing callback can leave part of the message
  // already written.
  std::string bytes;
  pb_ostream_t stream = stringStream(&bytes);
  if (!pb_encode(&stream, descriptor, &message)) {
    ONLINE_LOG(kLogError, "net", "encode failed: %s", PB_GET_ERROR(&stream));
    return false;
  }
  body = std::move(bytes);
  return true;
}

// (tile id, version text) entries of the lane-level lists; false when the
// two lists differ in length.
bool laneTileVersions(const LaneTileParamRecord& record, RepeatedMessages<fsdata_online_LaneTileVersion>& list) {
  const auto& ids = record.tile_id_list.items();
  const auto& versions = record.tile_id_versions.items();
  // The lists are paired by index, so ids {7, 9} with versions {"a"} are refused rather than sent
  // with a tile lacking its version.
  if (ids.size() != versions.size()) {
    ONLINE_LOG(kLogInfo, "net", "numTileIdList=%d, numTileIdVersions=%d", static_cast<int>(ids.size()),
               static_cast<int>(versions.size()));
    return false;
  }
  list.descriptor = fsdata_online_LaneTileVersion_fields;
  list.items.resize(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    fsdata_online_LaneTileVersion& entry = list.items[i];
    entry = fsdata_online_LaneTileVersion_init_zero;
    entry.tile_id = ids[i];
    // Points into the record's own list, so the record must not change before the encode. Moving
    // the entries themselves does no harm.
    setText(entry.version, &versions[i]);
  }
  return true;
}

// Adds `item` to `parent` (array or object); frees it when that fails.
bool addItem(cJSON* parent, const char* key, cJSON* item) {
  // Accepts null so that callers can pass a cJSON_Create call directly and have its failure
  // reported here. After success the parent owns the item.
  if (item == nullptr) return false;
  const bool added =
      key == nullptr ? cJSON_AddItemToArray(parent, item) != 0 : cJSON_AddItemToObject(parent, key, item) != 0;
  if (!added) cJSON_Delete(item);
  return added;
}

// The printed keyParams array when it has one text per key, else empty.
std::string printKeyParams(const std::vector<std::string>& texts, size_t keyCount) {
  // Empty also stands for a cJSON failure below; buildRenderDataBody then leaves the keyParams
  // member out and goes on.
  if (texts.empty() || texts.size() != keyCount) return std::string();
  std::unique_ptr<cJSON, decltype(&cJSON_Delete)> array(cJSON_CreateArray(), &cJSON_Delete);
  if (!array) return std::string();
  for (const std::string& text : texts) {
    if (!addItem(array.get(), nullptr, cJSON_CreateString(text.c_str()))) return std::string();
  }
  char* printed = cJSON_Print(array.get());
  if (printed == nullptr) return std::string();
  std::string out(printed);
  // cJSON allocated the text, so it must go back through cJSON's own free function, after the copy
  // is made.
  cJSON_free(printed);
  return out;
}

// "key_version" items joined by ';'. Items are written whole: a key cut to
// a fixed buffer would ask the server for a different key.
std::string keyItems(const RenderDataParamItem& entry) {
  const bool textKeys = entry.useStrKey.get() != 0;
  const size_t count = textKeys ? entry.dataStrKeys.items().size() : entry.dataKeys.items().size();
  const auto& versions = entry.dataVerList.items();
  std::string out;
  for (size_t j = 0; j < count; ++j) {
    // Versions pair with keys by index; a missing one counts as 0 and surplus ones are ignored.
    // Numeric keys 12 and 34 with the single version 5 give "12_5;34_0".
    const int version = j < versions.size() ? static_cast<int>(versions[j]) : 0;
    if (j > 0) out += ';';
    out += textKeys ? entry.dataStrKeys.items()[j] : std::to_string(entry.dataKeys.items()[j]);
    out += '_';
    out += std::to_string(version);
  }
  return out;
}

}  // namespace

int32_t leadingDecimal(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // Takes a single sign, so "+-5" stops at the minus and gives 0.
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stops before int64_t can overflow. The limit is one above INT32_MAX so that "-2147483648"
    // stays exact, while "99999999999" breaks off at 9999999999 and is clamped to 2147483647
    // below.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool buildLaneTileListBody(const LaneTileParamRecord& record, std::string& body) {
  RepeatedMessages<fsdata_online_LaneTileVersion> tiles;
  if (!laneTileVersions(record, tiles)) return false;
  fsdata_online_LaneTileListRequest message = fsdata_online_LaneTileListRequest_init_zero;
  // The message now points at the local list, so the encode has to happen in this function.
  setRepeated(message.tiles, &tiles);
  setText(message.hd_version, &record.hd_version.get());
  return encodeMessage(fsdata_online_LaneTileListRequest_fields, message, body);
}

bool buildLaneMappingListBody(const LaneTileParamRecord& record, std::string& body) {
  RepeatedMessages<fsdata_online_LaneTileVersion> tiles;
  if (!laneTileVersions(record, tiles)) return false;
  fsdata_online_LaneMappingListRequest message = fsdata_online_LaneMappingListRequest_init_zero;
  setRepeated(message.tiles, &tiles);
  setText(message.hd_version, &record.hd_version.get());
  setText(message.input_sd_version, &record.input_sd_version.get());
  return encodeMessage(fsdata_online_LaneMappingListRequest_fields, message, body);
}

bool buildLaneTrafficListBody(const LaneTileParamRecord& record, std::string& body) {
  const auto& ids = record.tile_id_list.items();
  const auto& versions = record.tile_id_versions.items();
  // Checked here again because these entries carry a number, not a version text, and so can't be
  // built by laneTileVersions.
  if (ids.size() != versions.size()) {
    ONLINE_LOG(kLogInfo, "net", "numTileIdList=%d, nunVersions=%d", static_cast<int>(ids.size()),
               static_cast<int>(versions.size()));
    return false;
  }
  RepeatedMessages<fsdata_online_LaneTrafficTile> tiles;
  tiles.descriptor = fsdata_online_LaneTrafficTile_fields;
  tiles.items.resize(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    tiles.items[i].tile_id = ids[i];
    // A text such as "12.3" is sent as 12.
    tiles.items[i].version = static_cast<uint32_t>(leadingDecimal(versions[i]));
  }
  fsdata_online_LaneTrafficListRequest message = fsdata_online_LaneTrafficListRequest_init_zero;
  setRepeated(message.tiles, &tiles);
  return encodeMessage(fsdata_online_LaneTrafficListRequest_fields, message, body);
}

bool buildBmdTrafficListBody(const BmdTmcParamRecord& record, std::string& body) {
  RepeatedMessages<fsdata_online_BmdTrafficTile> tiles = repeatedOf<fsdata_online_BmdTrafficTile>(
      fsdata_online_BmdTrafficTile_fields, record.tileItems.items(), [](const TmcTileItem& item) {
        // Positional initialisation: the order must follow the generated struct, or id and version
        // would change places.
        return fsdata_online_BmdTrafficTile{item.tile_id.get(), item.version.get()};
      });
  fsdata_online_BmdTrafficListRequest message = fsdata_online_BmdTrafficListRequest_init_zero;
  setRepeated(message.tiles, &tiles);
  // Otherwise the type stays 0, which proto3 doesn't write.
  if (!tiles.items.empty()) message.traffic_type = record.trafficType.get();
  return encodeMessage(fsdata_online_BmdTrafficListRequest_fields, message, body);
}

bool buildMapConfigListBody(const MapConfigParamRecord& record, std::string& body) {
  RepeatedMessages<fsdata_online_MapConfigVersion> items = repeatedOf<fsdata_online_MapConfigVersion>(
      fsdata_online_MapConfigVersion_fields, record.items.items(), [](const MapConfigItem& item) {
        return fsdata_online_MapConfigVersion{item.configType.get(), item.configVersion.get()};
      });
  fsdata_online_MapConfigListRequest message = fsdata_online_MapConfigListRequest_init_zero;
  setRepeated(message.items, &items);
  setText(message.lang, &record.lang.get());
  return encodeMessage(fsdata_online_MapConfigListRequest_fields, message, body);
}

bool buildRenderDataBody(const RenderDataParamRecord& record, std::string& body) {
  // Owns the whole tree, so every early return below frees all that was attached so far.
  std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_CreateArray(), &cJSON_Delete);
  if (!root) {
    ONLINE_LOG(kLogError, "network", "error:cJSON_CreateObject fail pRoot is NULL");
    return false;
  }
  for (const RenderDataParamItem& entry : record.paramList.items()) {
    cJSON* object = cJSON_CreateObject();
    // Attached before it is filled, so a later failure needs no separate cleanup of this object.
    if (!addItem(root.get(), nullptr, object)) return false;
    const bool textKeys = entry.useStrKey.get() != 0;
    // Must pick the key list by the same flag as keyItems, since keyParams is kept only when its
    // count matches those keys.
    const size_t keyCount = textKeys ? entry.dataStrKeys.items().size() : entry.dataKeys.items().size();
    const std::string keyParams = printKeyParams(entry.keyParams.items(), keyCount);
    bool ok = true;
    if (!keyParams.empty()) ok = addItem(object, "keyParams", cJSON_CreateString(keyParams.c_str()));
    // Once ok is false the short circuit skips the remaining cJSON_Create calls, so no item is
    // made without an owner. Members print in the order they are added.
    ok = ok && addItem(object, "keyItems", cJSON_CreateString(keyItems(entry).c_str()));
    ok = ok && addItem(object, "geoVersion", cJSON_CreateNumber(entry.geoVersion.get()));
    ok = ok && addItem(object, "groupId", cJSON_CreateNumber(entry.groupid.get()));
    ok = ok && addItem(object, "businessId", cJSON_CreateNumber(entry.businessId.get()));
    ok = ok && addItem(object, "commonParam", cJSON_CreateString(entry.extQueryParam->c_str()));
    if (!ok) return false;
  }
  char* printed = cJSON_Print(root.get());
  if (printed == nullptr) return false;
  body.assign(printed);
  cJSON_free(printed);
  return true;
}

}  // namespace fsdata
