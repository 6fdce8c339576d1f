/*
 * Runs SceneRecordTree::Decode over fixture files and over hand-built wire bytes, and checks both
 * the fields it yields and the input it refuses. Fixtures cover required fields, defaults and
 * repeated messages, which are read through a RecordList typed by the caller. The wire cases start
 * from a small file that already decodes and append one tail, so the verdict belongs to that tail.
 * A refusal shows as a false return, in most tests with an error text as well.
 */
#include "smartmap/records/scene_record_decoder.h"

#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "smartmap/tests/smartmap_fixtures.h"

namespace smartmap {
namespace {

TEST(SceneRecordDecoderTest, DecodesTheRequiredFieldsOfTheLeastFile) {
  std::vector<uint8_t> bytes = ReadFixture("minimal");
  ASSERT_FALSE(bytes.empty());
  SceneRecordTree tree;
  std::string error;
  ASSERT_TRUE(tree.Decode(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(7, tree.file().file_id);
  EXPECT_EQ(3, tree.file().format_version);
  EXPECT_EQ("minimal", RecordString(tree.file().file_name));
  EXPECT_FALSE(tree.file().has_main_document);
}

TEST(SceneRecordDecoderTest, AMissingRequiredFieldAtAnyDepthRejectsTheFile) {
  std::vector<uint8_t> bytes = ReadFixture("no_priority");
  ASSERT_FALSE(bytes.empty());
  SceneRecordTree tree;
  std::string error;
  EXPECT_FALSE(tree.Decode(bytes.data(), bytes.size(), &error));
  EXPECT_FALSE(error.empty());
  // The fault lies in a nested message, so parts of the file may already have been decoded when it
  // is found; a failed decode must still leave no storage behind.
  EXPECT_EQ(0u, tree.storageBytes());
}

TEST(SceneRecordDecoderTest, RepeatedMessagesAccumulateInOrder) {
  std::vector<uint8_t> bytes = ReadFixture("coordinates");
  SceneRecordTree tree;
  std::string error;
  ASSERT_TRUE(tree.Decode(bytes.data(), bytes.size(), &error)) << error;
  RecordList<smartmap_proto_kml_placemark_Placemark> placemarks(tree.file().main_document.placemarks);
  ASSERT_EQ(1u, placemarks.size());
  EXPECT_EQ(4500, placemarks[0].priority);
  EXPECT_EQ(3, placemarks[0].minimum_zoom);  // the default
  EXPECT_TRUE(placemarks[0].tracked);        // the default
  RecordList<smartmap_rec_Coordinate> coordinates(placemarks[0].line_geometry.the_line.the_coordinates.coordinates);
  ASSERT_EQ(3u, coordinates.size());
  // Entry 1 carries flags and entry 0 does not, so the pair checks the order as well as the
  // has_flags mark of an absent optional field.
  EXPECT_EQ(1, coordinates[1].flags);
  EXPECT_FALSE(coordinates[0].has_flags);
}

// Hand-made wire bytes: the cases protoc cannot write.
std::vector<uint8_t> LeastFile() {
  // 5: file id 1; 6: version 3; 10 and 11: empty strings.
  return {0x28, 0x01, 0x30, 0x03, 0x52, 0x00, 0x5a, 0x00};
}

TEST(SceneRecordDecoderTest, WireFaultsRejectTheFile) {
  struct Case {
    const char* name;
    std::vector<uint8_t> tail;
    bool decodes;
  };
  // A tag byte is the field number times 8 plus the wire type: 0x30 is field 6 as a varint, 0x3a
  // field 7 with a length. In the fifth case 0x10 is shifted by 28 bits and gives 2^32, one past
  // 32 bits. Nine 0xff and 0x01 are 64 one bits, the usual form of -1, and must pass.
  const Case cases[] = {
      {"unknown field 99 is skipped", {0x98, 0x06, 0x05}, true},
      {"unknown length-delimited field is skipped", {0x9a, 0x06, 0x02, 0x41, 0x42}, true},
      {"string length past the end", {0x3a, 0x10, 0x41}, false},
      {"string field sent as a varint", {0x38, 0x05}, false},
      {"version too large for 32 bits", {0x30, 0x80, 0x80, 0x80, 0x80, 0x10}, false},
      {"negative version as ten bytes", {0x30, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, true},
      {"placemark priority too large, deep in the main document",
       {0x0a, 0x0d, 0x0a, 0x0b, 0x0a, 0x00, 0x12, 0x00, 0x50, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
       false},
      {"the same placemark with a fitting priority",
       {0x0a, 0x08, 0x0a, 0x06, 0x0a, 0x00, 0x12, 0x00, 0x50, 0x07},
       true},
      {"varint longer than ten bytes", {0x30, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, false},
      {"an empty document list", {0x12, 0x02, 0x0a, 0x00}, true},
      {"document list sent as a varint", {0x10, 0x01}, false},
      {"a document entry sent as a varint", {0x12, 0x04, 0x0a, 0x02, 0x08, 0x01}, false},
      {"main document length past the end", {0x0a, 0x05, 0x0a}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = LeastFile();
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    SceneRecordTree tree;
    std::string error;
    EXPECT_EQ(c.decodes, tree.Decode(bytes.data(), bytes.size(), &error)) << c.name << ": " << error;
    // The case name selects this check: names containing "too large" must fail with exactly this
    // text, at the top level and inside a placemark alike. Renaming such a case silently drops the
    // check.
    if (strstr(c.name, "too large") != nullptr) EXPECT_EQ("integer too large", error) << c.name;
  }
}

TEST(SceneRecordDecoderTest, CapsBoundTheFileAndItsFields) {
  // A file over the size cap is refused before it is read.
  std::vector<uint8_t> large(SceneRecordLimits::kMaxFileBytes + 1, 0);
  // The buffer is one byte over the cap and holds no required fields, so a bare false would prove
  // little; the exact error text ties the refusal to the size.
  SceneRecordTree tree;
  std::string error;
  EXPECT_FALSE(tree.Decode(large.data(), large.size(), &error));
  EXPECT_EQ("file size cap", error);
  EXPECT_FALSE(tree.Decode(nullptr, 0, &error));
}

}  // namespace
}  // namespace smartmap
