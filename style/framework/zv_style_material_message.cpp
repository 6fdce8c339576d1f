/*
 * Checks a whole material file against static tables of field rules and copies out its material
 * entries. Walk reads one message field by field and WalkField checks one field, calling Walk
 * again for a nested message. DecodeStyleMaterialFile makes two passes: the first checks the
 * entire file and remembers where each material lies, the second reads the name and id out of
 * those bytes. The remembered positions point into the caller's buffer, so it must stay unchanged
 * until the decoding returns.
 */
#include "style/framework/zv_style_material_message.h"

#include <pb_decode.h>

#include <string>

namespace style_framework {

namespace {

enum class Kind { kVarint, kDouble, kString, kMessage };

struct MessageSpec;

// One rule of a message table. WalkField dereferences message for a kMessage field without a
// check, so it must be set there; the other kinds leave it null.
struct FieldSpec {
  uint32_t tag;
  Kind kind;
  bool required;
  const MessageSpec* message;  // for kMessage
};

// A message: its fields, each with its rule.
struct MessageSpec {
  const FieldSpec* fields;
  size_t count;
  const FieldSpec* begin() const { return fields; }
  const FieldSpec* end() const { return fields + count; }
};

// N is deduced from the array, so a table's count follows its rows. The result keeps a pointer to
// the array, which therefore needs static storage.
template <size_t N>
constexpr MessageSpec Spec(const FieldSpec (&fields)[N]) {
  return MessageSpec{fields, N};
}

constexpr bool kRequired = true;
constexpr bool kOptional = false;
// More fields than a message of this file has.
constexpr uint32_t kMaxTag = 63;

// With no rules, Walk skips each field by its wire type and requires none, so an empty payload
// passes as well. Against kThreeInts an empty payload fails, because fields 1 to 3 are missing.
const MessageSpec kEmpty{nullptr, 0};
const FieldSpec kThreeIntsFields[] = {{1, Kind::kVarint, kRequired, nullptr},
                                      {2, Kind::kVarint, kRequired, nullptr},
                                      {3, Kind::kVarint, kRequired, nullptr}};
const MessageSpec kThreeInts = Spec(kThreeIntsFields);
const FieldSpec kFourDoublesFields[] = {{1, Kind::kDouble, kRequired, nullptr},
                                        {2, Kind::kDouble, kRequired, nullptr},
                                        {3, Kind::kDouble, kRequired, nullptr},
                                        {4, Kind::kDouble, kRequired, nullptr}};
const MessageSpec kFourDoubles = Spec(kFourDoublesFields);
const FieldSpec kLightFields[] = {{1, Kind::kDouble, kOptional, nullptr},
                                  {2, Kind::kDouble, kOptional, nullptr},
                                  {3, Kind::kMessage, kOptional, &kThreeInts},
                                  {4, Kind::kVarint, kOptional, nullptr}};
const MessageSpec kLight = Spec(kLightFields);
const FieldSpec kMaterialFields[] = {{1, Kind::kString, kRequired, nullptr},  {2, Kind::kString, kRequired, nullptr},
                                     {3, Kind::kVarint, kOptional, nullptr},  {4, Kind::kVarint, kOptional, nullptr},
                                     {5, Kind::kMessage, kOptional, &kEmpty}, {6, Kind::kVarint, kRequired, nullptr},
                                     {7, Kind::kVarint, kRequired, nullptr}};
const MessageSpec kMaterial = Spec(kMaterialFields);
const FieldSpec kField2Fields[] = {{1, Kind::kString, kRequired, nullptr}, {2, Kind::kVarint, kOptional, nullptr},
                                   {3, Kind::kVarint, kOptional, nullptr}, {4, Kind::kVarint, kOptional, nullptr},
                                   {5, Kind::kVarint, kOptional, nullptr}, {6, Kind::kVarint, kOptional, nullptr}};
const MessageSpec kField2 = Spec(kField2Fields);
const FieldSpec kField3Fields[] = {
    {1, Kind::kString, kRequired, nullptr},        {2, Kind::kVarint, kRequired, nullptr},
    {3, Kind::kDouble, kRequired, nullptr},        {4, Kind::kDouble, kRequired, nullptr},
    {5, Kind::kMessage, kRequired, &kFourDoubles}, {6, Kind::kMessage, kRequired, &kLight},
    {7, Kind::kMessage, kRequired, &kLight},       {8, Kind::kString, kOptional, nullptr},
    {9, Kind::kVarint, kOptional, nullptr}};
const MessageSpec kField3 = Spec(kField3Fields);
const FieldSpec kField5Fields[] = {{1, Kind::kString, kRequired, nullptr},
                                   {2, Kind::kString, kRequired, nullptr},
                                   {3, Kind::kVarint, kOptional, nullptr}};
const MessageSpec kField5 = Spec(kField5Fields);
const FieldSpec kField6Fields[] = {{1, Kind::kDouble, kRequired, nullptr},
                                   {2, Kind::kDouble, kRequired, nullptr},
                                   {3, Kind::kVarint, kOptional, nullptr}};
const MessageSpec kField6 = Spec(kField6Fields);
const FieldSpec kField7Fields[] = {{1, Kind::kVarint, kRequired, nullptr},
                                   {2, Kind::kString, kRequired, nullptr},
                                   {3, Kind::kVarint, kOptional, nullptr}};
const MessageSpec kField7 = Spec(kField7Fields);
const FieldSpec kField8Fields[] = {{1, Kind::kVarint, kRequired, nullptr}, {2, Kind::kVarint, kOptional, nullptr},
                                   {3, Kind::kVarint, kOptional, nullptr}, {4, Kind::kVarint, kOptional, nullptr},
                                   {5, Kind::kVarint, kOptional, nullptr}, {6, Kind::kVarint, kOptional, nullptr},
                                   {7, Kind::kVarint, kOptional, nullptr}};
const MessageSpec kField8 = Spec(kField8Fields);
const FieldSpec kFileFields[] = {{1, Kind::kMessage, kOptional, &kMaterial}, {2, Kind::kMessage, kOptional, &kField2},
                                 {3, Kind::kMessage, kOptional, &kField3},   {4, Kind::kString, kOptional, nullptr},
                                 {5, Kind::kMessage, kOptional, &kField5},   {6, Kind::kMessage, kOptional, &kField6},
                                 {7, Kind::kMessage, kOptional, &kField7},   {8, Kind::kMessage, kOptional, &kField8}};
const MessageSpec kFile = Spec(kFileFields);

// What a visitor of one field sees: the field's tag, its varint value (for
// varints) and its bytes (for strings and messages).
struct FieldValue {
  uint32_t tag = 0;
  uint64_t varint = 0;
  // Points into the buffer being decoded and is not a copy: valid only as long as that buffer.
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

// Declared ahead because Walk and WalkField call each other. The recursion is bounded by the
// tables, not by the input: the deepest chain is kFile, kField3, kLight, kThreeInts.
template <typename Visit>
bool Walk(pb_istream_t* stream, const MessageSpec& spec, int32_t depth, Visit&& visit);

bool WalkField(pb_istream_t* stream, pb_wire_type_t wireType, const FieldSpec& field, int32_t depth,
               FieldValue* value) {
  switch (field.kind) {
    case Kind::kVarint:
      return wireType == PB_WT_VARINT && pb_decode_varint(stream, &value->varint);
    case Kind::kDouble: {
      uint64_t bits = 0;
      // Doubles are checked for their wire type and completeness, then dropped; a visitor sees
      // such a field with varint 0 and no bytes.
      return wireType == PB_WT_64BIT && pb_decode_fixed64(stream, &bits);
    }
    case Kind::kString:
    case Kind::kMessage: {
      if (wireType != PB_WT_STRING) return false;
      pb_istream_t sub;
      if (!pb_make_string_substream(stream, &sub)) return false;
      // For a stream made from a buffer, state is the current read position. Start and size must
      // be taken here, before the walk or the read below uses up the substream.
      value->bytes = static_cast<const uint8_t*>(sub.state);
      value->size = sub.bytes_left;
      bool ok = true;
      if (field.kind == Kind::kMessage) {
        // A nested message is checked by its own rules, but its fields are not shown to the outer
        // visitor. Whoever needs them walks the bytes again, as DecodeMaterial does.
        ok = Walk(&sub, *field.message, depth + 1, [](const FieldValue&) {});
      } else {
        ok = pb_read(&sub, nullptr, sub.bytes_left);
      }
      // Closing moves the parent stream past the payload; without it the parent would read the
      // payload as its own next field.
      if (!pb_close_string_substream(stream, &sub)) return false;
      return ok;
    }
  }
  return false;
}

template <typename Visit>
bool Walk(pb_istream_t* stream, const MessageSpec& spec, int32_t depth, Visit&& visit) {
  // One bit per tag met. For kMaterial the required tags 1, 2, 6 and 7 make the mask 2 + 4 + 64 +
  // 128 = 198; a material with only 1, 2 and 7 reaches 134, lacks bit 6 and is rejected below.
  uint64_t seen = 0;
  while (stream->bytes_left > 0) {
    pb_wire_type_t wireType;
    uint32_t tag = 0;
    bool eof = false;
    if (!pb_decode_tag(stream, &wireType, &tag, &eof)) return false;
    if (eof) break;
    if (tag == 0) return false;
    const FieldSpec* field = nullptr;
    for (const FieldSpec& f : spec) {
      if (f.tag == tag) field = &f;
    }
    if (field == nullptr) {
      // A field number the table does not know is not an error: it is stepped over, so files with
      // additional fields still decode.
      if (!pb_skip_field(stream, wireType)) return false;
      continue;
    }
    FieldValue value;
    value.tag = tag;
    if (!WalkField(stream, wireType, *field, depth, &value)) return false;
    if (tag <= kMaxTag) seen |= uint64_t{1} << tag;
    // Runs for each occurrence, so a repeated field is visited several times, and a visitor that
    // assigns keeps the last value.
    visit(value);
  }
  for (const FieldSpec& f : spec) {
    if (f.required && (seen & (uint64_t{1} << f.tag)) == 0) return false;
  }
  return true;
}

bool DecodeMaterial(const FieldValue& field, maco::StyleTableEntry* entry) {
  pb_istream_t stream = pb_istream_from_buffer(field.bytes, field.size);
  // The entry keeps the complete encoded material, including the fields not read out here.
  entry->value.assign(reinterpret_cast<const char*>(field.bytes), field.size);
  return Walk(&stream, kMaterial, 1, [entry](const FieldValue& value) {
    if (value.tag == 1) entry->name.assign(reinterpret_cast<const char*>(value.bytes), value.size);
    // A negative int32 is encoded as a 64-bit sign-extended varint, so the low 32 bits restore it:
    // 0xFFFFFFFFFFFFFFFF becomes 0xFFFFFFFF and then -1. Without field 3 the id stays as the new
    // entry has it.
    if (value.tag == 3) entry->id = static_cast<int32_t>(static_cast<uint32_t>(value.varint));
  });
}

}  // namespace

bool DecodeStyleMaterialFile(const uint8_t* data, int32_t length, std::vector<maco::StyleTableEntry>* materials) {
  if (data == nullptr || length < 1 || materials == nullptr) return false;
  // Filled apart from the output, so a failure in any material leaves the caller's vector as it
  // was; success replaces its contents.
  std::vector<maco::StyleTableEntry> decoded;
  std::vector<FieldValue> materialFields;
  pb_istream_t stream = pb_istream_from_buffer(data, static_cast<size_t>(length));
  // Materials are collected, but the other groups are checked too: a bad field in one of them
  // rejects the file. A well-formed file without materials succeeds with an empty result.
  if (!Walk(&stream, kFile, 0, [&](const FieldValue& value) {
        if (value.tag == 1) materialFields.push_back(value);
      })) {
    return false;
  }
  for (const FieldValue& field : materialFields) {
    decoded.emplace_back();
    if (!DecodeMaterial(field, &decoded.back())) return false;
  }
  *materials = std::move(decoded);
  return true;
}

}  // namespace style_framework
