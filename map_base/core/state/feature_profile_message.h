// Decoding of a feature profile buffer (protobuf wire format, proto2 rules:
// a missing required field, a wrong wire type or a truncated buffer fails
// the whole decode).
//
// Top-level message, by tag:
//   1 required  header {1 optional int32; 2 repeated StateMapping;
//               3 repeated {1 required int32; 2 repeated empty message}}
//   2 repeated  feature entry (below)
//   3 optional  empty message
//   4 optional  string
//   5 optional  extra {1 optional string; 2 optional {1..8 optional float}}
// Feature entry: 1 required uint32 feature type; 2 repeated StateMapping;
//   3 optional int32 default record id; 4 repeated RecordList.
// StateMapping: 1 required StateKey {1, 2, 3 required int32: mode, state,
//   time}; 2 required int32 record id.
// RecordList: 1 required int32 id; 2 repeated RecordEntry.
// RecordEntry: 1 required LevelRange {1, 2 required int32 start, end};
//   2 optional bytes (an encoded record message); 3 optional record message
//   inline (checked, not used).
//
// The decoded entries refer to the record bytes inside the decoded buffer:
// the buffer must outlive them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

namespace maco {

struct FeatureStateMappingMessage {
  int32_t mode = 0;
  int32_t state = 0;
  int32_t time = 0;
  int32_t recordId = 0;
};

struct FeatureRecordEntryMessage {
  int32_t start = 0;
  int32_t end = 0;
  const uint8_t* bytes = nullptr;  // inside the decoded buffer; null when absent
  size_t size = 0;
};

struct FeatureRecordListMessage {
  int32_t id = 0;
  std::vector<FeatureRecordEntryMessage> entries;
};

struct FeatureProfileEntryMessage {
  uint32_t featureType = 0;
  std::vector<FeatureStateMappingMessage> mappings;
  bool hasDefaultId = false;
  int32_t defaultId = 0;
  std::vector<FeatureRecordListMessage> recordLists;
};

struct FeatureProfileMessage {
  std::vector<FeatureProfileEntryMessage> entries;
  bool hasGlobalParams = false;
  std::array<bool, 8> hasGlobal{};
  std::array<float, 8> global{};
};

// Decodes a profile buffer; false on any wire or required-field error. A
// buffer that fails whole but ends in the two zero bytes the style loader
// appends to a host's resource (after a non-zero byte) is decoded without
// them.
bool DecodeFeatureProfile(const uint8_t* buffer, size_t size, FeatureProfileMessage* out);

}  // namespace maco
