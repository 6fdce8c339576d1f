// The recorded stream file: layout, scramble, frame checksums, the validity
// test and the upload content.
#include "telemetry/stream/stream_file.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <functional>

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_scramble.h"
#include "telemetry/stream/tests/stream_test_support.h"

namespace {

using orvo_stream::OrvoStreamFileEntry;

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

std::vector<uint8_t> Decompress(const uint8_t* frame, size_t size) {
  const unsigned long long content = ZSTD_getFrameContentSize(frame, size);
  if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN || content > (1u << 20)) return {};
  std::vector<uint8_t> out(static_cast<size_t>(content));
  const size_t n = ZSTD_decompress(out.data(), out.size(), frame, size);
  if (ZSTD_isError(n)) return {};
  out.resize(n);
  return out;
}

TEST(StreamFile, HeadersEncodeAtTheirOffsets) {
  orvo_stream::OrvoStreamHeader header;
  header._plainFile = orvo_stream::kFilePlain;
  header._closeState = orvo_stream::kFileClosedForRoll;
  header._createTime = 0x0102030405060708ull;
  header._frameCount = 9;
  header._fileLength = 0x1234;
  std::vector<uint8_t> bytes(32, 0xEE);
  header.encode(bytes.data());
  const std::vector<uint8_t> expected = {'O', 'R', 'V', 'O', 1,    1,    1, 0, 8, 7, 6, 5, 4, 3, 2, 1,
                                         9,   0,   0,   0,   0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(expected, bytes);

  std::string payload = "abc";
  const uint64_t before = orvo_stream::nextStreamFrameSequence();
  orvo_stream::OrvoStreamFrameHeader frame = orvo_stream::buildStreamFrame(3, 7, &payload[0], 3, 0x55);
  EXPECT_EQ(before + 1, frame._sequence);
  std::vector<uint8_t> frameBytes(32);
  frame.encode(frameBytes.data());
  const std::vector<uint8_t> tail = {3, 0, 7, 0, 1, 0, 1, 0, 3, 0, 0, 0, 0x55, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(tail, std::vector<uint8_t>(frameBytes.begin() + 4, frameBytes.begin() + 24));
  orvo_stream::OrvoStreamFrameHeader back;
  ASSERT_TRUE(orvo_stream::OrvoStreamFrameHeader::decode(frameBytes.data(), frameBytes.size(), &back));
  EXPECT_EQ(frame._crc32, back._crc32);
  EXPECT_EQ(frame._sequence, back._sequence);
  EXPECT_FALSE(orvo_stream::OrvoStreamFrameHeader::decode(frameBytes.data(), 31, &back));
  EXPECT_EQ("orvostream_1700000000000000.dat", orvo_stream::streamFileName(1700000000000000ull));
}

TEST(StreamFile, ScrambleRestoresEveryLengthUpTo40) {
  for (uint32_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    std::string original(n, '\0');
    for (uint32_t i = 0; i < n; ++i) original[i] = static_cast<char>(i * 37 + 11);
    std::string bytes = original;
    EXPECT_EQ(n, orvo_stream::scrambleStreamBytes(&bytes[0], n));
    if (n > 0) EXPECT_NE(original, bytes);
    EXPECT_EQ(n, orvo_stream::unscrambleStreamBytes(&bytes[0], n));
    EXPECT_EQ(original, bytes);
  }
}

TEST(StreamFile, ScramblePassesMoveAndMaskTheExpectedBytes) {
  const orvo_stream::StreamScrambleKey& key = orvo_stream::buildStreamScrambleKey();
  // One byte: only the tail pass, B[0] ^= K[0].
  std::string one = "x";
  orvo_stream::scrambleStreamBytes(&one[0], 1);
  EXPECT_EQ(static_cast<char>('x' ^ key[0]), one[0]);
  // With a zero key only the exchanges remain: for 8 bytes the exchange pass
  // swaps 1-6 and 3-4, the first cross pass 1-4 (k odd), the second 2-7
  // (k even).
  orvo_stream::StreamScrambleKey zero{};
  std::vector<uint8_t> bytes = {0, 1, 2, 3, 4, 5, 6, 7};
  orvo_stream::scrambleStreamBytesWithKey(bytes.data(), 8, zero);
  EXPECT_EQ((std::vector<uint8_t>{0, 3, 7, 4, 6, 5, 1, 2}), bytes);
  orvo_stream::unscrambleStreamBytesWithKey(bytes.data(), 8, zero);
  EXPECT_EQ((std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}), bytes);
  // The key comes from the table; a table can no longer be set once it was
  // built, and a table must hold 16 printable characters.
  EXPECT_NE(orvo_stream::streamScrambleKeyOf("ABCDEFGHIJKLMNOP"), orvo_stream::streamScrambleKeyOf("ABCDEFGHIJKLMNOQ"));
  EXPECT_EQ(orvo_stream::streamScrambleKeyOf(orvo_stream::kDefaultStreamObfuscationTable), key);
  EXPECT_FALSE(orvo_stream::setStreamObfuscationTable("ABCDEFGHIJKLMNOP"));
  EXPECT_FALSE(orvo_stream::setStreamObfuscationTable("short"));
}

TEST(StreamFile, FrameChecksumIsZlibCrcOfHeaderTailAndStoredPayload) {
  std::string payload = "a payload of some length";
  orvo_stream::OrvoStreamFrameHeader frame =
      orvo_stream::buildStreamFrame(3, 7, &payload[0], static_cast<uint32_t>(payload.size()), 42);
  uint8_t bytes[32];
  frame.encode(bytes);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, bytes + 4, 28);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size()));
  EXPECT_EQ(static_cast<uint32_t>(crc), frame._crc32);
  EXPECT_EQ(frame._crc32, orvo_stream::streamFrameCrc(frame, payload.data()));
  // The payload is stored scrambled.
  orvo_stream::unscrambleStreamBytes(&payload[0], static_cast<uint32_t>(payload.size()));
  EXPECT_EQ("a payload of some length", payload);
  // Two ranges continue one another.
  EXPECT_EQ(static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>("abcdef"), 6)),
            orvo_stream::streamCrc32(0, "abc", 3, "def", 3));
}

TEST(StreamFile, ValidityTestReadsHeaderAndFirstFrameHeaderOnly) {
  stream_test::TempRoot root;
  // A file of exactly 64 bytes: a header and one empty frame.
  const std::vector<uint8_t> base = stream_test::makeStreamFile(1000, {""});
  ASSERT_EQ(64u, base.size());
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> edit;
    bool valid;
    const char* log;  // expected log part, null for none
  };
  const std::vector<Case> cases = {
      {"64 bytes", [](std::vector<uint8_t>&) {}, true, nullptr},
      {"63 bytes", [](std::vector<uint8_t>& b) { b.resize(63); }, false, nullptr},
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, false, nullptr},
      {"bad magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, false, "header is invalid"},
      {"fileLength 512000", [](std::vector<uint8_t>& b) { PutU32(b, 20, 512000); }, true, nullptr},
      {"fileLength 512001", [](std::vector<uint8_t>& b) { PutU32(b, 20, 512001); }, false, "header is invalid"},
      {"fileLength 0", [](std::vector<uint8_t>& b) { PutU32(b, 20, 0); }, false, "header is invalid"},
      {"frameCount 0", [](std::vector<uint8_t>& b) { PutU32(b, 16, 0); }, false, "header is invalid"},
      {"main type 512", [](std::vector<uint8_t>& b) { PutU16(b, 36, 512); }, true, nullptr},
      {"main type 513", [](std::vector<uint8_t>& b) { PutU16(b, 36, 513); }, false, "first dataFrame is invalid"},
      {"sub type 512", [](std::vector<uint8_t>& b) { PutU16(b, 38, 512); }, true, nullptr},
      {"sub type 513", [](std::vector<uint8_t>& b) { PutU16(b, 38, 513); }, false, "first dataFrame is invalid"},
      {"data length 512000", [](std::vector<uint8_t>& b) { PutU32(b, 44, 512000); }, true, nullptr},
      {"data length 512001", [](std::vector<uint8_t>& b) { PutU32(b, 44, 512001); }, false,
       "first dataFrame is invalid"},
      {"bad checksum", [](std::vector<uint8_t>& b) { b[32] ^= 0xFF; }, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = base;
    c.edit(bytes);
    const std::string path = root.path + "/orvostream_1000.dat";
    stream_test::writeFile(path, bytes);
    stream_test::ScopedLog scoped;
    EXPECT_EQ(c.valid, OrvoStreamFileEntry::checkFileValid(path));
    if (c.log == nullptr) {
      EXPECT_TRUE(scoped.log.lines.empty()) << scoped.log.all();
    } else {
      ASSERT_EQ(1u, scoped.log.lines.size());
      EXPECT_EQ(orvo_stream::kStreamLogInfo, scoped.log.lines[0].level);
      EXPECT_EQ("orvostream:OrvoStreamFileEntry::checkFileValid failed : " + path + " " + c.log,
                scoped.log.lines[0].text);
    }
  }
  EXPECT_FALSE(OrvoStreamFileEntry::checkFileValid(root.path + "/missing.dat"));
}

TEST(StreamFile, UploadContentIsTheHeaderAndOneZstdFrameOfTheFrameRegion) {
  stream_test::TempRoot root;
  std::string big(3000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const std::vector<Case> cases = {
      {"buffered, one frame", stream_test::makeStreamFile(1700000000000000ull, {"hello"})},
      {"buffered, two frames", stream_test::makeStreamFile(5, {big, "second"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root.path + "/orvostream_5.dat";
    stream_test::writeFile(path, c.file);
    std::vector<uint8_t> out;
    ASSERT_TRUE(OrvoStreamFileEntry::getStreamCompressContent(path, out));
    ASSERT_GT(out.size(), 32u);
    EXPECT_EQ(32u + (out.size() - 32), GetU32(out, 20));
    for (size_t i = 0; i < 32; ++i) {
      if (i < 20 || i >= 24) EXPECT_EQ(c.file[i], out[i]) << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(c.file.begin() + 32, c.file.end()), Decompress(out.data() + 32, out.size() - 32));
  }
}

TEST(StreamFile, MappedFileUploadsOnlyTheWrittenBytes) {
  stream_test::TempRoot root;
  // Frames up to byte 5000 of a file of capacity 8192 (zeros behind).
  std::string payload(5000 - 64, 'p');
  std::vector<uint8_t> file = stream_test::makeStreamFile(9, {payload}, 3, 7, 8192);
  ASSERT_EQ(8192u, file.size());
  ASSERT_EQ(5000u, GetU32(file, 20));
  const std::string path = root.path + "/orvostream_9.dat";
  stream_test::writeFile(path, file);
  EXPECT_TRUE(OrvoStreamFileEntry::checkFileValid(path));
  std::vector<uint8_t> out;
  ASSERT_TRUE(OrvoStreamFileEntry::getStreamCompressContent(path, out));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 32, file.begin() + 5000), Decompress(out.data() + 32, out.size() - 32));
}

TEST(StreamFile, UploadContentRefusals) {
  stream_test::TempRoot root;
  const std::string path = root.path + "/orvostream_1.dat";
  const std::vector<uint8_t> good = stream_test::makeStreamFile(1, {"abcdef"});
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* log;
  };
  std::vector<uint8_t> shortLength = good;
  PutU32(shortLength, 20, 63);
  std::vector<uint8_t> truncated = good;
  truncated.resize(60 + 6 - 2);
  std::vector<uint8_t> badFrame = good;
  PutU16(badFrame, 36, 513);
  const std::vector<Case> cases = {
      {"31 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 31), "size < sizeof(OrvoStreamHeader)"},
      {"fileLength below 64", shortLength, "header is invalid"},
      {"file shorter than fileLength", truncated, "dataFrameAllSize:38 != readSize:32"},
      {"bad first frame", badFrame, "frameHeader is invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stream_test::writeFile(path, c.file);
    stream_test::ScopedLog scoped;
    std::vector<uint8_t> out;
    EXPECT_FALSE(OrvoStreamFileEntry::getStreamCompressContent(path, out));
    EXPECT_TRUE(scoped.log.any(c.log)) << scoped.log.all();
  }
  std::vector<uint8_t> out;
  EXPECT_FALSE(OrvoStreamFileEntry::getStreamCompressContent(root.path + "/missing", out));
}

}  // namespace
