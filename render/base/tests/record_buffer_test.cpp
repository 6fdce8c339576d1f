/*
 * Checks records, which are msgpack values followed by a fixed tag, on their way out through the
 * writer and back in through the reader. Finish adds the tag and hands the bytes to the sink
 * block; Decode checks the tag and the claimed container sizes, and only then does Next give out
 * the values one by one. Blocks made by Borrow do not own their bytes, so the vector behind one
 * must outlive both the block and its reader.
 */
#include "render/base/record_buffer.h"

#include <gtest/gtest.h>
#include <msgpack.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qtk/codec/data_block.h"

namespace vitrel {
namespace {

using RecordBytes = std::vector<uint8_t>;

RecordBytes BlockBytes(const DataBlock& block) {
  const uint8_t* data = static_cast<const uint8_t*>(block.data());
  return RecordBytes(data, data + block.size());
}

RecordBytes Tagged(RecordBytes body) {
  body.insert(body.end(), kRecordTag, kRecordTag + kRecordTagSize);
  return body;
}

// A borrowing block over test bytes.
DataBlock Borrow(const RecordBytes& bytes) {
  DataBlock block(kDataBlockBorrow);
  block.SetData(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), kDataBlockBorrow);
  return block;
}

TEST(RecordBufferTest, IntegersTakeTheirShortestFormAndTheTagEndsTheRecord) {
  DataBlock sink;
  BufferWriter writer(&sink);
  EXPECT_TRUE(writer.PackArray(9));
  EXPECT_TRUE(writer.PackUInt16(0));
  EXPECT_TRUE(writer.PackUInt16(127));
  EXPECT_TRUE(writer.PackUInt16(128));
  EXPECT_TRUE(writer.PackUInt16(65535));
  // One byte holds negatives down to -32, so -1 becomes 0xFF while -33 needs 0xD0 and a second
  // byte. The positive 300 takes the unsigned form 0xCD although it is packed as a signed number.
  EXPECT_TRUE(writer.PackInt32(-1));
  EXPECT_TRUE(writer.PackInt32(-33));
  EXPECT_TRUE(writer.PackInt32(-32768));
  EXPECT_TRUE(writer.PackInt32(300));
  EXPECT_TRUE(writer.PackUInt32(0xFFFFFFFFu));
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(sink.mode(), kDataBlockTakeOver);
  EXPECT_EQ(BlockBytes(sink), Tagged({0x99, 0x00, 0x7F, 0xCC, 0x80, 0xCD, 0xFF, 0xFF, 0xFF, 0xD0, 0xDF,
                                      0xD1, 0x80, 0x00, 0xCD, 0x01, 0x2C, 0xCE, 0xFF, 0xFF, 0xFF, 0xFF}));

  BufferReader reader(sink);
  ASSERT_TRUE(reader.Decode());
  const msgpack_object* record = reader.Next();
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->type, MSGPACK_OBJECT_ARRAY);
  ASSERT_EQ(record->via.array.size, 9u);
  EXPECT_EQ(record->via.array.ptr[3].via.u64, 65535u);
  EXPECT_EQ(record->via.array.ptr[6].type, MSGPACK_OBJECT_NEGATIVE_INTEGER);
  EXPECT_EQ(record->via.array.ptr[6].via.i64, -32768);
  EXPECT_EQ(reader.Next(), nullptr);  // one value only
}

TEST(RecordBufferTest, FinishNeedsASinkAndHandsTheBytesOverOnce) {
  BufferWriter noSink(nullptr);
  // Packing works without a sink; the missing sink shows only at Finish.
  EXPECT_TRUE(noSink.PackArray(0));
  EXPECT_FALSE(noSink.Finish());

  DataBlock sink;
  {
    BufferWriter writer(&sink);
    // Nothing was packed, so the record is the tag alone. The bytes are compared after the writer
    // is gone, which shows that the sink owns them.
    ASSERT_TRUE(writer.Finish());
  }  // the writer frees nothing it handed over
  EXPECT_EQ(BlockBytes(sink), Tagged({}));
}

TEST(RecordBufferTest, DecodeWantsTheTagAtTheEnd) {
  struct Case {
    const char* name;
    RecordBytes bytes;
    bool decodes;
  } cases[] = {
      {"empty", {}, false},
      {"six tag bytes", RecordBytes(kRecordTag + 1, kRecordTag + kRecordTagSize), false},
      {"the tag alone", Tagged({}), true},
      {"last byte differs", RecordBytes{0x90, 's', 'e', '_', 'I', 'd', 'e', 'N'}, false},
      {"first tag byte differs", RecordBytes{0x90, 'S', 'e', '_', 'I', 'd', 'e', 'n'}, false},
      {"value and tag", Tagged({0x91, 0x05}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataBlock block = Borrow(c.bytes);
    BufferReader reader(block);
    // The six-byte input is one byte too short for the tag, and the two altered tags differ at one
    // end each, so both the length and the whole tag matter.
    EXPECT_EQ(reader.Decode(), c.decodes);
  }
  DataBlock none(kDataBlockBorrow);
  BufferReader nothing(none);
  // A block that was never given data must fail to decode, and Next must cope with that.
  EXPECT_FALSE(nothing.Decode());
  EXPECT_EQ(nothing.Next(), nullptr);

  // The tag alone holds no values.
  RecordBytes tagOnly = Tagged({});
  DataBlock block = Borrow(tagOnly);
  BufferReader reader(block);
  ASSERT_TRUE(reader.Decode());
  EXPECT_EQ(reader.Next(), nullptr);
}

// A container header that claims more elements than there are bytes is
// refused before anything is unpacked (the unpacker would reserve room for
// every claimed element first).
TEST(RecordBufferTest, ContainersClaimingMoreElementsThanBytesAreRefused) {
  struct Case {
    const char* name;
    RecordBytes body;
    bool decodes;
  } cases[] = {
      {"array32 of 2^32-1", {0xDD, 0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"nested after a value", {0x92, 0x01, 0xDD, 0x00, 0x10, 0x00, 0x00, 0x01}, false},
      {"map16 needs two per entry", {0xDE, 0x00, 0x02, 0x01, 0x02, 0x03}, false},
      {"fixarray of 3 with 2", {0x93, 0x01, 0x02}, false},
      {"after a string", {0x92, 0xA2, 'a', 'b', 0x9F}, false},
      {"exact fit", {0x93, 0x01, 0x02, 0x03}, true},
      {"map16 exact", {0xDE, 0x00, 0x01, 0x01, 0x02}, true},
      {"cut-short header", {0xDD, 0xFF, 0xFF}, true},  // the unpacker reports it
      {"string longer than the bytes", {0xDB, 0xFF, 0xFF, 0xFF, 0xFF, 0x91}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordBytes bytes = Tagged(c.body);
    DataBlock block = Borrow(bytes);
    BufferReader reader(block);
    // Each element takes at least one byte. The nested array claims 0x00100000, or 1048576,
    // elements with one byte left; the map16 of 2 entries needs four elements and has three bytes.
    // A string's length is not an element count, so the overlong string passes this check.
    EXPECT_EQ(reader.Decode(), c.decodes);
  }

  // What passes the check but is cut short reads as no value.
  RecordBytes cut = Tagged({0x92, 0x01, 0xDD, 0xFF, 0xFF});
  DataBlock block = Borrow(cut);
  BufferReader reader(block);
  ASSERT_TRUE(reader.Decode());
  EXPECT_EQ(reader.Next(), nullptr);
}

TEST(RecordBufferTest, ValuesAreReadOneAfterAnotherUntilAMalformedOne) {
  // The 0x02 at the end is a valid value placed behind the malformed byte, to show that reading
  // does not resume there.
  RecordBytes bytes = Tagged({0x01, 0xA3, 'a', 'b', 'c', 0xC1, 0x02});
  DataBlock block = Borrow(bytes);
  BufferReader reader(block);
  ASSERT_TRUE(reader.Decode());
  const msgpack_object* first = reader.Next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->via.u64, 1u);
  const msgpack_object* text = reader.Next();
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->type, MSGPACK_OBJECT_STR);
  EXPECT_EQ(std::string(text->via.str.ptr, text->via.str.size), "abc");
  // The text starts at offset 2, after 0x01 and the string header 0xA3. It points into the test's
  // bytes, so it is valid only as long as they are.
  EXPECT_EQ(text->via.str.ptr, reinterpret_cast<const char*>(bytes.data() + 2));  // read in place
  EXPECT_EQ(reader.Next(), nullptr);                                              // 0xC1 is never used
  EXPECT_EQ(reader.Next(), nullptr);                                              // nothing after it is trusted
}

}  // namespace
}  // namespace vitrel
