// Free functions shared by the log-collection service: directory and file
// operations, the time texts and date numbers of record lines and file
// names, the names of log levels and Pn levels, and a text splitter.
#pragma once

#include <stdint.h>
#include <time.h>

#include <string>
#include <vector>

namespace rlq {

// Internal level bits of the service, one per letter.
inline constexpr uint32_t kLevelDebug = 1;      // "d"
inline constexpr uint32_t kLevelInfo = 2;       // "i"
inline constexpr uint32_t kLevelWarn = 4;       // "w"
inline constexpr uint32_t kLevelError = 8;      // "e"
inline constexpr uint32_t kLevelFatal = 16;     // "f"
inline constexpr uint32_t kLevelPn = 32;        // "p"
inline constexpr uint32_t kLevelTrace = 64;     // "t"
inline constexpr uint32_t kLevelPnTrace = 128;  // "pt"
// The levels "all" names in a group's level list: i, w, e and f.
inline constexpr uint32_t kLevelMaskAll = kLevelInfo | kLevelWarn | kLevelError | kLevelFatal;

// Pn levels are 1 ... 9 ("P1" ... "P9").
inline constexpr int32_t kPnLevelMin = 1;
inline constexpr int32_t kPnLevelMax = 9;
// The record name of Pn entries whose level has no name (level 0): the
// "storage" folder of the record directory itself.
inline constexpr char kPnNamelessRecordName[] = "storage";

// Mode of the directories the service creates.
inline constexpr unsigned kDirectoryMode = 0755;

// Size of the per-thread buffer of formatRecordTime.
inline constexpr size_t kRecordTimeBufferSize = 128;

// Files.
// Creates `path` and its missing parents (mode 0755); true when it is a
// directory afterwards. A path that exists as something else is left alone.
bool makeDirectories(const std::string& path);
// The part before the last slash or backslash; empty when there is neither.
std::string parentDirectory(const std::string& path);
bool fileExists(const std::string& path);
// Creates or truncates the file and writes `text` and a line feed; false
// (with an error line) when the file cannot be written.
bool createEmptyFile(const std::string& path, const std::string& text);

// Times, in microseconds since 1970, taken in local time.
// "YYYY-MM-DD hh:mm:ss.uuuuuu" in a per-thread buffer, valid until the next
// call on the same thread.
const char* formatRecordTime(int64_t microseconds);
// "YYYYMMDDhhmmss".
std::string formatCompactTime(int64_t microseconds);
// The wall clock now, in microseconds since 1970.
int64_t nowMicroseconds();
// The local time of `seconds` as the decimal number YYYYMMDDhhmmss.
uint64_t dateNumberOf(time_t seconds);
uint64_t nowDateNumber();

// Levels.
// The letter of a level bit; "d" for any other value.
const char* levelName(uint32_t bit);
// The level bit of an exact letter, else 0.
uint32_t levelFromName(const std::string& name);
// Whether a key of the records configuration names a level ("i", "w", "e",
// "f") rather than a group.
bool isLevelKey(const std::string& key);
// "P1" ... "P9" for 1 ... 9, else the empty text.
const char* pnLevelName(int32_t level);
// 1 ... 9 for "P1" ... "P9", else 0.
int32_t pnLevelFromName(const std::string& name);

// Text.
// The pieces between occurrences of `separator`, empty pieces included, the
// last running to the end; an empty text or a NUL separator gives none.
std::vector<std::string> splitString(const std::string& text, char separator);

// Record names.
// Suffixes of a record name: the storage-only copy of a group or level, and
// a group's developer file.
inline constexpr char kStorageSuffix[] = "/storage";
inline constexpr char kLogSuffix[] = "/log";
// Whether `name` (from the cloud configuration or a caller) names a folder
// inside the record directory: letters, digits, ".", "_" and "-", optionally
// followed by "/storage" or "/log"; never empty, ".", or holding "..".
bool isValidRecordName(const std::string& name);

}  // namespace rlq
