// The record parsers of the feature profiles: one encoded record message
// (tag 1: post-processing settings, tag 2: the type-2 record) becomes a
// FeaturePostProcess or a FeatureRecordType2.
#include <math.h>

#include <algorithm>
#include <utility>

#include "map_base/core/state/feature_profile.h"
#include "map_base/core/state/feature_profile_wire.h"

namespace maco {

namespace {

using feature_wire::Bit;
using feature_wire::Field;
using feature_wire::ForEachField;
using feature_wire::ForEachFieldRequiring;
using feature_wire::ReadBool;
using feature_wire::ReadFloat;
using feature_wire::ReadInt32;
using feature_wire::ReadMessage;
using feature_wire::Result;
using feature_wire::Tags;

// The packed order is alpha, red, green, blue from the top byte down. In 0xFF804020 alpha is 255,
// red 128, green 64 and blue 32; blue sits in the lowest byte and needs no shift.
constexpr uint32_t kArgbAlphaShift = 24;
constexpr uint32_t kArgbRedShift = 16;
constexpr uint32_t kArgbGreenShift = 8;
constexpr uint32_t kArgbByteMask = 0xFFu;
// Gives the size of the fixed part, the required tags and the tag of the further items (this
// number plus one), so changing it changes the accepted wire format.
constexpr size_t kFixedListItems = 5;

// ---- shared small messages ----

bool DecodeColor(pb_istream_t* stream, FeatureColor* out) {
  // Both fields are collected before the conversion because the intensity may come before or after
  // the packed colour on the wire. The output is written only after the walk has succeeded.
  uint32_t argb = 0;
  bool hasIntensity = false;
  float intensity = 0.0f;
  const bool ok = ForEachFieldRequiring(stream, Bit(1), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    if (tag == 1) {
      return Result(feature_wire::ReadUint32(s, wt, &argb));
    }
    if (tag == 2) {
      hasIntensity = true;
      return Result(ReadFloat(s, wt, &intensity));
    }
    return Field::kUnknown;
  });
  if (!ok) return false;
  *out = FeatureColorFromArgb(argb, hasIntensity, intensity);
  return true;
}

Field ReadColor(pb_istream_t* stream, pb_wire_type_t wireType, FeatureColor* out) {
  return Result(ReadMessage(stream, wireType, [&](pb_istream_t* sub) { return DecodeColor(sub, out); }));
}

// A vector of N required floats with tags 1..N.
template <size_t N>
Field ReadVector(pb_istream_t* stream, pb_wire_type_t wireType, float* out) {
  return Result(ReadMessage(stream, wireType, [&](pb_istream_t* sub) {
    return ForEachFieldRequiring(sub, Tags(1, N), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
      // This check also guards the write below: the caller provides room for exactly N floats, and
      // tag N goes to the last of them. A failed read can leave some of them already changed.
      if (tag < 1 || tag > N) return Field::kUnknown;
      return Result(ReadFloat(s, wt, &out[tag - 1]));
    });
  }));
}

// Five fixed items (tags 1-5, required) and further items (tag 6, repeated):
// the fixed ones first, then the further ones in order.
template <typename Item, typename DecodeItem>
Field ReadFixedList(pb_istream_t* stream, pb_wire_type_t wireType, std::vector<Item>* out, DecodeItem&& decodeItem) {
  return Result(ReadMessage(stream, wireType, [&](pb_istream_t* sub) {
    // Sized up front so that the tag alone decides the position: tag 3 fills fixed[2] even if it
    // arrives before tag 1.
    std::vector<Item> fixed(kFixedListItems);
    std::vector<Item> further;
    const bool ok =
        ForEachFieldRequiring(sub, Tags(1, kFixedListItems), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
          if (tag >= 1 && tag <= kFixedListItems) {
            return Result(ReadMessage(s, wt, [&](pb_istream_t* item) { return decodeItem(item, &fixed[tag - 1]); }));
          }
          // Further items have no position of their own and keep the order of arrival, even when
          // they are interleaved with the fixed ones.
          if (tag == kFixedListItems + 1) {
            further.emplace_back();
            return Result(ReadMessage(s, wt, [&](pb_istream_t* item) { return decodeItem(item, &further.back()); }));
          }
          return Field::kUnknown;
        });
    // The caller's list is left as it was when an item is bad or one of the five fixed ones is
    // missing.
    if (!ok) return false;
    // A list that decodes therefore holds at least five items; with two further ones it has seven,
    // the further ones at index 5 and 6.
    fixed.insert(fixed.end(), further.begin(), further.end());
    *out = std::move(fixed);
    return true;
  }));
}

Field ReadColorList(pb_istream_t* stream, pb_wire_type_t wireType, std::vector<FeatureColor>* out) {
  return ReadFixedList(stream, wireType, out, DecodeColor);
}

// Only the id and the name are required. The value and the flag keep the defaults of the struct
// when they are not sent.
bool DecodeTextureRef(pb_istream_t* stream, FeatureTextureRef* out) {
  return ForEachFieldRequiring(stream, Bit(1) | Bit(2), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    switch (tag) {
      case 1:
        return Result(ReadInt32(s, wt, &out->id));
      case 2:
        return Result(feature_wire::ReadString(s, wt, &out->name));
      case 3:
        return Result(feature_wire::ReadUint32(s, wt, &out->value));
      case 4:
        return Result(ReadBool(s, wt, &out->flag));
      default:
        return Field::kUnknown;
    }
  });
}

Field ReadTextureRef(pb_istream_t* stream, pb_wire_type_t wireType, FeatureTextureRef* out) {
  return Result(ReadMessage(stream, wireType, [&](pb_istream_t* sub) { return DecodeTextureRef(sub, out); }));
}

bool DecodeWeightedTexture(pb_istream_t* stream, FeatureWeightedTexture* out) {
  return ForEachFieldRequiring(stream, Bit(1) | Bit(2), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    if (tag == 1) {
      return ReadTextureRef(s, wt, &out->texture);
    }
    if (tag == 2) {
      return Result(ReadFloat(s, wt, &out->weight));
    }
    return Field::kUnknown;
  });
}

// A level range of a zoom-ranged entry, and the entry itself (tag 2).
template <typename DecodeValue>
Field ReadRangedEntry(pb_istream_t* stream, pb_wire_type_t wireType, int32_t* start, int32_t* end,
                      DecodeValue&& decodeValue) {
  // The range goes to the caller's start and end, while the value goes wherever decodeValue
  // writes, normally an entry the caller has captured. Inserting that entry is left to the caller,
  // since both parts must be complete first and may arrive in either order.
  return Result(ReadMessage(stream, wireType, [&](pb_istream_t* sub) {
    // The range is required; the value is read when present (the record
    // keeps its defaults otherwise).
    return ForEachFieldRequiring(sub, Bit(1), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
      if (tag == 1) {
        return Result(ReadMessage(s, wt, [&](pb_istream_t* range) {
          return ForEachFieldRequiring(range, Bit(1) | Bit(2), [&](pb_istream_t* r, uint32_t t, pb_wire_type_t w) {
            if (t != 1 && t != 2) return Field::kUnknown;
            return Result(ReadInt32(r, w, t == 1 ? start : end));
          });
        }));
      }
      // With this field missing the result is still a success, so the caller inserts an entry made
      // of defaults for the given range.
      if (tag == 2) {
        return Result(ReadMessage(s, wt, decodeValue));
      }
      return Field::kUnknown;
    });
  }));
}

// ---- post-processing ----

bool DecodeBloom(pb_istream_t* stream, FeaturePostProcess::BloomEntry* out) {
  // Tag 6 is left out of the mask and has no case below, so it is answered as unknown and its
  // absence does not fail the entry.
  const uint64_t required = Tags(1, 5) | Bit(7) | Bit(8);
  return ForEachFieldRequiring(stream, required, [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    switch (tag) {
      case 1:
        return Result(ReadBool(s, wt, &out->m_sceneBloom));
      case 2:
        return Result(ReadBool(s, wt, &out->m_customBloom));
      case 3:
        return Result(ReadFloat(s, wt, &out->m_intensityBloom));
      case 4:
        return Result(ReadFloat(s, wt, &out->m_thresholdBloom));
      case 5:
        return Result(ReadFloat(s, wt, &out->m_softKneeBloom));
      case 7:
        return Result(ReadFloat(s, wt, &out->m_diffutionBloom));
      case 8:
        return ReadColor(s, wt, &out->tintColor);
      default:
        return Field::kUnknown;
    }
  });
}

bool DecodeColorGrading(pb_istream_t* stream, FeaturePostProcess::ColorGradingEntry* out) {
  const bool ok = ForEachFieldRequiring(stream, Tags(1, 11), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    switch (tag) {
      case 1:
        return Result(ReadFloat(s, wt, &out->m_temperature));
      case 2:
        return Result(ReadFloat(s, wt, &out->m_tint));
      case 3: {
        // The colour is decoded into four channels first because the filter keeps only red, green
        // and blue; alpha is dropped. If decoding fails, zeros are copied, but the failed answer
        // keeps the caller from inserting the entry.
        FeatureColor color{};
        const Field answer = ReadColor(s, wt, &color);
        std::copy(color.begin(), color.begin() + 3, out->m_colorFilter.begin());
        return answer;
      }
      case 4:
        return ReadVector<3>(s, wt, out->m_hueSatCon.data());
      case 5:
        return Result(ReadFloat(s, wt, &out->m_postExposure));
      case 6:
        return ReadVector<3>(s, wt, out->red.data());
      case 7:
        return ReadVector<3>(s, wt, out->green.data());
      case 8:
        return ReadVector<3>(s, wt, out->blue.data());
      case 9:
        return ReadVector<4>(s, wt, out->m_lift.data());
      case 10:
        return ReadVector<4>(s, wt, out->m_invGamma.data());
      case 11:
        return ReadVector<4>(s, wt, out->m_gain.data());
      default:
        return Field::kUnknown;
    }
  });
  // Reached only when the entry carries a value message; an entry with just a level range keeps
  // the flag's default. It is set after a failed walk too, which has no effect because such an
  // entry is not inserted.
  out->flag = 1;
  return ok;
}

// Tags 1 to 3 are required and fill values[0] to values[2]. The remaining tags are optional and
// leave the defaults in place.
bool DecodeSsao(pb_istream_t* stream, FeaturePostProcess::SSAOParam* out) {
  return ForEachFieldRequiring(stream, Tags(1, 3), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    switch (tag) {
      case 1:
      case 2:
      case 3:
        return Result(ReadFloat(s, wt, &out->values[tag - 1]));
      case 4:
        return Result(ReadInt32(s, wt, &out->qualityLevel));
      case 5:
        return Result(ReadFloat(s, wt, &out->fourth));
      case 6:
        return Result(ReadInt32(s, wt, &out->second));
      case 7:
      case 8:
        // Tag 7 goes to levelValues[0] and tag 8 to levelValues[1].
        return Result(ReadFloat(s, wt, &out->levelValues[tag - 7]));
      case 9:
        return Result(ReadFloat(s, wt, &out->last));
      case 10:
        return Result(ReadBool(s, wt, &out->flag));
      default:
        return Field::kUnknown;
    }
  });
}

// The unused tag-9 value: seven required floats and a required bool.
bool CheckUnusedRanged(pb_istream_t* stream) {
  // Nothing is stored, but a missing or malformed field still fails the record that contains it.
  return ForEachFieldRequiring(stream, Tags(1, 8), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    if (tag >= 1 && tag <= 7) {
      float ignored = 0.0f;
      return Result(ReadFloat(s, wt, &ignored));
    }
    if (tag == 8) {
      uint8_t ignored = 0;
      return Result(ReadBool(s, wt, &ignored));
    }
    return Field::kUnknown;
  });
}

// Decodes into a copy of the block and writes it back only on success, so a failed message leaves
// the block unchanged. Slots after the first 19 keep what the block held before.
bool DecodeBlock(pb_istream_t* stream, std::array<float, FeaturePostProcess::kBlockValues>* block) {
  // Layout of the first 19 values: colour (0-3), vector 3 (4-6), vector 3
  // (7-9), vector 2 (10-11), seven floats (12-18).
  std::array<float, FeaturePostProcess::kBlockValues> values = *block;
  const bool ok = ForEachFieldRequiring(stream, Tags(1, 11), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    switch (tag) {
      case 1: {
        FeatureColor color{};
        const Field answer = ReadColor(s, wt, &color);
        std::copy(color.begin(), color.end(), values.begin());
        return answer;
      }
      case 2:
        return ReadVector<3>(s, wt, &values[4]);
      case 3:
        return ReadVector<3>(s, wt, &values[7]);
      case 4:
        return ReadVector<2>(s, wt, &values[10]);
      default:
        // The seven floats follow the vectors directly: tag 5 goes to slot 12 and tag 11 to slot
        // 18.
        if (tag >= 5 && tag <= 11) return Result(ReadFloat(s, wt, &values[12 + (tag - 5)]));
        return Field::kUnknown;
    }
  });
  if (!ok) return false;
  *block = values;
  return true;
}

// Inserts an entry under its end level unless the span is below 1 or the
// end level holds one already.
template <typename T>
void InsertRanged(FeaturePostProcess::RangeTable<T>* table, int32_t start, int32_t end, const T& entry) {
  // Clamping comes before the span is taken, so the stored span covers only supported levels. A
  // range from -3 to 12 becomes 0 to 12 with span 12.
  start = std::clamp(start, kFeatureMinLevel, kFeatureMaxLevel);
  end = std::clamp(end, kFeatureMinLevel, kFeatureMaxLevel);
  const int32_t span = end - start;
  // Drops reversed and empty ranges, and those that clamping collapses: 35 to 40 becomes 30 to 30
  // with span 0.
  if (span < 1) return;
  // The start is not stored but follows from key minus span: levels 5 to 12 are kept under 12 with
  // span 7. For entries sharing an end level the first on the wire wins, so 8 to 12 arriving later
  // is ignored.
  table->emplace(end, std::make_pair(span, std::make_shared<const T>(entry)));
}

bool DecodePostProcess(pb_istream_t* stream, FeaturePostProcess* out) {
  // The four switches and the exposure are required. The ranged entries, the block and the
  // dithering switch are optional, and ranged entries may repeat, each occurrence being offered to
  // its table.
  return ForEachFieldRequiring(stream, Tags(1, 5), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    // Local to one field, so the range of one entry cannot leak into the next.
    int32_t start = 0;
    int32_t end = 0;
    switch (tag) {
      case 1:
        return Result(ReadBool(s, wt, &out->hdr));
      case 2:
        return Result(ReadBool(s, wt, &out->linearSpace));
      case 3:
        return Result(ReadBool(s, wt, &out->fxaa));
      case 4:
        return Result(ReadBool(s, wt, &out->pick));
      case 5:
        return Result(ReadFloat(s, wt, &out->exposure));
      case 6: {
        FeaturePostProcess::BloomEntry entry;
        const Field answer =
            ReadRangedEntry(s, wt, &start, &end, [&](pb_istream_t* v) { return DecodeBloom(v, &entry); });
        // Inserted only after the whole ranged entry has been read, because the end level that
        // serves as the key may come after the value.
        if (answer == Field::kHandled) InsertRanged(&out->bloom, start, end, entry);
        return answer;
      }
      case 7: {
        FeaturePostProcess::ColorGradingEntry entry;
        const Field answer =
            ReadRangedEntry(s, wt, &start, &end, [&](pb_istream_t* v) { return DecodeColorGrading(v, &entry); });
        if (answer == Field::kHandled) InsertRanged(&out->colorGrading, start, end, entry);
        return answer;
      }
      case 8: {
        FeaturePostProcess::SSAOParam entry;
        const Field answer =
            ReadRangedEntry(s, wt, &start, &end, [&](pb_istream_t* v) { return DecodeSsao(v, &entry); });
        if (answer == Field::kHandled) InsertRanged(&out->ssao, start, end, entry);
        return answer;
      }
      case 9:
        // The range and the value are checked and then dropped; no table receives them.
        return ReadRangedEntry(s, wt, &start, &end, CheckUnusedRanged);
      case 10:
        return Result(ReadMessage(s, wt, [&](pb_istream_t* sub) { return DecodeBlock(sub, &out->block); }));
      case 11:
        return Result(ReadBool(s, wt, &out->dithering));
      default:
        return Field::kUnknown;
    }
  });
}

// ---- type 2 ----

bool DecodeType2(pb_istream_t* stream, FeatureRecordType2* out) {
  // Tags 1 to 23 must all be present, while 24 to 30 are optional and keep the defaults of the
  // record.
  return ForEachFieldRequiring(stream, Tags(1, 23), [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    // The first ten floats share one array, tag 1 at index 0 and tag 10 at index 9, and are
    // handled before the switch, which starts at tag 11.
    if (tag >= 1 && tag <= 10) return Result(ReadFloat(s, wt, &out->f1to10[tag - 1]));
    switch (tag) {
      case 11:
        return Result(ReadFloat(s, wt, &out->f11));
      case 12:
        return Result(ReadFloat(s, wt, &out->f12));
      case 13:
        return Result(ReadFloat(s, wt, &out->f13));
      case 14:
        return ReadVector<2>(s, wt, out->v14.data());
      case 15:
        return ReadVector<2>(s, wt, out->v15.data());
      case 16:
        return ReadColor(s, wt, &out->color16);
      case 17:
        return ReadColorList(s, wt, &out->colors17);
      case 18:
        return ReadColorList(s, wt, &out->colors18);
      case 19:
        return ReadColorList(s, wt, &out->colors19);
      case 20:
        return ReadColorList(s, wt, &out->colors20);
      case 21:
        return ReadTextureRef(s, wt, &out->texture21);
      case 22:
        return ReadTextureRef(s, wt, &out->texture22);
      case 23:
        return ReadTextureRef(s, wt, &out->texture23);
      case 24:
        // The list as a whole may be missing, but once it is sent it needs its five fixed items,
        // each with a texture and a weight.
        return ReadFixedList(s, wt, &out->textures24, DecodeWeightedTexture);
      case 25:
        return ReadColorList(s, wt, &out->colors25);
      case 26:
        return ReadColorList(s, wt, &out->colors26);
      case 27:
        return Result(ReadFloat(s, wt, &out->f27));
      case 28:
        return Result(ReadFloat(s, wt, &out->f28));
      case 29:
        return ReadVector<3>(s, wt, out->v29.data());
      case 30:
        return ReadVector<2>(s, wt, out->v30.data());
      default:
        return Field::kUnknown;
    }
  });
}

// Brings a decoded record into the form its users get: v29 at unit length and f27 inside its
// range. It also works on default values when the optional tags 27 and 29 were not sent.
void FinishType2(FeatureRecordType2* record) {
  const float x = record->v29[0];
  const float y = record->v29[1];
  const float z = record->v29[2];
  // For (0, 3, 4) the length is 5 and the vector becomes (0, 0.6, 0.8). Very large components,
  // around 1e30, overflow the sum of squares to infinity, and the vector then stays as it is.
  const float length = sqrtf(x * x + y * y + z * z);
  // A zero (or non-finite) vector cannot be normalised: it keeps its value.
  if (length > 0.0f && isfinite(length)) {
    for (float& v : record->v29) v /= length;
  }
  // NaN fails both comparisons of the clamp; it takes the upper bound.
  if (!(record->f27 >= kFeatureTag27Min)) record->f27 = isnan(record->f27) ? kFeatureTag27Max : kFeatureTag27Min;
  // The lower bound already holds at this point, so only the upper one is left: 0.2 has become
  // 0.5, and 1.0 becomes 0.9999 here.
  record->f27 = std::min(record->f27, kFeatureTag27Max);
}

// Decodes the record message: tag 1 (post-processing) into `post`, tag 2
// (type 2) into `type2`; both parts are checked whichever is wanted. Sets
// `hasPost` / `hasType2` for the parts present.
bool DecodeRecordMessage(const uint8_t* bytes, int32_t size, FeaturePostProcess* post, bool* hasPost,
                         FeatureRecordType2* type2, bool* hasType2) {
  // The size is signed, so this must come before the cast to size_t, which would turn a negative
  // size into a huge one.
  if (bytes == nullptr || size < 1) return false;
  pb_istream_t stream = pb_istream_from_buffer(bytes, static_cast<size_t>(size));
  // The part the caller did not ask for is decoded into these, which keeps one code path for both
  // parts and lets an error in either fail the record.
  FeaturePostProcess scratchPost;
  FeatureRecordType2 scratchType2;
  // No tag is required at this level, so a message with neither part succeeds. The callers must
  // therefore test the has flag of the part they want as well as the result.
  return ForEachField(&stream, [&](pb_istream_t* s, uint32_t tag, pb_wire_type_t wt) {
    if (tag == 1) {
      *hasPost = true;
      return Result(ReadMessage(
          s, wt, [&](pb_istream_t* sub) { return DecodePostProcess(sub, post != nullptr ? post : &scratchPost); }));
    }
    if (tag == 2) {
      *hasType2 = true;
      return Result(ReadMessage(
          s, wt, [&](pb_istream_t* sub) { return DecodeType2(sub, type2 != nullptr ? type2 : &scratchType2); }));
    }
    return Field::kUnknown;
  });
}

// Asks only for the post-processing part, passing null for the type-2 record, and applies no
// finishing step to the result.
class PostProcessRecordParser : public FeatureRecordParser {
 public:
  vitrel::SmartPtr<FeatureRecord> ParseRecord(const uint8_t* bytes, int32_t size) const override {
    vitrel::SmartPtr<FeaturePostProcess> record = vitrel::MakeSmart<FeaturePostProcess>();
    bool hasPost = false;
    bool hasType2 = false;
    // Null covers both a decoding error and a record without post-processing settings. A malformed
    // type-2 part in the same bytes also leads here, although its content is not wanted.
    if (!DecodeRecordMessage(bytes, size, record.Get(), &hasPost, nullptr, &hasType2) || !hasPost) return nullptr;
    return vitrel::SmartPtr<FeatureRecord>(record.Get());
  }
};

// The counterpart for the type-2 part; unlike the post-processing parser it adjusts the decoded
// values before returning the record.
class Type2RecordParser : public FeatureRecordParser {
 public:
  vitrel::SmartPtr<FeatureRecord> ParseRecord(const uint8_t* bytes, int32_t size) const override {
    vitrel::SmartPtr<FeatureRecordType2> record = vitrel::MakeSmart<FeatureRecordType2>();
    bool hasPost = false;
    bool hasType2 = false;
    if (!DecodeRecordMessage(bytes, size, nullptr, &hasPost, record.Get(), &hasType2) || !hasType2) return nullptr;
    // Runs after the full decode because normalising needs all three components of v29, and no
    // field is sure to arrive before another. A rejected record does not get this far.
    FinishType2(record.Get());
    return vitrel::SmartPtr<FeatureRecord>(record.Get());
  }
};

}  // namespace

// Reorders the packed colour to red, green, blue, alpha floats. 0xFF804020 without intensity gives
// about 0.502, 0.251, 0.125 and 0.9996.
FeatureColor FeatureColorFromArgb(uint32_t argb, bool hasIntensity, float intensity) {
  auto byte = [argb](uint32_t shift) {
    // The scale is slightly below 1/255, so a full byte gives 0.9996 and not exactly 1.
    return static_cast<float>((argb >> shift) & kArgbByteMask) * kFeatureColorByteScale;
  };
  FeatureColor color = {byte(kArgbRedShift), byte(kArgbGreenShift), byte(0), byte(kArgbAlphaShift)};
  // An intensity of 0 would multiply by 1, so it is skipped like a missing one. NaN fails the
  // comparison too and leaves the colour unscaled.
  if (hasIntensity && fabsf(intensity) > kFeatureIntensityEpsilon) {
    // Intensity counts in powers of two: 2 multiplies by 4 and -1 halves. Results are not clamped,
    // so a red of 0.502 at intensity 2 becomes about 2.007.
    const float scale = powf(2.0f, intensity);
    // Stops before index 3, so alpha is not affected by the intensity.
    for (size_t i = 0; i < 3; ++i) color[i] *= scale;
  }
  return color;
}

// Picks the parser by feature type and gives the caller ownership of a new one. A type other than
// the two known ones yields null, which the caller must check before parsing.
std::unique_ptr<FeatureRecordParser> CreateFeatureRecordParser(uint32_t featureType) {
  if (featureType == kFeatureTypePostProcess) return std::make_unique<PostProcessRecordParser>();
  if (featureType == kFeatureTypeRecord2) return std::make_unique<Type2RecordParser>();
  return nullptr;
}

}  // namespace maco
