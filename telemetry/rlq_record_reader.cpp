#include "telemetry/rlq_record_reader.h"

#include <stdio.h>
#include <sys/stat.h>

namespace rlq {

void parseRecordLines(const std::string& content, RecordLines* out, const RecordObfuscationKey& key) {
  if (out == nullptr) return;
  std::string text;
  const char* data = content.data();
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    size_t stop = end;
    if (stop > start && content[stop - 1] == '\r') --stop;
    if (stop > start) {
      if (deobfuscateRecord(data + start, stop - start, &text, key)) {
        out->texts.push_back(std::move(text));
        text.clear();
      } else {
        ++out->failed;
      }
    }
    start = end + 1;
  }
}

bool readRecordFile(const std::string& path, uint64_t maxBytes, RecordLines* out, const RecordObfuscationKey& key) {
  if (out == nullptr) return false;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    fclose(file);
    return false;
  }
  std::string content(static_cast<size_t>(st.st_size), '\0');
  const size_t n = content.empty() ? 0 : fread(&content[0], 1, content.size(), file);
  // A file that grew meanwhile is read up to its size at the start.
  fclose(file);
  if (n != content.size()) return false;
  parseRecordLines(content, out, key);
  return true;
}

}  // namespace rlq
