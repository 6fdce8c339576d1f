/*
 * Checks the stored form of a POI layout from both sides: the fixture is packed and read back, and
 * its bytes are also walked with msgpack-c, independently of the project's own reader. Hand-made
 * byte strings then cover input that has to be refused, the nesting limit, and fields of the wrong
 * type. Stored bytes are a MessagePack body followed by a tag, so Document cuts the tag off before
 * parsing and Tagged adds it to raw bodies. The fixture's values and child order are built into
 * the indices used here.
 */
#include "labels/poi_layout/poi_layout_pack.h"

#include <gtest/gtest.h>
#include <msgpack.h>
#include <string.h>

#include <string>
#include <vector>

#include "labels/poi_layout/tests/poi_layout_fixture.h"
#include "qtk/codec/data_block.h"
#include "render/base/record_buffer.h"

namespace {

using poi_layout_test::Packed;

// The packed document without its tag, unpacked by msgpack-c.
class Document {
 public:
  explicit Document(const std::string& bytes) {
    // Initialised before anything can fail, since the destructor destroys value_ even when nothing
    // was unpacked.
    msgpack_unpacked_init(&value_);
    size_t offset = 0;
    // The size test has to come first: the sizes are unsigned, so for input shorter than the tag
    // the subtraction below would wrap to a huge length.
    ok_ = bytes.size() > vitrel::kRecordTagSize &&
          msgpack_unpack_next(&value_, bytes.data(), bytes.size() - vitrel::kRecordTagSize, &offset) ==
              MSGPACK_UNPACK_SUCCESS;
  }
  ~Document() { msgpack_unpacked_destroy(&value_); }
  bool ok() const { return ok_; }
  const msgpack_object& root() const { return value_.data; }

 private:
  msgpack_unpacked value_;
  bool ok_ = false;
};

// Returns a reference into the unpacked tree, so calls can be nested to follow a path; the
// Document has to outlive the result.
const msgpack_object& At(const msgpack_object& o, uint32_t i) {
  EXPECT_EQ(MSGPACK_OBJECT_ARRAY, o.type);
  EXPECT_LT(i, o.via.array.size);
  return o.via.array.ptr[i];
}

// Appends the tag to raw MessagePack bytes.
std::string Tagged(const std::string& body) { return body + std::string(vitrel::kRecordTag); }

TEST(PoiLayoutPackTest, AFixtureRepacksByteIdenticallyAndKeepsItsFields) {
  vitrel::SmartPtr<veld::PoiLayout> layout = poi_layout_test::MakeLayout();
  const std::string first = Packed(*layout);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(0, memcmp(first.data() + first.size() - 7, "se_Iden", 7));

  vitrel::SmartPtr<veld::PoiLayout> back = veld::UnpackPoiLayout(first.data(), first.size());
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->templatePart);
  ASSERT_TRUE(back->dataPart);
  // The glyphs' font ids are replaced by the text's own font; put the
  // fixture's back to compare the rest byte for byte.
  const veld::PoiViewNode& name = *back->templatePart->slots[0].root->children[1];
  ASSERT_TRUE(name.text);
  for (const veld::PoiGlyphItem& g : name.text->block.glyphs) EXPECT_NE(0x1234u, g.fontId);
  // In both slots child 1 is the "name" node, the one node of the slot built with a text, so
  // restoring its glyphs is enough for the byte comparison.
  for (veld::PoiLayoutSlot& slot : back->templatePart->slots) {
    for (veld::PoiGlyphItem& g : slot.root->children[1]->text->block.glyphs) g.fontId = 0x1234;
  }
  // Compared inside EXPECT_TRUE so that a mismatch prints the message and not two long binary
  // strings.
  EXPECT_TRUE(first == Packed(*back)) << "the repacked layout differs";

  const veld::PoiLayoutTemplate& t = *back->templatePart;
  EXPECT_TRUE(t.bounds == (veld::PoiRect{{1.0f, 2.0f, 3.0f, 4.0f}}));
  EXPECT_EQ(1500, t.scaleMillis);
  ASSERT_EQ(2u, t.slots.size());
  EXPECT_EQ("selected", t.slots[1].name);
  ASSERT_EQ(2u, t.slots[0].root->children.size());
  EXPECT_EQ("icon", t.slots[0].root->children[0]->id);
  EXPECT_EQ("leaf", t.slots[0].root->children[1]->children[0]->id);
  EXPECT_TRUE(t.slots[0].root->image);
  EXPECT_FALSE(t.slots[1].root->image);
  EXPECT_FALSE(t.slots[0].root->text);
  EXPECT_EQ(-128, t.slots[0].root->signed10);
  EXPECT_EQ("optional", t.slots[0].root->optionalText);
  ASSERT_EQ(5u, name.text->block.glyphs.size());
  EXPECT_EQ(2u, name.text->block.glyphs[4].character.count());
  EXPECT_EQ(0xE9, name.text->block.glyphs[3].character.firstUnit());
  EXPECT_EQ(0x1122334455667788ull, name.text->block.glyphs[0].key);
  // The smallest key comes first, although the fixture lists 10 before -5.
  EXPECT_EQ(-5, t.slotByKey.begin()->first);
  EXPECT_EQ("Bar", back->dataPart->textValues.at(-4));
  ASSERT_EQ(2u, back->dataPart->entries.size());
  EXPECT_EQ(-9, back->dataPart->entries[0].items[0].value19);
  EXPECT_TRUE(back->dataPart->entries[1].items.empty());
}

TEST(PoiLayoutPackTest, StoredFormPutsRectsThirdFirstFourthSecondAndAbsentPartsAsNil) {
  vitrel::SmartPtr<veld::PoiLayout> layout = poi_layout_test::MakeLayout();
  const std::string bytes = Packed(*layout);
  Document doc(bytes);
  ASSERT_TRUE(doc.ok());
  const msgpack_object& templatePart = At(doc.root(), 0);
  const msgpack_object& bounds = At(templatePart, 5);
  ASSERT_EQ(4u, bounds.via.array.size);
  // The fixture's bounds are {1, 2, 3, 4}; taken third, first, fourth, second they give 3, 1, 4,
  // 2. Small whole numbers are exact as floats, so plain equality works.
  const double expected[4] = {3, 1, 4, 2};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(MSGPACK_OBJECT_FLOAT32, At(bounds, i).type);
    EXPECT_EQ(expected[i], At(bounds, i).via.f64);
  }
  // Slot 1's root has neither text nor image part: [nil] at 18 and 19.
  const msgpack_object& root = At(At(At(templatePart, 6), 1), 8);
  ASSERT_EQ(28u, root.via.array.size);
  // Indices count from 0, so 17 and 18 are the 18th and 19th elements. An absent part is still an
  // array, of one nil, which keeps the later elements in their places.
  for (uint32_t i : {17u, 18u}) {
    ASSERT_EQ(1u, At(root, i).via.array.size);
    EXPECT_EQ(MSGPACK_OBJECT_NIL, At(At(root, i), 0).type);
  }
  // The leaf has no children: nil, not an empty array.
  const msgpack_object& leaf = At(At(At(root, 27), 1), 27);
  EXPECT_EQ(MSGPACK_OBJECT_ARRAY, leaf.type);
  EXPECT_EQ(MSGPACK_OBJECT_NIL, At(At(leaf, 0), 27).type);
  // Integers take their shortest form: 200 is one uint 8 (0xCC 0xC8).
  EXPECT_EQ(MSGPACK_OBJECT_POSITIVE_INTEGER, At(root, 12).type);
  EXPECT_NE(std::string::npos, bytes.find(std::string("\xCC\xC8", 2)));
}

TEST(PoiLayoutPackTest, ValuesThatAreNotAStoredLayoutGiveNone) {
  vitrel::SmartPtr<veld::PoiLayout> layout = poi_layout_test::MakeLayout();
  const std::string good = Packed(*layout);
  std::string wrongTag = good;
  // Changes the tag's last character from 'n' to 'm' and leaves the body intact, so the tag alone
  // can cause the refusal.
  wrongTag[wrongTag.size() - 1] = 'm';
  // An array claiming 100 elements with 2 bytes after it; a string of 200
  // bytes with 3 after it; arrays nested 40 deep; a value of the tag alone.
  std::string tooMany = Tagged(std::string("\xDC\x00\x64\x01\x02", 5));
  // The literal is split because a hex escape takes every hex digit that follows: written in one
  // piece, "\xC8abc" would be read as a single escape.
  std::string longString =
      Tagged(std::string("\xD9\xC8"
                         "abc",
                         5));
  // 0x91 opens an array of one element, so 40 of them nest 40 levels around a final nil (0xC0).
  std::string deep = Tagged(std::string(40, '\x91') + std::string("\xC0", 1));
  // The "cut short" case puts a whole tag behind half of the bytes, so it gets past the tag check
  // and has to fail on the body.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"six bytes", good.substr(good.size() - 6)},
      {"tag only", std::string(vitrel::kRecordTag)},
      {"wrong tag", wrongTag},
      {"cut short", good.substr(0, good.size() / 2) + std::string(vitrel::kRecordTag)},
      {"count beyond the value", tooMany},
      {"string beyond the value", longString},
      {"nested too deep", deep},
      {"not an array", Tagged(std::string("\x05", 1))},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(veld::UnpackPoiLayout(c.bytes.data(), c.bytes.size())) << c.what;
  }
  // The size is plausible here, so the null pointer itself has to be the reason for the refusal.
  EXPECT_FALSE(veld::UnpackPoiLayout(nullptr, 100));
}

TEST(PoiLayoutPackTest, TheDeepestNestingPackingAllowsIsRead) {
  // Builds `depth` one-element arrays around a nil. This has no usable fields, but missing ones do
  // not cause a refusal, so the result depends on the depth alone.
  auto nested = [](int depth) {
    return Tagged(std::string(static_cast<size_t>(depth), '\x91') + std::string("\xC0", 1));
  };
  const std::string deepest = nested(veld::kMaxPoiLayoutDepth);
  EXPECT_TRUE(veld::UnpackPoiLayout(deepest.data(), deepest.size()));
  const std::string deeper = nested(veld::kMaxPoiLayoutDepth + 1);
  EXPECT_FALSE(veld::UnpackPoiLayout(deeper.data(), deeper.size()));
}

TEST(PoiLayoutPackTest, FieldsOfTheWrongTypeTakeTheirDefaults) {
  // [[ "x", 1, -3, "bits", 2.5, 7 ], [ 5 ]]: booleans from an integer,
  // integers from a string give 0, a float field from an integer.
  msgpack_sbuffer sbuf;
  msgpack_sbuffer_init(&sbuf);
  msgpack_packer pk;
  msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
  msgpack_pack_array(&pk, 2);
  msgpack_pack_array(&pk, 6);
  msgpack_pack_str_with_body(&pk, "x", 1);
  msgpack_pack_uint8(&pk, 1);
  msgpack_pack_int8(&pk, -3);
  msgpack_pack_str_with_body(&pk, "bits", 4);
  msgpack_pack_double(&pk, 2.5);
  msgpack_pack_uint8(&pk, 7);  // bounds: not an array
  msgpack_pack_array(&pk, 1);
  msgpack_pack_uint8(&pk, 5);
  // Copies the bytes out with their size before the buffer is destroyed.
  const std::string bytes = Tagged(std::string(sbuf.data, sbuf.size));
  msgpack_sbuffer_destroy(&sbuf);

  vitrel::SmartPtr<veld::PoiLayout> layout = veld::UnpackPoiLayout(bytes.data(), bytes.size());
  ASSERT_TRUE(layout);
  const veld::PoiLayoutTemplate& t = *layout->templatePart;
  EXPECT_FALSE(t.flagA);  // a string is no boolean
  EXPECT_TRUE(t.flagB);   // the value byte of 1
  // -3 keeps its low byte: 256 - 3 = 253.
  EXPECT_EQ(static_cast<uint8_t>(-3), t.byteC);
  EXPECT_EQ(0u, t.flagBits);     // a string is no integer
  EXPECT_EQ(0u, t.scaleMillis);  // nor is a float
  EXPECT_TRUE(t.bounds == veld::PoiRect{});
  // The template array ends after six elements, so the slots at index 6 are missing and stay
  // empty.
  EXPECT_TRUE(t.slots.empty());
  // The data part holds just the integer 5, which is no map.
  EXPECT_TRUE(layout->dataPart->intValues.empty());
}

TEST(PoiLayoutPackTest, EveryTreeThatPacksReadsBackAndTooDeepTreesDoNotPack) {
  // Set at the first depth that does not pack; from then on no deeper tree may pack, so the limit
  // is one clean cut.
  bool refused = false;
  for (int depth = 0; depth <= 20; ++depth) {
    vitrel::SmartPtr<veld::PoiLayout> layout = poi_layout_test::MakeLayout();
    veld::PoiViewNode* node = layout->templatePart->slots[0].root.get();
    node->children.clear();
    for (int i = 0; i < depth; ++i) {
      // Makes a chain with one child per node. Each further node adds two array levels, the
      // parent's child list and the node itself, and the text on the last node adds its own
      // nesting at the deepest point.
      node->children.push_back(poi_layout_test::MakeNode("n" + std::to_string(i), i == depth - 1, true));
      node = node->children.back().get();
    }
    const std::string bytes = Packed(*layout);
    if (bytes.empty()) {
      refused = true;
      continue;
    }
    EXPECT_FALSE(refused) << "a shallower tree was refused before depth " << depth;
    vitrel::SmartPtr<veld::PoiLayout> back = veld::UnpackPoiLayout(bytes.data(), bytes.size());
    ASSERT_TRUE(back) << "depth " << depth;
    int chain = 0;
    // Counts the links along the first children; a chain shortened in reading would give less than
    // `depth`.
    for (const veld::PoiViewNode* n = back->templatePart->slots[0].root.get(); !n->children.empty();
         n = n->children[0].get()) {
      ++chain;
    }
    EXPECT_EQ(depth, chain);
  }
  // Proves that the loop went past the limit; if the limit were raised beyond these depths, the
  // upper bound of 20 would have to grow too.
  EXPECT_TRUE(refused);
}

TEST(PoiLayoutPackTest, ALayoutWithoutItsPartsOrASlotWithoutRootDoesNotPack) {
  vitrel::DataBlock out(vitrel::kDataBlockTakeOver);
  veld::PoiLayout empty;
  EXPECT_FALSE(veld::PackPoiLayout(empty, &out));
  vitrel::SmartPtr<veld::PoiLayout> layout = poi_layout_test::MakeLayout();
  // Slot 0 stays complete, so the refusal comes from a later slot.
  layout->templatePart->slots[1].root.reset();
  EXPECT_FALSE(veld::PackPoiLayout(*layout, &out));
  // Neither failed call may leave partial output in the block.
  EXPECT_EQ(nullptr, out.data());
}

}  // namespace
