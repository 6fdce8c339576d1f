// Record files: the frame bytes, reading them back, the checks of a read,
// scrambled payloads, and the buffered file stream.
#include "telemetry/opt/opt_record_file.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "telemetry/stream/stream_scramble.h"

namespace opt {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kBaseTime = 1700000000000ull;

class OptRecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/opt_record_file_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/records.dat";
  }
  void TearDown() override {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

  static Bytes Header(uint8_t flags) {
    Bytes header(kRecordFileHeaderSize, 0xee);
    for (size_t i = 0; i < 8; ++i) header[kRecordFileBaseTimeOffset + i] = static_cast<uint8_t>(kBaseTime >> (8 * i));
    header[kRecordFileFlagsOffset] = flags;
    return header;
  }

  // A record file over a new file holding `header`; `bufferSize` of write buffer.
  std::unique_ptr<IOptRecordFile> Open(const Bytes& header, const char* mode = "w+b", uint32_t bufferSize = 64) {
    auto file = std::make_unique<IOptRecordFile>();
    std::unique_ptr<IOptFileStream> stream = IOptFileStream::open(path_.c_str(), mode, bufferSize);
    EXPECT_NE(stream, nullptr);
    if (std::string(mode)[0] == 'w') stream->write(header.data(), header.size());
    file->setStream(std::move(stream));
    file->setHeader(header.data());
    return file;
  }

  Bytes FileBytes() const {
    Bytes bytes;
    FILE* f = fopen(path_.c_str(), "rb");
    if (f == nullptr) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return bytes;
  }
  void WriteFileBytes(const Bytes& bytes) const {
    FILE* f = fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }

  static std::unique_ptr<IOptRecord> Record(int64_t delta, uint8_t main, uint8_t sub, const std::string& payload) {
    auto record = std::make_unique<IOptRecord>();
    record->setTime(kBaseTime + static_cast<uint64_t>(delta));
    record->setMainType(main);
    record->setSubType(sub);
    record->getBuffer()->reserve(static_cast<uint32_t>(payload.size()));
    if (!payload.empty()) memcpy(record->getBuffer()->data(), payload.data(), payload.size());
    return record;
  }
  static std::string Payload(const IOptRecord& record) {
    const IOptRecordBuffer* b = record.getBuffer();
    return std::string(reinterpret_cast<const char*>(b->data()), b->size());
  }

  std::string dir_;
  std::string path_;
};

TEST_F(OptRecordFileTest, ChecksumAndVarintsAreTheProtocolBuffersForms) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(frameCrc8(abc, 3, nullptr, 0), 0xa9);
  EXPECT_EQ(frameCrc8(abc, 1, abc + 1, 2), 0xa9);  // one sequence over both ranges
  EXPECT_EQ(zigzagEncode(0), 0u);
  EXPECT_EQ(zigzagEncode(-1), 1u);
  EXPECT_EQ(zigzagEncode(1), 2u);
  EXPECT_EQ(zigzagEncode(INT64_MIN), UINT64_MAX);
  EXPECT_EQ(zigzagDecode(UINT64_MAX), INT64_MIN);
  uint8_t out[kVarint64MaxBytes];
  ASSERT_EQ(putVarint(UINT64_MAX, out), 10u);
  uint64_t value = 0;
  EXPECT_EQ(getVarint(out, 10, 10, &value), 10u);
  EXPECT_EQ(value, UINT64_MAX);
  EXPECT_EQ(getVarint(out, 9, 10, &value), 0u);  // cut short
  EXPECT_EQ(getVarint(out, 10, 5, &value), 0u);  // longer than allowed
  out[9] = 0x02;                                 // an eleventh significant bit
  EXPECT_EQ(getVarint(out, 10, 10, &value), 0u);
}

TEST_F(OptRecordFileTest, TheExampleFrameIsWrittenAndReadBack) {
  const Bytes frame = {0x08, 0x5c, 0xd0, 0x0f, 0x03, 0x07, 0x61, 0x62, 0x63};
  {
    std::unique_ptr<IOptRecordFile> file = Open(Header(0));
    std::unique_ptr<IOptRecord> record = Record(1000, 3, 7, "abc");
    EXPECT_EQ(file->writeRecord(record.get(), false), 9);
    EXPECT_EQ(file->bytesWritten(), 9u);
  }
  Bytes bytes = FileBytes();
  ASSERT_EQ(bytes.size(), kRecordFileHeaderSize + frame.size());
  EXPECT_EQ(Bytes(bytes.begin() + kRecordFileHeaderSize, bytes.end()), frame);

  std::unique_ptr<IOptRecordFile> file = Open(Header(0), "rb");
  ASSERT_TRUE(file->seekFirstFrame());
  IOptRecord back;
  back.setExtra(77);
  EXPECT_EQ(file->readRecord(&back), 9);
  EXPECT_EQ(back.getTime(), kBaseTime + 1000);
  EXPECT_EQ(back.getMainType(), 3);
  EXPECT_EQ(back.getSubType(), 7);
  EXPECT_EQ(back.getExtra(), 0u);
  EXPECT_EQ(Payload(back), "abc");
  EXPECT_EQ(file->readRecord(&back), kRecordFileFailed);  // the end
}

TEST_F(OptRecordFileTest, FramesRoundTripWithExtraValuesEarlyTimesAndEmptyPayloads) {
  struct Case {
    const char* name;
    uint8_t flags;
    int64_t delta;
    uint8_t mainType;
    uint32_t extra;
    std::string payload;
    int frameLength;
  };
  const Case cases[] = {
      {"extra value", kRecordFileFlagExtra, 1000, 3, 5, "abc", 10},  // L = 9
      {"before the base time", 0, -1000, 3, 0, "abc", 9},
      {"main type of two bytes", 0, 1000, 200, 0, "abc", 10},
      {"empty payload, zero delta", 0, 0, 3, 0, "", 5},
      {"long payload", 0, 1, 3, 0, std::string(300, 'p'), 2 + 1 + 3 + 300},
      {"large extra", kRecordFileFlagExtra, 7, 3, UINT32_MAX, "x", 1 + 1 + 3 + 5 + 1},
  };
  for (const Case& c : cases) {
    {
      std::unique_ptr<IOptRecordFile> file = Open(Header(c.flags));
      std::unique_ptr<IOptRecord> record = Record(c.delta, c.mainType, 9, c.payload);
      record->setExtra(c.extra);
      EXPECT_EQ(file->writeRecord(record.get(), false), c.frameLength) << c.name;
      // A second frame behind it: the first read must stop at its end.
      std::unique_ptr<IOptRecord> next = Record(5, 1, 2, "next");
      EXPECT_GT(file->writeRecord(next.get(), false), 0) << c.name;
    }
    std::unique_ptr<IOptRecordFile> file = Open(Header(c.flags), "rb");
    ASSERT_TRUE(file->seekFirstFrame());
    IOptRecord back;
    EXPECT_EQ(file->readRecord(&back), c.frameLength) << c.name;
    EXPECT_EQ(back.getTime(), kBaseTime + static_cast<uint64_t>(c.delta)) << c.name;
    EXPECT_EQ(back.getMainType(), c.mainType) << c.name;
    EXPECT_EQ(back.getExtra(), c.extra) << c.name;
    EXPECT_EQ(Payload(back), c.payload) << c.name;
    EXPECT_GT(file->readRecord(&back), 0) << c.name;
    EXPECT_EQ(Payload(back), "next") << c.name;
  }
  // Before the base time the zigzag value is odd: 1000 back is 1999.
  std::unique_ptr<IOptRecordFile> file = Open(Header(0));
  std::unique_ptr<IOptRecord> early = Record(-1000, 3, 7, "abc");
  file->writeRecord(early.get(), false);
  file->flush();
  const Bytes bytes = FileBytes();
  EXPECT_EQ(bytes[kRecordFileHeaderSize + 2], 0xcf);
  EXPECT_EQ(bytes[kRecordFileHeaderSize + 3], 0x0f);
}

TEST_F(OptRecordFileTest, AnyChangedByteAfterTheLengthFailsTheChecksum) {
  const Bytes frame = {0x08, 0x5c, 0xd0, 0x0f, 0x03, 0x07, 0x61, 0x62, 0x63};
  for (size_t at = 1; at < frame.size(); ++at) {
    for (uint8_t flip : {0x01, 0x80}) {
      Bytes bytes = Header(0);
      bytes.insert(bytes.end(), frame.begin(), frame.end());
      bytes[kRecordFileHeaderSize + at] ^= flip;
      WriteFileBytes(bytes);
      std::unique_ptr<IOptRecordFile> file = Open(Header(0), "rb");
      ASSERT_TRUE(file->seekFirstFrame());
      IOptRecord back;
      EXPECT_EQ(file->readRecord(&back), kRecordFileBadChecksum) << at << " " << int(flip);
    }
  }
}

TEST_F(OptRecordFileTest, MalformedAndShortFramesAreRefused) {
  struct Case {
    const char* name;
    Bytes frame;
    int64_t positionAfter;  // -1: not looked at
  };
  const Case cases[] = {
      // 5,242,881 = 0x500001: refused after the first five bytes.
      {"length above the maximum", {0x81, 0x80, 0xc0, 0x02, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}, 5},
      {"length of zero", {0x00, 0, 0, 0, 0, 0}, 5},
      {"length overlapping the next frame", {0x03, 0, 0, 0, 0, 0}, 5},
      {"length of six bytes", {0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, 5},
      {"frame cut short", {0x08, 0x5c, 0xd0, 0x0f, 0x03, 0x07, 0x61}, -1},
      {"fewer than five bytes", {0x03, 0x00, 0x00}, -1},
  };
  for (const Case& c : cases) {
    Bytes bytes = Header(0);
    bytes.insert(bytes.end(), c.frame.begin(), c.frame.end());
    WriteFileBytes(bytes);
    std::unique_ptr<IOptRecordFile> file = Open(Header(0), "rb");
    ASSERT_TRUE(file->seekFirstFrame());
    IOptRecord back;
    EXPECT_EQ(file->readRecord(&back), kRecordFileFailed) << c.name;
    if (c.positionAfter >= 0) {
      EXPECT_EQ(file->tell(), static_cast<int64_t>(kRecordFileHeaderSize) + c.positionAfter) << c.name;
    }
  }
  // A header value running past the frame: checksum right, value malformed.
  Bytes header = {0xff, 0xff, 0xff};  // delta never ends inside the frame
  Bytes bytes = Header(0);
  bytes.push_back(0x04);
  bytes.push_back(frameCrc8(header.data(), header.size(), nullptr, 0));
  bytes.insert(bytes.end(), header.begin(), header.end());
  WriteFileBytes(bytes);
  std::unique_ptr<IOptRecordFile> file = Open(Header(0), "rb");
  ASSERT_TRUE(file->seekFirstFrame());
  IOptRecord back;
  EXPECT_EQ(file->readRecord(&back), kRecordFileFailed);
}

TEST_F(OptRecordFileTest, ScrambledPayloadsReadBackScrambled) {
  const std::string payload = "operation record payload";
  {
    std::unique_ptr<IOptRecordFile> file = Open(Header(0));
    std::unique_ptr<IOptRecord> record = Record(3, 1, 1, "xx" + payload);
    record->getBuffer()->setRange(2, static_cast<uint32_t>(payload.size()));  // compacted before scrambling
    EXPECT_GT(file->writeRecord(record.get(), true), 0);
    EXPECT_NE(Payload(*record), payload);  // the record keeps the scrambled bytes
  }
  std::unique_ptr<IOptRecordFile> file = Open(Header(0), "rb");
  ASSERT_TRUE(file->seekFirstFrame());
  IOptRecord back;
  ASSERT_GT(file->readRecord(&back), 0);
  std::string stored = Payload(back);
  EXPECT_NE(stored, payload);
  orvo_stream::unscrambleStreamBytes(&stored[0], static_cast<uint32_t>(stored.size()));
  EXPECT_EQ(stored, payload);
}

TEST_F(OptRecordFileTest, TheFileStreamHoldsShortWritesUntilTheyOverflowOrAreFlushed) {
  std::unique_ptr<IOptFileStream> stream = IOptFileStream::open(path_.c_str(), "w+b", 8);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->kind(), kFileStreamKindFile);
  EXPECT_EQ(stream->write("abcde", 5), 5);
  EXPECT_TRUE(FileBytes().empty());
  EXPECT_EQ(stream->tell(), 0);
  EXPECT_EQ(stream->length(), 5);
  EXPECT_EQ(stream->writeDirect("Z", 1), 1);  // ahead of the pending bytes
  EXPECT_EQ(stream->write("fgh", 3), 3);      // 5 + 3 fits: still pending
  EXPECT_EQ(FileBytes(), (Bytes{'Z'}));
  EXPECT_EQ(stream->write("i", 1), 1);  // overflows: the pending bytes go first
  EXPECT_EQ(FileBytes(), (Bytes{'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
  EXPECT_EQ(stream->write("0123456789", 10), 10);  // at least the capacity: straight through
  EXPECT_EQ(FileBytes().size(), 9u + 1u + 10u);
  EXPECT_EQ(stream->write("tail", 4), 4);
  EXPECT_EQ(stream->flush(), 0);
  EXPECT_EQ(FileBytes().size(), 24u);
  EXPECT_EQ(stream->write("end", 3), 3);
  stream.reset();  // the destructor writes them
  EXPECT_EQ(FileBytes().size(), 27u);

  EXPECT_EQ(IOptFileStream::open((dir_ + "/missing/x").c_str(), "rb", 8), nullptr);
  IOptRecordFile unopened;
  std::unique_ptr<IOptRecord> record = Record(0, 0, 0, "a");
  EXPECT_EQ(unopened.writeRecord(record.get(), false), kRecordFileFailed);
  EXPECT_EQ(unopened.readRecord(record.get()), kRecordFileFailed);
}

TEST_F(OptRecordFileTest, AFailedWriteIsReported) {
  // A stream opened for reading only takes no bytes.
  WriteFileBytes(Header(0));
  std::unique_ptr<IOptRecordFile> file = Open(Header(0), "rb", 0);
  std::unique_ptr<IOptRecord> record = Record(1, 1, 1, "abc");
  EXPECT_EQ(file->writeRecord(record.get(), false), kRecordFileFailed);
  EXPECT_EQ(file->bytesWritten(), 0u);
}

}  // namespace
}  // namespace opt
