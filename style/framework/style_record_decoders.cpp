/*
 * Turns the serialized bytes of one style entry into a style data object of kind 5, 6, 7 or 8.
 * StyleEntry::decode picks a decoder by kind; the decoder first walks the bytes to bound the
 * repeated elements, then runs the nanopb decode, and a Build function copies the first record of
 * its kind into a new reference-counted object. The copy matters because the decoded message is
 * released on return. Optional fields are copied only when present, so the defaults of the
 * object's class stand for absent ones. Bytes that are refused, do not decode or hold no record of
 * the kind give a null pointer.
 */
#include "style/framework/style_record_decoders.h"

#include <float.h>
#include <math.h>
#include <pb_common.h>
#include <pb_decode.h>

#include <algorithm>

#include "style/framework/style_data_record.pb.h"

namespace veld {

namespace {

constexpr int32_t kKind5 = 5;
constexpr int32_t kKind6 = 6;
constexpr int32_t kKind7 = 7;
constexpr int32_t kKind8 = 8;

constexpr double kRadiansToDegrees = 57.295779513082195;
constexpr double kPercent = 0.01;
constexpr float kFloat14Epsilon = 1e-8f;
// Deeper than any message of style_data_record.proto nests.
constexpr int kMaxNesting = 8;

// ---------------------------------------------------------------------------
// Allocation check

// Every message type of style_data_record.proto: the field iterator reads
// the fields' storage of a message while it walks a descriptor, so the walk
// below hands it a zeroed one that is large enough for any of them.
union AnyStyleDataMessage {
  StyleData_StyleColor color;
  StyleData_StyleText text;
  StyleData_LevelColor level_color;
  StyleData_LightRecord light;
  StyleData_ShapeKind0 shape0;
  StyleData_ShapeKind1 shape1;
  StyleData_ShapeRecord shape;
  StyleData_FloatPair pair;
  StyleData_FloatTriple triple;
  StyleData_ShadowRecord shadow;
  StyleData_StyleRecord5 record5;
  StyleData_StyleRecord6 record6;
  StyleData_StyleRecord7 record7;
  StyleData_Shadow8 shadow8;
  StyleData_StyleRecord8 record8;
  StyleData_StyleDataMessage message;
};
const AnyStyleDataMessage kBlankMessage = {};

// The most elements a packed run of `length` bytes of a scalar field holds.
uint32_t PackedElements(pb_type_t ltype, uint32_t length) {
  // Forty bytes hold 10 fixed32 or 5 fixed64 values, but may hold up to 40 varints, so the varint
  // answer is an upper bound, not the real count.
  if (ltype == PB_LTYPE_FIXED32) return length / 4;
  if (ltype == PB_LTYPE_FIXED64) return length / 8;
  return length;  // varints take a byte at least
}

// Walks the message of `desc` in `stream` without decoding it and answers
// whether its allocated decode stays within the limits: `budget` is what is
// left of kStyleEntryMaxElements, and every element of a repeated field
// anywhere in the message takes one (a packed run as many as it may hold).
// The budget is shared by the whole entry because nanopb merges a repeated
// submessage field's occurrences into one array. Strings need no count:
// nanopb allocates a text only once its bytes are there, and a repeated
// occurrence replaces it. False as well when the framing itself is broken.
bool WithinAllocationLimits(pb_istream_t* stream, const pb_msgdesc_t* desc, int depth, uint32_t* budget) {
  // The entry's outer message is depth 0. The limit bounds the recursion, and so the stack,
  // whatever nesting the bytes claim.
  if (depth > kMaxNesting) return false;
  pb_field_iter_t iter;
  if (!pb_field_iter_begin_const(&iter, desc, &kBlankMessage)) return false;
  while (stream->bytes_left > 0) {
    pb_wire_type_t wire_type;
    uint32_t tag = 0;
    bool eof = false;
    if (!pb_decode_tag(stream, &wire_type, &tag, &eof)) return false;
    // A field the descriptor does not know is stepped over and costs no budget, since the decode
    // stores nothing for it.
    if (!pb_field_iter_find(&iter, tag)) {
      if (!pb_skip_field(stream, wire_type)) return false;
      continue;
    }
    const pb_type_t ltype = PB_LTYPE(iter.type);
    const bool repeated = PB_HTYPE(iter.type) == PB_HTYPE_REPEATED;
    uint32_t elements = 1;
    uint32_t packed_length = 0;
    // A repeated scalar arrives either as one tag per value, counted as 1 each, or as a packed run
    // under a single tag. Strings, bytes and submessages use the same wire type, so the field type
    // has to tell them apart from a run.
    const bool packed = repeated && wire_type == PB_WT_STRING && ltype <= PB_LTYPE_LAST_PACKABLE;
    if (packed) {
      // The length comes from the data, so it is compared with the bytes left before anything is
      // counted or skipped by it.
      if (!pb_decode_varint32(stream, &packed_length) || packed_length > stream->bytes_left) return false;
      elements = PackedElements(ltype, packed_length);
    }
    if (repeated) {
      // Compared before subtracting because the budget is unsigned: with 3 left, a run of 4 is
      // refused here instead of wrapping to a huge budget.
      if (elements > *budget) return false;
      *budget -= elements;
    }
    if (packed) {
      if (!pb_read(stream, nullptr, packed_length)) return false;
    } else if (ltype == PB_LTYPE_SUBMESSAGE || ltype == PB_LTYPE_SUBMSG_W_CB) {
      if (wire_type != PB_WT_STRING) return false;
      pb_istream_t sub;
      // The substream ends where the submessage ends, so the nested walk cannot read into the
      // fields that follow it.
      if (!pb_make_string_substream(stream, &sub)) return false;
      const bool ok = WithinAllocationLimits(&sub, iter.submsg_desc, depth + 1, budget);
      if (!pb_close_string_substream(stream, &sub) || !ok) return false;
    } else if (!pb_skip_field(stream, wire_type)) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Field copies

// A double as a float; finite values beyond the float range become the
// largest float of their sign.
float ToFloat(double value) {
  // 1e39 becomes FLT_MAX; casting it directly would be undefined. Infinities are left to the cast
  // and stay infinite, and NaN fails both comparisons and stays NaN.
  if (value > FLT_MAX && isfinite(value)) return FLT_MAX;
  if (value < -FLT_MAX && isfinite(value)) return -FLT_MAX;
  return static_cast<float>(value);
}

StyleColorPair PairOf(const StyleData_StyleColor& color) {
  StyleColorPair pair;
  pair.argb = color.color;
  pair.has_intensity = color.has_intensity;
  pair.intensity = color.has_intensity ? color.intensity : 0.0f;
  return pair;
}

maco::RgbaColor RgbaOf(const StyleData_StyleColor& color) { return PairOf(color).ToRgba(); }

StyleTextRef TextOf(const StyleData_StyleText& text) {
  StyleTextRef ref;
  // nanopb leaves an absent text null, and assigning a null char pointer to a std::string is
  // undefined. The assignment copies the text, so the reference outlives the message.
  if (text.text != nullptr) ref.text = text.text;
  ref.id = text.id;
  ref.has_value = text.has_value;
  ref.value = text.has_value ? text.value : 0;
  ref.has_flag = text.has_flag;
  ref.flag = text.has_flag && text.flag;
  return ref;
}

vitrel::SmartPtr<StyleLightObject> LightOf(const StyleData_LightRecord& record) {
  vitrel::SmartPtr<StyleLightObject> light = vitrel::MakeSmart<StyleLightObject>();
  // Each absent field keeps the default of StyleLightObject. The object's scale and kind are not
  // filled from the record and stay at 1 and 4.
  if (record.has_value) light->value = ToFloat(record.value);
  if (record.has_color) light->color = PairOf(record.color);
  if (record.has_secondColor) light->second_color = PairOf(record.secondColor);
  if (record.has_float8) light->float8 = ToFloat(record.float8);
  if (record.has_float9) light->float9 = ToFloat(record.float9);
  if (record.has_value10) light->value10 = record.value10;
  return light;
}

// Kind 0 needs its parameters in field 4, kind 1 in field 5; any other
// combination has no shape.
vitrel::SmartPtr<StyleShapeObject> ShapeOf(const StyleData_ShapeRecord& record) {
  if (record.kind == 0 && !record.has_kind0) return nullptr;
  if (record.kind == 1 && !record.has_kind1) return nullptr;
  if (record.kind != 0 && record.kind != 1) return nullptr;
  vitrel::SmartPtr<StyleShapeObject> shape = vitrel::MakeSmart<StyleShapeObject>();
  shape->kind = record.kind;
  shape->mode = record.mode;
  shape->flags = record.flags;
  if (record.kind == 0) {
    shape->value = record.kind0.value;
    shape->size = record.kind0.size;
    shape->has_extra = record.kind0.has_extra;
    shape->extra = record.kind0.has_extra ? record.kind0.extra : 0.0f;
  } else {
    shape->value = record.kind1.value;
    shape->values.assign(record.kind1.values, record.kind1.values + record.kind1.values_count);
  }
  return shape;
}

vitrel::SmartPtr<StyleShadowObject> ShadowOf(const StyleData_ShadowRecord& record) {
  vitrel::SmartPtr<StyleShadowObject> shadow = vitrel::MakeSmart<StyleShadowObject>();
  if (record.has_light) {
    shadow->light = LightOf(record.light);
  } else if (record.has_lightIndex) {
    shadow->light_index = record.lightIndex;
  }
  if (record.has_triple) {
    shadow->has_triple = true;
    // Components fall back one by one: a triple with only x = 2 gives {2, -1, 0.5}. has_triple is
    // set even when all three are absent.
    if (record.triple.has_x) shadow->triple[0] = record.triple.x;
    if (record.triple.has_y) shadow->triple[1] = record.triple.y;
    if (record.triple.has_z) shadow->triple[2] = record.triple.z;
  }
  return shadow;
}

// ---------------------------------------------------------------------------
// Records

vitrel::SmartPtr<StyleDataObject> BuildKind5(const StyleData_StyleRecord5& record) {
  vitrel::SmartPtr<StyleDataKind5> style = vitrel::MakeSmart<StyleDataKind5>();
  style->text = TextOf(record.text);
  style->values.assign(record.values, record.values + record.values_count);
  if (record.has_light) {
    style->light = LightOf(record.light);
  } else if (record.has_lightIndex) {
    style->light_index = record.lightIndex;
  }
  if (record.has_level) style->level = record.level;
  // The cast keeps the low eight bits of a wider integer, so 300 would be stored as 44.
  style->bytes[0] = static_cast<uint8_t>(record.byte0);
  style->bytes[1] = static_cast<uint8_t>(record.byte1);
  // Out-of-range and NaN percentages end inside 0..1; NaN keeps full opacity.
  const double opacity = record.opacity * kPercent;
  // 50 gives 0.5, 150 gives 1 and -20 gives 0. NaN fails both comparisons and therefore reaches
  // the last branch.
  if (opacity <= 0.0) {
    style->opacity = 0.0f;
  } else if (opacity < 1.0) {
    style->opacity = static_cast<float>(opacity);
  } else {
    style->opacity = 1.0f;
  }
  // The presence of the mark alone sets this byte; what the mark holds is not looked at.
  if (record.has_mark) style->bytes[2] = 1;
  if (record.has_byte3) style->bytes[3] = record.byte3 ? 1 : 0;
  // The flags and the pointers below are parallel arrays: entry i of both must name the same
  // field, or a colour would be taken on another field's presence.
  const bool has_extra[4] = {record.has_color10, record.has_color11, record.has_color12, record.has_color13};
  const StyleData_StyleColor* extra[4] = {&record.color10, &record.color11, &record.color12, &record.color13};
  for (int i = 0; i < 4; ++i) {
    if (has_extra[i]) style->extra_colors[i] = PairOf(*extra[i]);
  }
  if (record.has_value14) style->value14 = record.value14;
  // A shape whose kind and parameters do not match comes back null, so a present field can still
  // leave the style without a shape.
  if (record.has_shape) style->shape = ShapeOf(record.shape);
  if (record.has_shadow) style->shadow = ShadowOf(record.shadow);
  if (record.has_color) style->color = PairOf(record.color);
  if (record.has_secondColor) style->second_color = PairOf(record.secondColor);
  if (record.has_float0) style->floats[0] = ToFloat(record.float0);
  if (record.has_float1) style->floats[1] = ToFloat(record.float1);
  if (record.has_float2) style->floats[2] = ToFloat(record.float2);
  if (record.has_float3) style->floats[3] = ToFloat(record.float3);
  if (record.has_flag) style->flag = record.flag;
  style->colors.reserve(record.colors_count);
  for (pb_size_t i = 0; i < record.colors_count; ++i) style->colors.push_back(PairOf(record.colors[i]));
  return style;
}

vitrel::SmartPtr<StyleDataObject> BuildKind6(const StyleData_StyleRecord6& record) {
  vitrel::SmartPtr<StyleDataKind6> style = vitrel::MakeSmart<StyleDataKind6>();
  style->text = TextOf(record.text);
  // Unlike the opacity of kind 5 this is not clamped to 0..1: 150 gives 1.5. ToFloat only keeps
  // finite values inside the float range.
  style->percentage = ToFloat(record.percentage * kPercent);
  style->flag = record.flag;
  if (record.has_secondFlag) style->second_flag = record.secondFlag;
  if (record.has_float5) style->floats[0] = record.float5;
  if (record.has_float6) style->floats[1] = record.float6;
  if (record.has_float7) style->floats[2] = record.float7;
  if (record.has_float8) style->floats[3] = record.float8;
  // The record's angle is converted from radians: 1.5707963 gives about 90. The product is formed
  // in double and narrowed afterwards.
  if (record.has_angle) style->angle = ToFloat(record.angle * kRadiansToDegrees);
  // The last slot is field 18, not 14; fields 14 to 17 are the integers read below.
  const bool has_color[5] = {record.has_color10, record.has_color11, record.has_color12, record.has_color13,
                             record.has_color18};
  const StyleData_StyleColor* colors[5] = {&record.color10, &record.color11, &record.color12, &record.color13,
                                           &record.color18};
  for (int i = 0; i < 5; ++i) {
    if (has_color[i]) style->colors[i] = PairOf(*colors[i]);
  }
  if (record.has_int14) style->ints[0] = record.int14;
  if (record.has_int15) style->ints[1] = record.int15;
  if (record.has_int16) style->ints[2] = record.int16;
  if (record.has_int17) style->ints[3] = record.int17;
  if (record.has_value19) style->value19 = ToFloat(record.value19);
  if (record.has_flag20) style->flag20 = record.flag20;
  if (record.has_flag21) style->flag21 = record.flag21;
  if (record.has_color22) {
    style->has_color22 = true;
    style->color22 = PairOf(record.color22);
  }
  return style;
}

vitrel::SmartPtr<StyleDataObject> BuildKind7(const StyleData_StyleRecord7& record) {
  vitrel::SmartPtr<StyleDataKind7> style = vitrel::MakeSmart<StyleDataKind7>();
  style->texts[0] = TextOf(record.text1);
  style->texts[1] = TextOf(record.text2);
  style->texts[2] = TextOf(record.text3);
  // These four replace the constructor's white without a presence check, so a stored colour of 0
  // ends as 0. Slots 4 and 5 stay 0xFFFFFFFF when their fields are absent.
  style->colors[0] = PairOf(record.color5);
  style->colors[1] = PairOf(record.color6);
  style->colors[2] = PairOf(record.color7);
  style->colors[3] = PairOf(record.color8);
  if (record.has_color9) style->colors[4] = PairOf(record.color9);
  if (record.has_color10) style->colors[5] = PairOf(record.color10);
  style->bytes[0] = static_cast<uint8_t>(record.byte0);
  style->bytes[1] = record.byte1 ? 1 : 0;
  style->bytes[2] = static_cast<uint8_t>(record.byte2);
  style->bytes[3] = static_cast<uint8_t>(record.byte3);
  if (record.has_text15) style->texts[3] = TextOf(record.text15);
  if (record.has_text16) style->texts[4] = TextOf(record.text16);
  return style;
}

vitrel::SmartPtr<StyleDataObject> BuildKind8(const StyleData_StyleRecord8& record) {
  vitrel::SmartPtr<StyleDataKind8> style = vitrel::MakeSmart<StyleDataKind8>();
  // The five colours in member order: fields 2, 3, 5, 4, 6.
  const bool has_color[5] = {record.has_color2, record.has_color3, record.has_color5, record.has_color4,
                             record.has_color6};
  const StyleData_StyleColor* colors[5] = {&record.color2, &record.color3, &record.color5, &record.color4,
                                           &record.color6};
  for (int i = 0; i < 5; ++i) {
    if (has_color[i]) style->colors[i] = PairOf(*colors[i]);
  }
  if (record.has_float8) style->float8 = record.float8;
  if (record.has_text9) style->texts[0] = TextOf(record.text9);
  if (record.has_text10) style->texts[1] = TextOf(record.text10);
  if (record.has_text11) style->texts[2] = TextOf(record.text11);
  if (record.has_color13) style->color13 = PairOf(record.color13);
  if (record.has_float14) style->float14 = record.float14;
  if (record.has_float15) style->float15 = record.float15;
  // Field 17 overrides field 16.
  if (record.has_float16) style->float16 = record.float16;
  // Has to come after field 16: with 16 = 2 and 17 = 3 the result is 3, and field 17 alone also
  // lands in float16.
  if (record.has_float17) style->float16 = record.float17;
  if (record.has_float18) style->float18 = record.float18;
  if (record.has_shadow) {
    style->has_shadow = true;
    style->shadow.color = RgbaOf(record.shadow.color);
    style->shadow.value2 = record.shadow.value2;
    style->shadow.value3 = record.shadow.value3;
    if (record.shadow.has_secondColor) style->shadow.second_color = RgbaOf(record.shadow.secondColor);
    if (record.shadow.has_value4) style->shadow.value4 = record.shadow.value4;
  }
  // Presence is tested because the member's default of 1 would otherwise pass for a given value.
  // With colour 13 present, a float 14 of -0.5 sets the flag, while 0 or NaN leaves it false.
  style->flag = record.has_color13 && record.has_float14 && fabsf(record.float14) > kFloat14Epsilon;
  return style;
}

// ---------------------------------------------------------------------------
// Decoder

// The decoded message, released however the decode ends.
class DecodedMessage {
 public:
  // Zeroed pointers and counts make the release in the destructor valid even when nothing was
  // decoded.
  DecodedMessage() : message_(StyleData_StyleDataMessage_init_zero) {}
  ~DecodedMessage() { pb_release(StyleData_StyleDataMessage_fields, &message_); }
  // A copy would share the allocated pointers, and both destructors would release them.
  DecodedMessage(const DecodedMessage&) = delete;
  DecodedMessage& operator=(const DecodedMessage&) = delete;

  bool Decode(const uint8_t* bytes, int32_t length) {
    pb_istream_t stream = pb_istream_from_buffer(bytes, static_cast<size_t>(length));
    return pb_decode(&stream, StyleData_StyleDataMessage_fields, &message_);
  }
  const StyleData_StyleDataMessage& message() const { return message_; }

 private:
  StyleData_StyleDataMessage message_;
};

class RecordDecoder final : public StyleDecoder {
 public:
  explicit RecordDecoder(int32_t kind) : kind_(kind) {}

  vitrel::SmartPtr<StyleDataObject> decode(const uint8_t* bytes, int32_t length) const override {
    if (bytes == nullptr || length <= 0 || length > kStyleEntryMaxBytes) return nullptr;
    // Reading uses up a stream, so the walk gets its own and Decode opens a second one over the
    // same bytes.
    pb_istream_t walk = pb_istream_from_buffer(bytes, static_cast<size_t>(length));
    uint32_t budget = kStyleEntryMaxElements;
    // Has to precede the decode, because the arrays it bounds are allocated there.
    if (!WithinAllocationLimits(&walk, StyleData_StyleDataMessage_fields, 0, &budget)) return nullptr;
    DecodedMessage decoded;
    if (!decoded.Decode(bytes, length)) return nullptr;
    const StyleData_StyleDataMessage& message = decoded.message();
    switch (kind_) {
      case kKind5:
        // Only the first record is used; further records of the kind, and records of other kinds,
        // are decoded but ignored.
        return message.records5_count > 0 ? BuildKind5(message.records5[0]) : nullptr;
      case kKind6:
        return message.records6_count > 0 ? BuildKind6(message.records6[0]) : nullptr;
      case kKind7:
        return message.records7_count > 0 ? BuildKind7(message.records7[0]) : nullptr;
      case kKind8:
        return message.records8_count > 0 ? BuildKind8(message.records8[0]) : nullptr;
      default:
        return nullptr;
    }
  }

 private:
  int32_t kind_;
};

}  // namespace

std::unique_ptr<StyleDecoder> StyleDecoderFor(int32_t kind) {
  if (kind < kKind5 || kind > kKind8) return nullptr;
  return std::make_unique<RecordDecoder>(kind);
}

vitrel::SmartPtr<StyleDataObject> StyleEntry::decode() const {
  std::unique_ptr<StyleDecoder> decoder = StyleDecoderFor(kind);
  if (decoder == nullptr) return nullptr;
  if (bytes.empty()) return decoder->decode(nullptr, 0);
  // Longer entries than a decoder reads are refused by the decoder.
  const size_t length = std::min(bytes.size(), static_cast<size_t>(kStyleEntryMaxBytes) + 1);
  // The length is capped one byte above the limit, so a huge size is not cut by the cast to
  // int32_t and the decoder still sees it as too long. With a limit of 1000, an entry of 5000
  // bytes is passed as 1001 and refused; a cap of 1000 would let its first part be decoded.
  return decoder->decode(bytes.data(), static_cast<int32_t>(length));
}

}  // namespace veld
