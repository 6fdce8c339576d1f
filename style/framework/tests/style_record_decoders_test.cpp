/*
 * Checks the decoders that turn protobuf bytes into style data objects of kinds 5 to 8. Small
 * messages are put together byte by byte with Wire, wrapped by Entry into the field numbered like
 * their kind, and passed through Decode to a typed object. The fixture tests read one encoded file
 * that holds every kind and compare it member by member. The remaining cases cover defaults, value
 * conversions, malformed input and the limits on the bytes and elements of an entry; a refused
 * message shows up as a null object.
 */
#include "style/framework/style_record_decoders.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "style/framework/style_data_objects.h"
#include "style/framework/tests/style_fixtures.h"

namespace {

// Protobuf wire bytes written by hand, so that the tests state the field
// numbers and wire types of the records on their own, apart from the
// decoders' descriptors.
class Wire {
 public:
  Wire& Varint(uint32_t field, uint64_t value) {
    Tag(field, 0);
    PutVarint(value);
    return *this;
  }
  // Widens through int64_t first, so a negative number is sign-extended as protobuf expects of an
  // int32: -1 becomes a varint of ten bytes, not five.
  Wire& Int32(uint32_t field, int32_t value) {
    return Varint(field, static_cast<uint64_t>(static_cast<int64_t>(value)));
  }
  Wire& Float(uint32_t field, float value) {
    Tag(field, 5);
    PutRaw(&value, sizeof(value));
    return *this;
  }
  Wire& Double(uint32_t field, double value) {
    Tag(field, 1);
    PutRaw(&value, sizeof(value));
    return *this;
  }
  Wire& Bytes(uint32_t field, const std::vector<uint8_t>& payload) {
    Tag(field, 2);
    PutVarint(payload.size());
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
  }
  // Copies the bytes the sub-message has at this moment; fields added to it later do not reach the
  // outer message.
  Wire& Message(uint32_t field, const Wire& sub) { return Bytes(field, sub.bytes()); }
  Wire& String(uint32_t field, const std::string& text) {
    return Bytes(field, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // A raw tag and length without the bytes the length promises.
  Wire& LengthOnly(uint32_t field, uint64_t length) {
    // Whatever is appended next gets read as part of the promised payload, which is how the tests
    // below build lengths that run past the end.
    Tag(field, 2);
    PutVarint(length);
    return *this;
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // The field number sits above the three bits of the wire type: field 5 with type 2 gives 42, or
  // 0x2A.
  void Tag(uint32_t field, uint32_t wire_type) { PutVarint((static_cast<uint64_t>(field) << 3) | wire_type); }
  // Writes seven bits per byte, lowest group first, with the high bit set on each byte but the
  // last. 300 becomes 0xAC 0x02, and 0 still writes one byte. The cast drops the higher bits, so
  // they need no masking.
  void PutVarint(uint64_t value) {
    while (value >= 0x80) {
      bytes_.push_back(static_cast<uint8_t>(value | 0x80));
      value >>= 7;
    }
    bytes_.push_back(static_cast<uint8_t>(value));
  }
  // Copies the value in the byte order of the host. Protobuf stores fixed-width numbers
  // little-endian, so the result is right on little-endian machines.
  void PutRaw(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }

  std::vector<uint8_t> bytes_;
};

// A text with its id alone, the one field it cannot do without; the malformed cases below include
// a text that lacks it.
Wire Text(int32_t id) { return Wire().Int32(1, id); }
Wire Color(uint32_t argb) { return Wire().Varint(1, argb); }

// The least records of each kind: their required fields only.
Wire Record5(double opacity = 100.0) { return Wire().Message(1, Text(5)).Int32(5, 0).Double(6, opacity).Int32(7, 0); }
Wire Record6() { return Wire().Message(1, Text(6)).Int32(2, 0).Varint(3, 0); }
// Fills the texts in fields 1 to 3 and the colours in fields 5 to 8. The object has more slots for
// both, and those stay at their defaults, which LeftOutFieldsKeepTheObjectsDefaults checks.
Wire Record7() {
  Wire w;
  w.Message(1, Text(1)).Message(2, Text(2)).Message(3, Text(3));
  for (uint32_t f = 5; f <= 8; ++f) w.Message(f, Color(f));
  return w.Int32(11, 0).Varint(12, 0).Int32(13, 0).Int32(14, 0);
}
Wire Record8() { return Wire().Int32(1, 8); }

// The kind doubles as the field number of the outer message, so Entry(5, r) stores r in field 5.
// Pairing a kind with another kind's record is possible and is up to the caller.
Wire Entry(uint32_t kind, const Wire& record) { return Wire().Message(kind, record); }

// The cast to T is unchecked: T must be the class that belongs to the kind, or the common base
// StyleDataObject when only success matters. Null means either that the kind has no decoder or
// that the bytes were refused. The decoder, and often the bytes too, are gone when the test reads
// the object, so the tests count on the object pointing into neither.
template <class T>
vitrel::SmartPtr<T> Decode(int32_t kind, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<veld::StyleDecoder> decoder = veld::StyleDecoderFor(kind);
  if (decoder == nullptr) return nullptr;
  vitrel::SmartPtr<veld::StyleDataObject> object =
      decoder->decode(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()));
  return vitrel::SmartPtr<T>(static_cast<T*>(object.Get()));
}
template <class T>
vitrel::SmartPtr<T> Decode(int32_t kind, const Wire& message) {
  return Decode<T>(kind, message.bytes());
}

// The intensity is compared even when it was not given; the default argument then requires it to
// be 0.
void ExpectPair(const veld::StyleColorPair& pair, uint32_t argb, bool has_intensity, float intensity = 0.0f) {
  EXPECT_EQ(pair.argb, argb);
  EXPECT_EQ(pair.has_intensity, has_intensity);
  EXPECT_FLOAT_EQ(pair.intensity, intensity);
}

TEST(StyleRecordDecoderTest, OnlyKindsFiveToEightHaveDecodersWithTheirKindCodes) {
  for (int32_t kind : {-1, 0, 4, 9, 10, 16}) EXPECT_EQ(veld::StyleDecoderFor(kind), nullptr) << kind;
  // The record inside is a valid one of kind 5, so it is the kind 9 of the entry that makes
  // decoding fail.
  veld::StyleEntry entry{9, Entry(9, Record5()).bytes()};
  EXPECT_EQ(entry.decode(), nullptr);

  // The code is one less than the kind, from 5 and 4 up to 8 and 7.
  const struct {
    int32_t kind;
    Wire record;
    int32_t code;
  } cases[] = {{5, Record5(), 4}, {6, Record6(), 5}, {7, Record7(), 6}, {8, Record8(), 7}};
  for (const auto& c : cases) {
    veld::StyleEntry kind_entry{c.kind, Entry(c.kind, c.record).bytes()};
    vitrel::SmartPtr<veld::StyleDataObject> object = kind_entry.decode();
    ASSERT_NE(object, nullptr) << c.kind;
    EXPECT_EQ(object->kind_code(), c.code);
    // A decoder reads its own kind's field alone, whatever else the message holds.
    Wire others;
    // Collects the records of the other three kinds into one valid message. The decoder under test
    // finds nothing in its own field and must answer null instead of taking a neighbour's record.
    for (const auto& o : cases) {
      if (o.kind != c.kind) others.Message(o.kind, o.record);
    }
    std::unique_ptr<veld::StyleDecoder> decoder = veld::StyleDecoderFor(c.kind);
    EXPECT_EQ(decoder->decode(others.bytes().data(), static_cast<int32_t>(others.bytes().size())), nullptr) << c.kind;
  }
}

TEST(StyleRecordDecoderTest, LeftOutFieldsKeepTheObjectsDefaults) {
  vitrel::SmartPtr<veld::StyleDataKind5> k5 = Decode<veld::StyleDataKind5>(5, Entry(5, Record5()));
  ASSERT_NE(k5, nullptr);
  EXPECT_EQ(std::vector<float>(k5->floats, k5->floats + 4), (std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f}));
  // The last byte starts at 1, not 0, so a record without that field differs from one that sets it
  // to 0.
  EXPECT_EQ(std::vector<uint8_t>(k5->bytes, k5->bytes + 4), (std::vector<uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(k5->light, nullptr);
  EXPECT_EQ(k5->shape, nullptr);
  EXPECT_EQ(k5->shadow, nullptr);
  EXPECT_TRUE(k5->text.text.empty());
  EXPECT_FALSE(k5->text.has_value);

  vitrel::SmartPtr<veld::StyleDataKind7> k7 = Decode<veld::StyleDataKind7>(7, Entry(7, Record7()));
  ASSERT_NE(k7, nullptr);
  // A colour that was left out is opaque white without an intensity, not a zero colour.
  ExpectPair(k7->colors[4], 0xFFFFFFFFu, false);
  ExpectPair(k7->colors[5], 0xFFFFFFFFu, false);
  EXPECT_EQ(k7->texts[3].id, 0);

  vitrel::SmartPtr<veld::StyleDataKind8> k8 = Decode<veld::StyleDataKind8>(8, Entry(8, Record8()));
  ASSERT_NE(k8, nullptr);
  EXPECT_EQ(k8->float8, 1.0f);
  EXPECT_EQ(k8->float14, 1.0f);
  EXPECT_EQ(k8->float15, 1.0f);
  EXPECT_EQ(k8->fixed, 0.25f);
  EXPECT_FALSE(k8->flag);
  EXPECT_FALSE(k8->has_shadow);
}

TEST(StyleRecordDecoderTest, Kind5OpacityIsAClampedPercentage) {
  // The field is divided by 100 and limited to 0..1: 42 gives 0.42, while 250 would give 2.5 and
  // ends at 1. NaN must come out as 1. Because comparisons with NaN are false, the order of the
  // tests in a clamp decides this, and rewriting the clamp can change it.
  const struct {
    double field;
    float opacity;
  } cases[] = {{250.0, 1.0f},
               {-10.0, 0.0f},
               {42.0, 0.42f},
               {100.0, 1.0f},
               {0.0, 0.0f},
               {std::numeric_limits<double>::infinity(), 1.0f},
               {-std::numeric_limits<double>::infinity(), 0.0f},
               {std::numeric_limits<double>::quiet_NaN(), 1.0f}};
  for (const auto& c : cases) {
    vitrel::SmartPtr<veld::StyleDataKind5> style = Decode<veld::StyleDataKind5>(5, Entry(5, Record5(c.field)));
    ASSERT_NE(style, nullptr) << c.field;
    EXPECT_FLOAT_EQ(style->opacity, c.opacity) << c.field;
  }
}

TEST(StyleRecordDecoderTest, Kind6AngleIsInDegrees) {
  // Record6 has already written field 2 as 0. Protobuf lets the last occurrence of a single field
  // win, so the appended 75 is the value that counts and gives 0.75. Field 9 is in radians, and pi
  // becomes 180 degrees.
  vitrel::SmartPtr<veld::StyleDataKind6> style =
      Decode<veld::StyleDataKind6>(6, Entry(6, Record6().Int32(2, 75).Float(9, 3.14159265f)));
  ASSERT_NE(style, nullptr);
  EXPECT_NEAR(style->angle, 180.0f, 1e-4f);
  EXPECT_FLOAT_EQ(style->percentage, 0.75f);
  // An angle whose degrees leave the float range ends at its edge.
  style = Decode<veld::StyleDataKind6>(6, Entry(6, Record6().Float(9, 3e38f)));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->angle, std::numeric_limits<float>::max());
}

TEST(StyleRecordDecoderTest, Kind8FloatsAndFlag) {
  const struct {
    bool has16;
    bool has17;
    float expected;
  } overrides[] = {{true, true, 17.0f}, {true, false, 16.0f}, {false, true, 17.0f}, {false, false, 0.0f}};
  // Fields 16 and 17 share the member float16: 17 wins whenever it is present, 16 counts only
  // without it, and with neither the member stays 0.
  for (const auto& c : overrides) {
    Wire record = Record8();
    // Field 17 before 16 on the wire still wins.
    if (c.has17) record.Float(17, 17.0f);
    if (c.has16) record.Float(16, 16.0f);
    vitrel::SmartPtr<veld::StyleDataKind8> style = Decode<veld::StyleDataKind8>(8, Entry(8, record));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->float16, c.expected) << c.has16 << c.has17;
  }

  // The flag needs field 13 to be present and field 14 to be given with a magnitude above a small
  // threshold: -0.5 sets it, 1e-9 does not. In the last case field 14 is left out; the member's
  // default of 1 must not set the flag, so presence has to be checked and not just the value.
  const struct {
    bool has13;
    bool has14;
    float value14;
    bool flag;
  } flags[] = {{true, true, 0.5f, true},  {true, true, -0.5f, true},  {true, true, 1e-9f, false},
               {true, true, 0.0f, false}, {false, true, 0.5f, false}, {true, false, 0.0f, false}};
  for (const auto& c : flags) {
    Wire record = Record8();
    if (c.has13) record.Message(13, Color(0x13));
    if (c.has14) record.Float(14, c.value14);
    vitrel::SmartPtr<veld::StyleDataKind8> style = Decode<veld::StyleDataKind8>(8, Entry(8, record));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->flag, c.flag) << c.has13 << c.has14 << c.value14;
  }
}

TEST(StyleRecordDecoderTest, Kind5LightShapeAndShadow) {
  // Field 23 stands in for a light only when the record has none.
  vitrel::SmartPtr<veld::StyleDataKind5> style =
      Decode<veld::StyleDataKind5>(5, Entry(5, Record5().Int32(23, 9).Message(3, Wire().Double(2, 0.5))));
  ASSERT_NE(style, nullptr);
  ASSERT_NE(style->light, nullptr);
  EXPECT_EQ(style->light->value, 0.5f);
  // Neither the kind nor the scale is in the bytes above; a light starts out with 4 and 1.
  EXPECT_EQ(style->light->kind, 4);
  EXPECT_EQ(style->light->scale, 1.0f);
  // With a light present, the 9 from field 23 is dropped and the index stays 0.
  EXPECT_EQ(style->light_index, 0);
  style = Decode<veld::StyleDataKind5>(5, Entry(5, Record5().Int32(23, 9)));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->light, nullptr);
  EXPECT_EQ(style->light_index, 9);

  // Field 2 means different things in the two variants: it goes unread into the shape's values for
  // kind 0, while kind 1 collects its repeated occurrences into that list.
  const Wire kind0 = Wire().Varint(1, 7).Float(2, 2.0f);
  const Wire kind1 = Wire().Varint(1, 8).Float(2, 1.0f).Float(2, 2.0f);
  const struct {
    int32_t kind;
    bool with0;
    bool with1;
    bool shape;
  } shapes[] = {{0, true, false, true},  {0, false, true, false}, {1, false, true, true},
                {1, true, false, false}, {2, true, true, false},  {-1, true, true, false}};
  // A shape appears only when its kind is 0 or 1 and the sub-message belonging to that kind is
  // there, field 4 for kind 0 and field 5 for kind 1. Otherwise the shape is null, but the record
  // around it still decodes.
  for (const auto& c : shapes) {
    Wire shape = Wire().Int32(1, c.kind).Int32(2, 0).Varint(3, 0);
    if (c.with0) shape.Message(4, kind0);
    if (c.with1) shape.Message(5, kind1);
    style = Decode<veld::StyleDataKind5>(5, Entry(5, Record5().Message(15, shape)));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->shape != nullptr, c.shape) << c.kind << c.with0 << c.with1;
    if (style->shape == nullptr) continue;
    EXPECT_EQ(style->shape->value, c.kind == 0 ? 7u : 8u);
    EXPECT_EQ(style->shape->values, c.kind == 0 ? std::vector<float>() : (std::vector<float>{1.0f, 2.0f}));
  }

  // Without a light the shadow keeps field 7; a partial three-float record
  // keeps the starting values of the fields it leaves out.
  style = Decode<veld::StyleDataKind5>(
      5, Entry(5, Record5().Message(16, Wire().Int32(7, 3).Message(3, Wire().Float(3, 4.0f)))));
  ASSERT_NE(style, nullptr);
  ASSERT_NE(style->shadow, nullptr);
  EXPECT_EQ(style->shadow->light, nullptr);
  EXPECT_EQ(style->shadow->light_index, 3);
  EXPECT_TRUE(style->shadow->has_triple);
  EXPECT_EQ(std::vector<float>(style->shadow->triple, style->shadow->triple + 3),
            (std::vector<float>{0.0f, -1.0f, 4.0f}));
}

// The fixture encoded from its text form: every field of every kind lands
// in its member.
class StyleRecordFixtureTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps googletest from running the test body, so the bodies may index
  // the bytes without checking for an empty file.
  void SetUp() override {
    bytes_ = ReadStyleFixture("record_full");
    ASSERT_FALSE(bytes_.empty());
  }
  std::vector<uint8_t> bytes_;
};

TEST_F(StyleRecordFixtureTest, Kind5) {
  // The same bytes serve all the fixture tests, so each of them also shows that a decoder passes
  // over the records of the other kinds.
  vitrel::SmartPtr<veld::StyleDataKind5> s = Decode<veld::StyleDataKind5>(5, bytes_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->text.id, 51);
  EXPECT_EQ(s->text.text, "area");
  EXPECT_TRUE(s->text.has_value);
  EXPECT_EQ(s->text.value, 7u);
  EXPECT_TRUE(s->text.has_flag && s->text.flag);
  EXPECT_EQ(s->values, (std::vector<int32_t>{3, -4}));
  ASSERT_NE(s->light, nullptr);
  EXPECT_EQ(s->light->value, 0.75f);
  ExpectPair(s->light->color, 0xFF102030u, true, 1.5f);
  ExpectPair(s->light->second_color, 0x80405060u, false);
  EXPECT_EQ(s->light->float8, 2.5f);
  EXPECT_EQ(s->light->float9, -3.25f);
  EXPECT_EQ(s->light->value10, 99u);
  EXPECT_EQ(s->light_index, 0);  // the light wins over field 23
  EXPECT_EQ(s->level, 12);
  // The same percentage rule as in Kind5OpacityIsAClampedPercentage, here on a value that came
  // from the fixture.
  EXPECT_FLOAT_EQ(s->opacity, 0.42f);
  // Fields 5 and 7, field 8 present (false) marks, field 9's value.
  EXPECT_EQ(std::vector<uint8_t>(s->bytes, s->bytes + 4), (std::vector<uint8_t>{9, 4, 1, 1}));
  ExpectPair(s->extra_colors[0], 0x0A0A0A0Au, false);
  ExpectPair(s->extra_colors[1], 0x0B0B0B0Bu, true, -1.0f);
  ExpectPair(s->extra_colors[3], 0x0D0D0D0Du, false);
  EXPECT_EQ(s->value14, 14.5f);
  ASSERT_NE(s->shape, nullptr);
  EXPECT_EQ(s->shape->kind, 1);
  EXPECT_EQ(s->shape->mode, 2);
  EXPECT_EQ(s->shape->flags, 3u);
  EXPECT_EQ(s->shape->value, 0xABCDEFu);
  EXPECT_EQ(s->shape->values, (std::vector<float>{1.5f, 2.5f, 3.5f}));
  ASSERT_NE(s->shadow, nullptr);
  ASSERT_NE(s->shadow->light, nullptr);
  EXPECT_EQ(s->shadow->light->value, 0.5f);
  EXPECT_EQ(s->shadow->light_index, 0);
  EXPECT_EQ(std::vector<float>(s->shadow->triple, s->shadow->triple + 3), (std::vector<float>{0.0f, -2.0f, 0.5f}));
  ExpectPair(s->color, 0x11111111u, true, 2.0f);
  ExpectPair(s->second_color, 0x12121212u, false);
  // Member order: fields 20, 19, 22, 21.
  EXPECT_EQ(std::vector<float>(s->floats, s->floats + 4), (std::vector<float>{20.5f, 19.5f, 22.5f, 21.5f}));
  EXPECT_TRUE(s->flag);
  // The count is asserted before the elements are read, since a short list would be indexed out of
  // range.
  ASSERT_EQ(s->colors.size(), 2u);
  ExpectPair(s->colors[0], 0x25252501u, false);
  ExpectPair(s->colors[1], 0x25252502u, true, 0.5f);
}

TEST_F(StyleRecordFixtureTest, Kind6) {
  vitrel::SmartPtr<veld::StyleDataKind6> s = Decode<veld::StyleDataKind6>(6, bytes_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->text.id, 61);
  EXPECT_EQ(s->text.text, "light");
  EXPECT_FLOAT_EQ(s->percentage, 0.35f);
  EXPECT_TRUE(s->flag);
  EXPECT_TRUE(s->second_flag);
  EXPECT_EQ(std::vector<float>(s->floats, s->floats + 4), (std::vector<float>{5.5f, 6.5f, 7.5f, 8.5f}));
  // The tolerance allows for the rounding in the conversion from radians.
  EXPECT_NEAR(s->angle, 90.0f, 1e-4f);
  const uint32_t colors[5] = {0x10101010u, 0x11111111u, 0x12121212u, 0x13131313u, 0x18181818u};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s->colors[i].argb, colors[i]) << i;
  ExpectPair(s->colors[3], 0x13131313u, true, 1.0f);
  EXPECT_EQ(std::vector<int32_t>(s->ints, s->ints + 4), (std::vector<int32_t>{14, -15, 16, 17}));
  EXPECT_EQ(s->value19, 19.25f);
  EXPECT_TRUE(s->flag20);
  EXPECT_FALSE(s->flag21);
  EXPECT_TRUE(s->has_color22);
  ExpectPair(s->color22, 0x22222222u, false);
}

TEST_F(StyleRecordFixtureTest, Kind7) {
  vitrel::SmartPtr<veld::StyleDataKind7> s = Decode<veld::StyleDataKind7>(7, bytes_);
  ASSERT_NE(s, nullptr);
  // The fourth text is left out of the fixture. Its slot keeps id 0 and the fifth text still lands
  // in its own slot, so later values do not move up. The fifth colour below behaves the same and
  // stays opaque white.
  const int32_t ids[5] = {71, 72, 73, 0, 76};
  const char* texts[5] = {"one", "two", "", "", "sixteen"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s->texts[i].id, ids[i]) << i;
    EXPECT_EQ(s->texts[i].text, texts[i]) << i;
  }
  const uint32_t colors[6] = {0x05050505u, 0x06060606u, 0x07070707u, 0x08080808u, 0xFFFFFFFFu, 0x10101010u};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s->colors[i].argb, colors[i]) << i;
  ExpectPair(s->colors[3], 0x08080808u, true, 3.0f);
  EXPECT_EQ(std::vector<uint8_t>(s->bytes, s->bytes + 4), (std::vector<uint8_t>{11, 1, 13, 14}));
}

TEST_F(StyleRecordFixtureTest, Kind8) {
  vitrel::SmartPtr<veld::StyleDataKind8> s = Decode<veld::StyleDataKind8>(8, bytes_);
  ASSERT_NE(s, nullptr);
  // Member order: fields 2, 3, 5, 4, 6.
  const uint32_t colors[5] = {0x02020202u, 0x03030303u, 0x05050505u, 0x04040404u, 0x06060606u};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s->colors[i].argb, colors[i]) << i;
  EXPECT_EQ(s->float8, 8.5f);
  EXPECT_EQ(s->texts[0].id, 9);
  EXPECT_EQ(s->texts[1].text, "ten");
  EXPECT_EQ(s->texts[2].id, 11);
  EXPECT_EQ(s->color13.argb, 0x13131313u);
  EXPECT_EQ(s->float14, 0.25f);
  // Follows from the two members above: the colour of field 13 is present and 0.25 is clearly not
  // zero.
  EXPECT_TRUE(s->flag);
  EXPECT_EQ(s->float15, 15.5f);
  // The least record gives the same 0.25, so this member does not change with the fields that are
  // set here.
  EXPECT_EQ(s->fixed, 0.25f);
  EXPECT_EQ(s->float16, 16.5f);
  EXPECT_EQ(s->float18, 18.5f);
  ASSERT_TRUE(s->has_shadow);
  // 0xFF0000FF at intensity 1: blue doubled.
  EXPECT_FLOAT_EQ(s->shadow.color.r, 0.0f);
  EXPECT_FLOAT_EQ(s->shadow.color.b, 2.0f);
  // Intensity scales the colour channels only. With intensity 1 blue goes from 1 to 2, beyond the
  // usual range and unclamped, while alpha stays 1.
  EXPECT_FLOAT_EQ(s->shadow.color.a, 1.0f);
  EXPECT_EQ(s->shadow.value2, 2.5f);
  EXPECT_EQ(s->shadow.value3, 3.5f);
  EXPECT_EQ(s->shadow.value4, 0.0f);
  EXPECT_FLOAT_EQ(s->shadow.second_color.r, 1.0f);
  // An alpha byte of 128 is mapped to 0..1 by dividing by 255, about 0.502.
  EXPECT_NEAR(s->shadow.second_color.a, 128.0f / 255.0f, 1e-6f);
}

TEST_F(StyleRecordFixtureTest, EveryCutInsideTheFirstRecordIsRefused) {
  // The fixture starts with the first kind-5 record: tag, length, record.
  ASSERT_EQ(bytes_[0], (5u << 3) | 2u);
  size_t record_end = 0;
  uint32_t length = 0;
  // Reads the length varint by hand, seven bits per byte and lowest group first, until a byte
  // without the high bit. The record ends at the index after that byte plus the length: with a
  // one-byte length of 100 the end is 1 + 1 + 100 = 102. The loop has no bound of its own and
  // relies on the fixture being well formed.
  int shift = 0;
  for (size_t i = 1;; ++i) {
    length |= static_cast<uint32_t>(bytes_[i] & 0x7F) << shift;
    shift += 7;
    if ((bytes_[i] & 0x80) == 0) {
      record_end = i + 1 + length;
      break;
    }
  }
  // Guarantees that the end lies inside the fixture, so the iterators built from it below are
  // valid.
  ASSERT_LT(record_end, bytes_.size());
  // Starts at 1 because empty input is tested elsewhere. Each cut keeps the opening tag but not
  // all the bytes its length promises, so no partly read record may come back.
  for (size_t cut = 1; cut < record_end; ++cut) {
    const std::vector<uint8_t> head(bytes_.begin(), bytes_.begin() + cut);
    EXPECT_EQ(Decode<veld::StyleDataObject>(5, head), nullptr) << cut;
  }
  // The counterpart to the loop: the same bytes up to the exact end decode, so the refusals above
  // were caused by the cuts.
  EXPECT_NE(Decode<veld::StyleDataObject>(5, std::vector<uint8_t>(bytes_.begin(), bytes_.begin() + record_end)),
            nullptr);
}

TEST(StyleRecordDecoderTest, MalformedBytesGiveNull) {
  std::vector<uint8_t> oversized = Entry(5, Record5()).bytes();
  // A valid message that an unknown field makes longer than an entry may be.
  const Wire padding = Wire().Bytes(20, std::vector<uint8_t>(veld::kStyleEntryMaxBytes, 0));
  // Appending to a valid entry leaves it well formed, as protobuf readers skip unknown fields.
  // Only the size limit is left as a reason to refuse it.
  oversized.insert(oversized.end(), padding.bytes().begin(), padding.bytes().end());

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"the kind's field as a varint", Wire().Varint(5, 1).bytes()},
      {"a record field of the wrong wire type", Entry(5, Record5().Varint(17, 1)).bytes()},
      {"the opacity as a varint", Entry(5, Wire().Message(1, Text(5)).Int32(5, 0).Varint(6, 1).Int32(7, 0)).bytes()},
      {"a required field missing", Entry(5, Wire().Message(1, Text(5)).Int32(5, 0).Double(6, 1)).bytes()},
      {"a required field missing in a text",
       Entry(5, Wire().Message(1, Wire()).Int32(5, 0).Double(6, 1).Int32(7, 0)).bytes()},
      {"a length beyond the bytes", Wire().LengthOnly(5, 40).Int32(1, 1).bytes()},
      {"a huge length", Wire().LengthOnly(5, 0xFFFFFFFFull).bytes()},
      {"a length past 32 bits", Wire().LengthOnly(5, 0x100000001ull).bytes()},
      {"a text longer than its record", Entry(5, Record5().LengthOnly(1, 1000)).bytes()},
      {"a packed run beyond its record", Entry(5, Record5().LengthOnly(2, 1000)).bytes()},
      {"a cut varint", {0x28, 0x80}},
      {"a group", {0x2B, 0x2C}},
      {"wire type 7", {0x2F}},
      {"a zero tag after a record",
       [] {
         // The zero follows a complete record, so the decoder must read the message to its end and
         // may not stop at the first record it finds. A tag of 0 would mean field number 0, which
         // protobuf does not allow.
         std::vector<uint8_t> bytes = Entry(5, Record5()).bytes();
         bytes.push_back(0);
         return bytes;
       }()},
      {"an entry larger than an entry may be", oversized},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode<veld::StyleDataObject>(5, c.bytes), nullptr) << c.name;
  }
  std::unique_ptr<veld::StyleDecoder> decoder = veld::StyleDecoderFor(5);
  const std::vector<uint8_t> good = Entry(5, Record5()).bytes();
  // Null with a positive length and a valid buffer with a length of 0 or -1 test pointer and
  // length separately. The last call then shows that the same decoder still works after the
  // refusals.
  EXPECT_EQ(decoder->decode(nullptr, 10), nullptr);
  EXPECT_EQ(decoder->decode(good.data(), 0), nullptr);
  EXPECT_EQ(decoder->decode(good.data(), -1), nullptr);
  EXPECT_NE(decoder->decode(good.data(), static_cast<int32_t>(good.size())), nullptr);
  // Decoding through StyleEntry must refuse the same things as calling the decoder directly, both
  // empty and oversized bytes.
  EXPECT_EQ(veld::StyleEntry({5, {}}).decode(), nullptr);
  EXPECT_EQ(veld::StyleEntry({5, oversized}).decode(), nullptr);
}

TEST(StyleRecordDecoderTest, RepeatedElementsShareOneBudget) {
  // Both limits apply at once: the four messages built at this budget also have to fit into
  // kStyleEntryMaxBytes, or the first case would fail for its size. Keep that in mind when
  // changing either constant.
  const uint32_t budget = veld::kStyleEntryMaxElements;
  const struct {
    const char* name;
    uint32_t elements;
    bool decodes;
  } cases[] = {{"at the budget", budget, true}, {"one past it", budget + 1, false}};
  for (const auto& c : cases) {
    // Records of one kind; records of another kind; a record's colour list;
    // and the colours of a light given again and again, which nanopb merges
    // into one list.
    Wire records;
    // Alternates kinds 5 and 6, so the limit is reached only if records of the kind not asked for
    // are counted too. The first is of kind 5, so there is a record to return when the budget
    // holds.
    for (uint32_t i = 0; i < c.elements; ++i) records.Message(i % 2 == 0 ? 5 : 6, i % 2 == 0 ? Record5() : Record6());
    Wire colors = Record5();
    // Starts at 1 because the enclosing record is itself one element: 1 plus elements - 1 colours
    // gives exactly the number wanted. The next two messages count the same way.
    for (uint32_t i = 1; i < c.elements; ++i) colors.Message(25, Color(i));
    Wire merged = Record5();
    for (uint32_t i = 1; i < c.elements; ++i) {
      merged.Message(3, Wire().Message(6, Wire().Int32(1, 1).Message(2, Color(i))));
    }
    // Each byte of value 1 is a complete varint, so the packed run holds as many integers as
    // bytes.
    Wire packed = Record5().Bytes(2, std::vector<uint8_t>(c.elements - 1, 1));
    for (const Wire* message : {&records, &colors, &merged, &packed}) {
      // The list of records already has the outer fields; the other three are single records that
      // still need wrapping as kind 5.
      const std::vector<uint8_t> bytes = message == &records ? message->bytes() : Entry(5, *message).bytes();
      EXPECT_EQ(Decode<veld::StyleDataObject>(5, bytes) != nullptr, c.decodes) << c.name;
    }
  }
  // Colours of one list, merged: all of them are kept.
  Wire colors = Record5();
  for (uint32_t i = 0; i < 3; ++i) colors.Message(25, Color(i));
  vitrel::SmartPtr<veld::StyleDataKind5> style = Decode<veld::StyleDataKind5>(5, Entry(5, colors));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->colors.size(), 3u);
}

}  // namespace
