// The recorded stream file: a 32-byte file header followed by frames, each a
// 32-byte frame header and its scrambled payload; all numbers little-endian,
// times in wall-clock microseconds.
//
//   file header   0 "ORVO" | 4 version 1 | 5 _plainFile | 6 _closeState |
//                 7 0 | 8 _createTime u64 | 16 _frameCount u32 |
//                 20 _fileLength u32 (bytes written, header included) | 24 0
//   frame header  0 _crc32 (CRC-32 of header bytes 4-31, then the stored
//                 payload) | 4 _mainType u16 | 6 _subType u16 |
//                 8 _frameFormat 01 00 01 00 | 12 _dataLength u32 |
//                 16 _recordTime u64 | 24 _sequence u64
//
// A mapped file is as long as its capacity (zeros after `_fileLength`), a
// buffered one exactly `_fileLength` bytes. File names are "orvostream_",
// the decimal creation time and ".dat".
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_services.h"

namespace orvo_stream {

struct OrvoStreamHeader {
  uint8_t _magic[4] = {kFileMagic[0], kFileMagic[1], kFileMagic[2], kFileMagic[3]};
  uint8_t _version = kFileVersion;
  uint8_t _plainFile = kFileMapped;
  uint8_t _closeState = kFileOpen;
  uint64_t _createTime = 0;
  uint32_t _frameCount = 0;
  uint32_t _fileLength = kFileHeaderSize;

  void encode(uint8_t out[kFileHeaderSize]) const;
  // Reads the 32 bytes at `bytes` (false when `length` is shorter).
  static bool decode(const uint8_t* bytes, size_t length, OrvoStreamHeader* out);
  // The header rule of a valid file: "ORVO", `_fileLength` 1 to 512,000,
  // `_frameCount` not 0.
  bool valid() const;
};

struct OrvoStreamFrameHeader {
  uint32_t _crc32 = 0;
  uint16_t _mainType = 0;
  uint16_t _subType = 0;
  uint16_t _frameFormat[2] = {kFrameFormatFirst, kFrameFormatSecond};
  uint32_t _dataLength = 0;
  uint64_t _recordTime = 0;
  uint64_t _sequence = 0;

  void encode(uint8_t out[kFrameHeaderSize]) const;
  static bool decode(const uint8_t* bytes, size_t length, OrvoStreamFrameHeader* out);
  // The frame rule of a valid file: types at most 512, payload at most
  // 512,000 bytes.
  bool valid() const;
};

// The next value of the process-wide frame counter (0 first).
uint64_t nextStreamFrameSequence();

// Builds a frame for `payload`: scrambles it in place, fills the header
// (sequence from the process-wide counter) and its checksum over header
// bytes 4-31 and the scrambled payload.
OrvoStreamFrameHeader buildStreamFrame(uint16_t mainType, uint16_t subType, char* payload, uint32_t length,
                                       uint64_t recordTime);

// The checksum a frame header should carry for its stored payload.
uint32_t streamFrameCrc(const OrvoStreamFrameHeader& header, const void* storedPayload);

// The name of a stream file created at `createTime`.
std::string streamFileName(uint64_t createTime);

// One open stream file, written through a shared memory map of its whole
// capacity (the maximum size rounded up to whole 4096-byte pages, reserved
// on disk at creation) or, when mapping fails, through buffered output. A
// mapped header is rewritten after every frame, a buffered one after every
// 4096 bytes of frames (its frames flushed first) and at close, so a file cut
// off by a crash describes whole frames only: all of them when mapped, all
// but at most the last 4096 bytes when buffered.
class OrvoStreamFileEntry {
 public:
  // `clock` gives the creation and record times (the wall clock when empty).
  explicit OrvoStreamFileEntry(StreamClock clock = StreamClock());
  // Closes an open file with close state 0.
  ~OrvoStreamFileEntry();
  OrvoStreamFileEntry(const OrvoStreamFileEntry&) = delete;
  OrvoStreamFileEntry& operator=(const OrvoStreamFileEntry&) = delete;

  // Creates the file (truncating one of that name) and writes its header;
  // `createTime` 0 takes the current time. `tryMap` false goes straight to
  // buffered output.
  bool open(const std::string& path, uint32_t maxSize, uint64_t createTime, bool tryMap = true);
  // Appends one frame (the payload is scrambled in place). A frame that does
  // not fit marks the file full and writes nothing (true); false when a
  // write failed.
  bool writeFrame(uint16_t mainType, uint16_t subType, char* payload, uint32_t length);
  // Rewrites the header with `closeState`, flushes and closes.
  void close(uint8_t closeState);

  bool isOpen() const { return mapped_ != nullptr || file_ != nullptr; }
  bool isMapped() const { return mapped_ != nullptr; }
  // `_closeState` is 1: a frame did not fit.
  bool isFull() const { return header_._closeState == kFileClosedForRoll; }
  uint32_t getWrittenLength() const { return writtenLength_; }
  // Size on disk: the capacity of a mapped file, else the written length.
  uint32_t getFileSize() const { return isMapped() ? capacity_ : writtenLength_; }
  uint64_t getCreateTime() const { return header_._createTime; }
  uint32_t capacity() const { return capacity_; }
  const std::string& path() const { return path_; }

  // The maximum size rounded up to whole pages.
  static uint32_t capacityFor(uint32_t maxSize);

  // The header and the first frame header of the file pass their rules (the
  // file holds at least 64 bytes); checksums are not verified.
  static bool checkFileValid(const std::string& path);
  // The upload content of a file: its header, with `_fileLength` set to 32
  // plus the compressed size, followed by one zstd frame (level 1) of the
  // frame region (bytes 32 to `_fileLength` - 1).
  static bool getStreamCompressContent(const std::string& path, std::vector<uint8_t>& out);

 private:
  bool openMMapFileOfNew();
  bool openNormalFileOfNew();
  bool writeBytes(const void* bytes, uint32_t length);
  bool writeHeader();
  void syncToMMapFile();

  StreamClock clock_;
  std::string path_;
  uint32_t capacity_ = 0;
  uint32_t writtenLength_ = 0;
  uint32_t syncedLength_ = 0;
  OrvoStreamHeader header_;
  int fd_ = -1;
  uint8_t* mapped_ = nullptr;
  FILE* file_ = nullptr;
};

}  // namespace orvo_stream
