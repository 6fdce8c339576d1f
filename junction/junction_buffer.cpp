/*
 * Turns an enveloped buffer into parsed models, all or nothing: ReadJunctionBuffer empties the
 * output, picks the layout from the version byte, and passes byte ranges to ParseOne, which
 * appends one model per successful ParseJunctionBlob. When a later blob fails, the models already
 * appended are dropped again, so callers get a full set or none.
 */
#include "junction/junction_buffer.h"

#include "junction/cross_log.h"
#include "junction/cross_result_codes.h"

namespace svc {

namespace {

uint32_t EnvelopeWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The model is appended only after its parse succeeds; entries from earlier calls stay, so the
// caller must clear them on failure.
bool ParseOne(const uint8_t* data, uint32_t length, std::vector<std::unique_ptr<SvcModel>>* models) {
  auto model = std::make_unique<SvcModel>();
  if (!ParseJunctionBlob(*model, data, length)) return false;
  models->push_back(std::move(model));
  return true;
}

}  // namespace

bool JunctionBufferHasVectorFlag(const uint8_t* data, uint32_t length) {
  return data != nullptr && length > kJunctionFlagsOffset && (data[kJunctionFlagsOffset] & kJunctionFlagVector) != 0;
}

int32_t ReadJunctionBuffer(const void* self, const uint8_t* data, uint32_t length,
                           std::vector<std::unique_ptr<SvcModel>>* models) {
  models->clear();
  // Under six bytes there is no envelope.
  if (data == nullptr || length < kJunctionPayloadOffset) return kCrossResultNoData;
  const uint8_t version = data[kJunctionVersionOffset];
  if (version == kJunctionVersionSingle || version == kJunctionVersionSingleAlt) {
    if (!ParseOne(data + kJunctionPayloadOffset, length - kJunctionPayloadOffset, models)) {
      models->clear();
      return kCrossResultBadBlob;
    }
    return kCrossResultOk;
  }
  if (version != kJunctionVersionSeveral) {
    CROSS_LOGI(kCrossLogTagScene, "[this=%p]svc data buffer version tag : %d", self, version);
    return kCrossResultBadVersion;
  }
  if (length < kJunctionTableOffset) return kCrossResultBadBlob;
  const uint32_t count = EnvelopeWord(data + kJunctionPayloadOffset);
  // The unsigned subtraction turns 0 into 0xFFFFFFFF, so one comparison rejects both 0 and counts
  // above 19.
  if (count - 1u > kJunctionMaxBlobs - 1u) {
    CROSS_LOGI(kCrossLogTagScene, "[this=%p]svc multl-model size : %d (size>0 && size<20)", self,
               static_cast<int32_t>(count));
    return kCrossResultBadCount;
  }
  // The length table and every blob must lie inside the buffer.
  const uint64_t tableEnd = kJunctionTableOffset + 4ull * count;
  if (tableEnd > length) return kCrossResultBadBlob;
  uint64_t offset = tableEnd;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t blobLength = EnvelopeWord(data + kJunctionTableOffset + 4 * i);
    // `offset` is 64-bit, so adding a length near 2^32 cannot wrap and slip past the bound. With
    // one blob, the table ends at 10 + 4 = 14 and the blob starts there.
    if (offset + blobLength > length || !ParseOne(data + offset, blobLength, models)) {
      models->clear();
      return kCrossResultBadBlob;
    }
    offset += blobLength;
  }
  if (models->empty()) return kCrossResultBadBlob;
  return kCrossResultOk;
}

}  // namespace svc
