/*
 * Turns a scrambled file below the storage root into the rows the space monitor works from, and
 * falls back to the built-in table when that fails. load() runs the chain: injectDynamicConfig
 * reads the file, decodeDynamicConfig checks, unscrambles and parses it, and setRows publishes the
 * result, so setRootPath has to come first. encodeDynamicConfig runs the same steps backwards and
 * has to change together with the decoder. One mutex guards the root, the rows and the tracking
 * switch; it is taken only inside the small accessors, because a std::mutex must not be locked
 * twice by one thread.
 */
#include "storage/space_monitor_config.h"

#include <cjson/cJSON.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <memory>

#include "app/storage_log.h"

namespace gc_dir_config {

namespace {

using orvo_app::kStorageLogInfo;
using orvo_app::storageLog;

constexpr char kConfigTag[] = "store";

// Frame and scrambling texts of the dynamic file.
constexpr char kStartMarker[] = "<o:";  // 3 characters
constexpr char kEndMarker[] = ":o/>";   // 4 characters
constexpr size_t kStartMarkerLength = sizeof(kStartMarker) - 1;
constexpr size_t kEndMarkerLength = sizeof(kEndMarker) - 1;
constexpr uint8_t kStrandMask = 0x5A;
constexpr char kPadOne[] = "~";
constexpr char kPadTwo[] = "#!";
constexpr char kPadThree[] = "@%&";
constexpr size_t kTrailerLength = 2;
constexpr size_t kStrandCount = 3;
// Largest dynamic file read (the configuration is a few kilobytes).
constexpr long kMaxDynamicFileSize = 4L << 20;

// Shifting by 13 of 26 letters undoes itself: 'a' gives 'n', and 'n' gives (13 + 13) % 26 = 0, so
// 'a' again. Digits, punctuation and zero bytes pass unchanged.
char rot13(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>('a' + (c - 'a' + 13) % 26);
  if (c >= 'A' && c <= 'Z') return static_cast<char>('A' + (c - 'A' + 13) % 26);
  return c;
}

// Splits into three strands by position, reverses the first, ROT13s the
// second, masks the third and interleaves them again (a strand shorter than
// the first gives a zero byte at its end). The scheme is its own inverse.
std::string strandShuffle(const std::string& text) {
  std::string strands[kStrandCount];
  // Example: "abcdef" splits into "ad", "be" and "cf", which become "da", "or" and "9<" and
  // interleave to "do9ar<". A second pass over that gives "abcdef" back.
  for (size_t i = 0; i < text.size(); ++i) strands[i % kStrandCount].push_back(text[i]);
  std::string first(strands[0].rbegin(), strands[0].rend());
  for (char& c : strands[1]) c = rot13(c);
  for (char& c : strands[2]) c = static_cast<char>(static_cast<uint8_t>(c) ^ kStrandMask);
  std::string out;
  out.reserve(first.size() * kStrandCount);
  for (size_t i = 0; i < first.size(); ++i) {
    out.push_back(first[i]);
    // The second and third strands can be one character short, so the output length is the input
    // length rounded up to a multiple of three: 4 characters give 6.
    out.push_back(i < strands[1].size() ? strands[1][i] : '\0');
    out.push_back(i < strands[2].size() ? strands[2][i] : '\0');
  }
  return out;
}

// The first member named `key` (the first of duplicates), or null.
const cJSON* member(const cJSON* row, const char* key) { return cJSON_GetObjectItemCaseSensitive(row, key); }

// Only a JSON true or false counts. A missing key, a number such as 1 or the string "true" gives
// the fallback.
bool readBool(const cJSON* row, const char* key, bool fallback) {
  const cJSON* found = member(row, key);
  return cJSON_IsBool(found) ? cJSON_IsTrue(found) != 0 : fallback;
}

double readNumber(const cJSON* row, const char* key, bool* present) {
  const cJSON* found = member(row, key);
  *present = cJSON_IsNumber(found) != 0;
  return *present ? found->valuedouble : 0.0;
}

// A JSON number truncated to 32 bits; out-of-range values are clamped.
int32_t readInt(const cJSON* row, const char* key) {
  bool present = false;
  double value = readNumber(row, key, &present);
  // NaN has to go first: it fails both range comparisons below and would reach the cast.
  if (!present || std::isnan(value)) return 0;
  // Converting a double outside the int32_t range is undefined, hence the clamp before the cast.
  // 3e9 gives 2147483647, while 2.9 gives 2 and -2.9 gives -2.
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

float readFloat(const cJSON* row, const char* key) {
  bool present = false;
  double value = readNumber(row, key, &present);
  if (!present || std::isnan(value)) return 0.0f;
  // The limits are compared as doubles, before narrowing, so a value too large for a float,
  // infinity included, becomes the largest finite float of its sign.
  const double limit = static_cast<double>(std::numeric_limits<float>::max());
  if (value > limit) return std::numeric_limits<float>::max();
  if (value < -limit) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

// A row path stays below the storage root: not rooted, no ".." component.
bool pathStaysBelowRoot(const std::string& path) {
  if (!path.empty() && path[0] == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Only a whole component of exactly two dots is refused: "files/../x" fails, "files/..x"
    // passes. An empty path passes too.
    if (end - start == 2 && path.compare(start, 2, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// Never fails: a missing or mistyped member leaves zero, false or an empty path. Zero is not the
// "no limit" value, so a file that wants no limit has to write -1 itself.
ExcelCol readRow(const cJSON* row) {
  ExcelCol col;
  const cJSON* path = member(row, "path");
  if (cJSON_IsString(path) && path->valuestring != nullptr) col.path = path->valuestring;
  col.isExternal = readBool(row, "isExternal", false);
  col.containerType = readInt(row, "containerType");
  col.maxSize = readFloat(row, "maxSize");
  col.maxFileCount = readInt(row, "maxFileCount");
  col.maxDays = readFloat(row, "maxDays");
  col.strategy = readInt(row, "strategy");
  col.isClearTopDirOnly = readBool(row, "isClearTopDirOnly", false);
  col.reservedSize = readFloat(row, "reservedSize");
  col.reservedFileCount = readInt(row, "reservedFileCount");
  // Goes through readInt, so a fraction is dropped: 1.5 days becomes 1.
  col.reservedDays = static_cast<float>(readInt(row, "reservedDays"));
  col.encryptedDb = readBool(row, "encryptedDb", false);
  col.encryptedRecord = readBool(row, "encryptedRecord", false);
  col.forceThin = readBool(row, "forceThin", false);
  col.onekeyClean = readBool(row, "onekeyClean", false);
  col.moduleToken = readInt(row, "moduleToken");
  col.bizId = readInt(row, "bizId");
  col.groupId = readInt(row, "groupId");
  return col;
}

}  // namespace

// Writes to *rows only on success, so a caller's rows survive any failure. The size test keeps the
// subtraction of the trailer length from wrapping.
bool decodeDynamicConfig(const uint8_t* data, size_t size, std::vector<ExcelCol>* rows) {
  if (data == nullptr || size < 4) return false;
  const size_t bodyEnd = size - kTrailerLength;
  uint8_t sum = 0;
  for (size_t i = 0; i < bodyEnd; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  // Both trailer bytes hold values mod 256. A file of 300 bytes has 298 bytes before the trailer,
  // so its last byte must be 298 - 256 = 42.
  if (data[size - 1] != static_cast<uint8_t>(bodyEnd) || data[size - 2] != sum) return false;
  std::string text(reinterpret_cast<const char*>(data), bodyEnd);
  // The length test must precede the marker tests, since the markers can share their colon:
  // "<o:o/>" starts and ends correctly with only 6 characters, and the body length 6 - 3 - 4 would
  // wrap.
  if (text.size() < kStartMarkerLength + kEndMarkerLength || text.compare(0, kStartMarkerLength, kStartMarker) != 0 ||
      text.compare(text.size() - kEndMarkerLength, kEndMarkerLength, kEndMarker) != 0) {
    return false;
  }
  std::string json =
      strandShuffle(text.substr(kStartMarkerLength, text.size() - kStartMarkerLength - kEndMarkerLength));
  // The text ends at its first zero byte (the interleave pads with them).
  json.resize(strlen(json.c_str()));

  // cJSON, not RapidJSON: Debian's RapidJSON grows its parse stack from a
  // null pointer (undefined behaviour that only the base library's sanitizer
  // builds are told to overlook). The whole text must be one JSON value: the
  // length given includes the terminating zero that cJSON then requires.
  const char* end = nullptr;
  // The smart pointer frees the parse tree on every return. The rows copy their path strings, so
  // they do not depend on it afterwards.
  std::unique_ptr<cJSON, void (*)(cJSON*)> document(cJSON_ParseWithLengthOpts(json.c_str(), json.size() + 1, &end, 1),
                                                    cJSON_Delete);
  if (!document) return false;
  std::vector<ExcelCol> parsed;
  if (cJSON_IsArray(document.get())) {
    for (const cJSON* row = document->child; row != nullptr; row = row->next) {
      // An element that is not an object is dropped alone and the remaining rows still count, as
      // with a refused path below.
      if (!cJSON_IsObject(row)) continue;
      ExcelCol col = readRow(row);
      if (!pathStaysBelowRoot(col.path)) {
        ORVO_STORAGE_LOG_ERROR(kConfigTag, "[SM] SpaceMonitor: row refused, path leaves the root: %s",
                               col.path.c_str());
        continue;
      }
      parsed.push_back(std::move(col));
    }
  }
  *rows = std::move(parsed);
  return true;
}

// The pad length depends on the text length: "ab" gets one character and "abcd" two, both reaching
// a multiple of three. The result can hold zero bytes, so use its size and do not treat it as a C
// string.
std::string scramble(const std::string& text) {
  std::string padded;
  switch (text.size() % kStrandCount) {
    case 2:
      padded = kPadOne;
      break;
    case 1:
      padded = kPadTwo;
      break;
    default:
      // Five characters go in front here, so "abc" grows to 8 and the shuffle returns 9 bytes, the
      // last one zero. Keys derived from this depend on that exact output.
      padded = std::string(kPadTwo) + kPadThree;
      break;
  }
  return strandShuffle(padded + text);
}

std::string encodeDynamicConfig(const std::string& json) {
  // Zero bytes fill the text to whole strand triples; the reader stops at
  // the first one.
  std::string body = json;
  // Rounds up, so 7 bytes become 9. The zeros must be there before the shuffle: one added by the
  // interleave itself is not masked and would decode to 0x5A, a stray 'Z' after a text of 5 bytes.
  body.resize((json.size() + kStrandCount - 1) / kStrandCount * kStrandCount, '\0');
  std::string file = kStartMarker + strandShuffle(body) + kEndMarker;
  uint8_t sum = 0;
  for (char c : file) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  // Taken before the trailer is appended, because the decoder compares it with the size less the
  // trailer. For "[]" the body is 3 bytes, the framed text 10 and the file 12.
  const size_t bodyLength = file.size();
  file.push_back(static_cast<char>(sum));
  file.push_back(static_cast<char>(static_cast<uint8_t>(bodyLength)));
  return file;
}

SpaceMonitorConfig& SpaceMonitorConfig::instance() {
  // C++ runs this initialisation once even when several threads make the first call.
  static SpaceMonitorConfig* config = new SpaceMonitorConfig();  // lives until exit
  return *config;
}

void SpaceMonitorConfig::setRootPath(const std::string& root) {
  std::lock_guard<std::mutex> lock(mutex_);
  root_ = root;
}

std::string SpaceMonitorConfig::rootPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return root_;
}

void SpaceMonitorConfig::load() {
  std::vector<ExcelCol> rows;
  // Success means the document was decoded, not that it held rows: a valid file without usable
  // rows leaves the list empty and the built-in table unused.
  if (injectDynamicConfig(rootPath() + kDynamicConfigDir, &rows)) {
    setRows(std::move(rows));
    return;
  }
  useInCodeConfig();
  storageLog(kStorageLogInfo, kConfigTag, __PRETTY_FUNCTION__, __LINE__, "%s",
             "[SM] SpaceMonitor: excel-inject,use default.");
}

bool SpaceMonitorConfig::injectDynamicConfig(const std::string& directory, std::vector<ExcelCol>* rows) const {
  const std::string path = directory + "/" + kDynamicConfigName;
  struct stat status;
  // A directory or other special file of that name counts as missing.
  const bool exists = stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  storageLog(kStorageLogInfo, kConfigTag, __PRETTY_FUNCTION__, __LINE__,
             "[SM] SpaceMonitor: dynamic-inject start, exists:%d, %s", exists ? 1 : 0, path.c_str());
  if (!exists) return false;

  std::string bytes;
  bool read = false;
  if (FILE* file = fopen(path.c_str(), "rb")) {
    if (fseek(file, 0, SEEK_END) == 0) {
      long length = ftell(file);
      // ftell gives -1 on failure, and a file of exactly 4194304 bytes is still accepted. An empty
      // file passes here and is turned down by the decoder's size test.
      if (length >= 0 && length <= kMaxDynamicFileSize && fseek(file, 0, SEEK_SET) == 0) {
        bytes.resize(static_cast<size_t>(length));
        read = fread(&bytes[0], 1, bytes.size(), file) == bytes.size();
      }
    }
    fclose(file);
  }
  std::vector<ExcelCol> parsed;
  if (read && decodeDynamicConfig(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &parsed)) {
    *rows = std::move(parsed);
    storageLog(kStorageLogInfo, kConfigTag, __PRETTY_FUNCTION__, __LINE__,
               "[SM] SpaceMonitor: dynamic-inject ok,confirmed to use. %s", path.c_str());
    return true;
  }
  storageLog(kStorageLogInfo, kConfigTag, __PRETTY_FUNCTION__, __LINE__,
             "[SM] SpaceMonitor: dynamic-inject skip,failed to load. %s", path.c_str());
  return false;
}

// Copies the shared table, so later changes to the configuration's rows leave the built-in ones
// intact.
void SpaceMonitorConfig::useInCodeConfig() { setRows(inCodeRows()); }

std::vector<ExcelCol> SpaceMonitorConfig::rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_;
}

// Taking the rows by value means that any copying happens before the lock is held.
void SpaceMonitorConfig::setRows(std::vector<ExcelCol> rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_ = std::move(rows);
}

bool SpaceMonitorConfig::usageTracking() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return usageTracking_;
}

void SpaceMonitorConfig::setUsageTracking(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  usageTracking_ = on;
}

}  // namespace gc_dir_config
