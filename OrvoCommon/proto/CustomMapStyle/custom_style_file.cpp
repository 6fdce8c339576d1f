/*
 * Parses protobuf style messages from raw bytes and decides whether a style file's version can be
 * read. Both parse functions share one checked parser, which leaves the output empty on failure.
 * The file check parses first, then asks for a version field, then compares it with a minimum, so
 * its result names the first step that failed.
 */
#include "OrvoCommon/proto/CustomMapStyle/custom_style_file.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace orvo_common {

namespace {

bool parseChecked(const uint8_t* data, size_t size, google::protobuf::Message* out) {
  out->Clear();
  // Tested before the null check, so a null pointer with size 0 succeeds with an empty message.
  if (size == 0) return true;
  if (data == nullptr) return false;
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  if (!out->ParseFromArray(data, static_cast<int>(size))) {
    out->Clear();  // no half-read message reaches a caller
    return false;
  }
  return true;
}

}  // namespace

bool parseCustomStyleFile(const uint8_t* data, size_t size, CustomMapStyle::StyleFile* out) {
  return parseChecked(data, size, out);
}

bool parseCustomStyleContainer(const uint8_t* data, size_t size, CustomMapStyle::StyleContainer* out) {
  return parseChecked(data, size, out);
}

namespace {

// The parts of a dotted version; false when it is not one.
bool dottedParts(const std::string& text, std::vector<uint32_t>* parts) {
  parts->clear();
  size_t at = 0;
  while (true) {
    const size_t dot = text.find('.', at);
    const std::string piece = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (piece.empty()) return false;
    uint64_t value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<uint64_t>(c - '0');
      // Checked after each digit, so the 64-bit value cannot wrap however long the piece is.
      if (value > UINT32_MAX) return false;
    }
    parts->push_back(static_cast<uint32_t>(value));
    if (dot == std::string::npos) return true;
    at = dot + 1;
  }
}

}  // namespace

// Missing parts count as zero, so 1.2 equals 1.2.0, and parts compare as numbers, so 1.10 is above
// 1.9. A malformed version also gives 0, which only `valid` tells from equality.
int compareStyleVersions(const std::string& a, const std::string& b, bool* valid) {
  std::vector<uint32_t> left;
  std::vector<uint32_t> right;
  const bool ok = dottedParts(a, &left) && dottedParts(b, &right);
  if (valid != nullptr) *valid = ok;
  if (!ok) return 0;
  for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const uint32_t l = i < left.size() ? left[i] : 0;
    const uint32_t r = i < right.size() ? right[i] : 0;
    if (l != r) return l < r ? -1 : 1;
  }
  return 0;
}

StyleFileCheck checkCustomStyleFile(const uint8_t* data, size_t size) {
  CustomMapStyle::StyleFile file;
  if (!parseCustomStyleFile(data, size, &file)) return StyleFileCheck::kNotParsed;
  if (!file.has_version()) return StyleFileCheck::kNoVersion;
  bool valid = false;
  const int order = compareStyleVersions(file.version(), kCustomStyleMinVersion, &valid);
  return valid && order >= 0 ? StyleFileCheck::kAccepted : StyleFileCheck::kNotReadable;
}

}  // namespace orvo_common
