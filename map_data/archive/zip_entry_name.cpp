#include "map_data/archive/zip_entry_name.h"

#include "map_data/archive/zip_limits.h"

namespace fsdata {

ZipNameVerdict CheckZipEntryName(const char* name, size_t length, ZipEntryPath* path) {
  if (name == nullptr || length == 0) return ZipNameVerdict::kEmpty;
  if (length > kZipMaxNameBytes) return ZipNameVerdict::kTooLong;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) return ZipNameVerdict::kControl;
    if (c == '\\') return ZipNameVerdict::kBackslash;
    if (c == ':') return ZipNameVerdict::kDrive;
  }
  if (name[0] == '/') return ZipNameVerdict::kAbsolute;

  ZipEntryPath result;
  size_t end = length;
  if (name[length - 1] == '/') {
    result.directory = true;
    --end;
  }
  size_t start = 0;
  while (start <= end) {
    size_t stop = start;
    while (stop < end && name[stop] != '/') ++stop;
    const size_t size = stop - start;
    if (size == 0) return ZipNameVerdict::kEmptyComponent;
    if (size > kZipMaxComponentBytes) return ZipNameVerdict::kTooLong;
    if ((size == 1 && name[start] == '.') || (size == 2 && name[start] == '.' && name[start + 1] == '.')) {
      return ZipNameVerdict::kDotComponent;
    }
    result.components.emplace_back(name + start, size);
    if (result.components.size() > kZipMaxNameDepth) return ZipNameVerdict::kTooLong;
    start = stop + 1;
  }
  if (path != nullptr) *path = std::move(result);
  return ZipNameVerdict::kOk;
}

const char* ZipNameVerdictText(ZipNameVerdict verdict) {
  switch (verdict) {
    case ZipNameVerdict::kOk:
      return "ok";
    case ZipNameVerdict::kEmpty:
      return "empty";
    case ZipNameVerdict::kTooLong:
      return "too long";
    case ZipNameVerdict::kControl:
      return "control byte";
    case ZipNameVerdict::kAbsolute:
      return "absolute";
    case ZipNameVerdict::kBackslash:
      return "backslash";
    case ZipNameVerdict::kDrive:
      return "drive or stream";
    case ZipNameVerdict::kDotComponent:
      return "dot component";
    case ZipNameVerdict::kEmptyComponent:
      return "empty component";
  }
  return "unknown";
}

}  // namespace fsdata
