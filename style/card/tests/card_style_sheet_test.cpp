/*
 * Builds card style sheets byte by byte in protobuf wire format, reads them with
 * ReadCardStyleSheet and checks the resulting table or the refusal. The small builders Element,
 * Template, Record and Style each return a Wire, which callers extend with more fields and nest
 * into a sheet. Read passes the finished bytes to the reader. The three tests cover a sheet that
 * reads fully, sheets that must be refused as a whole, and names or numbers that point at nothing
 * yet do not make a sheet invalid.
 */
#include "style/card/card_style_sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace veld {
namespace {

// A protobuf message written field by field (the wire format by hand, so
// that tests can write what no encoder would).
class Wire {
 public:
  // Writes a field of wire type 0. It returns a reference to the object so that calls can be
  // chained; when the chain starts from a temporary, keep the result by value, since a reference
  // to it would dangle after the statement.
  Wire& Varint(uint32_t field, uint64_t value) {
    Key(field, 0);
    Raw(value);
    return *this;
  }
  // Writes a length-delimited field: key, byte count, then the bytes as they are, with zero bytes
  // and broken content allowed. Text(1, "t") gives 0a 01 74.
  Wire& Text(uint32_t field, const std::string& text) {
    Key(field, 2);
    Raw(text.size());
    bytes_ += text;
    return *this;
  }
  // A nested message has the same wire form as a text, so its bytes are copied in at this point.
  // Fields added to the inner message afterwards do not reach the outer one.
  Wire& Message(uint32_t field, const Wire& message) { return Text(field, message.bytes_); }
  const std::string& bytes() const { return bytes_; }

 private:
  // The key holds the field number above three bits of wire type: field 7 with type 2 gives 7 * 8
  // + 2 = 0x3a.
  void Key(uint32_t field, uint32_t type) { Raw((static_cast<uint64_t>(field) << 3) | type); }
  // Writes a varint, seven bits at a time with the lowest first, and sets the high bit on each
  // byte but the last. 300 becomes ac 02. The last byte is written outside the loop, so zero still
  // takes one byte.
  void Raw(uint64_t value) {
    while (value >= 0x80) {
      bytes_ += static_cast<char>((value & 0x7F) | 0x80);
      value >>= 7;
    }
    bytes_ += static_cast<char>(value);
  }
  std::string bytes_;
};

// Field numbers of card_style_sheet.proto.
namespace field {
// Numbers count within their own message, so the same number returns under several names. They
// must match the schema, because nothing checks them at build time and a wrong one would write a
// different field.
constexpr uint32_t kSheetStyleId = 1, kSheetStyles = 2, kSheetTemplates = 3, kSheetElements = 4, kSheetAnchors = 5,
                   kSheetRules = 6, kSheetObjects = 7, kSheetMaterials = 8;
constexpr uint32_t kName = 1, kValue = 2;
constexpr uint32_t kElementNumber = 1, kElementName = 2, kElementAttributes = 3;
constexpr uint32_t kTemplateName = 1, kTemplateText = 2, kTemplateElements = 3, kTemplateAnchor = 4, kTemplateValue = 5,
                   kTemplateFlag = 6;
constexpr uint32_t kRulesText = 1, kRulesFlag = 2;
constexpr uint32_t kEntryTemplate = 1, kEntryExtras = 3;
constexpr uint32_t kRecordState = 2, kRecordSubState = 3, kRecordMinLevel = 4, kRecordMaxLevel = 5, kRecordEntries = 6,
                   kRecordRules = 7, kRecordFlag = 8;
constexpr uint32_t kStyleId = 1, kStyleSubId = 2, kStyleSubStyle = 3, kStyleRecords = 7;
}  // namespace field

// The cast to unsigned keeps a negative number from being widened with its sign to 64 bits, which
// would make a ten-byte varint.
Wire Element(int32_t number, const std::string& name) {
  return Wire().Varint(field::kElementNumber, static_cast<uint32_t>(number)).Text(field::kElementName, name);
}

// Holds just the name and the text, both of which a template must have. Tests append the optional
// fields to the result, as field order does not matter on the wire.
Wire Template(const std::string& name, const std::string& text) {
  return Wire().Text(field::kTemplateName, name).Text(field::kTemplateText, text);
}

// Gives a record with one entry and no state, levels, rules or flag, so each of those is read at
// its default unless a test adds it.
Wire Record(const std::string& templateName) {
  return Wire().Message(field::kRecordEntries, Wire().Text(field::kEntryTemplate, templateName));
}

Wire Style(int32_t styleId, int32_t subId, const Wire& record) {
  return Wire()
      .Varint(field::kStyleId, static_cast<uint32_t>(styleId))
      .Varint(field::kStyleSubId, static_cast<uint32_t>(subId))
      .Message(field::kStyleRecords, record);
}

// A sheet of one template "t" (element 1 "e"), one style (7, 0) whose
// record shows it, one rules text.
Wire Sheet() {
  // The record's rules number is an index into the sheet's rules texts, so 0 means the first one,
  // "when A t".
  return Wire()
      .Message(field::kSheetElements, Element(1, "e"))
      .Message(field::kSheetTemplates, Template("t", "<div/>").Varint(field::kTemplateElements, 1))
      .Message(field::kSheetRules, Wire().Text(field::kRulesText, "when A t"))
      .Message(field::kSheetStyles, Style(7, 0, Record("t").Varint(field::kRecordRules, 0)));
}

// The style id must equal the one written in the sheet. A sheet without that field counts as id 0,
// which is why most tests leave out the argument.
std::shared_ptr<CZvCardStyleTable> Read(const Wire& sheet, uint16_t styleId = 0) {
  const std::string& bytes = sheet.bytes();
  return ReadCardStyleSheet(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), styleId, nullptr);
}

TEST(CardStyleSheetTest, ASheetReadsIntoItsTable) {
  Wire sheet = Sheet();
  // Extends the basic sheet with one of each remaining part. The values 255 for the template flag
  // and 65535 for the sub-style are the largest that fit in 8 and 16 bits, and must come back
  // unchanged.
  sheet.Message(field::kSheetAnchors, Wire().Varint(1, 3).Varint(2, 30).Varint(3, 31))
      .Message(field::kSheetObjects, Wire().Varint(1, 9).Message(2, Element(0, "extra")))
      .Message(field::kSheetMaterials, Wire().Varint(1, 4).Text(2, std::string("\x0a\x02\x40\x05", 4)))
      .Message(field::kSheetTemplates, Template("u", "<div id=\"u\"/>")
                                           .Varint(field::kTemplateAnchor, 3)
                                           .Varint(field::kTemplateValue, 6)
                                           .Varint(field::kTemplateFlag, 255))
      .Message(field::kSheetStyles, Style(8, 2,
                                          Record("u")
                                              .Varint(field::kRecordState, 1)
                                              .Varint(field::kRecordSubState, 2)
                                              .Varint(field::kRecordMinLevel, 10)
                                              .Varint(field::kRecordMaxLevel, 12)
                                              .Varint(field::kRecordFlag, 4))
                                        .Varint(field::kStyleSubStyle, 65535));
  std::shared_ptr<CZvCardStyleTable> table = Read(sheet);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->styleCount(), 2u);
  CardStyleRef plain = table->styleAt(table->indexOf(CardStyleKey(7, 0)), 0);
  ASSERT_TRUE(plain);
  // A record without levels covers the default range, 3 to 20.
  CardTemplateRecord* record = plain->recordAt(3, 0, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->minLevel, kCardRecordMinLevel);
  EXPECT_EQ(record->maxLevel, kCardRecordMaxLevel);
  EXPECT_EQ(record->rulesIndex.load(), 0);
  ASSERT_NE(table->rulesAt(0), nullptr);
  EXPECT_EQ(table->rulesAt(0)->text, "when A t");

  CardStyleRef other = table->styleAt(table->indexOf(CardStyleKey(8, 2)), 0);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->subStyleId, 65535);
  // Level 11 is inside the record's range of 10 to 12, but the record was written for state 1 and
  // sub-state 2, so a request for 0 and 0 finds nothing.
  EXPECT_EQ(other->recordAt(11, 0, 0), nullptr);
  CardTemplateRecord* ranged = other->recordAt(11, 1, 2);
  ASSERT_NE(ranged, nullptr);
  EXPECT_EQ(ranged->flag, 4);
  // An absent rules number must not read as 0, because 0 is the valid index of the first rules
  // text.
  EXPECT_EQ(ranged->rulesIndex.load(), kCardStyleNoId);
  // Level 13 is one past the range, with the state and sub-state matching.
  EXPECT_EQ(other->recordAt(13, 1, 2), nullptr);

  const CardStyleTemplate* u = table->findTemplate("u");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->defaultAnchorId, 3);
  EXPECT_EQ(u->value, 6);
  EXPECT_EQ(u->flag, 255);
  EXPECT_TRUE(table->findAnchor(3, nullptr));
  EXPECT_TRUE(table->dataStore()->GetObject(9));
  ASSERT_TRUE(table->dataStore()->GetMaterial(4));
  // The material bytes are 0a 02, a nested part of two bytes, then 40 05, which is field 8 as a
  // varint with value 5. That value arrives as the kind.
  EXPECT_EQ(table->dataStore()->GetMaterial(4)->kind, 5);
  // Template names are interned.
  EXPECT_NE(table->dataStore()->Find("t"), kCardStyleNoId);
  EXPECT_NE(table->dataStore()->Find("u"), kCardStyleNoId);

  // Starts at 9 so that the 0 checked below must have been written by the call, for a sheet that
  // has no style id field.
  uint16_t id = 9;
  const std::string& bytes = sheet.bytes();
  ASSERT_TRUE(ReadCardStyleSheetId(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &id));
  EXPECT_EQ(id, 0);
  const Wire child = Wire().Varint(field::kSheetStyleId, 12);
  ASSERT_TRUE(ReadCardStyleSheetId(reinterpret_cast<const uint8_t*>(child.bytes().data()), child.bytes().size(), &id));
  EXPECT_EQ(id, 12);
  // 70000 does not fit in 16 bits. Cutting it down would give 4464, a plausible but wrong id, so
  // the read has to fail.
  const Wire wide = Wire().Varint(field::kSheetStyleId, 70000);
  EXPECT_FALSE(ReadCardStyleSheetId(reinterpret_cast<const uint8_t*>(wide.bytes().data()), wide.bytes().size(), &id));
}

TEST(CardStyleSheetTest, DamagedSheetsAreRefusedWhole) {
  const std::string longName(kCardSheetNameMaxBytes + 1, 'n');
  const std::string longText(kCardSheetTextMaxBytes + 1, 'x');
  // Each case is a function that builds its sheet when called. The two over-long texts are
  // captured by reference and exceed their limits by exactly one byte.
  const std::function<Wire()> cases[] = {
      // Not a sheet: a template cut short, templates of the wrong wire type.
      [] { return Wire().Text(field::kSheetTemplates, std::string("\x0a\x05", 2)); },
      [] { return Wire().Varint(field::kSheetTemplates, 5); },
      // A required field missing: a template without its text, an element
      // without its name, an entry without its template.
      [] { return Wire().Message(field::kSheetTemplates, Wire().Text(field::kTemplateName, "t")); },
      [] { return Wire().Message(field::kSheetElements, Wire().Varint(field::kElementNumber, 1)); },
      [] { return Wire().Message(field::kSheetStyles, Style(1, 0, Wire().Message(field::kRecordEntries, Wire()))); },
      // Texts: an empty or long name, a long template text.
      [] { return Wire().Message(field::kSheetTemplates, Template("", "<div/>")); },
      [&] { return Wire().Message(field::kSheetTemplates, Template(longName, "<div/>")); },
      [&] { return Wire().Message(field::kSheetTemplates, Template("t", longText)); },
      [] {
        // The attribute has a value but no name.
        return Wire().Message(field::kSheetElements,
                              Element(1, "e").Message(field::kElementAttributes, Wire().Text(field::kValue, "v")));
      },
      // Numbers out of their fields' ranges.
      [] { return Wire().Message(field::kSheetTemplates, Template("t", "<div/>").Varint(field::kTemplateFlag, 300)); },
      [] {
        // 256 is the first value that no longer fits in a byte.
        return Wire().Message(field::kSheetRules,
                              Wire().Text(field::kRulesText, "when A t").Varint(field::kRulesFlag, 256));
      },
      [] { return Wire().Message(field::kSheetStyles, Style(1, 0, Record("t").Varint(field::kRecordSubState, 256))); },
      [] { return Wire().Message(field::kSheetStyles, Style(1, 0, Record("t").Varint(field::kRecordFlag, 1000))); },
      [] {
        // Both levels lie within the default range of 3 to 20; only their order is wrong, with the
        // lowest above the highest.
        return Wire().Message(
            field::kSheetStyles,
            Style(1, 0, Record("t").Varint(field::kRecordMinLevel, 15).Varint(field::kRecordMaxLevel, 14)));
      },
      [] { return Wire().Message(field::kSheetStyles, Style(1, 0, Record("t")).Varint(field::kStyleSubStyle, 65536)); },
      // Two of one name or key.
      [] {
        return Wire()
            .Message(field::kSheetTemplates, Template("t", "<div/>"))
            .Message(field::kSheetTemplates, Template("t", "<p/>"));
      },
      [] {
        return Wire().Message(field::kSheetElements, Element(1, "a")).Message(field::kSheetElements, Element(1, "b"));
      },
      [] {
        // The two styles share the key (1, 2) and differ in their records. No template "t" or "u"
        // is defined, but that alone does not refuse a sheet, as the last test shows, so the
        // repeated key is what counts.
        return Wire()
            .Message(field::kSheetStyles, Style(1, 2, Record("t")))
            .Message(field::kSheetStyles, Style(1, 2, Record("u")));
      },
      // Too many attributes of an element.
      [] {
        Wire element = Element(1, "e");
        // The <= makes one attribute more than the limit. Each gets its own name, so a repeated
        // name cannot be the cause of the refusal.
        for (size_t i = 0; i <= kCardSheetMaxAttributes; ++i) {
          element.Message(field::kElementAttributes, Wire().Text(field::kName, "a" + std::to_string(i)));
        }
        return Wire().Message(field::kSheetElements, element);
      },
      // Another style id than the one asked for.
      [] { return Sheet().Varint(field::kSheetStyleId, 2); },
  };
  size_t index = 0;
  for (const auto& make : cases) {
    // The trace prints the zero-based position of the case, which is the way to find the failing
    // one in the list above.
    SCOPED_TRACE(index++);
    EXPECT_FALSE(Read(make()));
  }
  EXPECT_FALSE(ReadCardStyleSheet(nullptr, 0, 0, nullptr));
  const std::string huge(kCardSheetMaxBytes + 1, '\0');
  EXPECT_FALSE(ReadCardStyleSheet(reinterpret_cast<const uint8_t*>(huge.data()), huge.size(), 0, nullptr));
  // The same sheet whole reads.
  EXPECT_TRUE(Read(Sheet()));
  // The refused case with style id 2 reads once 2 is asked for, so the mismatch alone caused that
  // refusal.
  EXPECT_TRUE(Read(Sheet().Varint(field::kSheetStyleId, 2), 2));
}

TEST(CardStyleSheetTest, MissingElementsAndTemplatesAreKeptAndLeftOut) {
  // Template "t" names elements 1 and 5 (5 is not in the sheet); style
  // (7, 0)'s record names template "missing", style (8, 0)'s "t".
  Wire sheet =
      Wire()
          .Message(field::kSheetElements, Element(1, "e"))
          .Message(field::kSheetTemplates,
                   Template("t", "<div/>").Varint(field::kTemplateElements, 1).Varint(field::kTemplateElements, 5))
          .Message(field::kSheetStyles, Style(7, 0, Record("missing")))
          .Message(field::kSheetStyles, Style(8, 0, Record("t")));
  std::shared_ptr<CZvCardStyleTable> table = Read(sheet);
  ASSERT_TRUE(table);
  // Level 10 is inside the default range. The style reference is a temporary that ends with this
  // statement, so the record pointer depends on the table keeping the style alive.
  CardTemplateRecord* missing = table->styleAt(table->indexOf(CardStyleKey(7, 0)), 0)->recordAt(10, 0, 0);
  ASSERT_NE(missing, nullptr);
  ASSERT_EQ(missing->entries.size(), 1u);
  // The unresolved name stays readable through its interned id, so the entry still tells which
  // template it wants.
  EXPECT_EQ(table->dataStore()->GetString(missing->entries[0].nameId), "missing");
  CardTemplateRecord* present = table->styleAt(table->indexOf(CardStyleKey(8, 0)), 0)->recordAt(10, 0, 0);
  ASSERT_NE(present, nullptr);
  const CardStyleTemplate* t = table->findTemplate("t");
  ASSERT_NE(t, nullptr);
  // Element 5 stays in the list, in the order written, although the sheet has no such element.
  EXPECT_EQ(t->elementNumbers, (std::vector<int32_t>{1, 5}));
}

}  // namespace
}  // namespace veld
