#include "telemetry/rlq_util.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "qtk/clock.h"
#include "telemetry/rlq_inner_log.h"

namespace rlq {

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
// The microseconds of a record time are always six digits.
constexpr size_t kMicrosDigits = 6;

struct LevelLetter {
  uint32_t bit;
  const char* name;
};

constexpr LevelLetter kLevelLetters[] = {
    {kLevelDebug, "d"}, {kLevelInfo, "i"}, {kLevelWarn, "w"},  {kLevelError, "e"},
    {kLevelFatal, "f"}, {kLevelPn, "p"},   {kLevelTrace, "t"}, {kLevelPnTrace, "pt"},
};

constexpr const char* kPnLevelNames[] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"};

// Seconds and the microseconds within the second (never negative).
void splitMicroseconds(int64_t microseconds, time_t* seconds, int64_t* micros) {
  int64_t s = microseconds / kMicrosPerSecond;
  int64_t us = microseconds % kMicrosPerSecond;
  if (us < 0) {
    us += kMicrosPerSecond;
    --s;
  }
  *seconds = static_cast<time_t>(s);
  *micros = us;
}

bool localTime(time_t seconds, struct tm* out) {
  if (localtime_r(&seconds, out) != nullptr) return true;
  memset(out, 0, sizeof(*out));
  return false;
}

}  // namespace

bool makeDirectories(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  const std::string parent = parentDirectory(path);
  if (!parent.empty()) makeDirectories(parent);
  if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (errno != ENOENT) {
    innerError("Failed to lstat(%s): %s", path.c_str(), strerror(errno));
    return false;
  }
  if (mkdir(path.c_str(), kDirectoryMode) != 0 && errno != EEXIST) {
    innerError("Failed to mkdir(%s): %s", path.c_str(), strerror(errno));
    return false;
  }
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parentDirectory(const std::string& path) {
  const size_t at = path.find_last_of("/\\");
  if (at == std::string::npos) return std::string();
  return path.substr(0, at);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool createEmptyFile(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) {
    innerError("Cannot create file %s", path.c_str());
    return false;
  }
  bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = fputc('\n', file) != EOF && ok;
  ok = fclose(file) == 0 && ok;
  if (!ok) innerError("Cannot create file %s", path.c_str());
  return ok;
}

const char* formatRecordTime(int64_t microseconds) {
  // Lines come many to a second: the date and time of the last second are
  // kept, and only the microseconds are written anew.
  thread_local char buffer[kRecordTimeBufferSize];
  thread_local time_t cachedSecond = 0;
  thread_local size_t secondChars = 0;  // 0: nothing kept
  time_t seconds;
  int64_t micros;
  splitMicroseconds(microseconds, &seconds, &micros);
  if (secondChars == 0 || seconds != cachedSecond) {
    struct tm tm;
    localTime(seconds, &tm);
    const int n = snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02d.", tm.tm_year + 1900, tm.tm_mon + 1,
                           tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (n <= 0 || static_cast<size_t>(n) + kMicrosDigits >= sizeof(buffer)) {
      secondChars = 0;
      snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02d.%06lld", tm.tm_year + 1900, tm.tm_mon + 1,
               tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(micros));
      return buffer;
    }
    cachedSecond = seconds;
    secondChars = static_cast<size_t>(n);
  }
  char* digits = buffer + secondChars;
  for (size_t i = kMicrosDigits; i > 0; --i) {
    digits[i - 1] = static_cast<char>('0' + micros % 10);
    micros /= 10;
  }
  digits[kMicrosDigits] = '\0';
  return buffer;
}

std::string formatCompactTime(int64_t microseconds) {
  time_t seconds;
  int64_t micros;
  splitMicroseconds(microseconds, &seconds, &micros);
  struct tm tm;
  localTime(seconds, &tm);
  char buffer[kRecordTimeBufferSize];
  const size_t n = strftime(buffer, sizeof(buffer), "%Y%m%d%H%M%S", &tm);
  return std::string(buffer, n);
}

int64_t nowMicroseconds() { return qtk::WallClockMicros(); }

uint64_t dateNumberOf(time_t seconds) {
  struct tm tm;
  if (!localTime(seconds, &tm)) return 0;
  const uint64_t year = static_cast<uint64_t>(tm.tm_year + 1900);
  return static_cast<uint64_t>(tm.tm_sec) + 100ull * tm.tm_min + 10000ull * tm.tm_hour + 1000000ull * tm.tm_mday +
         100000000ull * (tm.tm_mon + 1) + 10000000000ull * year;
}

uint64_t nowDateNumber() { return dateNumberOf(time(nullptr)); }

const char* levelName(uint32_t bit) {
  for (const LevelLetter& l : kLevelLetters) {
    if (l.bit == bit) return l.name;
  }
  return "d";
}

uint32_t levelFromName(const std::string& name) {
  for (const LevelLetter& l : kLevelLetters) {
    if (name == l.name) return l.bit;
  }
  return 0;
}

bool isLevelKey(const std::string& key) { return key == "i" || key == "w" || key == "e" || key == "f"; }

const char* pnLevelName(int32_t level) {
  if (level < kPnLevelMin || level > kPnLevelMax) return "";
  return kPnLevelNames[level - kPnLevelMin];
}

int32_t pnLevelFromName(const std::string& name) {
  for (int32_t level = kPnLevelMin; level <= kPnLevelMax; ++level) {
    if (name == kPnLevelNames[level - kPnLevelMin]) return level;
  }
  return 0;
}

bool isValidRecordName(const std::string& name) {
  std::string base = name;
  for (const char* suffix : {kStorageSuffix, kLogSuffix}) {
    const size_t n = strlen(suffix);
    if (base.size() > n && base.compare(base.size() - n, n, suffix) == 0) {
      base.resize(base.size() - n);
      break;
    }
  }
  if (base.empty() || base == "." || base.find("..") != std::string::npos) return false;
  for (char c : base) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string> splitString(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  if (text.empty() || separator == '\0') return pieces;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace rlq
