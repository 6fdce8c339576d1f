/*
 * Decodes a scene record file with nanopb into a tree whose message structs hold slots pointing to
 * lists of values. Decode first scans the bytes for varints too wide for their fields, then runs
 * pb_decode, which hands callback fields to smartmap_pb_field; this picks a decoder by field type,
 * and the fields of nested messages come back through the same callback. A thread-local Context
 * carries the tree, the input range, the depth and the first failure. Text values are views into
 * the input, so the input must live as long as they are read.
 */
#include "smartmap/records/scene_record_decoder.h"

#include <limits.h>
#include <pb_common.h>
#include <pb_decode.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>

namespace smartmap {

struct SceneRecordTree::Context {
  SceneRecordTree* tree = nullptr;
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  int depth = 0;
  const char* failure = nullptr;

  // Whether the stream reads the file's own bytes (a length-delimited
  // field); a scalar wire type hands the callback a copy on nanopb's stack.
  bool readsFile(const pb_istream_t* stream) const {
    // For a stream made from a buffer, nanopb keeps the read position in `state`. Comparing
    // bytes_left with the distance to the end also turns down a range that starts inside the file
    // but runs past it.
    const uint8_t* at = static_cast<const uint8_t*>(stream->state);
    return at >= begin && at <= end && stream->bytes_left <= static_cast<size_t>(end - at);
  }

  bool charge(size_t bytes) {
    // Written as a subtraction so that a huge `bytes` cannot wrap a sum. The right side does not
    // drop below zero, because m_storageBytes grows only after this test.
    if (bytes > SceneRecordLimits::kMaxStorageBytes - tree->m_storageBytes) {
      failure = "decode storage cap";
      return false;
    }
    tree->m_storageBytes += bytes;
    return true;
  }

  // Makes the value list when the field is first seen and reuses it for later occurrences. The
  // slot keeps the bare address, so m_values must not move its elements when it grows.
  SceneRecordValues* valuesOf(smartmap_pb_slot* slot) {
    if (slot->values != nullptr) return static_cast<SceneRecordValues*>(slot->values);
    if (!charge(sizeof(SceneRecordValues))) return nullptr;
    tree->m_values.emplace_back();
    slot->values = &tree->m_values.back();
    return &tree->m_values.back();
  }

  // Zeroed room for a message struct: carved from the tree's current
  // chunk (a large struct gets a block of its own).
  void* block(size_t bytes) {
    // Rounds up to a multiple of 16, so 40 becomes 48 and the next struct carved from the chunk
    // stays aligned.
    bytes = (bytes + kBlockAlign - 1) & ~(kBlockAlign - 1);
    if (!charge(bytes)) return nullptr;
    if (bytes > kChunkBytes / 4) {
      tree->m_blocks.push_back(std::make_unique<uint8_t[]>(bytes));
      return tree->m_blocks.back().get();
    }
    // The rest of the old chunk is given up; the chunk stays owned by m_blocks, with the structs
    // already in it. make_unique zeroes the array, and the slots rely on that to start out null.
    if (tree->m_chunkLeft < bytes) {
      tree->m_blocks.push_back(std::make_unique<uint8_t[]>(kChunkBytes));
      tree->m_chunkAt = tree->m_blocks.back().get();
      tree->m_chunkLeft = kChunkBytes;
    }
    void* at = tree->m_chunkAt;
    tree->m_chunkAt += bytes;
    tree->m_chunkLeft -= bytes;
    return at;
  }

  // Below the C allocator's mapping threshold, so that chunks come from the
  // heap rather than fresh pages of their own.
  static constexpr size_t kChunkBytes = size_t{64} << 10;
  static constexpr size_t kBlockAlign = 16;

  // Room for one more value of a field holding `count` values.
  bool roomFor(size_t count, size_t valueBytes) {
    if (count >= SceneRecordLimits::kMaxRepeatedCount) {
      failure = "repeated count cap";
      return false;
    }
    return charge(valueBytes);
  }
};

namespace {

// The callback's arguments have no place for the decode's state, so Decode sets this pointer
// around pb_decode on the same thread.
thread_local SceneRecordTree::Context* t_context = nullptr;

// The struct size of a message by its descriptor (a callback field knows
// only its slot's size); 0 for a descriptor of another schema.
size_t MessageBytes(const pb_msgdesc_t* descriptor) {
  static const std::unordered_map<const pb_msgdesc_t*, size_t> kSizes = {
#define SCENE_RECORD_MESSAGE(name) {&smartmap_rec_##name##_msg, sizeof(smartmap_rec_##name)},
#include "smartmap/records/scene_record_messages.inc"
#undef SCENE_RECORD_MESSAGE
  };
  auto found = kSizes.find(descriptor);
  return found != kSizes.end() ? found->second : 0;
}

bool Fail(SceneRecordTree::Context* context, const char* reason) {
  // The innermost reason is set first and kept while the outer levels fail in turn.
  if (context->failure == nullptr) context->failure = reason;
  return false;
}

bool DecodeText(SceneRecordTree::Context* context, pb_istream_t* stream, const pb_field_t* field,
                SceneRecordValues* values) {
  if (!context->readsFile(stream)) return Fail(context, "wrong wire type");
  size_t length = stream->bytes_left;
  if (length > SceneRecordLimits::kMaxFieldBytes) return Fail(context, "field bytes cap");
  // Taken before pb_read, which moves `state` on. The null buffer makes pb_read skip the bytes, so
  // the text is not copied.
  std::string_view text(static_cast<const char*>(stream->state), length);
  if (!pb_read(stream, nullptr, length)) return false;
  if (PB_HTYPE(field->type) != PB_HTYPE_REPEATED) {
    // A field that is not repeated keeps just its last occurrence, as is usual in protobuf.
    values->texts.assign(1, text);
    return true;
  }
  if (!context->roomFor(values->texts.size(), sizeof(std::string_view))) return false;
  values->texts.push_back(text);
  return true;
}

bool DecodeMessage(SceneRecordTree::Context* context, pb_istream_t* stream, const pb_field_t* field,
                   SceneRecordValues* values) {
  if (!context->readsFile(stream)) return Fail(context, "wrong wire type");
  if (context->depth >= SceneRecordLimits::kMaxDepth) return Fail(context, "nesting cap");
  if (!context->roomFor(values->messages.size(), sizeof(void*))) return false;
  size_t bytes = MessageBytes(field->submsg_desc);
  if (bytes == 0) return Fail(context, "unknown message");
  void* message = context->block(bytes);
  if (message == nullptr) return false;
  ++context->depth;
  bool decoded = pb_decode(stream, field->submsg_desc, message);
  --context->depth;
  if (!decoded) return false;
  // Added only after a full decode, so a half-read message is not listed; its room stays with the
  // tree until Release.
  values->messages.push_back(message);
  return true;
}

// One or more varints (packed values arrive in one call).
bool DecodeIntegers(SceneRecordTree::Context* context, pb_istream_t* stream, const pb_field_t* field,
                    SceneRecordValues* values) {
  // A single value arrives as a stream of its own and ends the loop after one turn; a packed field
  // goes on to the end of its bytes.
  do {
    int64_t value = 0;
    if (PB_LTYPE(field->type) == PB_LTYPE_SVARINT) {
      if (!pb_decode_svarint(stream, &value)) return false;
    } else {
      uint64_t raw = 0;
      if (!pb_decode_varint(stream, &raw)) return false;
      value = static_cast<int64_t>(raw);
      if (field->data_size == sizeof(int32_t)) {
        bool fits =
            PB_LTYPE(field->type) == PB_LTYPE_UVARINT ? raw <= UINT32_MAX : (value >= INT32_MIN && value <= INT32_MAX);
        if (!fits) return Fail(context, "integer too large");
      }
    }
    if (!context->roomFor(values->integers.size(), sizeof(int64_t))) return false;
    values->integers.push_back(value);
  } while (stream->bytes_left > 0);
  return true;
}

// Floats and doubles (the record format has no other fixed-width field).
bool DecodeReals(SceneRecordTree::Context* context, pb_istream_t* stream, const pb_field_t* field,
                 SceneRecordValues* values) {
  do {
    double value = 0.0;
    if (PB_LTYPE(field->type) == PB_LTYPE_FIXED32) {
      float single = 0.0f;
      if (!pb_decode_fixed32(stream, &single)) return false;
      value = single;
    } else {
      if (!pb_decode_fixed64(stream, &value)) return false;
    }
    if (!context->roomFor(values->reals.size(), sizeof(double))) return false;
    values->reals.push_back(value);
  } while (stream->bytes_left > 0);
  return true;
}

// The largest message struct of the schema.
size_t LargestMessageBytes() {
  size_t largest = 0;
#define SCENE_RECORD_MESSAGE(name) largest = std::max(largest, sizeof(smartmap_rec_##name));
#include "smartmap/records/scene_record_messages.inc"
#undef SCENE_RECORD_MESSAGE
  return largest;
}

// Whether every varint of a 32-bit field of the message in `stream` fits
// its width (nanopb keeps only the low 32 bits of a wider value). Callback
// fields check their own values while they decode; bytes that do not parse
// are left to the decode, which refuses them.
bool VarintsFitTheirFields(pb_istream_t* stream, const pb_msgdesc_t* descriptor, int depth) {
  // The scan recurses for each nested message, so this limit bounds its stack use.
  if (depth > SceneRecordLimits::kMaxDepth) return false;
  // The iterator only computes field addresses in a struct of the message;
  // nothing is read or written through them.
  static const std::vector<uint8_t> scratch(LargestMessageBytes(), 0);
  pb_field_iter_t field;
  if (!pb_field_iter_begin(&field, descriptor, const_cast<uint8_t*>(scratch.data()))) return true;
  while (stream->bytes_left > 0) {
    pb_wire_type_t wire = PB_WT_VARINT;
    uint32_t tag = 0;
    bool eof = false;
    if (!pb_decode_tag(stream, &wire, &tag, &eof)) return true;
    const bool known = pb_field_iter_find(&field, tag);
    const pb_type_t ltype = known ? PB_LTYPE(field.type) : 0;
    if (known && PB_ATYPE(field.type) == PB_ATYPE_STATIC && wire == PB_WT_VARINT &&
        (ltype == PB_LTYPE_VARINT || ltype == PB_LTYPE_UVARINT) && field.data_size == sizeof(int32_t)) {
      uint64_t raw = 0;
      if (!pb_decode_varint(stream, &raw)) return true;
      const int64_t value = static_cast<int64_t>(raw);
      // An int32 of -1 is sent as a ten-byte varint that reads back as -1 and fits. A uint32 field
      // sent 4294967296 does not: the low 32 bits alone would be 0.
      const bool fits = ltype == PB_LTYPE_UVARINT ? raw <= UINT32_MAX : (value >= INT32_MIN && value <= INT32_MAX);
      if (!fits) return false;
      continue;
    }
    // The storage kind is not tested here, so messages held in slots are scanned as well as
    // embedded ones.
    if (known && wire == PB_WT_STRING && (ltype == PB_LTYPE_SUBMESSAGE || ltype == PB_LTYPE_SUBMSG_W_CB)) {
      pb_istream_t inner;
      if (!pb_make_string_substream(stream, &inner)) return true;
      const bool fits = VarintsFitTheirFields(&inner, field.submsg_desc, depth + 1);
      // Closing carries the parent stream past the nested message; without it the next tag would
      // be read from inside that message.
      if (!pb_close_string_substream(stream, &inner)) return true;
      if (!fits) return false;
      continue;
    }
    if (!pb_skip_field(stream, wire)) return true;
  }
  return true;
}

// A field that was not seen reads as one shared empty record, so the accessors below need no null
// test.
const SceneRecordValues& ValuesOf(const smartmap_pb_slot& slot) {
  static const SceneRecordValues kEmpty;
  return slot.values != nullptr ? *static_cast<const SceneRecordValues*>(slot.values) : kEmpty;
}

}  // namespace

extern "C" bool smartmap_pb_field(pb_istream_t* stream, pb_ostream_t* ostream, const pb_field_t* field) {
  SceneRecordTree::Context* context = t_context;
  // Only decoding goes through the field callback.
  if (context == nullptr || stream == nullptr || ostream != nullptr) return false;
  SceneRecordValues* values = context->valuesOf(static_cast<smartmap_pb_slot*>(field->pData));
  if (values == nullptr) return false;
  switch (PB_LTYPE(field->type)) {
    case PB_LTYPE_STRING:
    case PB_LTYPE_BYTES:
      return DecodeText(context, stream, field, values);
    case PB_LTYPE_SUBMESSAGE:
    case PB_LTYPE_SUBMSG_W_CB:
      return DecodeMessage(context, stream, field, values);
    case PB_LTYPE_BOOL:
    case PB_LTYPE_VARINT:
    case PB_LTYPE_UVARINT:
    case PB_LTYPE_SVARINT:
      return DecodeIntegers(context, stream, field, values);
    case PB_LTYPE_FIXED32:
    case PB_LTYPE_FIXED64:
      return DecodeReals(context, stream, field, values);
    default:
      return Fail(context, "unexpected field type");
  }
}

SceneRecordTree::SceneRecordTree() = default;
SceneRecordTree::~SceneRecordTree() = default;

// Ends the life of the structs, lists and references got from the tree. The chunk pointer is reset
// with the blocks, or the next block() would carve from freed memory.
void SceneRecordTree::Release() {
  m_file.reset();
  m_values.clear();
  m_blocks.clear();
  m_chunkAt = nullptr;
  m_chunkLeft = 0;
  m_storageBytes = 0;
}

// An earlier result is dropped first in any case. On failure the tree is left empty and `error`,
// if given, gets the reason; on success `error` is untouched.
bool SceneRecordTree::Decode(const uint8_t* data, size_t length, std::string* error) {
  Release();
  auto fail = [&](const char* reason) {
    if (error != nullptr) *error = reason != nullptr ? reason : "decode failed";
    Release();
    return false;
  };
  if (data == nullptr) return fail("no data");
  if (length > SceneRecordLimits::kMaxFileBytes) return fail("file size cap");
  Context context;
  context.tree = this;
  context.begin = data;
  context.end = data + length;
  m_file = std::make_unique<KmlProtoFile>();
  if (!context.charge(sizeof(KmlProtoFile))) return fail(context.failure);
  pb_istream_t check = pb_istream_from_buffer(data, length);
  if (!VarintsFitTheirFields(&check, smartmap_rec_KmlProtoFile_fields, 0)) return fail("integer too large");
  SceneRecordTree::Context* outer = t_context;
  t_context = &context;
  pb_istream_t stream = pb_istream_from_buffer(data, length);
  bool decoded = pb_decode(&stream, smartmap_rec_KmlProtoFile_fields, m_file.get());
  // The former context is put back on both outcomes, so no pointer to this stack object is left
  // behind.
  t_context = outer;
  if (!decoded) return fail(context.failure != nullptr ? context.failure : PB_GET_ERROR(&stream));
  return true;
}

// Absent and empty text both give an empty view; RecordHas tells them apart, since the slot is
// filled as soon as the field is seen.
std::string_view RecordText(const smartmap_pb_slot& slot) {
  const SceneRecordValues& values = ValuesOf(slot);
  return values.texts.empty() ? std::string_view() : values.texts.back();
}

std::string RecordString(const smartmap_pb_slot& slot) { return std::string(RecordText(slot)); }

bool RecordHas(const smartmap_pb_slot& slot) { return slot.values != nullptr; }

// The reference must not be used after the next Decode or Release of the tree.
const std::vector<int64_t>& RecordIntegers(const smartmap_pb_slot& slot) { return ValuesOf(slot).integers; }
const std::vector<double>& RecordReals(const smartmap_pb_slot& slot) { return ValuesOf(slot).reals; }
const std::vector<std::string_view>& RecordTexts(const smartmap_pb_slot& slot) { return ValuesOf(slot).texts; }

}  // namespace smartmap
