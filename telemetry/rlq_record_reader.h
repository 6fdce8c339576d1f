// Reading record files back (the uploader, the demo's receiving side):
// the file's "\n"-separated obfuscated lines restored to their texts, in
// file order. A line that does not restore is counted, not kept, so that
// its file can be kept for a later look.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "telemetry/rlq_record_obfuscation.h"

namespace rlq {

struct RecordLines {
  std::vector<std::string> texts;
  size_t failed = 0;  // non-empty lines that did not restore
};

// Appends the texts of the content's lines to `out` (empty lines are
// skipped; a "\r" before a "\n" is dropped).
void parseRecordLines(const std::string& content, RecordLines* out,
                      const RecordObfuscationKey& key = kDefaultRecordObfuscationKey);

// Reads a record file whole and parses it; false (nothing appended) when it
// cannot be read or is longer than `maxBytes`.
bool readRecordFile(const std::string& path, uint64_t maxBytes, RecordLines* out,
                    const RecordObfuscationKey& key = kDefaultRecordObfuscationKey);

}  // namespace rlq
