/*
 * Packs a view's mode state and base style name into a small checksummed byte record and unpacks
 * it again, with the host file store as storage. Saving encodes first and then writes; loading
 * reads, decodes and frees the store's buffer. Encoder and decoder share the size constants, but
 * the decoder's field offsets are literal numbers, so a layout change has to be made in both along
 * with the version.
 */
#include "map_modules/framework/view/style/map_style_state.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/host_file_store.h"
#include "qtk/checksum.h"

namespace veld {

namespace {

constexpr char kStyleStateTag[] = "style";
constexpr uint8_t kStyleStateMagic[4] = {'M', 'S', 'S', 'T'};
constexpr uint8_t kStyleStateVersion = 1;
// Magic, version, three words, the name length.
constexpr size_t kStyleStateHeader = 4 + 1 + 3 * 4 + 2;
// The check follows the name, so the smallest record, with an empty name, is 19 + 4 = 23 bytes.
constexpr size_t kStyleStateCheck = 4;

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Each byte is widened before its shift, so a top byte of 0x80 or more never reaches an int's sign
// bit, and `p` needs no alignment.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<uint8_t> EncodeStyleState(const MapStyleSavedState& state) {
  // A longer name is cut to 1024 bytes without an error, which also keeps the length within its
  // two bytes: 1024 is stored as 00 04.
  const size_t nameLength = std::min(state.baseStyleName.size(), kStyleStateNameLimit);
  std::vector<uint8_t> out;
  out.reserve(kStyleStateHeader + nameLength + kStyleStateCheck);
  out.insert(out.end(), kStyleStateMagic, kStyleStateMagic + sizeof kStyleStateMagic);
  out.push_back(kStyleStateVersion);
  PutU32(&out, static_cast<uint32_t>(state.modeState.mapMode));
  PutU32(&out, static_cast<uint32_t>(state.modeState.mapTime));
  PutU32(&out, static_cast<uint32_t>(state.modeState.mapState));
  out.push_back(static_cast<uint8_t>(nameLength));
  out.push_back(static_cast<uint8_t>(nameLength >> 8));
  out.insert(out.end(), state.baseStyleName.begin(), state.baseStyleName.begin() + static_cast<ptrdiff_t>(nameLength));
  // The check is computed before its own bytes are appended, so it covers exactly the header and
  // the name.
  PutU32(&out, qtk::Crc32(out.data(), static_cast<uint32_t>(out.size())));
  return out;
}

bool DecodeStyleState(const uint8_t* data, size_t size, MapStyleSavedState* out) {
  // The size test must come first, since the fixed offsets up to 18 are read before the name
  // length is known.
  if (data == nullptr || out == nullptr || size < kStyleStateHeader + kStyleStateCheck) return false;
  if (memcmp(data, kStyleStateMagic, sizeof kStyleStateMagic) != 0 || data[4] != kStyleStateVersion) return false;
  const size_t nameLength = static_cast<size_t>(data[17]) | static_cast<size_t>(data[18]) << 8;
  // The size must match exactly, so trailing bytes are refused too: a 4-byte name needs 19 + 4 + 4
  // = 27.
  if (nameLength > kStyleStateNameLimit || size != kStyleStateHeader + nameLength + kStyleStateCheck) return false;
  const size_t body = kStyleStateHeader + nameLength;
  if (GetU32(data + body) != qtk::Crc32(data, static_cast<uint32_t>(body))) return false;
  // Filled in a local and moved out only after every check has passed, which leaves `out`
  // untouched on failure.
  MapStyleSavedState state;
  state.modeState.mapMode = static_cast<int32_t>(GetU32(data + 5));
  state.modeState.mapTime = static_cast<int32_t>(GetU32(data + 9));
  state.modeState.mapState = static_cast<int32_t>(GetU32(data + 13));
  state.baseStyleName.assign(reinterpret_cast<const char*>(data + kStyleStateHeader), nameLength);
  *out = std::move(state);
  return true;
}

std::string StyleStateFileName(int32_t engineId) {
  char name[64];
  snprintf(name, sizeof name, "map_style_state_%d.dat", engineId);
  return name;
}

bool SaveStyleState(int32_t engineId, const MapStyleSavedState& state) {
  HostFileStore* store = GetHostFileStore();
  if (store == nullptr) return false;
  std::vector<uint8_t> bytes = EncodeStyleState(state);
  return store->write(kStyleStateFileModule, StyleStateFileName(engineId).c_str(), 0, bytes.data(),
                      static_cast<int64_t>(bytes.size()), false);
}

bool LoadStyleState(int32_t engineId, MapStyleSavedState* out) {
  HostFileStore* store = GetHostFileStore();
  if (store == nullptr || out == nullptr) return false;
  void* data = nullptr;
  int64_t length = 0;
  if (!store->read(kStyleStateFileModule, StyleStateFileName(engineId).c_str(), 0, &data, &length)) {
    // A failed read may still have set the buffer; freeing null does nothing.
    free(data);
    return false;
  }
  // The length is signed, so it is tested before the cast, where a negative value would turn into
  // a huge size. An empty file counts as damaged.
  const bool ok = length > 0 && DecodeStyleState(static_cast<const uint8_t*>(data), static_cast<size_t>(length), out);
  free(data);
  if (!ok) {
    VELD_LOGE(kStyleStateTag, "[engineid=%d]saved style state of %lld bytes is damaged; ignored", engineId,
              static_cast<long long>(length));
  }
  return ok;
}

}  // namespace veld
