// Bytes the host hands to a view's business data and tap tracking: a
// subway selection buffer read as whole 64-bit ids, a checked read at an
// offset and length taken from the input, and a smart events text. Whatever
// the bytes, a read answers true only for a range inside the buffer and
// copies exactly those bytes, the ids are the buffer's whole 8-byte words in
// order, and nothing is read outside the input (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_modules/business/business_data_functors.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/business/track_utilities.h"

namespace {

constexpr size_t kBusinessFuzzMaxBytes = 1 << 16;

void BusinessCheck(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kBusinessFuzzMaxBytes) return 0;
  fuzz::FuzzReader reader(data, size);
  const uint32_t offset = reader.Take<uint32_t>();
  const uint32_t length = reader.Take<uint32_t>();
  const size_t head = size < 2 * sizeof(uint32_t) ? size : 2 * sizeof(uint32_t);
  // The rest of the input in a buffer of its own size, so that ASan sees
  // any read past it.
  std::vector<uint8_t> rest(data + head, data + size);
  const veld::ByteBufferRef buffer{rest.empty() ? nullptr : rest.data(), static_cast<uint32_t>(rest.size())};

  std::vector<uint8_t> out(length < kBusinessFuzzMaxBytes ? length : kBusinessFuzzMaxBytes);
  const bool read = !out.empty() ? veld::BufferReadAt(buffer, offset, out.data(), static_cast<uint32_t>(out.size()))
                                 : veld::BufferReadAt(buffer, offset, &out, 0);
  const uint64_t end = static_cast<uint64_t>(offset) + out.size();
  BusinessCheck(read == (buffer.data != nullptr && end <= buffer.size));
  if (read && !out.empty()) BusinessCheck(memcmp(out.data(), rest.data() + offset, out.size()) == 0);

  std::vector<int64_t> ids;
  veld::ReadSubwayIds(buffer, &ids);
  BusinessCheck(ids.size() == rest.size() / veld::kSubwayIdBytes);
  for (size_t i = 0; i < ids.size(); ++i) BusinessCheck(memcmp(&ids[i], rest.data() + 8 * i, 8) == 0);

  bool closed = true;
  int64_t cardId = 0;
  const std::string events = rest.empty() ? std::string() : fuzz::AsText(rest.data(), rest.size());
  veld::ReadSmartMapEvents(events, &closed, &cardId);
  return 0;
}
