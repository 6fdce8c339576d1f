#include "OrvoCommon/proto/CustomMapStyle/custom_style_file.h"

#include <limits>

namespace orvo_common {

namespace {

bool parseChecked(const uint8_t* data, size_t size, google::protobuf::Message* out) {
  out->Clear();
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

}  // namespace orvo_common
