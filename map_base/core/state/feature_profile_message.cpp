/*
 * Turns a profile buffer into a FeatureProfileMessage tree by walking the wire fields once, from
 * the outer message inwards. A nested message is opened by ReadMessage, which passes a sub-stream
 * to the matching decoder, while the decoder's callback answers kUnknown for tags it does not
 * know. Parts the tree has no place for are still read, so a malformed one fails the decode.
 * Record bytes are not interpreted here: an entry only gets a pointer and a size.
 * DecodeFeatureProfile drives the whole and may run the walk twice, so DecodeProfileSet starts
 * each run from an empty result.
 */
#include "map_base/core/state/feature_profile_message.h"

#include "map_base/core/state/feature_profile_wire.h"

namespace maco {

namespace {

using feature_wire::Bit;
using feature_wire::Field;
using feature_wire::ForEachField;
using feature_wire::ForEachFieldRequiring;
using feature_wire::ReadInt32;
using feature_wire::ReadMessage;
using feature_wire::Result;

// Must stay equal to the size of the hasGlobal and global arrays, because the tag check in
// DecodeGlobalParams against this number is what keeps their index in range.
constexpr uint32_t kGlobalParamCount = 8;
// The zero bytes the style loader appends to a host's resource.
constexpr size_t kHostPaddingBytes = 2;

// Writes into the mapping that also receives the record id, so the nested key is flattened and the
// result has no separate key struct.
bool DecodeStateKey(pb_istream_t* stream, FeatureStateMappingMessage* out) {
  return ForEachFieldRequiring(stream, Bit(1) | Bit(2) | Bit(3), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    int32_t* target = tag == 1 ? &out->mode : tag == 2 ? &out->state : tag == 3 ? &out->time : nullptr;
    // A tag outside 1 to 3 leaves before anything is read, so ReadInt32 is not called with a null
    // target.
    if (target == nullptr) return Field::kUnknown;
    return Result(ReadInt32(s, wt, target));
  });
}

bool DecodeStateMapping(pb_istream_t* stream, FeatureStateMappingMessage* out) {
  return ForEachFieldRequiring(stream, Bit(1) | Bit(2), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    if (tag == 1) {
      return Result(ReadMessage(s, wt, [&](pb_istream_t* sub) { return DecodeStateKey(sub, out); }));
    }
    if (tag == 2) {
      return Result(ReadInt32(s, wt, &out->recordId));
    }
    return Field::kUnknown;
  });
}

// Keeps nothing: the values land in locals that are dropped, and the walk only serves to reject a
// malformed header.
bool DecodeHeader(pb_istream_t* stream) {
  return ForEachField(stream, [](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    if (tag == 1) {
      int32_t ignored = 0;
      return Result(ReadInt32(s, wt, &ignored));
    }
    if (tag == 2) {
      FeatureStateMappingMessage ignored;
      return Result(ReadMessage(s, wt, [&](pb_istream_t* sub) { return DecodeStateMapping(sub, &ignored); }));
    }
    if (tag == 3) {
      return Result(ReadMessage(s, wt, [](pb_istream_t* sub) {
        return ForEachFieldRequiring(sub, Bit(1), [&](pb_istream_t* s2, uint32_t t2, pb_wire_type_t w2) {
          if (t2 == 1) {
            int32_t ignored = 0;
            return Result(ReadInt32(s2, w2, &ignored));
          }
          if (t2 == 2) return Result(feature_wire::SkipMessage(s2, w2));
          return Field::kUnknown;
        });
      }));
    }
    return Field::kUnknown;
  });
}

// The order of the two levels is not checked here, so a range with start above end decodes
// successfully and reaches the consumer as it is.
bool DecodeLevelRange(pb_istream_t* stream, int32_t* start, int32_t* end) {
  return ForEachFieldRequiring(stream, Bit(1) | Bit(2), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    if (tag != 1 && tag != 2) return Field::kUnknown;
    return Result(ReadInt32(s, wt, tag == 1 ? start : end));
  });
}

bool DecodeRecordEntry(pb_istream_t* stream, FeatureRecordEntryMessage* out) {
  return ForEachFieldRequiring(stream, Bit(1), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    if (tag == 1) {
      return Result(
          ReadMessage(s, wt, [&](pb_istream_t* sub) { return DecodeLevelRange(sub, &out->start, &out->end); }));
    }
    if (tag == 2) return Result(feature_wire::ReadBytes(s, wt, &out->bytes, &out->size));
    // The inline record is not used; its wire form is still checked.
    if (tag == 3) return Result(feature_wire::SkipMessage(s, wt));
    return Field::kUnknown;
  });
}

bool DecodeRecordList(pb_istream_t* stream, FeatureRecordListMessage* out) {
  return ForEachFieldRequiring(stream, Bit(1), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    if (tag == 1) {
      return Result(ReadInt32(s, wt, &out->id));
    }
    if (tag == 2) {
      // The element is appended first so that the nested decoder can fill it in place. If that
      // decoder fails, a half-filled element stays behind until DecodeProfileSet resets the whole
      // message.
      out->entries.emplace_back();
      return Result(
          ReadMessage(s, wt, [&](pb_istream_t* sub) { return DecodeRecordEntry(sub, &out->entries.back()); }));
    }
    return Field::kUnknown;
  });
}

bool DecodeFeatureEntry(pb_istream_t* stream, FeatureProfileEntryMessage* out) {
  return ForEachFieldRequiring(stream, Bit(1), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    switch (tag) {
      case 1:
        return Result(feature_wire::ReadUint32(s, wt, &out->featureType));
      case 2:
        out->mappings.emplace_back();
        return Result(
            ReadMessage(s, wt, [&](pb_istream_t* sub) { return DecodeStateMapping(sub, &out->mappings.back()); }));
      case 3:
        // Lets a consumer tell a default id sent as 0 from one that was not sent, since defaultId
        // is 0 in both cases.
        out->hasDefaultId = true;
        return Result(ReadInt32(s, wt, &out->defaultId));
      case 4:
        out->recordLists.emplace_back();
        return Result(
            ReadMessage(s, wt, [&](pb_istream_t* sub) { return DecodeRecordList(sub, &out->recordLists.back()); }));
      default:
        return Field::kUnknown;
    }
  });
}

bool DecodeGlobalParams(pb_istream_t* stream, FeatureProfileMessage* out) {
  // Set even when the message is empty, so a consumer must still look at the hasGlobal flag of a
  // value; an unsent one reads as 0.
  out->hasGlobalParams = true;
  return ForEachField(stream, [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    if (tag < 1 || tag > kGlobalParamCount) return Field::kUnknown;
    // Tags start at 1 and slots at 0: a float with tag 3 sets hasGlobal[2] and global[2].
    out->hasGlobal[tag - 1] = true;
    return Result(feature_wire::ReadFloat(s, wt, &out->global[tag - 1]));
  });
}

bool DecodeExtra(pb_istream_t* stream, FeatureProfileMessage* out) {
  return ForEachField(stream, [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    if (tag == 1) return Result(feature_wire::ReadString(s, wt, nullptr));
    if (tag == 2) return Result(ReadMessage(s, wt, [&](pb_istream_t* sub) { return DecodeGlobalParams(sub, out); }));
    return Field::kUnknown;
  });
}

bool DecodeProfileSet(const uint8_t* buffer, size_t size, FeatureProfileMessage* out) {
  *out = FeatureProfileMessage();
  pb_istream_t stream = pb_istream_from_buffer(buffer, size);
  const bool ok = ForEachFieldRequiring(&stream, Bit(1), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    switch (tag) {
      case 1:
        return Result(ReadMessage(s, wt, DecodeHeader));
      case 2:
        out->entries.emplace_back();
        return Result(
            ReadMessage(s, wt, [&](pb_istream_t* sub) { return DecodeFeatureEntry(sub, &out->entries.back()); }));
      case 3:
        return Result(feature_wire::SkipMessage(s, wt));
      case 4:
        return Result(feature_wire::ReadString(s, wt, nullptr));
      case 5:
        return Result(ReadMessage(s, wt, [&](pb_istream_t* sub) { return DecodeExtra(sub, out); }));
      default:
        return Field::kUnknown;
    }
  });
  // Entries decoded before the error are thrown away, so a caller does not see a partial profile.
  if (!ok) {
    *out = FeatureProfileMessage();
    return false;
  }
  return true;
}

}  // namespace

bool DecodeFeatureProfile(const uint8_t* buffer, size_t size, FeatureProfileMessage* out) {
  if (buffer == nullptr || size == 0 || out == nullptr) return false;
  // The full size is tried first, so a message whose own data ends in two zero bytes is not cut
  // short.
  if (DecodeProfileSet(buffer, size, out)) return true;
  // The style loader hands a host's resource over with two zero bytes
  // appended when its own last byte is not 0. A buffer of that shape that
  // does not decode whole is read without them (no field starts with a
  // zero byte, so they cannot complete a message).
  const bool padded = size > kHostPaddingBytes && buffer[size - 1] == 0 && buffer[size - 2] == 0 &&
                      buffer[size - kHostPaddingBytes - 1] != 0;
  // Ten bytes ending in 0x41, 0, 0 are retried as eight. With three trailing zeros there is no
  // second try, and the message stays empty from the first one.
  return padded && DecodeProfileSet(buffer, size - kHostPaddingBytes, out);
}

}  // namespace maco
