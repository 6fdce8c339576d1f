// Small helpers over nanopb's stream decoding for the hand-walked messages
// of the feature profiles: every known field has its wire type checked,
// sub-messages must be consumed exactly, unknown fields are skipped, and
// required fields are tracked by a bit per tag.
#pragma once

#include <pb_decode.h>
#include <stdint.h>
#include <string.h>

#include <string>

namespace maco {
namespace feature_wire {

// Answer of a field visitor.
enum class Field { kHandled, kUnknown, kFailed };

// Bit of a tag in a required-field mask (tags 1..63).
inline uint64_t Bit(uint32_t tag) { return tag < 64 ? (uint64_t{1} << tag) : 0; }

// Calls visit(stream, tag, wireType) for every field until the end of the
// stream; unknown fields are skipped. False on a wire error or when the
// visitor fails.
template <typename Visit>
bool ForEachField(pb_istream_t* stream, Visit&& visit) {
  while (stream->bytes_left > 0) {
    pb_wire_type_t wireType;
    uint32_t tag = 0;
    bool eof = false;
    if (!pb_decode_tag(stream, &wireType, &tag, &eof)) return false;
    if (eof) break;
    if (tag == 0) return false;
    const Field answer = visit(stream, tag, wireType);
    if (answer == Field::kFailed) return false;
    if (answer == Field::kUnknown && !pb_skip_field(stream, wireType)) return false;
  }
  return true;
}

inline bool ReadVarint(pb_istream_t* stream, pb_wire_type_t wireType, uint64_t* value) {
  return wireType == PB_WT_VARINT && pb_decode_varint(stream, value);
}

inline bool ReadInt32(pb_istream_t* stream, pb_wire_type_t wireType, int32_t* value) {
  uint64_t raw = 0;
  if (!ReadVarint(stream, wireType, &raw)) return false;
  *value = static_cast<int32_t>(static_cast<uint32_t>(raw));
  return true;
}

inline bool ReadUint32(pb_istream_t* stream, pb_wire_type_t wireType, uint32_t* value) {
  uint64_t raw = 0;
  if (!ReadVarint(stream, wireType, &raw)) return false;
  *value = static_cast<uint32_t>(raw);
  return true;
}

inline bool ReadBool(pb_istream_t* stream, pb_wire_type_t wireType, uint8_t* value) {
  uint64_t raw = 0;
  if (!ReadVarint(stream, wireType, &raw)) return false;
  *value = raw != 0 ? 1 : 0;
  return true;
}

inline bool ReadFloat(pb_istream_t* stream, pb_wire_type_t wireType, float* value) {
  if (wireType != PB_WT_32BIT) return false;
  uint32_t bits = 0;
  if (!pb_decode_fixed32(stream, &bits)) return false;
  memcpy(value, &bits, sizeof bits);
  return true;
}

// A length-delimited field handed over as its bytes (pointing into the
// stream's buffer, which must be a memory buffer).
inline bool ReadBytes(pb_istream_t* stream, pb_wire_type_t wireType, const uint8_t** bytes, size_t* size) {
  if (wireType != PB_WT_STRING) return false;
  uint32_t length = 0;
  if (!pb_decode_varint32(stream, &length)) return false;
  if (length > stream->bytes_left) return false;
  *bytes = static_cast<const uint8_t*>(stream->state);
  *size = length;
  return pb_read(stream, nullptr, length);
}

inline bool ReadString(pb_istream_t* stream, pb_wire_type_t wireType, std::string* text) {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!ReadBytes(stream, wireType, &bytes, &size)) return false;
  if (text != nullptr) text->assign(reinterpret_cast<const char*>(bytes), size);
  return true;
}

// Decodes a sub-message with decode(substream); the sub-message must be
// consumed exactly.
template <typename Decode>
bool ReadMessage(pb_istream_t* stream, pb_wire_type_t wireType, Decode&& decode) {
  if (wireType != PB_WT_STRING) return false;
  pb_istream_t sub;
  if (!pb_make_string_substream(stream, &sub)) return false;
  const bool ok = decode(&sub) && sub.bytes_left == 0;
  if (!pb_close_string_substream(stream, &sub)) return false;
  return ok;
}

// A sub-message whose fields are all skipped (still checked for wire errors).
inline bool SkipMessage(pb_istream_t* stream, pb_wire_type_t wireType) {
  return ReadMessage(stream, wireType, [](pb_istream_t* sub) {
    return ForEachField(sub, [](pb_istream_t*, uint32_t, pb_wire_type_t) { return Field::kUnknown; });
  });
}

inline Field Result(bool ok) { return ok ? Field::kHandled : Field::kFailed; }

// True when every tag of `required` was seen.
inline bool HasAll(uint64_t seen, uint64_t required) { return (seen & required) == required; }

// ForEachField that also checks the required fields: true when the stream
// decodes and every tag of `required` was handled by the visitor.
template <typename Visit>
bool ForEachFieldRequiring(pb_istream_t* stream, uint64_t required, Visit&& visit) {
  uint64_t seen = 0;
  const bool ok = ForEachField(stream, [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wireType) {
    const Field answer = visit(s, tag, wireType);
    if (answer == Field::kHandled) seen |= Bit(tag);
    return answer;
  });
  return ok && HasAll(seen, required);
}

// Mask of tags first..last.
inline uint64_t Tags(uint32_t first, uint32_t last) {
  uint64_t mask = 0;
  for (uint32_t tag = first; tag <= last; ++tag) mask |= Bit(tag);
  return mask;
}

}  // namespace feature_wire
}  // namespace maco
