// Zip archives held in memory, read through minizip: list the entries,
// select one by name and read it through a ZipReadStream.
//
// Calling order: construct, check GetOpenError, then either ListEntries /
// FreeEntryList, or LocateFile -> OpenCurrentFile -> ReadDataWithBuffer
// until it returns 0 -> FinishedReading -> release the stream; finally
// destroy the archive. Only one entry is open at a time, and a stream must
// be released before its archive. The archive never stops on an error: it
// records the message as its last error and goes on; results say what
// happened.
#pragma once

#include <minizip/unzip.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

namespace vitrel {

// Bytes under an in-memory archive, minizip's position in them and the bytes
// minizip has read since the archive was opened. The bytes stay the caller's
// and must outlive every handle opened over them.
struct ZipMemorySource {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t position = 0;
  uint64_t bytes_read = 0;
};

// Fills `functions` with minizip file functions that read `source`
// (read-only: opening for writing fails).
void FillZipMemoryFunctions(zlib_filefunc64_def* functions, ZipMemorySource* source);

// One entry of a listing.
struct ZipEntryInfo {
  char* name;  // NUL-terminated, at most 256 bytes of the entry's name
  uint32_t uncompressed_size;
  uint32_t compressed_size;
};

class ZipReadStream {
 public:
  ZipReadStream(const char* name, unzFile handle) : name_(name != nullptr ? name : ""), handle_(handle) {}
  ZipReadStream(const ZipReadStream&) = delete;
  ZipReadStream& operator=(const ZipReadStream&) = delete;

  // Bytes of the current entry read into `buffer` (at most `size`), 0 at the
  // end, negative (minizip's code, logged) on an error.
  int32_t ReadDataWithBuffer(uint8_t* buffer, uint32_t size);
  // Closes the entry: 0, or minizip's error code (logged), among them a CRC
  // that does not match the bytes read.
  int32_t FinishedReading();

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  unzFile handle_;
};

class ZipArchive {
 public:
  // Modes of an archive (only the in-memory one is opened here).
  enum Mode : int32_t { kModeUnzipFile = 0, kModeZipCreate = 1, kModeZipAppend = 2, kModeUnzipMemory = 3 };

  // Opens the archive over `length` bytes at `data` (the caller's, kept for
  // the archive's life). A failed open (null, empty or no zip archive) sets
  // the open-failed flag.
  ZipArchive(const void* data, uint32_t length);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // 1 when the open failed, else 0.
  int32_t GetOpenError() const { return open_failed_; }

  // A new array of `*count` entry records in archive order (free it with
  // FreeEntryList), or null with count 0 for an archive without entries or
  // one whose open failed. A damaged directory ends the listing at the entry
  // before the fault (recorded as the last error).
  ZipEntryInfo* ListEntries(uint32_t* count);
  static void FreeEntryList(ZipEntryInfo* entries, uint32_t count);

  // Makes the entry named `name` (case-sensitive) current. False when there
  // is none, and when the directory cannot be searched (recorded).
  bool LocateFile(const char* name);
  // A stream over the current entry. An entry that cannot be opened (a
  // damaged header, an enciphered entry, a method other than stored or
  // deflate) is recorded and its stream's reads fail.
  std::unique_ptr<ZipReadStream> OpenCurrentFile();

  // Closes the archive; later operations find no handle.
  void Close();

  // The last error recorded ("" when none).
  const std::string& last_error() const { return last_error_; }

 private:
  void RecordError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void CheckUnzipMode();
  // Moves to the next entry: false at the end of the list and on an error
  // (recorded).
  bool GoToNextFile();

  std::string file_name_;  // empty for an archive in memory
  unzFile unzip_ = nullptr;
  int32_t mode_ = kModeUnzipMemory;
  int32_t open_failed_ = 0;
  std::string last_error_;
  ZipMemorySource source_;
};

}  // namespace vitrel
