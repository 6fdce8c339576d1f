// Stream file writers: capacity and limits, rollover, mapped and buffered
// files, a writer killed mid-write, and the writer proxy's groups.
#include "telemetry/stream/stream_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_scramble.h"
#include "telemetry/stream/stream_workspace.h"
#include "telemetry/stream/tests/stream_test_support.h"

namespace {

using orvo_stream::OrvoStreamFileEntry;
using orvo_stream::OrvoStreamWriter;
using orvo_stream::OrvoStreamWriterProxy;
using stream_test::kNow;

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The payloads of a file's frames up to its `_fileLength`, each checked
// against its checksum; false when a frame is cut or its checksum is wrong.
bool ReadFrames(const std::vector<uint8_t>& file, std::vector<std::string>* payloads) {
  if (file.size() < 32) return false;
  const uint32_t length = U32(file, 20);
  if (length > file.size()) return false;
  size_t at = 32;
  while (at < length) {
    orvo_stream::OrvoStreamFrameHeader frame;
    if (!orvo_stream::OrvoStreamFrameHeader::decode(file.data() + at, length - at, &frame)) return false;
    const size_t payload = at + 32;
    if (frame._dataLength > length - payload) return false;
    if (orvo_stream::streamFrameCrc(frame, file.data() + payload) != frame._crc32) return false;
    std::string text(file.begin() + payload, file.begin() + payload + frame._dataLength);
    orvo_stream::unscrambleStreamBytes(&text[0], static_cast<uint32_t>(text.size()));
    payloads->push_back(text);
    at = payload + frame._dataLength;
  }
  return payloads->size() == U32(file, 16);
}

class StreamWriterTest : public ::testing::Test {
 protected:
  StreamWriterTest() : workspace_([this] { return clock_.now; }) {
    clock_.now = kNow;
    workspace_.setRootFolder(root_.path + "/streams");
    workspace_.setStreamManager(&recorder_);
    Install(1000);
  }

  void Install(uint32_t fileMax) {
    orvo_app::OrvoStreamSubTypeStrategy group;
    group._subTypes = {3, 7};
    group._fileMaxSize = fileMax;
    group._cacheMaxSize = 1000000;
    group._expireMinutes = 600;
    orvo_app::OrvoStreamStrategy strategy;
    strategy._subTypeInfos = {group};
    workspace_.updateOrvoStreamUserParams({{5, strategy}});
  }

  bool Record(OrvoStreamWriter& writer, size_t length, char fill = 'r') {
    std::string payload(length, fill);
    clock_.now += 1;
    return writer.recordData(5, 7, &payload[0], static_cast<uint32_t>(length));
  }

  stream_test::ScopedLog scoped_;
  stream_test::TempRoot root_;
  stream_test::TestClock clock_;
  stream_test::NullRecorder recorder_;
  orvo_stream::OrvoStreamWorkspace workspace_;
};

TEST_F(StreamWriterTest, MappedFileHasItsCapacityOnDiskFromCreation) {
  EXPECT_EQ(4096u, OrvoStreamFileEntry::capacityFor(1000));
  EXPECT_EQ(4096u, OrvoStreamFileEntry::capacityFor(4096));
  EXPECT_EQ(512000u, OrvoStreamFileEntry::capacityFor(512000));
  OrvoStreamWriter writer(&workspace_);
  ASSERT_TRUE(writer.init(5, 3));
  ASSERT_NE(nullptr, writer.currentFile());
  EXPECT_TRUE(writer.currentFile()->isMapped());
  const std::string path = writer.currentFile()->path();
  EXPECT_EQ(root_.path + "/streams/5/3/orvostream_" + std::to_string(kNow) + ".dat", path);
  EXPECT_EQ(4096u, stream_test::readFile(path).size());
  EXPECT_TRUE(writer.isWritingFile(path));
  EXPECT_FALSE(writer.isWritingFile(path + "x"));
}

TEST_F(StreamWriterTest, RecordsUpToTheFileLimitMinusBothHeaders) {
  OrvoStreamWriter writer(&workspace_);
  ASSERT_TRUE(writer.init(5, 3));
  scoped_.log.lines.clear();
  EXPECT_FALSE(Record(writer, 937));
  ASSERT_EQ(1u, scoped_.log.lines.size());
  EXPECT_TRUE(scoped_.log.any("orvostream: recordData dataFrameSize > fileMaxSize , maintype:5, subtype:3"));
  EXPECT_EQ(orvo_stream::kStreamLogSevere, scoped_.log.lines.back().level);
  EXPECT_EQ(32u, writer.currentFile()->getWrittenLength());
  EXPECT_TRUE(Record(writer, 936));
  EXPECT_EQ(1000u, writer.currentFile()->getWrittenLength());
}

TEST_F(StreamWriterTest, RollsWhenTheNextFrameWouldPassTheLimit) {
  struct Case {
    size_t second;
    bool rolls;
  };
  for (const Case& c : {Case{68, false}, Case{69, true}}) {
    SCOPED_TRACE(c.second);
    stream_test::TempRoot root;
    workspace_.setRootFolder(root.path);
    OrvoStreamWriter writer(&workspace_);
    ASSERT_TRUE(writer.init(5, 3));
    const std::string first = writer.currentFile()->path();
    ASSERT_TRUE(Record(writer, 900 - 64, 'a'));
    ASSERT_EQ(900u, writer.currentFile()->getWrittenLength());
    ASSERT_TRUE(Record(writer, c.second, 'b'));
    const orvo_stream::OrvoStreamWorkspace::FileList* listed = workspace_.fileList(5, 3);
    if (!c.rolls) {
      EXPECT_EQ(first, writer.currentFile()->path());
      EXPECT_TRUE(listed == nullptr || listed->empty());
      continue;
    }
    // The finished file: listed once, closed for the roll, its capacity on
    // disk, its one frame intact; the record went into the new file.
    ASSERT_NE(nullptr, listed);
    ASSERT_EQ(1u, listed->size());
    EXPECT_EQ(first, listed->begin()->second._path);
    EXPECT_EQ(4096u, listed->begin()->second._size);
    const std::vector<uint8_t> finished = stream_test::readFile(first);
    ASSERT_EQ(4096u, finished.size());
    EXPECT_EQ(orvo_stream::kFileClosedForRoll, finished[6]);
    std::vector<std::string> payloads;
    ASSERT_TRUE(ReadFrames(finished, &payloads));
    EXPECT_EQ((std::vector<std::string>{std::string(836, 'a')}), payloads);
    EXPECT_NE(first, writer.currentFile()->path());
    EXPECT_EQ(32u + 32u + c.second, writer.currentFile()->getWrittenLength());
  }
}

TEST_F(StreamWriterTest, RolloverKeepsAFileHoldingOnlyItsHeader) {
  OrvoStreamWriter writer(&workspace_);
  ASSERT_TRUE(writer.init(5, 3));
  const std::string first = writer.currentFile()->path();
  EXPECT_TRUE(writer.triggerNewStreamFile());
  EXPECT_EQ(first, writer.currentFile()->path());
  EXPECT_EQ(nullptr, workspace_.fileList(5, 3));
  // With a frame it rolls, even in the same microsecond: the new file gets
  // a later name instead of replacing the finished one.
  std::string payload = "x";
  ASSERT_TRUE(writer.recordData(5, 7, &payload[0], 1));
  EXPECT_TRUE(writer.triggerNewStreamFile());
  EXPECT_NE(first, writer.currentFile()->path());
  EXPECT_EQ(1u, workspace_.fileList(5, 3)->size());
  EXPECT_TRUE(OrvoStreamFileEntry::checkFileValid(first));
}

TEST_F(StreamWriterTest, BufferedFilesAreExactlyTheirLength) {
  OrvoStreamWriter writer(&workspace_);
  writer.setMapFiles(false);
  ASSERT_TRUE(writer.init(5, 3));
  EXPECT_FALSE(writer.currentFile()->isMapped());
  std::string payload = "some payload";
  ASSERT_TRUE(writer.recordData(5, 7, &payload[0], static_cast<uint32_t>(payload.size())));
  // The caller's buffer holds the scrambled bytes.
  EXPECT_NE("some payload", payload);
  const std::string path = writer.currentFile()->path();
  ASSERT_TRUE(writer.triggerNewStreamFile());
  const std::vector<uint8_t> file = stream_test::readFile(path);
  EXPECT_EQ(orvo_stream::kFilePlain, file[5]);
  EXPECT_EQ(file.size(), U32(file, 20));
  EXPECT_EQ(file.size(), workspace_.fileList(5, 3)->begin()->second._size);
  std::vector<std::string> payloads;
  ASSERT_TRUE(ReadFrames(file, &payloads));
  EXPECT_EQ((std::vector<std::string>{"some payload"}), payloads);
}

TEST_F(StreamWriterTest, AFileThatCannotBeMappedIsWrittenBuffered) {
  // A character device takes no reservation (or no map): the map attempt
  // fails and the entry writes through buffered output.
  OrvoStreamFileEntry entry;
  ASSERT_TRUE(entry.open("/dev/null", 1000, kNow));
  EXPECT_FALSE(entry.isMapped());
  EXPECT_TRUE(scoped_.log.any("orvostream: fallocate failed : /dev/null") ||
              scoped_.log.any("orvostream: mmap file data failed : /dev/null"));
  std::string payload = "abc";
  EXPECT_TRUE(entry.writeFrame(5, 7, &payload[0], 3));
  EXPECT_EQ(32u + 32u + 3u, entry.getFileSize());
  entry.close(orvo_stream::kFileClosedForRoll);
}

TEST_F(StreamWriterTest, NoFileWithoutTheRecorderOrTheGroup) {
  workspace_.setStreamManager(nullptr);
  OrvoStreamWriter writer(&workspace_);
  EXPECT_FALSE(writer.init(5, 3));
  EXPECT_TRUE(scoped_.log.any("openOrvoStreamFile failed cause _workspace->s_orvoStreamManager == nullptr"));
  EXPECT_TRUE(scoped_.log.any("orvostream: prepareOrvoStreamFile failed, maintype:5, subtype:3"));
  OrvoStreamWriter other(&workspace_);
  EXPECT_FALSE(other.init(6, 3));
  EXPECT_TRUE(scoped_.log.any("orvostream: subStreamStrategy is null, maintype:6, subtype:3"));
}

TEST_F(StreamWriterTest, KilledWriterLeavesWholeFramesUpToTheLastOne) {
  for (bool mapped : {true, false}) {
    SCOPED_TRACE(mapped ? "mapped" : "buffered");
    const std::string path = root_.path + (mapped ? "/mapped.dat" : "/buffered.dat");
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      OrvoStreamFileEntry entry;
      if (!entry.open(path, orvo_stream::kFileMaxSize, kNow, mapped)) _exit(2);
      std::string payload;
      for (uint32_t i = 0;; ++i) {
        payload.assign(97 + i % 50, static_cast<char>('a' + i % 26));
        if (!entry.writeFrame(5, 7, &payload[0], static_cast<uint32_t>(payload.size()))) _exit(3);
        if (i == 200 && write(ready[1], "r", 1) != 1) _exit(4);
        if (entry.isFull()) {
          for (;;) pause();
        }
      }
    }
    close(ready[1]);
    char signal = 0;
    ASSERT_EQ(1, read(ready[0], &signal, 1));
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status));
    const std::vector<uint8_t> file = stream_test::readFile(path);
    std::vector<std::string> payloads;
    ASSERT_TRUE(ReadFrames(file, &payloads));
    // Mapped: every frame written before the signal; buffered: all but at
    // most the last 4096 bytes of them.
    EXPECT_GE(payloads.size(), mapped ? 201u : 170u);
    for (size_t i = 0; i < payloads.size(); ++i) {
      ASSERT_EQ(std::string(97 + i % 50, static_cast<char>('a' + i % 26)), payloads[i]) << i;
    }
    EXPECT_TRUE(OrvoStreamFileEntry::checkFileValid(path));
  }
}

TEST_F(StreamWriterTest, ProxyMakesOneWriterPerGroup) {
  OrvoStreamWriterProxy proxy(&workspace_);
  EXPECT_FALSE(proxy.triggerNewStreamFile(5, 3));
  EXPECT_TRUE(scoped_.log.any("can not triggerNewSteamFile because maintype:5 subtype::3 streamWriter is nullptr"));
  auto data = [](const char* text) {
    std::unique_ptr<char[]> bytes(new char[strlen(text)]);  // as the recorder hands records over
    memcpy(bytes.get(), text, strlen(text));
    return bytes;
  };
  EXPECT_TRUE(proxy.recordData(5, 7, data("seven"), 5));
  ASSERT_EQ(1u, proxy.writerCount());
  OrvoStreamWriter* writer = proxy.writerFor(5, 7);
  ASSERT_NE(nullptr, writer);
  EXPECT_EQ(writer, proxy.writerFor(5, 3));
  EXPECT_EQ(root_.path + "/streams/5/3", writer->folder());
  EXPECT_TRUE(proxy.recordData(5, 3, data("three"), 5));
  EXPECT_EQ(1u, proxy.writerCount());
  EXPECT_TRUE(scoped_.log.any("orvostream: orvostreamwriter is created and init maintype:5 subtype::7"));
  const std::string path = writer->currentFile()->path();
  EXPECT_TRUE(proxy.triggerNewStreamFile(5, 7));
  std::vector<std::string> payloads;
  ASSERT_TRUE(ReadFrames(stream_test::readFile(path), &payloads));
  EXPECT_EQ((std::vector<std::string>{"seven", "three"}), payloads);

  // No strategy: dropped as not served here; the cloud switch drops records
  // of a stream that has a writer too.
  EXPECT_TRUE(proxy.recordData(6, 1, data("x"), 1));
  EXPECT_TRUE(scoped_.log.any("can not record because maintype:6 subtype::1 not in here"));
  workspace_.cloudConfig()._canRecord = false;
  scoped_.log.lines.clear();
  EXPECT_TRUE(proxy.recordData(5, 7, data("x"), 1));
  EXPECT_TRUE(scoped_.log.any("can not record because maintype:5 subtype::7 not in here"));
  workspace_.cloudConfig()._canRecord = true;
  // A record the writer refuses is a failure.
  EXPECT_FALSE(proxy.recordData(5, 7, std::unique_ptr<char[]>(new char[1000]()), 1000));
  EXPECT_TRUE(scoped_.log.any("streamWriter->recordData failed"));
}

}  // namespace
