/*
 * Checks the custom map style messages against hand-written wire bytes and against files built
 * through the generated classes. The helpers assemble both kinds of input, and the tests compare
 * parse results, field presence and the bytes written back. They cover the checked parse of a file
 * and of a container, the handling of unknown values, both encodings of repeated numbers, and the
 * schema as reflection reports it.
 */
#include "OrvoCommon/proto/CustomMapStyle/custom_style_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvo_common {
namespace {

using Bytes = std::vector<uint8_t>;

// The partial form serializes messages that lack required fields, which several cases here do on
// purpose; the plain form insists on a complete message.
Bytes Serialized(const google::protobuf::Message& m) {
  std::string s;
  EXPECT_TRUE(m.SerializePartialToString(&s));
  return Bytes(s.begin(), s.end());
}

// Joining raw pieces lets a test choose the field order on the wire, which the serializer would
// otherwise fix.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A length-delimited field with a one-byte length.
Bytes Field(uint8_t tag, const Bytes& body) {
  // A one-byte length works for bodies of up to 127 bytes; from 128 on, a varint length needs a
  // second byte.
  Bytes out = {tag, static_cast<uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A card container holding one style under id 5 with the zoom range 3..9.
CustomMapStyle::StyleContainer CardContainer() {
  CustomMapStyle::StyleContainer c;
  CustomMapStyle::StyleWrap* wrap = c.add_styles();
  wrap->set_id(5);
  CustomMapStyle::Style* style = wrap->add_style();
  style->set_type(CustomMapStyle::StyleTypeCard);
  style->mutable_basestyle()->mutable_layout()->set_minzoom(3);
  style->mutable_basestyle()->mutable_layout()->set_maxzoom(9);
  return c;
}

// The container travels as an opaque byte string inside the wrap, so parsing the file does not
// look into it.
Bytes FileWithCardContents(const Bytes& contents) {
  CustomMapStyle::StyleFile file;
  CustomMapStyle::StyleContainerWrap* wrap = file.add_styledatas();
  wrap->set_type(CustomMapStyle::StyleTypeCard);
  wrap->set_contents(std::string(contents.begin(), contents.end()));
  file.set_version("16.10.0.321");
  return Serialized(file);
}

struct FileCase {
  const char* what;
  Bytes bytes;
  bool parses;
};

TEST(CustomStyleFileTest, CheckedParseOfTheFile) {
  // Required fields are checked down through nested messages, so one colour filter without its
  // colour makes the whole file incomplete.
  CustomMapStyle::StyleFile withColour;
  CustomMapStyle::StyleContainerWrap* inlineWrap = withColour.add_styledatas();
  inlineWrap->set_type(CustomMapStyle::StyleTypeLine);
  CustomMapStyle::ColorGradingParams* lut = inlineWrap->mutable_styles()->add_lutcontainer();
  lut->set_guid(1);
  lut->mutable_colorfilter()->set_intensity(0.5f);  // no colour: not initialised
  // This copy differs from the first file in the colour alone, so the two cases together pin the
  // failure on that field.
  CustomMapStyle::StyleFile colourSet = withColour;
  colourSet.mutable_styledatas(0)->mutable_styles()->mutable_lutcontainer(0)->mutable_colorfilter()->set_color(7);

  CustomMapStyle::StyleContainer noId = CardContainer();
  noId.mutable_styles(0)->clear_id();
  // The fence state gets its colours, speed and frency but no width, so the missing width is what
  // the container parse must catch.
  CustomMapStyle::StyleContainer fenceWithoutWidth = CardContainer();
  CustomMapStyle::FeatureMaterial* material = fenceWithoutWidth.add_featurematerials();
  material->set_id(1);
  material->set_styletype(CustomMapStyle::CheckInFenceState);
  CustomMapStyle::FeatureFenceCheckInState* fence = material->mutable_contentsdata()->add_fencestate();
  fence->mutable_color1()->set_color(1);
  fence->mutable_color2()->set_color(2);
  fence->set_speed(1);
  fence->set_frency(2);

  // Kept under a name because the truncated case takes both of its iterators from this one vector.
  const Bytes validFile = FileWithCardContents(Serialized(CardContainer()));
  // A tag byte is the field number times eight plus the wire type: 0x0A is field 1 and 0x12 field
  // 2, both length-delimited. In the malformed cases, 0x7F promises 127 bytes where two follow,
  // 0x0F carries the undefined wire type 7, and 0x0C ends a group that was not opened. The pair
  // 0xF8 0x01 decodes to 248, field 31 as a varint, which is skipped over as unknown.
  const FileCase cases[] = {
      {"zero bytes", {}, true},
      {"a card container", validFile, true},
      {"container type 4", Field(0x0A, {0x08, 0x04}), false},
      {"container type 11", Field(0x0A, {0x08, 0x0B}), true},
      {"featureCode 2", Field(0x12, {0x08, 0x02}), false},
      {"featureCode 1", Field(0x12, {0x08, 0x01}), true},
      {"a state map without featureCode", Field(0x12, {}), false},
      {"a colour without color", Serialized(withColour), false},
      {"the same colour with color", Serialized(colourSet), true},
      // Contents are bytes: what is wrong inside them fails the container only.
      {"a style wrap without id in contents", FileWithCardContents(Serialized(noId)), true},
      {"a fence without width in contents", FileWithCardContents(Serialized(fenceWithoutWidth)), true},
      {"truncated length", Bytes(validFile.begin(), validFile.end() - 1), false},
      {"length past the end", {0x0A, 0x7F, 0x08, 0x00}, false},
      {"wire type 7", {0x0F}, false},
      {"a stray end-group tag", {0x0C}, false},
      {"an unknown field", {0xF8, 0x01, 0x01}, true},
  };
  for (const FileCase& c : cases) {
    CustomMapStyle::StyleFile file;
    // The old version shows that a failed parse also clears what the message held before the call.
    file.set_version("stale");
    EXPECT_EQ(parseCustomStyleFile(c.bytes.data(), c.bytes.size(), &file), c.parses) << c.what;
    if (!c.parses) EXPECT_FALSE(file.has_version()) << c.what << ": a failed parse leaves nothing";
  }
  CustomMapStyle::StyleFile file;
  // A null pointer is accepted with length zero, as an empty file, and refused with any bytes
  // claimed.
  EXPECT_TRUE(parseCustomStyleFile(nullptr, 0, &file));
  EXPECT_EQ(file.styledatas_size(), 0);
  EXPECT_FALSE(parseCustomStyleFile(nullptr, 4, &file));
  // A length the parser's int cannot hold is refused before any byte is read.
  EXPECT_FALSE(parseCustomStyleFile(validFile.data(), size_t{1} << 31, &file));

  // The byte strings that passed inside a file's contents are parsed directly here, and now their
  // missing fields count.
  struct ContainerCase {
    const char* what;
    Bytes bytes;
    bool parses;
  } containers[] = {
      {"valid", Serialized(CardContainer()), true},
      {"a style wrap without id", Serialized(noId), false},
      {"a fence without width", Serialized(fenceWithoutWidth), false},
  };
  for (const ContainerCase& c : containers) {
    CustomMapStyle::StyleContainer container;
    EXPECT_EQ(parseCustomStyleContainer(c.bytes.data(), c.bytes.size(), &container), c.parses) << c.what;
  }
}

// Enumeration numbers outside their enumeration and unused field numbers
// are kept as unknown fields and written back after the known fields.
TEST(CustomStyleFileTest, UnknownValuesAreKeptAndWrittenLast) {
  // Tag 0x11 is field 2 as a 64-bit value; the eight bytes after it are the double in
  // little-endian order.
  const Bytes sizeTwo = {0x11, 0, 0, 0, 0, 0, 0, 0, 0x40};  // size = 2.0
  {
    // Tag 0x50 is field 10. The 11 arrives first but must come out last, since unknown fields are
    // written after the known ones.
    const Bytes wire = Cat({{0x50, 0x0B}, {0x08, 0x01}, sizeTwo});  // fontweight 11 first
    CustomMapStyle::Font font;
    ASSERT_TRUE(font.ParseFromArray(wire.data(), static_cast<int>(wire.size())));
    EXPECT_FALSE(font.has_fontweight());
    // The getter of an unset field gives its default, so presence has to be asked separately.
    EXPECT_EQ(font.fontweight(), CustomMapStyle::FontWeightLighter);
    EXPECT_EQ(Serialized(font), Cat({{0x08, 0x01}, sizeTwo, {0x50, 0x0B}}));
  }
  {
    // The inner field 1 is the layout with its two zooms; wrapping it in field 2 below makes it
    // the base style of the message.
    const Bytes layout = Field(0x0A, {0x08, 0x01, 0x10, 0x02});
    const Bytes cardPaint = Field(0x1A, {0x08, 0x03});
    const Bytes laneLabel = Field(0x7A, {0x38, 0x01});  // field 15
    const Bytes wire = Cat({{0x08, 0x04}, Field(0x12, layout), cardPaint, laneLabel});
    CustomMapStyle::Style style;
    // Type 4 goes to the unknown fields, which leaves the required type unset. The full parse
    // reports that as failure, while the partial parse accepts the same bytes.
    EXPECT_FALSE(style.ParseFromArray(wire.data(), static_cast<int>(wire.size())));  // type unset
    ASSERT_TRUE(style.ParsePartialFromArray(wire.data(), static_cast<int>(wire.size())));
    EXPECT_FALSE(style.has_type());
    EXPECT_EQ(style.basestyle().layout().maxzoom(), 2);
    EXPECT_EQ(Serialized(style), Cat({Field(0x12, layout), cardPaint, laneLabel, {0x08, 0x04}}));
    // A later valid type sets the field; the 4 stays unknown.
    const Bytes again = Cat({wire, {0x08, 0x02}});
    ASSERT_TRUE(style.ParseFromArray(again.data(), static_cast<int>(again.size())));
    EXPECT_EQ(style.type(), CustomMapStyle::StyleTypePolygon);
    // The count of one shows that the card paint and lane label were read as known fields and that
    // the valid type did not displace the stored 4.
    EXPECT_EQ(style.GetReflection()->GetUnknownFields(style).field_count(), 1);
  }
  {
    // Tag 0x28 is field 5 and 0x30 field 6, both as varints. The output equals the input because
    // the known guid already stands first and the two unknown fields keep their arrival order.
    const Bytes wire = {0x08, 0x01, 0x28, 0x07, 0x30, 0x02};  // guid 1, unused field 5, field 6 as a varint
    CustomMapStyle::ColorGradingParams lut;
    ASSERT_TRUE(lut.ParseFromArray(wire.data(), static_cast<int>(wire.size())));
    EXPECT_FALSE(lut.has_channelmixerred());
    EXPECT_EQ(Serialized(lut), wire);
  }
}

TEST(CustomStyleFileTest, RepeatedNumbersReadBothFormsAndWriteUnpacked) {
  // recordId 1, packed ids 5 and 6, one unpacked 7, packed 8.
  const Bytes wire = {0x08, 0x01, 0x2A, 0x02, 0x05, 0x06, 0x28, 0x07, 0x2A, 0x01, 0x08};
  // Tag 0x2A is field 5 as a packed run and 0x28 the same field as a single value. The parser
  // accepts them mixed and appends in wire order; writing gives each number its own 0x28 tag.
  CustomMapStyle::StyleRecord record;
  ASSERT_TRUE(record.ParseFromArray(wire.data(), static_cast<int>(wire.size())));
  ASSERT_EQ(record.styleids_size(), 4);
  EXPECT_EQ(std::vector<int64_t>(record.styleids().begin(), record.styleids().end()),
            (std::vector<int64_t>{5, 6, 7, 8}));
  EXPECT_EQ(Serialized(record), (Bytes{0x08, 0x01, 0x28, 0x05, 0x28, 0x06, 0x28, 0x07, 0x28, 0x08}));

  CustomMapStyle::CardProperty property;
  // Field 3 comes as a packed 3 and 1, then a single 2. The expected order 3, 1, 2 shows that the
  // indexes are neither sorted nor regrouped.
  const Bytes card = {0x0A, 0x01, 'k', 0x1A, 0x02, 0x03, 0x01, 0x18, 0x02};
  ASSERT_TRUE(property.ParseFromArray(card.data(), static_cast<int>(card.size())));
  EXPECT_EQ(std::vector<int32_t>(property.stylepropertyindexes().begin(), property.stylepropertyindexes().end()),
            (std::vector<int32_t>{3, 1, 2}));
}

// Any message or enumeration that is added, removed, renamed or moved in the schema has to be
// matched in these lists and totals.
TEST(CustomStyleFileTest, ReflectionListsTheSchemaInDeclarationOrder) {
  const char* const messages[] = {"FresnelParam",
                                  "Texture",
                                  "ColorMode",
                                  "GradientColor",
                                  "Font",
                                  "Property",
                                  "CardProperty",
                                  "MarksEvenLayoutAlongLine",
                                  "MarksFixedPosLayoutAlongLine",
                                  "LinePointsMarkPaint",
                                  "LineLabelInnerEvenLayout",
                                  "LineLabelMarkPaint",
                                  "LinePaint",
                                  "HeatGradientColor",
                                  "HeatPaint",
                                  "PolygonPaint",
                                  "BuildingPaint",
                                  "VectorCrossPaint",
                                  "LaneRenderPaint",
                                  "Vector2f",
                                  "Vector3f",
                                  "Vector4f",
                                  "SparklingKeyframe",
                                  "LightSparkling",
                                  "LightPaint",
                                  "LandMarkPaint",
                                  "CardPaint",
                                  "CardLayout",
                                  "IndexModelPaint",
                                  "Paint",
                                  "Layout",
                                  "BaseStyle",
                                  "Style",
                                  "StyleData",
                                  "StyleWrap",
                                  "FontData",
                                  "FontWrap",
                                  "StyleRecord",
                                  "StylePair",
                                  "StyleMap",
                                  "StyleKey",
                                  "StateRecord",
                                  "StateMap",
                                  "FeatureWaterWave",
                                  "FeatureBuildingWindow",
                                  "FeatureLandmarkWindow",
                                  "FeatureLandmarkWindowFresnel",
                                  "FeatureLineGeneral",
                                  "FeaturePolygonGeneral",
                                  "FeatureBuildingGeneral",
                                  "FeatureLandMarkGeneral",
                                  "FeatureLandmarkFocusState",
                                  "FeatureBuildingCheckInState",
                                  "FeatureFenceCheckInState",
                                  "FeatureGrassRolling",
                                  "FeatureModelHighLight",
                                  "FeatureMaterialData",
                                  "FeatureMaterial",
                                  "ColorGradingParams",
                                  "StyleContainer",
                                  "StyleContainerWrap",
                                  "StyleFile"};
  const char* const enums[] = {"FontWeightEnum", "StyleType",   "LineMarkLayoutBasedUnit", "LineMarkLayoutType",
                               "StyleDim",       "FeatureCode", "FeatureStyleType"};
  const google::protobuf::FileDescriptor* file = CustomMapStyle::StyleFile::descriptor()->file();
  EXPECT_EQ(file->name(), "1610/map_style_file.proto");
  EXPECT_EQ(file->package(), "CustomMapStyle");
  // This one stops the test on a mismatch, because the loop below uses the same count to index
  // `messages`.
  ASSERT_EQ(file->message_type_count(), 62);
  int fields = 0;
  for (int i = 0; i < file->message_type_count(); ++i) {
    EXPECT_EQ(file->message_type(i)->name(), messages[i]) << i;
    fields += file->message_type(i)->field_count();
  }
  // The sum covers all messages together, so it notices an added or dropped field but not one
  // moved between two messages.
  EXPECT_EQ(fields, 461);
  ASSERT_EQ(file->enum_type_count(), 7);
  int values = 0;
  for (int i = 0; i < file->enum_type_count(); ++i) {
    EXPECT_EQ(file->enum_type(i)->name(), enums[i]) << i;
    values += file->enum_type(i)->value_count();
  }
  EXPECT_EQ(values, 45);
  // An absent FeatureStyleType reads as the enumeration's first value.
  EXPECT_EQ(CustomMapStyle::FeatureMaterial().styletype(), CustomMapStyle::WaterWave);
  // The cases above that use type 4 as an unknown value rest on this gap in the enumeration.
  EXPECT_FALSE(CustomMapStyle::StyleType_IsValid(4));
}

}  // namespace
}  // namespace orvo_common
