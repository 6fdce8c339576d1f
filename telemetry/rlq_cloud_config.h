// The cloud configuration of the log service: the records document (log
// groups, levels, storage rules and a sub-tag blacklist) and the Pn document
// (Pn record levels), parsed from the JSON the host's cloud configuration
// hands over. A document is parsed only when its text differs from the last
// one seen (compared by hash); a changed document replaces the earlier
// items as a whole.
//
// Records document ("storge" is the key as the cloud writes it):
//   "records": { "<group>": {"size", "timing", "network", "level": "all" | "w,e"},
//                "i" | "w" | "e" | "f": {"size", "timing", "network", "groups": "all" | "a|b"} }
//   "storge":  { "i" | "w" | "e" | "f": {"groups", "filter-groups"},
//                "filter-subtags": {"<group>": "tag|tag"} }
// Pn document:
//   "upload": { "P1" ... "P9": {"size", "timing", "network", "events": "a|b", "pages": "a|b"} },
//   "storge": "all" | "P<n>"
// Integers may be JSON numbers or numeric texts; other JSON types read as 0.
//
// Parsing, destruction and the readers run on the service's worker thread;
// the records hash is atomic.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

namespace rlq {

// The name that stands for every group, level or Pn event and page.
inline constexpr char kAllName[] = "all";
// The Pn storage level when the document names none.
inline constexpr int32_t kDefaultPnStorageLevel = 9;

struct UploadProperty {
  uint64_t size = 0;  // bytes; negative sizes are refused
  uint8_t timingMask = 0;
  uint8_t networkMask = 0;
};

struct GroupItem {
  UploadProperty upload;
  uint32_t levelMask = 0;  // level bits (rlq_util.h)
  std::string name;
};

struct LevelItem {
  uint32_t level = 0;  // one level bit
  UploadProperty upload;
  std::vector<std::string> groups;  // or the single name "all"
};

struct StorageItem {
  uint32_t level = 0;
  std::vector<std::string> groups;
  std::vector<std::string> filterGroups;
};

struct RecordsCloudConfig {
  std::atomic<size_t> hash{0};
  std::vector<GroupItem> groups;  // document order
  std::vector<LevelItem> levels;
  std::vector<StorageItem> storage;
  std::unordered_map<std::string, std::vector<std::string>> blacklist;  // group name -> sub-tags
};

struct PnItem {
  int32_t level = 0;  // 1 ... 9; 0 for a name that is no Pn level
  UploadProperty upload;
  std::vector<std::string> events;  // or the single name "all"
  std::vector<std::string> pages;
};

struct PnCloudConfig {
  size_t hash = 0;
  std::vector<PnItem> items;
  int32_t storageLevel = kDefaultPnStorageLevel;
};

// True when the text was new and parsed; its items then replace those of
// `config`. The hash is kept before the text is parsed, so a text that
// fails is refused the same way when it comes again (the earlier items stay).
bool parseCloudConfig(const std::string& json, RecordsCloudConfig* config);
bool parsePnCloudConfig(const std::string& json, PnCloudConfig* config);

// Drops every item (the hash stays).
void destroyCloudConfig(RecordsCloudConfig* config);
void destroyPnCloudConfig(PnCloudConfig* config);

}  // namespace rlq
