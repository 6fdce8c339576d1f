// The writers of stream groups: one writer per group (main type and the
// group's representative sub type) keeps one open file in the group's folder,
// appends a frame per record and rolls over to a new file when the next frame
// would pass the group's maximum file size, handing the finished file to the
// workspace. The writer proxy routes records to the writer of their group,
// creating it on first use. Both run on the recorder's thread only.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "telemetry/stream/stream_file.h"

namespace orvo_stream {

class OrvoStreamWorkspace;

class OrvoStreamWriter {
 public:
  explicit OrvoStreamWriter(OrvoStreamWorkspace* workspace);
  // Closes the current file with close state 0 (not handed over; the next
  // disk scan finds it).
  ~OrvoStreamWriter();
  OrvoStreamWriter(const OrvoStreamWriter&) = delete;
  OrvoStreamWriter& operator=(const OrvoStreamWriter&) = delete;

  // Binds the writer to the group of (mainType, subType), whose
  // representative `subType` is, prepares its folder and opens a file.
  bool init(uint16_t mainType, uint16_t subType);
  // One frame with the record's own main and sub type.
  bool recordData(uint16_t mainType, uint16_t subType, char* payload, uint32_t length);
  // Hands the current file over and opens a new one (a file holding only
  // its header stays).
  bool triggerNewStreamFile() { return handleCreateOrvoStreamFile(); }
  // The writer's current file is `path`.
  bool isWritingFile(const std::string& path) const;
  // False: files are written through buffered output only.
  void setMapFiles(bool map) { mapFiles_ = map; }

  const OrvoStreamFileEntry* currentFile() const { return current_.get(); }
  const std::string& folder() const { return folder_; }

 private:
  bool prepareOrvoStreamFolder();
  bool prepareOrvoStreamFile();
  bool openOrvoStreamFile();
  bool checkDataCanWrite(uint32_t length) const;
  bool ensureFileSpace(uint32_t length);
  bool handleCreateOrvoStreamFile();
  void closeOrvoStreamFile(uint8_t closeState);
  std::string makeStreamFilePath(uint64_t createTime) const;

  OrvoStreamWorkspace* workspace_;
  uint16_t mainType_ = 0;
  uint16_t subType_ = 0;
  uint32_t fileMaxSize_ = 0;
  std::string folder_;
  std::unique_ptr<OrvoStreamFileEntry> current_;
  // Creation time of the last file opened: a new file never reuses it.
  uint64_t lastCreateTime_ = 0;
  bool mapFiles_ = true;
};

class OrvoStreamWriterProxy {
 public:
  explicit OrvoStreamWriterProxy(OrvoStreamWorkspace* workspace) : workspace_(workspace) {}
  OrvoStreamWriterProxy(const OrvoStreamWriterProxy&) = delete;
  OrvoStreamWriterProxy& operator=(const OrvoStreamWriterProxy&) = delete;

  // Writes the record through its group's writer and releases `data` on
  // every path. True also when the stream is not served here (dropped);
  // false when the writer failed.
  bool recordData(uint16_t mainType, uint16_t subType, std::unique_ptr<char[]> data, uint32_t size);
  // The same for bytes the caller keeps.
  bool recordBytes(uint16_t mainType, uint16_t subType, char* data, uint32_t size);
  // A writer for the group of (mainType, subType), entered under every
  // member sub type; null without a group or when it cannot start.
  OrvoStreamWriter* createStreamWriter(uint16_t mainType, uint16_t subType);
  bool triggerNewStreamFile(uint16_t mainType, uint16_t subType);

  // The writer entered under (mainType, subType), or null.
  OrvoStreamWriter* writerFor(uint16_t mainType, uint16_t subType) const;
  size_t writerCount() const { return owned_.size(); }
  // Applies to writers created from now on.
  void setMapFiles(bool map) { mapFiles_ = map; }

 private:
  OrvoStreamWorkspace* workspace_;
  // Each writer once; the map enters it under every member's key.
  std::vector<std::unique_ptr<OrvoStreamWriter>> owned_;
  std::unordered_map<uint32_t, OrvoStreamWriter*> writers_;
  bool mapFiles_ = true;
};

}  // namespace orvo_stream
