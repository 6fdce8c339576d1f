/*
 * Collects helpers that keep no state of their own, plus one object of values shared by the whole
 * process. Compressed package information goes through a capped inflater and then cJSON;
 * bundle-list text goes through a line parser; entry names are turned into version numbers and
 * hash keys. The file look-ups work on path strings, and bundleStoreExists combines them with a
 * list record to tell whether a theme's store is there. Record reads find nothing until
 * setRuntimeCacheLoader has supplied a loader.
 */
#include "style/cloud/cloud_global_utils.h"

#include <cjson/cJSON.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <zlib.h>

#include <mutex>
#include <vector>

#include "glyph/text/string_hash_key.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "style/cloud/cloud_bundle_constants.h"
#include "style/framework/zv_style_log.h"

namespace style_cloud {

namespace {

// Process-wide values.
struct CloudGlobals {
  // Guards the fields below; the accessors copy a value in or out while holding it.
  std::mutex lock;
  std::string byPackVersion;
  std::string localCloudResDir;
  fsdata::IRuntimeCacheLoader* loader = nullptr;
};

// Built on the first call, so it can already be used during static initialisation elsewhere; C++11
// makes other threads wait while one builds it.
CloudGlobals& Globals() {
  static CloudGlobals globals;
  return globals;
}

// Inflates a zlib or gzip stream into `out`; false for a broken stream, one
// that does not end, or output beyond `cap`.
bool InflateCapped(const uint8_t* bytes, size_t size, size_t cap, std::vector<uint8_t>& out) {
  // Emptied here only: after a false result `out` may hold what was inflated before the failure,
  // so callers must go by the result.
  out.clear();
  if (bytes == nullptr || size == 0) return false;
  z_stream stream;
  memset(&stream, 0, sizeof(stream));
  // 15 window bits plus 32: zlib or gzip header detected.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return false;
  // zlib declares next_in without const by default; inflate only reads through it.
  stream.next_in = const_cast<Bytef*>(bytes);
  stream.avail_in = static_cast<uInt>(size);
  uint8_t chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof(chunk);
    rc = inflate(&stream, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const size_t produced = sizeof(chunk) - stream.avail_out;
    // Tested before the append, so `out` never grows beyond the cap. With a cap of 20000, a first
    // full chunk of 16384 is kept and a second one (32768 in total) ends the loop.
    if (out.size() + produced > cap) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.insert(out.end(), chunk, chunk + produced);
    if (rc == Z_OK && produced == 0 && stream.avail_in == 0) {
      rc = Z_BUF_ERROR;  // input ended inside the stream
      break;
    }
  }
  inflateEnd(&stream);
  // zlib reports the end only after the stream's check value has matched. Bytes after that end are
  // ignored, so only the first of several joined gzip members is read.
  return rc == Z_STREAM_END;
}

// stat follows symbolic links, so a link to a regular file counts, unlike in the directory search
// below.
bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FindDirAt(const std::string& directory, const std::string& pattern, char* name, size_t length, std::string& found,
               int32_t depth) {
  if (CZvCloudGlobalUtils::findEntryInDir(directory, pattern, name, length)) {
    found = directory;
    return true;
  }
  // The search starts at depth 0, so directories exactly kFindDirMaxDepth levels down are still
  // looked at, but not their subdirectories.
  if (depth >= kFindDirMaxDepth) return false;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  // Paths are collected and the handle closed before the recursion, so one directory handle is
  // open at a time, however deep the search goes.
  std::vector<std::string> subdirectories;
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    std::string path = directory;
    if (!path.empty() && path.back() != '/') path += "/";
    path += entry->d_name;
    struct stat info;
    // lstat: a symbolic link is never followed into another tree.
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) subdirectories.push_back(path);
  }
  closedir(dir);
  for (const std::string& sub : subdirectories) {
    if (FindDirAt(sub, pattern, name, length, found, depth + 1)) return true;
  }
  return false;
}

}  // namespace

bool CZvCloudGlobalUtils::inflateCapped(const uint8_t* bytes, size_t size, size_t cap, std::vector<uint8_t>& out) {
  return InflateCapped(bytes, size, cap, out);
}

bool CZvCloudGlobalUtils::parseAssetInfo(const uint8_t* bytes, uint32_t size, MapCloudResPackageType& type,
                                         std::string& version) {
  std::vector<uint8_t> text;
  if (!InflateCapped(bytes, size, kEntryCapInfo, text)) {
    STYLE_LOGE(kCloudLogTag, "decompress fail. pDecomBuffer=%p,nDecomBufferLen=%u,pBuffer=%p,nSize=%u",
               static_cast<const void*>(text.data()), static_cast<unsigned>(text.size()),
               static_cast<const void*>(bytes), size);
    return false;
  }
  // The terminator is counted in the length given to cJSON, as cJSON_Parse itself does.
  text.push_back('\0');
  cJSON* doc = cJSON_ParseWithLength(reinterpret_cast<const char*>(text.data()), text.size());
  if (doc == nullptr) {
    STYLE_LOGE(kCloudLogTag, "assets_info json parse fail.");
    return false;
  }
  bool result = true;
  const cJSON* packageType = cJSON_GetObjectItemCaseSensitive(doc, "packageType");
  // The range is tested on the double because converting one that does not fit is undefined. The
  // upper bound is exclusive and the fraction is dropped: with a maximum of 4, 4.7 becomes 4 and 5
  // is refused.
  if (cJSON_IsNumber(packageType) && packageType->valuedouble >= kPackageTypeMin &&
      packageType->valuedouble < kPackageTypeMax + 1) {
    type = static_cast<MapCloudResPackageType>(packageType->valuedouble);
  } else {
    STYLE_LOGE(kCloudLogTag, "assets_info json lack key:packageType or valueint wrong.");
    // No return yet: the version is still read, so that the caller can log it.
    result = false;
  }
  const cJSON* versionItem = cJSON_GetObjectItemCaseSensitive(doc, "version");
  if (cJSON_IsString(versionItem) && versionItem->valuestring != nullptr) {
    version = versionItem->valuestring;
  } else {
    STYLE_LOGE(kCloudLogTag, "assets_info json lack key:version.");
    result = false;
  }
  cJSON_Delete(doc);
  return result;
}

// `out` is not cleared, and keys it already holds keep their values.
void CZvCloudGlobalUtils::parseKeyValueText(const std::string& text, std::map<std::string, std::string>& out) {
  size_t start = 0;
  // For "a=1\n" the second round starts at 4, the text's size, finds an empty line and moves start
  // to 5, which ends the loop. Text without a final newline has its last line read too.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // "a=1" gives ("a", "1"); "a=", "=1" and "a=1=2" are skipped.
    const size_t eq = line.find('=');
    // Exactly two non-empty parts.
    if (eq == std::string::npos || eq == 0 || eq + 1 >= line.size() || line.find('=', eq + 1) != std::string::npos) {
      continue;
    }
    out.emplace(line.substr(0, eq), line.substr(eq + 1));  // the first value of a key stays
  }
}

// Without a loader or a record `out` stays as it was, which callers cannot tell from an empty
// record.
void CZvCloudGlobalUtils::readKeyValueList(const std::string& subDirectory, const std::string& storeName, uint64_t key,
                                           std::map<std::string, std::string>& out) {
  fsdata::IRuntimeCacheLoader* loader = getRuntimeCacheLoader();
  if (loader == nullptr) return;
  veld::TileDataBuffer record;
  if (!loader->getBlobDataWithSubDirectory(kCloudStoreDataType, subDirectory, storeName, key, record)) return;
  if (record.data != nullptr && record.size > 0) {
    parseKeyValueText(std::string(reinterpret_cast<const char*>(record.data), static_cast<size_t>(record.size)), out);
  }
  free(record.data);
}

// "day_12345678.data" gives 12345678. In "a.b_12" the last point stands before the underscore, so
// the result is 0; "day_12ab.data" gives 12, as atol stops at the first non-digit.
uint64_t CZvCloudGlobalUtils::versionFromFileName(const std::string& name) {
  const size_t underscore = name.rfind('_');
  const size_t point = name.rfind('.');
  if (underscore == std::string::npos || point == std::string::npos || point < underscore) return 0;
  std::string digits = name.substr(underscore + 1, point - underscore - 1);
  if (digits.size() > kFileVersionMaxChars) digits.resize(kFileVersionMaxChars);
  const long value = atol(digits.c_str());
  return value > 0 ? static_cast<uint64_t>(value) : 0;
}

std::string CZvCloudGlobalUtils::stripVersionSuffix(const std::string& name) {
  // Every leftmost match of "_[0-9]{8,10}.data" (the point matches any
  // character; the digit run is greedy and gives back down to 8) is removed.
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    size_t matched = 0;
    if (name[i] == '_') {
      size_t digits = 0;
      while (digits < kVersionSuffixMaxDigits && i + 1 + digits < name.size() && name[i + 1 + digits] >= '0' &&
             name[i + 1 + digits] <= '9') {
        ++digits;
      }
      // Longest run first. "_1234567890data" fails with ten digits but matches with nine, the "0"
      // then standing for the free character. The length removed is the underscore, the digits,
      // that character and "data": 14 for eight digits.
      for (; digits >= kVersionSuffixMinDigits && matched == 0; --digits) {
        const size_t point = i + 1 + digits;
        if (point + 5 <= name.size() && name.compare(point + 1, 4, "data") == 0) matched = digits + 6;
      }
    }
    if (matched != 0) {
      i += matched;
    } else {
      // Without a match only one character is passed over, so a later underscore can still start
      // one.
      out.push_back(name[i++]);
    }
  }
  return out;
}

uint64_t CZvCloudGlobalUtils::resourceKeyOfName(const std::string& name, bool strip, bool fold) {
  std::string text = strip ? stripVersionSuffix(name) : name;
  if (fold) {
    // "icons/day/a.png" becomes "icons_a.png". The middle directories are lost, so names that
    // differ only there share a key.
    const size_t first = text.find('/');
    if (first != std::string::npos) {
      const size_t last = text.rfind('/');
      text = text.substr(0, first) + "_" + text.substr(last + 1);
    }
  }
  // 0 means "no key"; writeResFileToDB treats it as a failure.
  if (text.empty()) return 0;
  return veld::StringToHashKey(text);
}

bool CZvCloudGlobalUtils::isSafeNamePart(const std::string& text) {
  if (text.empty() || text.size() > kSafeNameMaxChars) return false;
  if (text.find("..") != std::string::npos) return false;
  // Explicit ranges keep the result independent of the locale. A slash, "=" or newline is refused,
  // so an accepted text can also stand as a value in a key=value record.
  for (char c : text) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The parts are joined as they are; callers supply the separators, so the root directory given to
// bundleStoreExists must end with one.
bool CZvCloudGlobalUtils::fileExists(const std::string& directory, const std::string& subPath,
                                     const std::string& name) {
  return IsRegularFile(directory + subPath + name);
}

bool CZvCloudGlobalUtils::bundleStoreExists(const std::string& rootDir, const std::string& themeID,
                                            MapCloudResType resType, const std::string& dbPrefix) {
  if (!isSafeNamePart(themeID)) return false;
  if (!fileExists(rootDir, themeID + "/", kBundleListStoreName)) return false;
  std::map<std::string, std::string> list;
  // The resource type is the record's key, the same one writeInfoDataToDB writes under.
  readKeyValueList(themeID, kBundleListStoreName, resType, list);
  auto version = list.find("version");
  if (version == list.end() || !isSafeNamePart(version->second)) return false;
  // Must build the same name as CZvCloudResBundle::storeNameOf, or existing stores are not found.
  return fileExists(rootDir, themeID + "/", dbPrefix + version->second + kBundleStoreSuffix);
}

size_t CZvCloudGlobalUtils::readWholeFile(const char* directory, const char* name, uint8_t** buffer) {
  if (buffer == nullptr) return 0;
  *buffer = nullptr;
  if (directory == nullptr || name == nullptr) return 0;
  const std::string path = std::string(directory) + name;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  size_t size = 0;
  // fstat asks about the opened file, so the size belongs to the file being read even if the path
  // is replaced meanwhile.
  struct stat info;
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<uint64_t>(info.st_size) <= kPackageCap) {
    size = static_cast<size_t>(info.st_size);
  }
  uint8_t* bytes = size > 0 ? static_cast<uint8_t*>(malloc(size + 1)) : nullptr;
  // A size of 0 leaves `bytes` null, so refused files and a failed malloc end here together with
  // short reads.
  if (bytes == nullptr || fread(bytes, 1, size, file) != size) {
    free(bytes);
    fclose(file);
    return 0;
  }
  fclose(file);
  bytes[size] = '\0';
  *buffer = bytes;
  return size;
}

bool CZvCloudGlobalUtils::findEntryInDir(const std::string& directory, const std::string& pattern, char* name,
                                         size_t length) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    std::string listed(entry->d_name);
    // A pattern that lies beyond the cut is not found.
    if (listed.size() > kListedNameMaxChars) listed.resize(kListedNameMaxChars);
    if (listed.find(pattern) == std::string::npos) continue;
    if (name != nullptr && length > 0) {
      // Zeroing the whole buffer also terminates a cut name: with length 8, "style.kpz" is
      // returned as "style.k".
      memset(name, 0, length);
      memcpy(name, listed.data(), listed.size() < length - 1 ? listed.size() : length - 1);
    }
    found = true;
    break;
  }
  closedir(dir);
  return found;
}

bool CZvCloudGlobalUtils::findDirContaining(const std::string& directory, const std::string& pattern, char* name,
                                            size_t length, std::string& found) {
  return FindDirAt(directory, pattern, name, length, found, 0);
}

// Returns a copy made under the lock, so a later set does not disturb the caller.
std::string CZvCloudGlobalUtils::getByPackVersion() {
  std::lock_guard<std::mutex> guard(Globals().lock);
  return Globals().byPackVersion;
}

void CZvCloudGlobalUtils::setByPackVersion(const std::string& version) {
  std::lock_guard<std::mutex> guard(Globals().lock);
  Globals().byPackVersion = version;
}

std::string CZvCloudGlobalUtils::getLocalCloudResDir() {
  std::lock_guard<std::mutex> guard(Globals().lock);
  return Globals().localCloudResDir;
}

void CZvCloudGlobalUtils::setLocalCloudResDir(const std::string& directory) {
  std::lock_guard<std::mutex> guard(Globals().lock);
  Globals().localCloudResDir = directory;
}

// The lock covers the pointer only. Callers use the loader after it is released, so the loader
// must outlive such calls.
fsdata::IRuntimeCacheLoader* CZvCloudGlobalUtils::getRuntimeCacheLoader() {
  std::lock_guard<std::mutex> guard(Globals().lock);
  return Globals().loader;
}

void CZvCloudGlobalUtils::setRuntimeCacheLoader(fsdata::IRuntimeCacheLoader* loader) {
  std::lock_guard<std::mutex> guard(Globals().lock);
  Globals().loader = loader;
}

}  // namespace style_cloud
