// Record lines as the uploader reads them back from roll files: the bytes
// as a whole file's content (lines restored or counted as failed), and as
// one line, which is either refused or restores a text that obfuscates back
// to a line restoring the same text; and any text of 4 or more bytes
// survives the round trip.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "telemetry/rlq_record_obfuscation.h"
#include "telemetry/rlq_record_reader.h"

namespace {

// Longest line tried (record lines are far shorter).
constexpr size_t kRecordLineFuzzMaxBytes = size_t{1} << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kRecordLineFuzzMaxBytes) return 0;
  const std::string input = fuzz::AsText(data, size);
  rlq::RecordLines lines;
  rlq::parseRecordLines(input, &lines);
  if (lines.texts.size() + lines.failed > size) abort();
  std::string text;
  if (rlq::deobfuscateRecord(input, &text)) {
    std::string line, again;
    if (text.size() >= 4) {
      if (!rlq::obfuscateRecord(text, &line) || !rlq::deobfuscateRecord(line, &again) || again != text) abort();
    }
  }
  std::string line;
  if (!rlq::obfuscateRecord(input, &line)) {
    if (!input.empty()) abort();
    return 0;
  }
  if (input.size() >= 4) {
    std::string back;
    if (!rlq::deobfuscateRecord(line, &back) || back != input) abort();
    if (line.find('\n') != std::string::npos) abort();
  }
  return 0;
}
