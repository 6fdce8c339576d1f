/*
 * Turns raw style and icon resources into data the callers can use. Bytes come from ReadWholeFile
 * or a host buffer as malloc'ed blocks, InflateResource swaps such a block for its unpacked form,
 * and the caller frees the result. CCustomResPathManager maps a resource kind to a directory that
 * must be set before either of its reads finds anything; its map is guarded by one mutex, while
 * file contents are read with the mutex released. The remaining helpers are stateless text
 * functions for names, versions, keys and hashes.
 */
#include "style/service/style_resource_utils.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>

#include "render/base/log.h"
#include "style/service/style_service_constants.h"

namespace style_service {

namespace {

constexpr const char* kUtilsTag = "style";
// 15 window bits + 32: a zlib or gzip header is detected.
constexpr int kInflateWindowBits = 47;

}  // namespace

size_t InflateCapForAsset(int32_t assetType) {
  switch (assetType) {
    case kAssetStyleFile:
    case kAssetStyleRule:
    case kAssetStyleMaterial:
    case kAssetStyleGroup:
      return kInflateCapStyle;
    case kAssetIconSet:
    case kAssetIconSetRefresh:
      return kInflateCapIcons;
    case kAssetSkinConfig:
    case kAssetProfile:
    case kAssetStyleIconList:
      return kInflateCapConfig;
    default:
      return kInflateCapDefault;
  }
}

// The returned block keeps its grown capacity, so `*size` alone tells how much of it is data. The
// caller releases it with free().
bool InflateResource(uint8_t** buffer, int32_t* size, size_t cap) {
  if (buffer == nullptr || size == nullptr) return false;
  uint8_t* input = *buffer;
  const int32_t inputLength = *size;
  *buffer = nullptr;
  *size = 0;
  if (input == nullptr || inputLength <= 0) {
    free(input);
    return false;
  }
  // The output stays below INT32_MAX: sizes are handed on as int32.
  const size_t limit = std::min(cap, static_cast<size_t>(INT32_MAX - 1));
  // Starts at twice the packed length and doubles when full: 1000 packed bytes get room for 2000,
  // then 4000, up to the limit.
  size_t capacity = std::min(static_cast<size_t>(inputLength) * 2, limit);
  // Reached only with a cap of 0; malloc(0) may return null, which would look like a failed
  // allocation.
  if (capacity == 0) capacity = 1;
  uint8_t* output = static_cast<uint8_t*>(malloc(capacity));
  if (output == nullptr) {
    free(input);
    return false;
  }
  // Zeroed because inflateInit2 reads the allocator fields: null there selects zlib's default
  // allocators.
  z_stream stream{};
  stream.next_in = input;
  stream.avail_in = static_cast<uInt>(inputLength);
  if (inflateInit2(&stream, kInflateWindowBits) != Z_OK) {
    free(input);
    free(output);
    return false;
  }
  size_t produced = 0;
  int result = Z_OK;
  bool ok = false;
  for (;;) {
    if (produced == capacity) {
      if (capacity >= limit) break;  // beyond the cap
      const size_t grown = std::min(capacity * 2, limit);
      uint8_t* bigger = static_cast<uint8_t*>(realloc(output, grown));
      // A failed realloc leaves the old block valid, so `output` still points at it and is freed
      // after the loop.
      if (bigger == nullptr) break;
      output = bigger;
      capacity = grown;
    }
    // Set anew each round, since realloc may have moved the block.
    stream.next_out = output + produced;
    stream.avail_out = static_cast<uInt>(capacity - produced);
    result = inflate(&stream, Z_SYNC_FLUSH);
    produced = capacity - stream.avail_out;
    if (result == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (result != Z_OK) break;                                 // broken data, or no progress (truncated)
    // With the output full, zlib may still hold pending bytes although the input is used up, so
    // only leftover room proves that the stream ends early.
    if (stream.avail_in == 0 && stream.avail_out != 0) break;  // truncated stream
  }
  inflateEnd(&stream);
  free(input);
  if (!ok) {
    if (produced >= limit) VITREL_LOGE(kUtilsTag, "inflated data beyond its cap of %zu bytes", limit);
    free(output);
    return false;
  }
  *buffer = output;
  *size = static_cast<int32_t>(produced);
  return true;
}

// "2\r\na\nb\nc" gives count 2 and names a and b; the surplus c is ignored. `out` is written only
// once every check has passed, so a false result leaves it as it was.
bool ParseStyleIconList(const uint8_t* data, int32_t length, StyleIconList* out) {
  if (data == nullptr || length <= 0 || out == nullptr) return false;
  // Tokens at runs of "\r" and "\n"; a zero byte ends the text.
  std::vector<std::string> tokens;
  const char* text = reinterpret_cast<const char*>(data);
  // The search is bounded by `length` because the data need not end in a zero byte.
  const char* end = static_cast<const char*>(memchr(text, '\0', static_cast<size_t>(length)));
  if (end == nullptr) end = text + length;
  const char* p = text;
  while (p < end) {
    while (p < end && (*p == '\r' || *p == '\n')) ++p;
    const char* start = p;
    while (p < end && *p != '\r' && *p != '\n') ++p;
    if (p > start) tokens.emplace_back(start, p);
  }
  if (tokens.empty()) return false;
  const std::string& countText = tokens[0];
  // strtol sets errno on overflow but never clears it; a stale value would reject a good count.
  errno = 0;
  char* parsedEnd = nullptr;
  const long count = strtol(countText.c_str(), &parsedEnd, 10);
  // Refuses a token without digits, one with trailing characters such as "12a", and a value that
  // overflows long.
  if (parsedEnd == countText.c_str() || *parsedEnd != '\0' || errno != 0) return false;
  if (count < 0 || count > kIconListMaxCount) return false;
  // The negative check must come first, as the cast would turn -1 into a huge size. The
  // subtraction cannot wrap because `tokens` is not empty here.
  if (static_cast<size_t>(count) > tokens.size() - 1) return false;
  out->count = static_cast<int32_t>(count);
  out->names.assign(static_cast<size_t>(count), std::string());
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    const std::string& name = tokens[i + 1];
    out->names[i] = name.substr(0, kIconListEntrySize - 1);
  }
  return true;
}

// "style_0_25.bin" gives 25. A result of 0 can also be a real version, as in "a_0.bin".
uint64_t VersionFromFileName(const std::string& name) {
  const size_t underscore = name.rfind('_');
  const size_t dot = name.rfind('.');
  // The last test covers a dot before the underscore as well as an empty gap, as in "a_.bin".
  if (underscore == std::string::npos || dot == std::string::npos || dot <= underscore + 1) return 0;
  uint64_t value = 0;
  for (size_t i = underscore + 1; i < dot; ++i) {
    const char c = name[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

std::string UsageKey(const std::string& name) {
  // Ten characters are the least that leave one after cutting 6 and 3; shorter names would make
  // the unsigned length below wrap.
  if (name.size() < kUsageKeyMinName) return std::string();
  return name.substr(kUsageKeyHead, name.size() - kUsageKeyHead - kUsageKeyTail);
}

// Null hashes like an empty string, to the seed; "a" gives 5381 * 33 + 97 = 177670. The sum wraps
// at 32 bits.
uint32_t Djb2Hash(const char* text) {
  uint32_t hash = kDjb2Seed;
  if (text == nullptr) return hash;
  // Read as unsigned so that bytes above 127 hash alike whether or not plain char is signed.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    hash = hash * 33u + *p;
  }
  return hash;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
  if (name.find("..") != std::string::npos) return false;
  // An embedded zero byte would cut the name short once it is passed on as a C string.
  return name.find('\0') == std::string::npos;
}

std::string NormaliseDirectory(const char* path) {
  std::string result = path != nullptr ? path : "";
  // An empty path stays empty, since "/" would mean the root directory; the lookups take empty as
  // no directory set.
  if (!result.empty() && result.back() != '/') result.push_back('/');
  return result;
}

bool ReadWholeFile(const std::string& path, size_t cap, uint8_t** out, int32_t* size) {
  *out = nullptr;
  *size = 0;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool ok = false;
  if (fseek(file, 0, SEEK_END) == 0) {
    const long length = ftell(file);
    const size_t limit = std::min(cap, static_cast<size_t>(INT32_MAX - 1));
    // A length of -1 from a failed ftell and an empty file both stop at the first test, before the
    // unsigned cast.
    if (length > 0 && static_cast<unsigned long>(length) <= limit && fseek(file, 0, SEEK_SET) == 0) {
      // The extra byte holds the terminator, so text can be used as a C string.
      uint8_t* data = static_cast<uint8_t*>(malloc(static_cast<size_t>(length) + 1));
      if (data != nullptr && fread(data, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length)) {
        data[length] = 0;
        *out = data;
        *size = static_cast<int32_t>(length);
        ok = true;
      } else {
        // Serves both a short read and a failed malloc, as free() accepts null.
        free(data);
      }
    }
  }
  fclose(file);
  return ok;
}

}  // namespace style_service

CCustomResPathManager& CCustomResPathManager::Instance() {
  static CCustomResPathManager instance;
  return instance;
}

void CCustomResPathManager::SetCusResPath(const char* path, int32_t kind) {
  const std::string dir = style_service::NormaliseDirectory(path);
  qtk::AutoLock lock(m_mutex);
  m_paths[kind] = dir;
  VITREL_LOGI("style", "Set custom resoure type = %d, path = %s", kind, dir.c_str());
}

// Returns a copy made under the mutex, so a later SetCusResPath or Clear cannot change it.
std::string CCustomResPathManager::GetCusResPath(int32_t kind) {
  qtk::AutoLock lock(m_mutex);
  auto it = m_paths.find(kind);
  if (it != m_paths.end()) return it->second;
  // No directory of the kind is a host's ordinary choice (the callers fall
  // back to the styles' own resources): not an error of the engine.
  if (kind != 0) VITREL_LOGI("style", "get error type=%d", kind);
  return std::string();
}

int32_t CCustomResPathManager::ReadFirstMatching(int32_t kind, const std::string& setName, size_t cap, uint8_t** out) {
  *out = nullptr;
  std::string pattern = setName.substr(0, style_service::kIconListEntrySize - 1);
  // "icons" becomes "icons_", which keeps "icons2_1.bin" out but matches anywhere, as in
  // "my_icons_3.bin". With several matches, readdir's unspecified order decides.
  if (pattern.empty() || pattern.back() != '_') pattern.push_back('_');
  std::string found;
  std::string dir;
  {
    qtk::AutoLock lock(m_mutex);
    auto it = m_paths.find(kind);
    if (it == m_paths.end() || it->second.empty()) return 0;
    dir = it->second;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return 0;
    while (dirent* entry = readdir(listing)) {
      const std::string entryName = entry->d_name;
      if (entryName.find(pattern) != std::string::npos && style_service::IsPlainFileName(entryName)) {
        found = entryName;
        break;
      }
    }
    closedir(listing);
  }
  if (found.empty()) return 0;
  int32_t size = 0;
  // `dir` already ends in "/" from SetCusResPath. Empty files are refused, so 0 cannot mean a
  // successful read.
  if (!style_service::ReadWholeFile(dir + found, cap, out, &size)) return 0;
  return size;
}

int32_t CCustomResPathManager::ReadExact(int32_t kind, const std::string& name, size_t cap, uint8_t** out) {
  *out = nullptr;
  if (!style_service::IsPlainFileName(name)) {
    VITREL_LOGE("style", "refused custom resource name %s", name.c_str());
    return 0;
  }
  // GetCusResPath takes the mutex itself and returns a copy, so the file is read without holding
  // it.
  const std::string dir = GetCusResPath(kind);
  if (dir.empty()) return 0;
  int32_t size = 0;
  if (!style_service::ReadWholeFile(dir + name, cap, out, &size)) return 0;
  return size;
}

void CCustomResPathManager::Clear() {
  qtk::AutoLock lock(m_mutex);
  m_paths.clear();
}
