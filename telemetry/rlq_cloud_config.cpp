#include "telemetry/rlq_cloud_config.h"

#include <functional>
#include <utility>

#include "telemetry/rlq_inner_log.h"
#include "telemetry/rlq_json.h"
#include "telemetry/rlq_util.h"

namespace rlq {

namespace {

constexpr uint8_t kByteMask = 0xFF;

// "size", "timing" and "network"; false (with an error line) when one is
// missing or the size is negative.
bool parseUploadProperty(const cJSON* json, UploadProperty* property) {
  const cJSON* size = jsonMember(json, "size");
  if (size == nullptr) {
    innerError("Failed to parse upload property, json %p size item %p", static_cast<const void*>(json),
               static_cast<const void*>(size));
    return false;
  }
  const int64_t bytes = jsonInteger(size);
  if (bytes < 0) {
    innerError("Failed to parse upload property, negative size %lld", static_cast<long long>(bytes));
    return false;
  }
  property->size = static_cast<uint64_t>(bytes);
  innerDebug("Parse upload property size: %llu", static_cast<unsigned long long>(property->size));
  const cJSON* timing = jsonMember(json, "timing");
  if (timing == nullptr) {
    innerError("Failed to parse upload property, json %p timing item %p", static_cast<const void*>(json),
               static_cast<const void*>(timing));
    return false;
  }
  property->timingMask = static_cast<uint8_t>(jsonInteger(timing) & kByteMask);
  innerDebug("Parse upload property timingMask: %u", property->timingMask);
  const cJSON* network = jsonMember(json, "network");
  if (network == nullptr) {
    innerError("Failed to parse upload property, json %p network item %p", static_cast<const void*>(json),
               static_cast<const void*>(network));
    return false;
  }
  property->networkMask = static_cast<uint8_t>(jsonInteger(network) & kByteMask);
  innerDebug("Parse upload property networkMask: %u", property->networkMask);
  return true;
}

// A records name list ("all" or names at "|"); false when missing, not a
// text or empty.
bool parseNameList(const cJSON* json, const char* key, std::vector<std::string>* names) {
  const cJSON* item = jsonMember(json, key);
  if (item == nullptr) {
    innerError("Failed to parse level groups, json %p groupsItem %p", static_cast<const void*>(json),
               static_cast<const void*>(item));
    return false;
  }
  const char* text = jsonText(item);
  if (text == nullptr) {
    innerError("Failed to parse level groups, groupsItem type %d", jsonTypeCode(item));
    return false;
  }
  innerDebug("Parse level groups, groupsItem %p value string %s", static_cast<const void*>(item), text);
  innerDebug("Parsing level groups %s", text);
  const std::string value = text;
  if (value.empty()) return false;
  if (value == kAllName) {
    names->assign(1, kAllName);
  } else {
    *names = splitString(value, '|');
  }
  return true;
}

// A Pn name list: never fails; missing, not a text or empty give "all".
void parsePnNameList(const cJSON* json, const char* key, std::vector<std::string>* names) {
  const cJSON* item = jsonMember(json, key);
  innerDebug("Parsing Pn level, item %p", static_cast<const void*>(item));
  const char* text = jsonText(item);
  if (text != nullptr) innerDebug("Parsing Pn level %s", text);
  if (text == nullptr || *text == '\0' || std::string(text) == kAllName) {
    names->assign(1, kAllName);
    return;
  }
  *names = splitString(text, '|');
}

// A group name becomes a folder of the record directory.
bool isValidGroupName(const std::string& name) {
  return name.find('/') == std::string::npos && isValidRecordName(name);
}

void parseGroups(const cJSON* records, RecordsCloudConfig* out) {
  for (const cJSON* member = jsonFirstChild(records); member != nullptr; member = jsonNext(member)) {
    const char* key = jsonKey(member);
    if (key == nullptr || isLevelKey(key)) continue;
    GroupItem group;
    group.name = key;
    innerDebug("Parse group %s", key);
    bool ok = isValidGroupName(group.name);
    if (!ok) innerError("Group name %s is not a record name", key);
    ok = ok && parseUploadProperty(member, &group.upload);
    bool levels = false;
    if (ok) {
      const cJSON* level = jsonMember(member, "level");
      const char* text = jsonText(level);
      if (level == nullptr) {
        innerError("Failed to parse group levels, json %p levelItem %p", static_cast<const void*>(member),
                   static_cast<const void*>(level));
      } else if (text == nullptr) {
        innerError("Failed to parse group levels, levelItem type %d", jsonTypeCode(level));
      } else {
        innerDebug("Parse group levels, levelItem %p value string %s", static_cast<const void*>(level), text);
        const std::string value = text;
        if (!value.empty()) {
          levels = true;
          if (value == kAllName) {
            group.levelMask = kLevelMaskAll;
          } else {
            for (const std::string& piece : splitString(value, ',')) {
              innerDebug("Parse group levels, level %s", piece.c_str());
              group.levelMask |= levelFromName(piece);
            }
          }
        }
      }
    }
    if (ok && levels) {
      innerDebug("Parsing group %s succeeded", key);
      out->groups.push_back(std::move(group));
    } else {
      innerError("Failed to parse group %s", key);
    }
  }
}

void parseLevels(const cJSON* records, RecordsCloudConfig* out) {
  for (const cJSON* member = jsonFirstChild(records); member != nullptr; member = jsonNext(member)) {
    const char* key = jsonKey(member);
    if (key == nullptr || !isLevelKey(key)) continue;
    LevelItem level;
    level.level = levelFromName(key);
    innerDebug("Parse level %s", key);
    if (parseUploadProperty(member, &level.upload) && parseNameList(member, "groups", &level.groups)) {
      innerDebug("Parsing level %s succeeded", key);
      out->levels.push_back(std::move(level));
    } else {
      innerError("Failed to parse level %s", key);
    }
  }
}

void parseStorage(const cJSON* storage, RecordsCloudConfig* out) {
  for (const cJSON* member = jsonFirstChild(storage); member != nullptr; member = jsonNext(member)) {
    const char* key = jsonKey(member);
    if (key == nullptr || !isLevelKey(key)) continue;
    StorageItem item;
    item.level = levelFromName(key);
    innerDebug("Parse storage %s", key);
    parseNameList(member, "filter-groups", &item.filterGroups);
    if (parseNameList(member, "groups", &item.groups)) {
      innerDebug("Parsing storage %s succeeded", key);
      out->storage.push_back(std::move(item));
    } else {
      innerError("Failed to parse storage %s", key);
    }
  }
}

void parseBlacklist(const cJSON* storage, RecordsCloudConfig* out) {
  const cJSON* filter = jsonMember(storage, "filter-subtags");
  if (!jsonIsObject(filter)) {
    innerError("Failed to parse filter, filterItem %p", static_cast<const void*>(filter));
    return;
  }
  for (const cJSON* member = jsonFirstChild(filter); member != nullptr; member = jsonNext(member)) {
    const char* name = jsonKey(member);
    const char* tags = jsonText(member);
    if (name == nullptr || tags == nullptr) continue;
    innerDebug("Parsing blacklist, groupName %s tags %s", name, tags);
    if (*name == '\0') continue;
    out->blacklist.emplace(name, splitString(tags, '|'));  // an existing name keeps its first list
  }
}

}  // namespace

bool parseCloudConfig(const std::string& json, RecordsCloudConfig* config) {
  if (config == nullptr) return false;
  innerDebug("Start parsing cloud config jsonString: %s", json.c_str());
  const size_t hash = std::hash<std::string>()(json);
  if (hash == config->hash.load()) {
    innerDebug("Cloud json string hash same %zu", hash);
    return false;
  }
  config->hash.store(hash);
  innerDebug("Update cloud hash %zu", hash);
  const JsonTree tree = parseJson(json);
  if (!tree) {
    innerError("Failed to parse JSON");
    return false;
  }
  // Parsed into a fresh configuration, then swapped in whole.
  RecordsCloudConfig fresh;
  fresh.blacklist.max_load_factor(1.0f);
  const cJSON* records = jsonMember(tree.get(), "records");
  if (jsonIsObject(records)) {
    parseGroups(records, &fresh);
    parseLevels(records, &fresh);
  } else {
    innerDebug("Failed to parse group, json %p recordItem %p", static_cast<const void*>(tree.get()),
               static_cast<const void*>(records));
    innerDebug("Failed to parse level, json %p recordItem %p", static_cast<const void*>(tree.get()),
               static_cast<const void*>(records));
  }
  const cJSON* storage = jsonMember(tree.get(), "storge");
  if (jsonIsObject(storage)) {
    parseStorage(storage, &fresh);
    parseBlacklist(storage, &fresh);
  } else {
    innerDebug("Failed to parse storage, json %p storageItem %p", static_cast<const void*>(tree.get()),
               static_cast<const void*>(storage));
    innerDebug("Failed to parse blacklist, json %p storageItem %p", static_cast<const void*>(tree.get()),
               static_cast<const void*>(storage));
  }
  config->groups.swap(fresh.groups);
  config->levels.swap(fresh.levels);
  config->storage.swap(fresh.storage);
  config->blacklist.swap(fresh.blacklist);
  innerDebug("End parsing cloud config");
  return true;
}

bool parsePnCloudConfig(const std::string& json, PnCloudConfig* config) {
  if (config == nullptr) return false;
  innerDebug("Start parsing Pn cloud config jsonString: %s", json.c_str());
  const size_t hash = std::hash<std::string>()(json);
  if (hash == config->hash) {
    innerDebug("Pn cloud json string hash same");
    return false;
  }
  config->hash = hash;
  innerDebug("Update Pn cloud hash %zu", hash);
  const JsonTree tree = parseJson(json);
  if (!tree) {
    innerError("Failed to parse Pn JSON");
    return false;
  }
  std::vector<PnItem> items;
  const cJSON* upload = jsonMember(tree.get(), "upload");
  if (jsonIsObject(upload)) {
    for (const cJSON* member = jsonFirstChild(upload); member != nullptr; member = jsonNext(member)) {
      const char* name = jsonKey(member);
      if (name == nullptr) continue;
      PnItem item;
      item.level = pnLevelFromName(name);
      innerDebug("Parse Pn level %s", name);
      if (!parseUploadProperty(member, &item.upload)) {
        innerError("Failed to parse Pn level %s", name);
        continue;
      }
      parsePnNameList(member, "events", &item.events);
      parsePnNameList(member, "pages", &item.pages);
      innerDebug("Parsing Pn level %s succeeded", name);
      items.push_back(std::move(item));
    }
  } else {
    innerDebug("Failed to parse Pn level, json %p uploadItem %p", static_cast<const void*>(tree.get()),
               static_cast<const void*>(upload));
  }
  int32_t storageLevel = kDefaultPnStorageLevel;
  const char* storage = jsonText(jsonMember(tree.get(), "storge"));
  if (storage != nullptr) {
    innerDebug("Parsing Pn storage %s", storage);
    const int32_t level = std::string(storage) == kAllName ? kDefaultPnStorageLevel : pnLevelFromName(storage);
    storageLevel = level == 0 ? kDefaultPnStorageLevel : level;
  }
  config->items.swap(items);
  config->storageLevel = storageLevel;
  innerDebug("End parsing Pn cloud config");
  return true;
}

void destroyCloudConfig(RecordsCloudConfig* config) {
  if (config == nullptr) return;
  innerDebug("Start destroy cloud config");
  config->groups.clear();
  config->levels.clear();
  config->storage.clear();
  config->blacklist.clear();
  innerDebug("End destroy cloud config");
}

void destroyPnCloudConfig(PnCloudConfig* config) {
  if (config == nullptr) return;
  innerDebug("Start destroy Pn cloud config");
  config->items.clear();
  innerDebug("End destroy Pn cloud config");
}

}  // namespace rlq
