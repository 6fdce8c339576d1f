/*
 * Builds protobuf wire bytes by hand and feeds them to the feature profile code, either whole
 * through a controler or one record at a time through a parser. The small builders nest from the
 * inside out: values go into a type message, that into a record, then an entry with a level range,
 * a list, a feature and finally a profile with its header. Tests then look records up by type,
 * three-part key and level. Many of them tell records apart by the float at tag 1 of a type-2
 * message, read back through First. Log text and the load counter show how a load ended.
 */
#include "map_base/core/state/feature_profile.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_base/core/state/feature_profile_message.h"
#include "render/base/engine_types.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

using maco::FeatureColor;
using maco::FeaturePostProcess;
using maco::FeatureProfileControler;
using maco::FeatureRecord;
using maco::FeatureRecordType2;

// A protobuf wire writer for the test buffers.
class Pb {
 public:
  // Returns the builder so that fields can be chained. Fields land in the buffer in call order,
  // with no sorting and no check for repeated tags, so a test can also build incomplete or odd
  // messages.
  Pb& Varint(uint32_t tag, uint64_t value) {
    Key(tag, 0);
    Raw(value);
    return *this;
  }
  // Writes the four bytes lowest first, as the wire format asks. Shifting the copied bits instead
  // of copying memory makes the result independent of the host's byte order.
  Pb& Float(uint32_t tag, float value) {
    Key(tag, 5);
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    return *this;
  }
  Pb& Bytes(uint32_t tag, const std::string& data) {
    Key(tag, 2);
    Raw(data.size());
    bytes_ += data;
    return *this;
  }
  // A nested message has the same wire form as a byte string: key, length, content. The child is
  // copied at this point, so later changes to it don't reach the parent.
  Pb& Msg(uint32_t tag, const Pb& message) { return Bytes(tag, message.bytes_); }
  const std::string& str() const { return bytes_; }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
  int32_t size() const { return static_cast<int32_t>(bytes_.size()); }

 private:
  // The wire type sits in the low three bits. Tag 1 with type 2 gives 0x0A; from tag 16 on the key
  // needs two bytes, which is why it goes through Raw as well.
  void Key(uint32_t tag, uint32_t wireType) { Raw((uint64_t{tag} << 3) | wireType); }
  // Emits seven bits at a time, lowest group first, with the top bit set while more follow: 300
  // becomes 0xAC 0x02. The loop tests at its end so that 0 still produces one byte.
  void Raw(uint64_t value) {
    do {
      uint8_t byte = value & 0x7F;
      value >>= 7;
      if (value != 0) byte |= 0x80;
      bytes_.push_back(static_cast<char>(byte));
    } while (value != 0);
  }
  std::string bytes_;
};

// The casts keep a negative bound to its 32 bits, at most five bytes, where a direct widening to
// 64 bits would sign-extend it to ten. The reader has to turn the value back into a signed 32-bit
// number.
Pb Range(int32_t start, int32_t end) {
  return Pb().Varint(1, static_cast<uint32_t>(start)).Varint(2, static_cast<uint32_t>(end));
}
Pb Color(uint32_t argb) { return Pb().Varint(1, argb); }
// Numbers the floats from tag 1 in list order, so Vec({3, 4}) puts 3 at tag 1 and 4 at tag 2.
Pb Vec(std::initializer_list<float> values) {
  Pb pb;
  uint32_t tag = 1;
  for (float v : values) pb.Float(tag++, v);
  return pb;
}
// Tags 1 to 5 hold one colour each, and the low byte of each equals its tag, so a test can tell
// whether the order was kept. Any further colours repeat tag 6; ColorList(2) therefore yields
// seven colours.
Pb ColorList(size_t further) {
  Pb pb;
  for (uint32_t tag = 1; tag <= 5; ++tag) pb.Msg(tag, Color(0xFF000000u | tag));
  for (size_t i = 0; i < further; ++i) pb.Msg(6, Color(0xFF0000FFu));
  return pb;
}
Pb Texture(int32_t id, const std::string& name) { return Pb().Varint(1, static_cast<uint32_t>(id)).Bytes(2, name); }

// A type-2 message with every required field; `first` fills tag 1.
Pb Type2(float first) {
  // The fields run from tag 1 to 23 without a gap. Tests append optional fields with higher tags
  // to the returned builder, so the values here should stay distinct where a test reads them back,
  // as with 4 in tag 15 or "b" in tag 22.
  Pb pb;
  pb.Float(1, first);
  for (uint32_t tag = 2; tag <= 13; ++tag) pb.Float(tag, 0.25f);
  pb.Msg(14, Vec({1, 2})).Msg(15, Vec({3, 4})).Msg(16, Color(0xFFFFFFFFu));
  for (uint32_t tag = 17; tag <= 20; ++tag) pb.Msg(tag, ColorList(0));
  pb.Msg(21, Texture(1, "a")).Msg(22, Texture(2, "b")).Msg(23, Texture(3, "c"));
  return pb;
}
// The tag inside the record tells the kinds apart: a type-2 message sits at tag 2, a
// post-processing message at tag 1. A record can carry both.
std::string Type2Record(const Pb& type2) { return Pb().Msg(2, type2).str(); }

// Tag 6 is left out, and the ranges built from this are still accepted. The value at tag 3 is the
// one that comes back as m_intensityBloom, so it identifies the range it was stored for.
Pb Bloom(float intensity) {
  return Pb()
      .Varint(1, 1)
      .Varint(2, 0)
      .Float(3, intensity)
      .Float(4, 1)
      .Float(5, 0.5f)
      .Float(7, 3)
      .Msg(8, Color(0xFFFFFFFFu));
}
Pb PostProcess() { return Pb().Varint(1, 1).Varint(2, 1).Varint(3, 0).Varint(4, 1).Float(5, 1.5f); }
std::string PostRecord(const Pb& post) { return Pb().Msg(1, post).str(); }

// The record is passed as already encoded bytes and not as a Pb, so a test can place content in it
// that cannot be decoded while the entry around it stays well formed.
Pb Entry(int32_t start, int32_t end, const std::string& record) {
  return Pb().Msg(1, Range(start, end)).Bytes(2, record);
}
// The first three numbers form the lookup key and sit in a message of their own; id names the
// record list that the key selects.
Pb Mapping(int32_t mode, int32_t state, int32_t time, int32_t id) {
  return Pb().Msg(1, Pb().Varint(1, mode).Varint(2, state).Varint(3, time)).Varint(2, id);
}

// A profile with a header and the given feature entries.
Pb Profile(std::initializer_list<Pb> features) {
  Pb pb;
  // The header has to be present for a profile to decode; a buffer that has features but no header
  // is refused.
  pb.Msg(1, Pb().Varint(1, 7));
  for (const Pb& f : features) pb.Msg(2, f);
  return pb;
}

// A feature entry whose one record list (id 3) is the default and is mapped
// for (1, 1, 2).
Pb Feature(uint32_t type, std::initializer_list<Pb> entries) {
  Pb list;
  list.Varint(1, 3);
  for (const Pb& e : entries) list.Msg(2, e);
  // Mapping and default both name list 3, so keys other than (1, 1, 2) reach the same records.
  // That is why some tests can look up key 0 or (9, 9, 9) here.
  return Pb().Varint(1, type).Msg(2, Mapping(1, 1, 2, 3)).Varint(3, 3).Msg(4, list);
}

// Returns -1 for a null record or one of another type, which lets a single comparison cover both
// "no record" and "which record". Tests therefore need non-negative values at tag 1. The type is
// checked before the cast because the cast itself checks nothing.
float First(FeatureRecord* record) {
  if (record == nullptr || record->GetType() != maco::kFeatureTypeRecord2) return -1.0f;
  return static_cast<FeatureRecordType2*>(record)->f1to10[0];
}

// Collects log lines for as long as it lives. It installs itself as the one logger on construction
// and sets the logger to null afterwards, so a logger that was set earlier does not come back.
class LogLines : public vitrel::EngineLogger {
 public:
  LogLines() { vitrel::SetLogger(this); }
  ~LogLines() override { vitrel::SetLogger(nullptr); }
  void Log(uint32_t, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer text to 1023 characters plus the terminator, so a search for
    // something beyond that point would fail.
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(std::string(module) + "|" + tag + "|" + text);
  }
  bool Has(const std::string& part) const {
    for (const std::string& line : lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

// Two entries overlap on levels 12 to 15. The earlier one in the buffer keeps those levels, and
// the later one supplies just 16 to 18.
TEST(FeatureProfileTest, OverlappingEntriesFirstWinsAndRangeBoundsTheLookUp) {
  FeatureProfileControler controler(nullptr);
  const Pb profile =
      Profile({Feature(2, {Entry(10, 15, Type2Record(Type2(1))), Entry(12, 18, Type2Record(Type2(2)))})});
  controler.SetDataWithBuffer(profile.data(), profile.size());

  const maco::FeatureContainerMap& map = controler.GetContainers();
  maco::FeatureRecordGroup* group = map.FindContainer(2)->FindGroup(maco::MakeFeatureStateKey(1, 1, 2));
  ASSERT_NE(group, nullptr);
  // The group's bounds span both entries: 10 comes from the first and 18 from the second.
  EXPECT_EQ(group->GetMinLevel(), 10);
  EXPECT_EQ(group->GetMaxLevel(), 18);
  struct Case {
    int32_t level;
    float first;  // -1: no record
  };
  // Covers both edges of each entry and one level outside either end. 65546 is 65536 + 10, so it
  // would wrongly hit level 10 if the level were cut to 16 bits; -1 checks a negative level.
  for (const Case& c : {Case{9, -1}, Case{10, 1}, Case{12, 1}, Case{15, 1}, Case{16, 2}, Case{18, 2}, Case{19, -1},
                        Case{65546, -1}, Case{-1, -1}}) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(First(map.FindRecord(2, 1, 1, 2, c.level)), c.first);
  }
  // One record object shared by all levels of its entry; mode 257 is mode 1;
  // an unmapped key falls back to the default list.
  EXPECT_EQ(map.FindRecord(2, 1, 1, 2, 10), map.FindRecord(2, 1, 1, 2, 15));
  // 257 is 0x101, whose low byte is 1. Comparing the pointers shows that the same record object is
  // found, not an equal copy.
  EXPECT_EQ(map.FindRecord(2, 257, 1, 2, 12), map.FindRecord(2, 1, 1, 2, 12));
  EXPECT_EQ(First(map.FindRecord(2, 9, 9, 9, 12)), 1.0f);
  // The fallback to a default list stays within one feature type. This profile has no type-1
  // feature, so the result is null.
  EXPECT_EQ(map.FindRecord(1, 1, 1, 2, 12), nullptr);
}

TEST(FeatureProfileTest, LevelRangesAreClampedAndEmptyListsDiscarded) {
  FeatureProfileControler controler(nullptr);
  // An entry over the whole int32 range would otherwise store billions of
  // levels; a reversed entry gives no levels and its list is discarded.
  Pb reversed;
  // The list has id 4, the id the type-1 mapping below points to. That mapping has a target in the
  // buffer, but none once the empty list is gone.
  reversed.Varint(1, 4).Msg(2, Entry(15, 12, Type2Record(Type2(5))));
  const Pb profile = Profile({Feature(2, {Entry(-2147483647 - 1, 2147483647, Type2Record(Type2(1)))}),
                              Pb().Varint(1, 1).Msg(2, Mapping(0, 0, 0, 4)).Msg(4, reversed)});
  controler.SetDataWithBuffer(profile.data(), profile.size());

  // Key 0 is not mapped in this feature, so the group comes from the default list id.
  maco::FeatureRecordGroup* group = controler.GetContainers().FindContainer(2)->FindGroup(0);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetMinLevel(), maco::kFeatureMinLevel);
  EXPECT_EQ(group->GetMaxLevel(), maco::kFeatureMaxLevel);
  EXPECT_EQ(First(controler.GetContainers().FindRecord(2, 0, 0, 0, 0)), 1.0f);
  EXPECT_EQ(First(controler.GetContainers().FindRecord(2, 0, 0, 0, 30)), 1.0f);
  EXPECT_EQ(controler.GetContainers().FindRecord(2, 0, 0, 0, 31), nullptr);
  // The type-1 entry's only list was discarded: no group, so the mapping to
  // it is dropped too, yet the container parsed.
  maco::FeatureRecordContainer* post = controler.GetContainers().FindContainer(1);
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->GetGroupCount(), 0u);
  EXPECT_EQ(post->GetMappingCount(), 0u);
  EXPECT_EQ(post->FindRecord(0, 12), nullptr);
}

// Some values are adjusted after decoding: f27 is limited to a range, the direction v29 is scaled
// to length 1, and absent optional fields get defaults.
TEST(FeatureProfileTest, Type2ValuesAreFinished) {
  auto parser = maco::CreateFeatureRecordParser(2);
  ASSERT_NE(parser, nullptr);
  struct Case {
    bool has27;
    float in27;
    float out27;
  };
  // f27 ends up between 0.5 and 0.9999: 1.0 comes down, 0.2 goes up and 0.75 passes unchanged. An
  // absent field gives 0.999, which differs from the upper limit, so the two cases cannot be
  // confused.
  for (const Case& c :
       {Case{true, 1.0f, 0.9999f}, Case{true, 0.2f, 0.5f}, Case{true, 0.75f, 0.75f}, Case{false, 0.0f, 0.999f}}) {
    SCOPED_TRACE(c.in27);
    Pb type2 = Type2(1);
    if (c.has27) type2.Float(27, c.in27);
    const std::string bytes = Type2Record(type2);
    vitrel::SmartPtr<FeatureRecord> record =
        parser->ParseRecord(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(record);
    EXPECT_FLOAT_EQ(static_cast<FeatureRecordType2*>(record.Get())->f27, c.out27);
  }

  Pb type2 = Type2(1);
  // The optional fields are added as 29, 26, 24, so the parser also has to cope with tags that are
  // not in ascending order. The vector (0, 0, 2) has length 2 and should come back as (0, 0, 1).
  type2.Msg(29, Vec({0, 0, 2})).Msg(26, ColorList(2)).Msg(24, [] {
    Pb list;
    for (uint32_t tag = 1; tag <= 6; ++tag) list.Msg(tag, Pb().Msg(1, Texture(tag, "t")).Float(2, 0.5f));
    return list;
  }());
  const std::string bytes = Type2Record(type2);
  vitrel::SmartPtr<FeatureRecord> record =
      parser->ParseRecord(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  ASSERT_TRUE(record);
  // This reference points into the object held by `record`. The pointer is assigned again further
  // down, so `r` must not be used after that.
  const FeatureRecordType2& r = *static_cast<FeatureRecordType2*>(record.Get());
  EXPECT_FLOAT_EQ(r.v29[0], 0.0f);
  EXPECT_FLOAT_EQ(r.v29[2], 1.0f);
  EXPECT_EQ(r.colors17.size(), 5u);
  EXPECT_EQ(r.colors26.size(), 7u);
  // The third fixed colour is 0xFF000003. Its blue byte 3 becomes 3 * 0.00392 at index 2, since
  // components are stored red, green, blue, alpha.
  EXPECT_FLOAT_EQ(r.colors17[2][2], 3 * 0.00392f);  // fixed colours keep their order
  EXPECT_TRUE(r.colors25.empty());
  ASSERT_EQ(r.textures24.size(), 6u);
  EXPECT_EQ(r.textures24[5].texture.id, 6);
  EXPECT_EQ(r.texture22.name, "b");
  EXPECT_FLOAT_EQ(r.v15[1], 4.0f);
  EXPECT_FLOAT_EQ(r.v30[0], 2.0f);  // default kept

  // The default direction is normalised as well.
  const std::string plain = Type2Record(Type2(1));
  record = parser->ParseRecord(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<int32_t>(plain.size()));
  ASSERT_TRUE(record);
  const auto& v = static_cast<FeatureRecordType2*>(record.Get())->v29;
  // Compares the squared length, which is 1 exactly when the length is 1, so no square root is
  // needed.
  EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f, 1e-5f);
}

// Each parser looks for its own message in the record and returns null when it is absent or
// malformed. A record with both messages satisfies both parsers.
TEST(FeatureProfileTest, RecordParsersRefuseBadOrForeignMessages) {
  auto post = maco::CreateFeatureRecordParser(1);
  auto type2 = maco::CreateFeatureRecordParser(2);
  ASSERT_TRUE(post && type2);
  EXPECT_EQ(maco::CreateFeatureRecordParser(3), nullptr);

  Pb missingRequired = Type2(1);
  Pb incomplete;
  for (uint32_t tag = 1; tag <= 12; ++tag) incomplete.Float(tag, 1);  // no tags 13-23
  // The 40 bytes hold the record's key, a two-byte length, seven complete floats of five bytes and
  // two bytes of the eighth. The announced length thus runs past the end of the buffer.
  const std::string truncated = Type2Record(Type2(1)).substr(0, 40);
  struct Case {
    const char* name;
    std::string bytes;
    bool post;
    bool type2;
  };
  // The "both" bytes are two encodings joined end to end, which protobuf reads as one message with
  // both fields. "Wrong wire type" puts a plain number at tag 1, where a nested message belongs.
  const Case cases[] = {
      {"type 2 only", Type2Record(Type2(1)), false, true},
      {"post only", PostRecord(PostProcess()), true, false},
      {"both", PostRecord(PostProcess()) + Type2Record(Type2(1)), true, true},
      {"required missing", Type2Record(incomplete), false, false},
      {"truncated", truncated, false, false},
      {"wrong wire type", Pb().Varint(1, 5).str(), false, false},
      {"post without exposure", PostRecord(Pb().Varint(1, 1).Varint(2, 1).Varint(3, 0).Varint(4, 1)), false, false},
      {"empty", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
    const int32_t size = static_cast<int32_t>(c.bytes.size());
    EXPECT_EQ(static_cast<bool>(post->ParseRecord(data, size)), c.post);
    EXPECT_EQ(static_cast<bool>(type2->ParseRecord(data, size)), c.type2);
  }
  EXPECT_FALSE(post->ParseRecord(nullptr, 10));
}

// Each table is keyed by a range's end level and stores the span next to the parameters. The first
// range to claim an end level keeps it.
TEST(FeatureProfileTest, PostProcessTablesKeepRangesOfAtLeastTwoLevels) {
  // The single-level range comes first and shares end level 12 with the next one. Finding
  // intensity 4 under 12 therefore also shows that a dropped range does not occupy its key.
  Pb post = PostProcess();
  post.Msg(6, Pb().Msg(1, Range(12, 12)).Msg(2, Bloom(9)))  // single level: dropped
      .Msg(6, Pb().Msg(1, Range(10, 12)).Msg(2, Bloom(4)))  // stored under 12, span 2
      .Msg(6, Pb().Msg(1, Range(5, 12)).Msg(2, Bloom(8)))   // end 12 taken: dropped
      .Msg(6, Pb().Msg(1, Range(0, 40)).Msg(2, Bloom(6)))   // clamped to 0..30
      .Msg(8, Pb().Msg(1, Range(3, 7)).Msg(2, Pb().Float(1, 1).Float(2, 2).Float(3, 3).Varint(4, 2)))
      .Varint(11, 1);
  Pb block;
  block.Msg(1, Color(0xFFFFFFFFu)).Msg(2, Vec({1, 2, 3})).Msg(3, Vec({4, 5, 6})).Msg(4, Vec({7, 8}));
  for (uint32_t tag = 5; tag <= 11; ++tag) block.Float(tag, static_cast<float>(tag * 10));
  post.Msg(10, block);
  const std::string bytes = PostRecord(post);
  vitrel::SmartPtr<FeatureRecord> record = maco::CreateFeatureRecordParser(1)->ParseRecord(
      reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  ASSERT_TRUE(record);
  const FeaturePostProcess& r = *static_cast<FeaturePostProcess*>(record.Get());
  EXPECT_EQ(r.hdr, 1);
  EXPECT_EQ(r.pick, 1);
  EXPECT_FLOAT_EQ(r.exposure, 1.5f);
  EXPECT_EQ(r.dithering, 1);
  ASSERT_EQ(r.bloom.size(), 2u);
  EXPECT_EQ(r.bloom.at(12).first, 2);
  EXPECT_FLOAT_EQ(r.bloom.at(12).second->m_intensityBloom, 4.0f);
  // The range 0 to 40 is cut to 0 to 30 before it is stored, so both the key and the span are 30.
  EXPECT_EQ(r.bloom.at(30).first, 30);
  ASSERT_EQ(r.ssao.size(), 1u);
  const FeaturePostProcess::SSAOParam& ssao = *r.ssao.at(7).second;
  EXPECT_EQ(ssao.qualityLevel, 2);
  EXPECT_FLOAT_EQ(ssao.fourth, 1.0f);  // absent optional keeps its default
  EXPECT_FLOAT_EQ(ssao.last, 0.8f);
  // The block is packed without gaps: the colour fills 0 to 3, the two three-part vectors 4 to 6
  // and 7 to 9, the pair 10 and 11. The seven floats from tags 5 to 11 follow at 12 to 18, so tag
  // 11 with 110 is at 18.
  EXPECT_FLOAT_EQ(r.block[4], 1.0f);
  EXPECT_FLOAT_EQ(r.block[11], 8.0f);
  EXPECT_FLOAT_EQ(r.block[18], 110.0f);
  EXPECT_FLOAT_EQ(r.block[19], 1200.0f);  // not set by any message
}

// Bytes are scaled by 0.00392, so 0x80 gives 128 * 0.00392 = 0.50176 and 0xFF gives 0.9996, not 1.
// An intensity of 1 doubles red, green and blue but leaves alpha alone; one close to 0 changes
// nothing within the tolerance.
TEST(FeatureProfileTest, ColourBytesAndIntensity) {
  struct Case {
    bool hasIntensity;
    float intensity;
    FeatureColor expected;
  };
  for (const Case& c : {Case{false, 0.0f, {0.50176f, 0.25088f, 0.12544f, 0.9996f}},
                        Case{true, 1.0f, {1.00352f, 0.50176f, 0.25088f, 0.9996f}},
                        Case{true, 1e-9f, {0.50176f, 0.25088f, 0.12544f, 0.9996f}}}) {
    const FeatureColor color = maco::FeatureColorFromArgb(0xFF804020u, c.hasIntensity, c.intensity);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(color[i], c.expected[i], 1e-5f) << i;
  }
}

TEST(FeatureProfileTest, LoadsReplaceByTypeAndFailuresClear) {
  // Declared first so that it is destroyed last: the framework and the controler are torn down
  // while the logger is still installed.
  LogLines log;
  vitrel::Framework framework;
  vitrel::StateMachine* states = framework.GetStateMachine();
  states->SetupEntries();
  FeatureProfileControler controler(&framework);

  const Pb both = Profile({Feature(1, {Entry(0, 20, PostRecord(PostProcess()))}),
                           Feature(2, {Entry(0, 20, Type2Record(Type2(1)))}), Feature(3, {})});
  controler.SetDataWithBuffer(both.data(), both.size());
  // The buffer names three types, but type 3 has no record parser and leaves no container.
  EXPECT_EQ(controler.GetContainers().Size(), 2u);
  EXPECT_EQ(states->GetInt(maco::kIntStateFeatureProfileLoads), 1);
  FeatureRecord* type2 = controler.GetContainers().FindRecord(2, 1, 1, 2, 5);
  ASSERT_NE(type2, nullptr);

  // A buffer with only type 1 leaves type 2 in place; a type-1 entry that
  // fails to parse (no record lists) keeps the previous type-1 container.
  FeatureRecord* post = controler.GetContainers().FindRecord(1, 1, 1, 2, 5);
  const Pb onlyBrokenPost = Profile({Pb().Varint(1, 1).Varint(3, 3)});
  controler.SetDataWithBuffer(onlyBrokenPost.data(), onlyBrokenPost.size());
  EXPECT_EQ(controler.GetContainers().FindRecord(1, 1, 1, 2, 5), post);
  EXPECT_EQ(controler.GetContainers().FindRecord(2, 1, 1, 2, 5), type2);
  // The load still counts, because the buffer as a whole decoded; just the single feature in it
  // failed to parse.
  EXPECT_EQ(states->GetInt(maco::kIntStateFeatureProfileLoads), 2);
  EXPECT_TRUE(log.Has("mapcore|style|featureType[1], recored["));

  const Pb onlyPost = Profile({Feature(1, {Entry(0, 20, PostRecord(PostProcess()))})});
  controler.SetDataWithBuffer(onlyPost.data(), onlyPost.size());
  EXPECT_NE(controler.GetContainers().FindRecord(1, 1, 1, 2, 5), post);
  EXPECT_EQ(controler.GetContainers().FindRecord(2, 1, 1, 2, 5), type2);

  // Failed decodes clear everything and are not counted.
  const std::string noHeader = Pb().Msg(2, Feature(2, {Entry(0, 20, Type2Record(Type2(1)))})).str();
  // The three missing bytes belong to the final type-3 feature, so its announced length reaches
  // past the end. The two complete features before it are not kept either.
  const std::string truncated = both.str().substr(0, static_cast<size_t>(both.size() - 3));
  struct Case {
    const char* name;
    const uint8_t* data;
    int32_t size;
  };
  const Case failures[] = {
      {"null", nullptr, 0},
      {"size 0", both.data(), 0},
      {"no header", reinterpret_cast<const uint8_t*>(noHeader.data()), static_cast<int32_t>(noHeader.size())},
      {"truncated", reinterpret_cast<const uint8_t*>(truncated.data()), static_cast<int32_t>(truncated.size())},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    // Every case starts from a good load, so the drop from two containers to none is caused by the
    // failing call. The counter is read after this load for the same reason.
    controler.SetDataWithBuffer(both.data(), both.size());
    ASSERT_EQ(controler.GetContainers().Size(), 2u);
    const int32_t loads = states->GetInt(maco::kIntStateFeatureProfileLoads);
    // Removes the messages of earlier cases, so a match below can only come from the load that
    // follows.
    log.lines.clear();
    controler.SetDataWithBuffer(c.data, c.size);
    EXPECT_EQ(controler.GetContainers().Size(), 0u);
    EXPECT_EQ(states->GetInt(maco::kIntStateFeatureProfileLoads), loads);
    char expected[96];
    // Has to match the logged text letter for letter, spelling included. The size is the one
    // passed in.
    snprintf(expected, sizeof expected, "feature profile paser failure. size = %d", c.size);
    EXPECT_TRUE(log.Has(expected));
  }
}

// The bytes 0x0A 0x05 announce five bytes at tag 1 and then stop. The second entry has a range but
// no record. Neither adds levels, so the group starts at 6, not at 3 or 5, and the broken entry
// does not win level 6 by coming first.
TEST(FeatureProfileTest, AnUndecodableEntryIsSkippedAlone) {
  FeatureProfileControler controler(nullptr);
  const Pb profile =
      Profile({Feature(2, {Entry(5, 8, "\x0a\x05"), Pb().Msg(1, Range(3, 4)), Entry(6, 9, Type2Record(Type2(7)))})});
  controler.SetDataWithBuffer(profile.data(), profile.size());
  EXPECT_EQ(First(controler.GetContainers().FindRecord(2, 1, 1, 2, 6)), 7.0f);
  EXPECT_EQ(controler.GetContainers().FindRecord(2, 1, 1, 2, 5), nullptr);
  EXPECT_EQ(controler.GetContainers().FindContainer(2)->FindGroup(0)->GetMinLevel(), 6);
}

TEST(FeatureProfileTest, GlobalValuesResetOnEveryLoadAndCountChanges) {
  FeatureProfileControler controler(nullptr);
  EXPECT_EQ(controler.GetGlobalParams().changeCount, 1);
  EXPECT_FLOAT_EQ(controler.GetGlobalParams().values[1], 300.0f);

  Pb withGlobals = Profile({});
  // A float at tag n goes to index n - 1: tag 2 sets values[1] and tag 8 sets values[7]. The rest
  // keep their defaults, as values[0] shows.
  withGlobals.Msg(5, Pb().Bytes(1, "x").Msg(2, Pb().Float(2, 42.0f).Float(8, 7.0f)));
  controler.SetDataWithBuffer(withGlobals.data(), withGlobals.size());
  // The count rises by two from 1, while the load without global values below raises it by one.
  // Code that compares counts should look for a difference, not for a step of one.
  EXPECT_EQ(controler.GetGlobalParams().changeCount, 3);
  EXPECT_FLOAT_EQ(controler.GetGlobalParams().values[0], 0.5f);
  EXPECT_FLOAT_EQ(controler.GetGlobalParams().values[1], 42.0f);
  EXPECT_FLOAT_EQ(controler.GetGlobalParams().values[7], 7.0f);

  const Pb plain = Profile({});
  controler.SetDataWithBuffer(plain.data(), plain.size());
  EXPECT_EQ(controler.GetGlobalParams().changeCount, 4);
  EXPECT_FLOAT_EQ(controler.GetGlobalParams().values[1], 300.0f);

  // A failed load keeps them.
  controler.SetDataWithBuffer(withGlobals.data(), 2);
  // Two bytes hold just the header's key and length, so decoding fails before any global value is
  // reached.
  EXPECT_EQ(controler.GetGlobalParams().changeCount, 4);
}

}  // namespace

// A host's profile reaches the decoder as the style loader hands it over:
// with two zero bytes appended when its own last byte is not 0. That
// padding is read past; zero bytes of any other shape still fail.
TEST(FeatureProfileTest, TheStyleLoadersPaddingIsReadPast) {
  const Pb profile = Profile({Feature(2, {Entry(0, 20, Type2Record(Type2(5)))})});
  // The loader pads only when the last byte is not 0, so the cases need a profile that ends that
  // way. This one ends in the "c" of the last texture name.
  ASSERT_NE(profile.str().back(), '\0');
  // Built with a length because a literal "\0" would be taken as an empty string, and the padded
  // cases would then have no padding.
  const std::string zero(1, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    bool decodes;
  };
  const Case cases[] = {
      {"as written", profile.str(), true},
      {"padded", profile.str() + zero + zero, true},
      {"one zero", profile.str() + zero, false},
      {"three zeros", profile.str() + zero + zero + zero, false},
      {"zeros then a byte", profile.str() + zero + zero + "\x01", false},
      {"zeros alone", zero + zero, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is checked twice: with the decoder alone, where a failure must leave no entries in
    // the message, and through a controler, where it must leave no record to find.
    maco::FeatureProfileMessage message;
    EXPECT_EQ(maco::DecodeFeatureProfile(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &message),
              c.decodes);
    EXPECT_EQ(message.entries.size(), c.decodes ? 1u : 0u);
    FeatureProfileControler controler(nullptr);
    controler.SetDataWithBuffer(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(First(controler.GetContainers().FindRecord(2, 1, 1, 2, 6)), c.decodes ? 5.0f : -1.0f);
  }
}
