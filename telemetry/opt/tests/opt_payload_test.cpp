// The payload builders' MessagePack bytes, their storage hand-over to
// record buffers, and the record buffer's ranges.
#include "telemetry/opt/opt_payload.h"

#include <gtest/gtest.h>
#include <msgpack.h>
#include <string.h>

#include <string>
#include <vector>

#include "telemetry/opt/opt_record.h"

namespace opt {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ArrayBytes(IOptRecordArray& array) {
  uint32_t length = 0;
  const uint8_t* data = array.getData(&length);
  EXPECT_NE(data, nullptr);
  return data != nullptr ? Bytes(data, data + length) : Bytes();
}

Bytes MapBytes(IOptRecordMap& map) {
  uint32_t length = 0;
  const uint8_t* data = map.getData(&length);
  EXPECT_NE(data, nullptr);
  return data != nullptr ? Bytes(data, data + length) : Bytes();
}

Bytes Prefix(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + std::min(n, bytes.size())); }

TEST(OptPayloadTest, ElementsTakeTheSmallestFormOfTheirValue) {
  struct Case {
    const char* name;
    void (*add)(IOptRecordArray&);
    Bytes element;
  };
  const Case cases[] = {
      {"int16 -129", [](IOptRecordArray& a) { a.addInt16(-129); }, {0xd1, 0xff, 0x7f}},
      {"int64 2^32", [](IOptRecordArray& a) { a.addInt64(4294967296ll); }, {0xcf, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"int8 -32", [](IOptRecordArray& a) { a.addInt8(-32); }, {0xe0}},
      {"int8 -33", [](IOptRecordArray& a) { a.addInt8(-33); }, {0xd0, 0xdf}},
      {"int32 127", [](IOptRecordArray& a) { a.addInt32(127); }, {0x7f}},
      {"int32 65536", [](IOptRecordArray& a) { a.addInt32(65536); }, {0xce, 0, 1, 0, 0}},
      {"uint16 256", [](IOptRecordArray& a) { a.addUInt16(256); }, {0xcd, 1, 0}},
      {"int64 min", [](IOptRecordArray& a) { a.addInt64(INT64_MIN); }, {0xd3, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {"bool", [](IOptRecordArray& a) { a.addBool(false); }, {0xc2}},
      {"float", [](IOptRecordArray& a) { a.addFloat(1.0f); }, {0xca, 0x3f, 0x80, 0, 0}},
      {"double", [](IOptRecordArray& a) { a.addDouble(-2.0); }, {0xcb, 0xc0, 0, 0, 0, 0, 0, 0, 0}},
      {"null text", [](IOptRecordArray& a) { a.addCString(nullptr); }, {0xa0}},
      {"wide text", [](IOptRecordArray& a) { a.addWString(u"\u00e9\u20ac"); }, {0xa5, 0xc3, 0xa9, 0xe2, 0x82, 0xac}},
      {"text n", [](IOptRecordArray& a) { a.addStringN("abcd", 2); }, {0xa2, 'a', 'b'}},
      {"binary", [](IOptRecordArray& a) { a.addBinary("\x01\x02", 2); }, {0xc4, 2, 1, 2}},
      {"raw", [](IOptRecordArray& a) { a.addRaw("\xc0", 1); }, {0xc0}},
  };
  for (const Case& c : cases) {
    IOptRecordArray array;
    c.add(array);
    Bytes expected = {0x91};
    expected.insert(expected.end(), c.element.begin(), c.element.end());
    EXPECT_EQ(ArrayBytes(array), expected) << c.name;
  }
}

TEST(OptPayloadTest, DocumentsOfTheSmallExamples) {
  IOptRecordArray array;
  array.addInt32(1);
  array.addInt32(-1);
  array.addInt32(200);
  EXPECT_EQ(ArrayBytes(array), (Bytes{0x93, 0x01, 0xff, 0xcc, 0xc8}));
  EXPECT_EQ(array.count(), 3u);
  // getData twice gives the same document (the header is rewritten in place).
  EXPECT_EQ(ArrayBytes(array), (Bytes{0x93, 0x01, 0xff, 0xcc, 0xc8}));

  IOptRecordMap map;
  map.putBool("a", true);
  EXPECT_EQ(MapBytes(map), (Bytes{0x81, 0xa1, 0x61, 0xc3}));
  IOptRecordMap empty;
  empty.putCString("k", nullptr);
  EXPECT_EQ(MapBytes(empty), (Bytes{0x81, 0xa1, 'k', 0xa0}));

  const std::string text32(32, 'x');
  IOptRecordArray texts;
  texts.addString(text32);
  Bytes expected = {0x91, 0xd9, 0x20};
  expected.insert(expected.end(), text32.begin(), text32.end());
  EXPECT_EQ(ArrayBytes(texts), expected);
}

TEST(OptPayloadTest, HeadersGrowWithTheCount) {
  struct Case {
    uint32_t count;
    Bytes header;
  };
  for (const Case& c : {Case{15, {0x9f}}, Case{16, {0xdc, 0x00, 0x10}}, Case{65535, {0xdc, 0xff, 0xff}},
                        Case{65536, {0xdd, 0x00, 0x01, 0x00, 0x00}}}) {
    IOptRecordArray array;
    for (uint32_t i = 0; i < c.count; ++i) array.addBool(true);
    const Bytes bytes = ArrayBytes(array);
    EXPECT_EQ(Prefix(bytes, c.header.size()), c.header) << c.count;
    EXPECT_EQ(bytes.size(), c.header.size() + c.count) << c.count;
  }
  IOptRecordMap map;
  for (int i = 0; i < 16; ++i) map.putInt8("", 0);
  EXPECT_EQ(Prefix(MapBytes(map), 3), (Bytes{0xde, 0x00, 0x10}));
}

TEST(OptPayloadTest, NestedAndCopiedDocumentsDecodeWithTheirValues) {
  IOptRecordArray inner;
  inner.addCString("in");
  IOptRecordMap child;
  child.putUInt64("big", UINT64_MAX);
  IOptRecordMap map;
  map.putArray("list", inner);
  map.putMap("child", child);
  map.putWString("w", u"\u4e2d");
  map.putDouble("d", 0.5);
  const std::string long_text(300, 'y');  // beyond the inline area
  map.putString("long", long_text);
  IOptRecordMap copy;
  copy.assign(map);
  EXPECT_EQ(MapBytes(copy), MapBytes(map));
  EXPECT_EQ(ArrayBytes(inner), (Bytes{0x91, 0xa2, 'i', 'n'}));  // unchanged by nesting

  const Bytes bytes = MapBytes(copy);
  msgpack_unpacked result;
  msgpack_unpacked_init(&result);
  size_t offset = 0;
  ASSERT_EQ(msgpack_unpack_next(&result, reinterpret_cast<const char*>(bytes.data()), bytes.size(), &offset),
            MSGPACK_UNPACK_SUCCESS);
  EXPECT_EQ(offset, bytes.size());
  const msgpack_object& root = result.data;
  ASSERT_EQ(root.type, MSGPACK_OBJECT_MAP);
  ASSERT_EQ(root.via.map.size, 5u);
  const msgpack_object_kv* kv = root.via.map.ptr;
  EXPECT_EQ(kv[0].val.type, MSGPACK_OBJECT_ARRAY);
  EXPECT_EQ(kv[1].val.via.map.ptr[0].val.via.u64, UINT64_MAX);
  EXPECT_EQ(std::string(kv[2].val.via.str.ptr, kv[2].val.via.str.size), "\xe4\xb8\xad");
  EXPECT_EQ(kv[3].val.via.f64, 0.5);
  EXPECT_EQ(kv[4].val.via.str.size, 300u);
  msgpack_unpacked_destroy(&result);

  // A builder never nests into itself.
  EXPECT_FALSE(map.putMap("self", map));
  EXPECT_FALSE(inner.addArray(inner));
}

TEST(OptPayloadTest, MoveToHandsLongDocumentsOverAndCopiesShortOnes) {
  // One pair "k" -> a text of n bytes: 1 + 2 + (2 + n) bytes for 32 <= n < 256.
  struct Case {
    uint32_t documentLength;
    bool handedOver;
  };
  for (const Case& c : {Case{129, true}, Case{128, false}}) {
    IOptRecordMap map;
    map.putString("k", std::string(c.documentLength - 5, 'z'));
    uint32_t length = 0;
    const uint8_t* before = map.getData(&length);
    ASSERT_EQ(length, c.documentLength);
    const Bytes expected(before, before + length);
    IOptRecord record;
    ASSERT_TRUE(map.moveTo(record.getBuffer()));
    const IOptRecordBuffer* buffer = record.getBuffer();
    EXPECT_EQ(Bytes(buffer->data(), buffer->data() + buffer->size()), expected) << c.documentLength;
    const uint8_t* inside = reinterpret_cast<const uint8_t*>(buffer);
    const bool inInlineArea = buffer->data() >= inside && buffer->data() < inside + sizeof(IOptRecordBuffer);
    EXPECT_EQ(buffer->data() == before, c.handedOver) << c.documentLength;
    EXPECT_EQ(inInlineArea, !c.handedOver) << c.documentLength;
    // The builder starts afresh.
    EXPECT_EQ(map.count(), 0u);
    map.putBool("a", true);
    EXPECT_EQ(MapBytes(map), (Bytes{0x81, 0xa1, 0x61, 0xc3}));
  }
}

TEST(OptPayloadTest, BufferRangesStayInsideTheStorage) {
  IOptRecordBuffer buffer;
  ASSERT_TRUE(buffer.reserve(10));
  for (uint8_t i = 0; i < 10; ++i) buffer.data()[i] = i;
  ASSERT_TRUE(buffer.setRange(3, 5));
  buffer.compact();
  EXPECT_EQ(Bytes(buffer.data(), buffer.data() + buffer.size()), (Bytes{3, 4, 5, 6, 7}));
  EXPECT_TRUE(buffer.setRange(0, 5));
  EXPECT_EQ(buffer.data()[0], 3);

  ASSERT_TRUE(buffer.reserve(1000));  // a heap block of exactly 1000 bytes
  EXPECT_TRUE(buffer.setRange(990, 10));
  EXPECT_FALSE(buffer.setRange(990, 11));
  EXPECT_FALSE(buffer.setRange(1001, 0));
  EXPECT_EQ(buffer.size(), 10u);

  IOptRecord record;
  EXPECT_EQ(record.getTime(), 0u);
  EXPECT_EQ(record.getBuffer()->size(), 0u);
  const uint32_t first = IOptRecord::nextSequence();
  EXPECT_EQ(IOptRecord::nextSequence(), first + 1);
  EXPECT_GT(IOptRecord::currentTimeMs(), 1600000000000ll);
}

}  // namespace
}  // namespace opt
