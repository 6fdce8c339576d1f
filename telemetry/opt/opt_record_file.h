// Local operation-record files: a caller-supplied 22-byte file header, then
// variable-length frames of records, each guarded by a CRC-8 and optionally
// with its payload scrambled with the stream scramble (an obfuscation, no
// protection), written and read through a buffered file stream.
//
// Frame: L (LEB128, at most 5 bytes; L = 1 + header length + payload
// length), C (CRC-8 of header and payload), the header (record time minus
// the file's base time zigzag-encoded, main type, sub type, and the extra
// value when the file's flags ask for it, all LEB128), the payload.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <vector>

#include "telemetry/opt/opt_constants.h"
#include "telemetry/opt/opt_record.h"

namespace opt {

// CRC-8 (polynomial 0x31, MSB first, initial 0, no final XOR) of the first
// range followed by the second.
uint8_t frameCrc8(const uint8_t* first, size_t firstLength, const uint8_t* second, size_t secondLength);
// LEB128 of `value` into `out` (room for 10 bytes); the bytes written.
size_t putVarint(uint64_t value, uint8_t* out);
// Decodes a LEB128 value of at most `maxBytes` bytes within `length` bytes;
// the bytes it took, 0 when malformed or cut short.
size_t getVarint(const uint8_t* data, size_t length, size_t maxBytes, uint64_t* value);
inline uint64_t zigzagEncode(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}
inline int64_t zigzagDecode(uint64_t value) {
  return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

// A file with a write buffer of its own (the C stream's buffering is off).
class IOptFileStream {
 public:
  // Opens `path` with the C `mode` text and a write buffer of `bufferSize`
  // bytes; null when the file cannot be opened.
  static std::unique_ptr<IOptFileStream> open(const char* path, const char* mode, uint32_t bufferSize);
  // Writes the pending bytes, flushes and closes the file.
  ~IOptFileStream();
  IOptFileStream(const IOptFileStream&) = delete;
  IOptFileStream& operator=(const IOptFileStream&) = delete;

  int kind() const { return kFileStreamKindFile; }
  // Pending bytes go out first when `n` more would overflow the buffer;
  // then data of at least the capacity goes straight to the file (the count
  // it accepted), shorter data into the buffer (`n`). -1 when the pending
  // bytes could not be written.
  int64_t write(const void* data, size_t n);
  // Straight to the file (the count it accepted); pending bytes stay.
  int64_t writeDirect(const void* data, size_t n);
  // Reads after writing the pending bytes; the count read.
  size_t read(void* destination, size_t n);
  // Writes the pending bytes, then positions from the start of the file.
  bool seek(int64_t offset);
  // Writes the pending bytes and flushes the file: 0, or -1 on failure.
  int flush();
  // The file position, pending bytes not counted; -1 on failure.
  int64_t tell();
  // The file length plus the pending bytes (0 when a position query
  // fails); the position is kept.
  int64_t length();

 private:
  IOptFileStream(FILE* file, uint32_t bufferSize);
  bool writePending();
  // C streams need a positioning call between reading and writing; the
  // direction of the last file operation decides when one is due.
  void turnTo(bool reading);

  FILE* file_;
  std::vector<uint8_t> buffer_;
  size_t pending_ = 0;
  bool reading_ = false;
};

class IOptRecordFile {
 public:
  IOptRecordFile();
  ~IOptRecordFile() = default;
  IOptRecordFile(const IOptRecordFile&) = delete;
  IOptRecordFile& operator=(const IOptRecordFile&) = delete;

  // Appends `record` as a frame, its payload scrambled in place first when
  // `scramble` is set; the frame length, or -1 (failed write, no stream, a
  // frame above the readable maximum).
  int writeRecord(IOptRecord* record, bool scramble);
  // Reads the next frame into `record` (the payload as stored); the bytes
  // the frame occupied, -1 (short read, malformed length or value) or -2
  // (checksum mismatch).
  int readRecord(IOptRecord* record);
  int64_t tell();
  bool seek(int64_t offset);
  bool seekFirstFrame() { return seek(kRecordFileHeaderSize); }
  void flush();
  uint64_t bytesWritten() const { return bytesWritten_; }
  void setBytesWritten(uint64_t count) { bytesWritten_ = count; }
  const uint8_t* header() const { return header_; }
  void setHeader(const uint8_t* bytes);
  IOptFileStream* stream() { return stream_.get(); }
  void setStream(std::unique_ptr<IOptFileStream> stream) { stream_ = std::move(stream); }

 private:
  uint64_t baseTime() const;
  bool carriesExtra() const { return (header_[kRecordFileFlagsOffset] & kRecordFileFlagExtra) != 0; }

  std::unique_ptr<IOptFileStream> stream_;
  uint8_t header_[kRecordFileHeaderSize];
  uint64_t bytesWritten_ = 0;
};

}  // namespace opt
