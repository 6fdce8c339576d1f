/*
 * Checks record descriptors, the field registry, and JSON writing and reading through one walk
 * over a record's fields. Two helpers carry most of the tests: one writes a record with a
 * JsonWriter and returns the text, the other reads text into a record through a JsonReader.
 * ShortText and IntMap plug hand-written string and map types into that walk, while the raw
 * records supply their own descriptor tables so that bad offsets, kinds and names can be tried. On
 * reading, a failed optional field is passed over, while a failed required one makes the read
 * return false.
 */
#include "qtk_serialize/serializable.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

#include "qtk/strings.h"
#include "qtk_serialize/serialize_json.h"

namespace {

// A custom string object (kind 15) over a fixed buffer.
class ShortText : public Serialize::StringObject {
 public:
  explicit ShortText(const char* name) : Serialize::StringObject(name, nullptr) { buf_[0] = '\0'; }
  // The base part is copied first, then the text goes through Assign; inside a constructor the
  // call resolves to this class's own version, and other.buf_ is already terminated.
  ShortText(const ShortText& other) : Serialize::StringObject(other) { Assign(other.buf_); }
  void Assign(const char* text) override {
    // strncpy writes no terminator when the text has 16 or more bytes, so the last byte is set by
    // hand; longer text is cut to 15 characters.
    strncpy(buf_, text, sizeof(buf_) - 1);
    buf_[sizeof(buf_) - 1] = '\0';
  }
  const char* CStr() const override { return buf_; }

 private:
  char buf_[16];
};

// A map object (kind 18) of 32-bit values.
class IntMap : public Serialize::MapObject {
 public:
  explicit IntMap(const char* name) : Serialize::MapObject(name, nullptr) {}
  // Reads one entry per call: key names the member to enter, and the value is stored only after
  // the read succeeds, so a failure leaves the map as it was and a repeated key overwrites.
  bool ReadItems(const Serialize::FieldNode* field, Serialize::Reader* reader, const char* key) override {
    Serialize::ScopedLevel level(reader);
    if (key == nullptr || !level.EnterName(field, key)) return false;
    Serialize::FieldNode element = Serialize::ElementDescriptor();
    int32_t value = 0;
    if (!reader->ReadInt32(&element, &value)) return false;
    values[key] = value;
    return true;
  }
  bool WriteItems(const Serialize::FieldNode* field, Serialize::Writer* writer) override {
    // std::map iterates in key order, which makes the written text predictable: "a" comes before
    // "b" however they were inserted.
    for (const auto& entry : values) {
      // Scoped to one pass of the loop, so each key's level is left before the next is entered and
      // the entries become siblings.
      Serialize::ScopedLevel level(writer);
      if (!level.EnterName(field, entry.first.c_str())) return false;
      // The element carries the key as its name because the JSON writer refuses an object member
      // without one.
      Serialize::FieldNode element = Serialize::ElementDescriptor(entry.first.c_str());
      if (!writer->WriteInt32(&element, entry.second)) return false;
    }
    return true;
  }
  void Clear() override { values.clear(); }
  std::map<std::string, int32_t> values;
};

struct Inner : Serialize::Serializable {
  SERIALIZE_RECORD(Inner)
  Serialize::Field<int32_t> id{"id"};
  Serialize::Field<std::string> label{"label"};
};

// The first 19 fields are declared in the order of their kind numbers, 0 for flag up to 18 for
// counts; the table test counts on this, so a new field belongs after them and changes the
// expected total of 21.
struct Everything : Serialize::Serializable {
  SERIALIZE_RECORD(Everything)
  ~Everything() override {
    // Both fields own malloc memory here, so whatever is put in them must come from malloc or
    // strdup; free accepts null for records that never set them.
    free(ctext.get());
    free(wctext.get());
  }
  Serialize::Field<bool> flag{"flag"};
  Serialize::Field<char> ch{"ch"};
  Serialize::Field<int16_t> i16{"i16"};
  Serialize::Field<int32_t> i32{"i32"};
  Serialize::Field<int64_t> i64{"i64"};
  Serialize::Field<uint8_t> u8{"u8"};
  Serialize::Field<uint16_t> u16{"u16"};
  Serialize::Field<uint32_t> u32{"u32"};
  Serialize::Field<uint64_t> u64{"u64"};
  Serialize::Field<float> f32{"f32"};
  Serialize::Field<double> f64{"f64"};
  Serialize::Field<char*> ctext{"ctext"};
  Serialize::Field<char16_t*> wctext{"wctext"};
  Serialize::Field<std::string> text{"text"};
  Serialize::Field<std::u16string> wtext{"wtext"};
  ShortText custom{"custom"};
  Serialize::Holder<Inner> inner{"inner"};
  Serialize::Array<uint32_t> ids{"ids"};
  IntMap counts{"counts"};
  Serialize::Array<std::string> names{"names"};
  Serialize::Array<Inner> items{"items"};
};

// Copies the text into a std::string before the writer, which holds it, goes away. ok is separate
// because a failed write can still leave text such as "{}".
std::string SerializableToJson(Serialize::Serializable* record, bool* ok = nullptr) {
  Serialize::JsonWriter writer;
  const bool written = Serialize::WriteRecord(record, &writer);
  if (ok != nullptr) *ok = written;
  const char* text = writer.GetText(false);
  return text != nullptr ? text : "";
}

// The reader is given a pointer into json, which outlives it here; plain value fields absent from
// the text keep what the record already had.
bool SerializableFromJson(const std::string& json, Serialize::Serializable* record) {
  Serialize::JsonReader reader(json.c_str());
  return Serialize::ReadRecord(record, &reader);
}

TEST(SerializableTable, DescriptorsFollowDeclarationWithOffsetsKindsAndNames) {
  Inner probe;
  const Serialize::FieldNode* f = probe.FieldsBegin();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, Serialize::kFieldInt32);
  EXPECT_STREQ(f->name, "id");
  EXPECT_EQ(f->offset, reinterpret_cast<const char*>(&probe.id) -
                           reinterpret_cast<const char*>(static_cast<Serialize::Serializable*>(&probe)));
  f = f->next;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, Serialize::kFieldString);
  EXPECT_STREQ(f->name, "label");
  EXPECT_EQ(f->offset, reinterpret_cast<const char*>(&probe.label) -
                           reinterpret_cast<const char*>(static_cast<Serialize::Serializable*>(&probe)));
  EXPECT_EQ(f->next, probe.FieldsEnd());
  EXPECT_EQ(probe.FieldsEnd(), nullptr);

  // Built once per type; constructing records does not register anything.
  Inner another;
  EXPECT_EQ(another.FieldsBegin(), probe.FieldsBegin());
  EXPECT_FALSE(Serialize::FieldList::Building());

  Everything all;
  int count = 0;
  uint16_t expected_kind = 0;
  for (const Serialize::FieldNode* n = all.FieldsBegin(); n != nullptr; n = n->next, ++count) {
    // Kinds are compared for positions 0 to 18 only; names and items after them repeat the array
    // kind.
    if (count <= 18) {
      EXPECT_EQ(n->kind, expected_kind) << n->name;
      ++expected_kind;
    }
    EXPECT_LT(n->offset, all.ObjectSize());
  }
  EXPECT_EQ(count, 21);
}

TEST(SerializableTable, TypeIdentityIsTheSourceLocationKey) {
  Inner a;
  Inner b;
  const qtk::SourceKey* key = a.TypeIdentity();
  ASSERT_NE(key, nullptr);
  ASSERT_NE(key->text, nullptr);
  EXPECT_EQ(key, b.TypeIdentity());
  EXPECT_TRUE(StrEndsWith(key->text, "tests/serializable_test.cpp")) << key->text;
  EXPECT_EQ(key->hash, qtk::StringHash(key->text));
  Everything e;
  // Inner and Everything are declared in the same source file, so the path alone would not tell
  // them apart, yet their texts must differ.
  EXPECT_STRNE(e.TypeIdentity()->text, key->text);
}

// The first option replaces the field's name and null keeps it; a nonzero second option marks the
// field as required.
struct Renamed : Serialize::Serializable {
  SERIALIZE_RECORD(Renamed)
  Serialize::Field<int32_t> a{"a", Serialize::FieldOptions{"alpha", 0}};
  Serialize::Field<int32_t> b{"b", Serialize::FieldOptions{nullptr, 1}};
};

TEST(SerializableTable, OptionsRenameAndRequire) {
  Renamed r;
  const Serialize::FieldNode* f = r.FieldsBegin();
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->name, "alpha");
  EXPECT_FALSE(f->Required());
  ASSERT_NE(f->next, nullptr);
  EXPECT_STREQ(f->next->name, "b");
  EXPECT_TRUE(f->next->Required());

  r.a = 1;
  r.b = 2;
  EXPECT_EQ(SerializableToJson(&r), "{\"alpha\":1,\"b\":2}");

  Renamed back;
  back.a = 7;
  EXPECT_TRUE(SerializableFromJson("{\"b\":5}", &back));  // optional field missing
  EXPECT_EQ(back.a, 7);
  EXPECT_EQ(back.b, 5);
  EXPECT_FALSE(SerializableFromJson("{\"alpha\":3}", &back));              // required field missing
  EXPECT_FALSE(SerializableFromJson("{\"alpha\":3,\"b\":\"x\"}", &back));  // wrong type
}

TEST(SerializableRegistry, TakeMakesOffsetsRelativeWithWrapAround) {
  // The 16-byte alignment keeps the computed base from falling before the block, and 128 KiB
  // leaves room past it: base is at most 0xFFF0 bytes in, so base + 0x30 stays inside.
  alignas(16) static char block[0x20000];
  // A base whose low 16 bits are just below a 64 KiB boundary.
  uintptr_t base = reinterpret_cast<uintptr_t>(block);
  base = (base | 0xFFFF) - 0xF;  // low bits 0xFFF0
  const char* b = reinterpret_cast<const char*>(base);

  Serialize::FieldList::Clear();
  Serialize::FieldList::Add(b + 8, Serialize::kFieldInt32, "x", nullptr);
  // The low 16 bits go from 0xFFF0 to 0x0020; 0x0020 - 0xFFF0 in 16-bit arithmetic is 0x30, the
  // offset expected below.
  Serialize::FieldList::Add(b + 0x30, Serialize::kFieldString, "y", nullptr);  // crosses the boundary
  Serialize::FieldNode* head = Serialize::FieldList::Take(b);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->offset, 8);
  ASSERT_NE(head->next, nullptr);
  EXPECT_EQ(head->next->offset, 0x30);
  EXPECT_EQ(head->next->next, nullptr);
  Serialize::FieldNode::Destroy(head);

  Serialize::FieldList::Clear();
  const Serialize::FieldOptions options{"z", 1};
  Serialize::FieldList::Add(b + 2, Serialize::kFieldBool, "kept", &options);
  head = Serialize::FieldList::Take(b);
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->name, "z");
  ASSERT_NE(head->options, &options);  // the descriptor owns a copy
  EXPECT_TRUE(head->Required());
  EXPECT_EQ(head->next, nullptr);
  Serialize::FieldNode::Destroy(head);
}

TEST(SerializableRoundTrip, EveryKindWritesAndReadsBack) {
  Everything out;
  out.flag = true;
  out.ch = 'z';
  out.i16 = -12345;
  out.i32 = -2000000000;
  // 2^53 + 1 is the smallest positive integer a double cannot hold, so an exact result shows the
  // value did not pass through one.
  out.i64 = (int64_t{1} << 53) + 1;
  out.u8 = 250;
  out.u16 = 65000;
  out.u32 = 4000000000u;
  out.u64 = UINT64_MAX;
  out.f32 = 1.5f;
  out.f64 = 0.1;
  out.ctext = strdup("c text");
  // Room for three characters and the terminator, from malloc because the destructor frees it.
  out.wctext.get() = static_cast<char16_t*>(malloc(4 * sizeof(char16_t)));
  memcpy(out.wctext.get(), u"\u00e9\u4e2dx", 4 * sizeof(char16_t));
  out.text = "a \"quoted\"\n line";
  out.wtext = u"w\u00fcrde";
  out.custom.Assign("custom");
  // Get creates the nested record, since the holder starts empty and inner-> needs one.
  out.inner.Get(false);
  out.inner->id = 9;
  out.inner->label = "nested";
  out.ids->assign({1, 2, 4000000000u});
  out.counts.values = {{"a", 1}, {"b", -2}};
  out.names->assign({"x", "", "z"});
  out.items->resize(2);
  out.items.items()[0].id = 1;
  out.items.items()[1].label = "second";

  bool ok = false;
  const std::string json = SerializableToJson(&out, &ok);
  ASSERT_TRUE(ok);
  EXPECT_NE(json.find("\"i64\":9007199254740993"), std::string::npos) << json;
  // Unsigned 64-bit values are written as the signed number with the same bits, so UINT64_MAX
  // appears as -1 and is read back to UINT64_MAX.
  EXPECT_NE(json.find("\"u64\":-1"), std::string::npos) << json;
  EXPECT_NE(json.find("\"ch\":122"), std::string::npos) << json;
  EXPECT_NE(json.find("\"counts\":{\"a\":1,\"b\":-2}"), std::string::npos) << json;

  Everything in;
  ASSERT_TRUE(SerializableFromJson(json, &in));
  EXPECT_TRUE(in.flag);
  EXPECT_EQ(in.ch, 'z');
  EXPECT_EQ(in.i16, -12345);
  EXPECT_EQ(in.i32, -2000000000);
  EXPECT_EQ(in.i64, (int64_t{1} << 53) + 1);
  EXPECT_EQ(in.u8, 250);
  EXPECT_EQ(in.u16, 65000);
  EXPECT_EQ(in.u32, 4000000000u);
  EXPECT_EQ(in.u64, UINT64_MAX);
  EXPECT_EQ(in.f32, 1.5f);
  EXPECT_EQ(in.f64, 0.1);
  ASSERT_NE(in.ctext.get(), nullptr);
  EXPECT_STREQ(in.ctext, "c text");
  ASSERT_NE(in.wctext.get(), nullptr);
  EXPECT_EQ(std::u16string(in.wctext.get()), u"\u00e9\u4e2dx");
  EXPECT_EQ(in.text.get(), "a \"quoted\"\n line");
  EXPECT_EQ(in.wtext.get(), u"w\u00fcrde");
  EXPECT_STREQ(in.custom.CStr(), "custom");
  ASSERT_NE(in.inner.get(), nullptr);
  EXPECT_EQ(in.inner->id, 9);
  EXPECT_EQ(in.inner->label.get(), "nested");
  EXPECT_EQ(in.ids.items(), (std::vector<uint32_t>{1, 2, 4000000000u}));
  EXPECT_EQ(in.counts.values, out.counts.values);
  EXPECT_EQ(in.names.items(), (std::vector<std::string>{"x", "", "z"}));
  ASSERT_EQ(in.items->size(), 2u);
  EXPECT_EQ(in.items.items()[0].id, 1);
  EXPECT_EQ(in.items.items()[1].label.get(), "second");

  // Writing what was read gives the same text.
  EXPECT_EQ(SerializableToJson(&in), json);
}

TEST(SerializableHolder, AbsentRecordIsOmittedAndReadingWithoutItLeavesItEmpty) {
  Everything out;
  const std::string json = SerializableToJson(&out);
  EXPECT_EQ(json.find("\"inner\""), std::string::npos) << json;

  Everything in;
  in.inner.Get(false);  // held before reading: dropped by the read
  ASSERT_TRUE(SerializableFromJson("{\"i32\":4}", &in));
  EXPECT_EQ(in.inner.get(), nullptr);
  EXPECT_EQ(in.i32, 4);

  // A nested member that cannot be entered fails only that field.
  ASSERT_TRUE(SerializableFromJson("{\"inner\":{\"id\":\"no\",\"label\":\"l\"},\"i32\":5}", &in));
  // The string given for id fails that field alone: the nested record is still created, id stays
  // 0, and label after it is read.
  ASSERT_NE(in.inner.get(), nullptr);
  EXPECT_EQ(in.inner->id, 0);
  EXPECT_EQ(in.inner->label.get(), "l");
}

TEST(SerializableArray, EmptyArraysWriteAsEmptyAndReadAsFailedField) {
  Everything out;
  const std::string json = SerializableToJson(&out);
  EXPECT_NE(json.find("\"ids\":[]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"items\":[]"), std::string::npos) << json;

  Everything in;
  in.ids->assign({5, 6});
  ASSERT_TRUE(SerializableFromJson("{\"ids\":[],\"i32\":3}", &in));
  EXPECT_TRUE(in.ids->empty());  // cleared, the failure ignored
  EXPECT_EQ(in.i32, 3);

  // The same array marked required, so the failure that the optional one hides now reaches the
  // caller.
  struct Strict : Serialize::Serializable {
    SERIALIZE_RECORD(Strict)
    Serialize::Array<uint32_t> ids{"ids", Serialize::FieldOptions{nullptr, 1}};
  };
  Strict strict;
  EXPECT_FALSE(SerializableFromJson("{\"ids\":[]}", &strict));
  EXPECT_TRUE(SerializableFromJson("{\"ids\":[7]}", &strict));
  EXPECT_EQ(strict.ids.items(), std::vector<uint32_t>{7});
  // One bad element fails the whole array.
  EXPECT_FALSE(SerializableFromJson("{\"ids\":[1,\"2\",3]}", &strict));
}

// A hand-made record whose table is given directly, to reach the bounds
// checks on descriptors.
struct SerializableRawRecord : Serialize::Serializable {
  // Points at nodes owned by the test, which can therefore alter a descriptor between two walks.
  const Serialize::FieldNode* fields = nullptr;
  int32_t value = 0;
  const Serialize::FieldNode* FieldsBegin() const override { return fields; }
  const Serialize::FieldNode* FieldsEnd() const override { return nullptr; }
  size_t ObjectSize() const override { return sizeof(*this); }
  const qtk::SourceKey* TypeIdentity() const override { return nullptr; }
};

TEST(SerializableBounds, OffsetOrKindOutOfRangeFailsTheField) {
  SerializableRawRecord record;
  const uint16_t good = static_cast<uint16_t>(reinterpret_cast<char*>(&record.value) -
                                              reinterpret_cast<char*>(static_cast<Serialize::Serializable*>(&record)));
  const uint16_t size = static_cast<uint16_t>(sizeof(record));
  Serialize::FieldOptions required{nullptr, 1};
  struct Case {
    uint16_t offset;
    uint16_t kind;
    bool ok;
  } cases[] = {
      {good, Serialize::kFieldInt32, true},    {size, Serialize::kFieldInt32, false},
      {0xFFFF, Serialize::kFieldInt32, false}, {good, Serialize::kFieldKindCount, false},
      {good, Serialize::kElementKind, false},
  };
  for (const Case& c : cases) {
    Serialize::FieldNode node{nullptr, c.offset, c.kind, "v", nullptr};
    record.fields = &node;
    record.value = 42;
    bool written = false;
    const std::string json = SerializableToJson(&record, &written);
    EXPECT_EQ(written, c.ok) << c.offset << " " << c.kind;
    record.value = 0;
    EXPECT_TRUE(SerializableFromJson("{\"v\":42}", &record));  // optional: skipped
    EXPECT_EQ(record.value, c.ok ? 42 : 0);
    // fields still points at node, so the same descriptor is now required and its failure fails
    // the read.
    node.options = &required;
    EXPECT_EQ(SerializableFromJson("{\"v\":42}", &record), c.ok);
  }
}

struct SerializableRawContainers : SerializableRawRecord {
  Serialize::Array<uint32_t> list{"list"};
  IntMap map{"map"};
  // Must be overridden again: the inherited version returns the size of SerializableRawRecord, and
  // the offsets of list and map lie at or beyond it.
  size_t ObjectSize() const override { return sizeof(*this); }
};

TEST(SerializableBounds, ContainerThatCannotBeEnteredFailsWithoutWritingItsItems) {
  SerializableRawContainers record;
  record.list->assign({1, 2});
  record.map.values = {{"a", 1}};
  const char* base = reinterpret_cast<char*>(static_cast<Serialize::Serializable*>(&record));
  // The descriptor must locate the ArrayObject part, whose address can differ from that of the
  // Array itself.
  const uint16_t list_offset =
      static_cast<uint16_t>(reinterpret_cast<char*>(static_cast<Serialize::ArrayObject*>(&record.list)) - base);
  const uint16_t map_offset =
      static_cast<uint16_t>(reinterpret_cast<char*>(static_cast<Serialize::MapObject*>(&record.map)) - base);
  // A member of an object needs a name: entering the container fails, and
  // its items must not land in the enclosing object.
  Serialize::FieldNode map_node{nullptr, map_offset, Serialize::kFieldMap, nullptr, nullptr};
  Serialize::FieldNode list_node{&map_node, list_offset, Serialize::kFieldArray, nullptr, nullptr};
  record.fields = &map_node;
  bool written = true;
  // The root object is opened before the field fails, so only its braces are left.
  EXPECT_EQ(SerializableToJson(&record, &written), "{}");
  EXPECT_FALSE(written);
  record.fields = &list_node;
  EXPECT_EQ(SerializableToJson(&record, &written), "{}");
  EXPECT_FALSE(written);
  list_node.name = "list";
  map_node.name = "map";
  EXPECT_EQ(SerializableToJson(&record, &written), "{\"list\":[1,2],\"map\":{\"a\":1}}");
  EXPECT_TRUE(written);
}

// ShouldSerialize filters both directions by field name; the two counters are plain ints, so they
// are in no table and never reach the JSON.
struct Hooked : Serialize::Serializable {
  SERIALIZE_RECORD(Hooked)
  bool ShouldSerialize(const Serialize::FieldNode* field) const override { return strcmp(field->name, "skip") != 0; }
  void OnSerialized() override { ++serialized; }
  void OnDeserialized() override { ++deserialized; }
  Serialize::Field<int32_t> keep{"keep"};
  Serialize::Field<int32_t> skip{"skip"};
  int serialized = 0;
  int deserialized = 0;
};

TEST(SerializableWalk, ShouldSerializeAndCompletionHooks) {
  Hooked h;
  h.keep = 1;
  h.skip = 2;
  EXPECT_EQ(SerializableToJson(&h), "{\"keep\":1}");
  EXPECT_EQ(h.serialized, 1);
  ASSERT_TRUE(SerializableFromJson("{\"keep\":5,\"skip\":6}", &h));
  EXPECT_EQ(h.keep, 5);
  // The 6 in the text is ignored because the filter also applies to reading.
  EXPECT_EQ(h.skip, 2);
  EXPECT_EQ(h.deserialized, 1);
}

TEST(SerializableWalk, RootMustBeAnObject) {
  Inner in;
  in.id = 3;
  // Covers empty text, roots of other types and a truncated object; in each case the record must
  // stay untouched.
  for (const char* text : {"", "[1,2]", "5", "\"id\"", "{\"id\":", "null"}) {
    EXPECT_FALSE(SerializableFromJson(text, &in)) << text;
    EXPECT_EQ(in.id, 3) << text;
  }
  EXPECT_FALSE(Serialize::ReadRecord(nullptr, nullptr));
}

// A record type that holds records of its own type.
struct TreeNode : Serialize::Serializable {
  SERIALIZE_RECORD(TreeNode)
  Serialize::Field<int32_t> v{"v"};
  // The holder starts empty, so building a TreeNode does not build another one without end.
  Serialize::Holder<TreeNode> child{"child"};
  Serialize::Array<TreeNode> kids{"kids"};
};

TEST(SerializableWalk, RecursiveRecordTypes) {
  // The exact comparison at the end works because an empty holder is omitted while an empty array
  // is written as [], as in the node with v 3.
  const std::string json =
      "{\"v\":1,\"child\":{\"v\":2,\"child\":{\"v\":3,\"kids\":[]},\"kids\":[{\"v\":4,\"kids\":[]}]},"
      "\"kids\":[]}";
  TreeNode root;
  ASSERT_TRUE(SerializableFromJson(json, &root));
  ASSERT_NE(root.child.get(), nullptr);
  ASSERT_NE(root.child->child.get(), nullptr);
  EXPECT_EQ(root.child->child->v, 3);
  ASSERT_EQ(root.child->kids->size(), 1u);
  EXPECT_EQ(root.child->kids.items()[0].v, 4);
  EXPECT_EQ(SerializableToJson(&root), json);
}

}  // namespace
