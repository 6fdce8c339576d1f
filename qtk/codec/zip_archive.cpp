/*
 * Lets minizip read an archive straight from a caller's buffer by standing in for its file layer
 * with callbacks over one ZipMemorySource. The constructor hands minizip that source. From then on
 * each directory lookup or entry read comes back through the read and seek callbacks, which share
 * one position. The archive and the streams it hands out use the same minizip handle and its one
 * current entry, so selecting, opening, reading and closing must follow each other in that order.
 * Failures leave a message in last_error_, while return values steer the control flow.
 */
#include "qtk/codec/zip_archive.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qtk/codec/codec_log.h"

namespace vitrel {

namespace {

// Room for an entry name of a listing.
constexpr size_t kZipNameBytes = 256;
// Error messages are formatted into this many bytes.
constexpr size_t kZipErrorBytes = 512;
// The smallest central directory record: an archive of n bytes lists at most
// n / 46 entries, whatever count its end record declares.
constexpr uint64_t kZipCentralRecordBytes = 46;
// Compression methods read: stored and deflate. minizip opens an entry of
// another method it has no decoder for as its raw stream, unchecked.
constexpr uLong kZipMethodStored = 0;
constexpr uLong kZipMethodDeflate = Z_DEFLATED;
// General-purpose flag bits: enciphered, strong encryption (minizip would
// read either as its ciphertext without a password).
constexpr uLong kZipFlagEncrypted = 0x1;
constexpr uLong kZipFlagStrongEncryption = 0x40;

// The source itself serves as the stream, so a second open shares and rewinds the same position
// instead of getting its own.
voidpf ZCALLBACK ZipMemoryOpen(voidpf opaque, const void*, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) return nullptr;
  static_cast<ZipMemorySource*>(opaque)->position = 0;
  return opaque;
}

uLong ZCALLBACK ZipMemoryRead(voidpf, voidpf stream, void* buffer, uLong size) {
  ZipMemorySource* memory = static_cast<ZipMemorySource*>(stream);
  // Cannot wrap: open sets position to 0, and seek and read keep it at or below size. With size
  // 100 and position 90, a request for 32 bytes copies 10 and returns 10, which is how minizip
  // sees the end.
  const size_t left = memory->size - memory->position;
  const size_t take = size < left ? static_cast<size_t>(size) : left;
  if (take > 0) memcpy(buffer, memory->bytes + memory->position, take);
  memory->position += take;
  // Seeks and reopening leave this total alone, so bytes read twice count twice.
  memory->bytes_read += take;
  return static_cast<uLong>(take);
}

uLong ZCALLBACK ZipMemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK ZipMemoryTell(voidpf, voidpf stream) { return static_cast<ZipMemorySource*>(stream)->position; }

long ZCALLBACK ZipMemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  ZipMemorySource* memory = static_cast<ZipMemorySource*>(stream);
  uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = memory->position;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = memory->size;
      break;
    default:
      return -1;
  }
  // Testing offset alone first keeps base + offset from wrapping, and it also rejects a negative
  // distance, which arrives here as a huge unsigned value. With size 100 and position 90, a
  // relative seek of 10 lands on the end and is accepted, while 20 gives 110 and fails with
  // position unchanged.
  if (offset > memory->size || base + offset > memory->size) return -1;
  memory->position = static_cast<size_t>(base + offset);
  return 0;
}

// Nothing to release, because the bytes belong to the caller.
int ZCALLBACK ZipMemoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK ZipMemoryError(voidpf, voidpf) { return 0; }

}  // namespace

void FillZipMemoryFunctions(zlib_filefunc64_def* functions, ZipMemorySource* source) {
  memset(functions, 0, sizeof(*functions));
  functions->zopen64_file = ZipMemoryOpen;
  functions->zread_file = ZipMemoryRead;
  functions->zwrite_file = ZipMemoryWrite;
  functions->ztell64_file = ZipMemoryTell;
  functions->zseek64_file = ZipMemorySeek;
  functions->zclose_file = ZipMemoryClose;
  functions->zerror_file = ZipMemoryError;
  functions->opaque = source;
}

// --- stream -------------------------------------------------------------

int32_t ZipReadStream::ReadDataWithBuffer(uint8_t* buffer, uint32_t size) {
  const int rc = unzReadCurrentFile(handle_, buffer, size);
  if (rc < 0) CODEC_LOGW("Error reading : %s in the zipfile", name_.c_str());
  return rc;
}

int32_t ZipReadStream::FinishedReading() {
  const int rc = unzCloseCurrentFile(handle_);
  if (rc != UNZ_OK) CODEC_LOGW("Error closing : %s in the zipfile", name_.c_str());
  return rc;
}

// --- archive ------------------------------------------------------------

ZipArchive::ZipArchive(const void* data, uint32_t length) {
  source_.bytes = static_cast<const uint8_t*>(data);
  // A null pointer counts as empty whatever length says, so minizip is never started on it.
  source_.size = data != nullptr ? length : 0;
  if (source_.size == 0) {
    open_failed_ = 1;
    return;
  }
  zlib_filefunc64_def functions;
  FillZipMemoryFunctions(&functions, &source_);
  // ZipMemoryOpen ignores the path and finds the bytes through opaque. minizip copies the function
  // table, so the local may go, but it keeps the address of source_, which therefore has to stay
  // in place as long as the handle.
  unzip_ = unzOpen2_64("", &functions);
  if (unzip_ == nullptr) open_failed_ = 1;
}

ZipArchive::~ZipArchive() {
  if (unzip_ != nullptr) unzClose(unzip_);
  unzip_ = nullptr;
}

// Replaces the previous message; text beyond 511 characters is cut off.
void ZipArchive::RecordError(const char* format, ...) {
  char text[kZipErrorBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  last_error_ = text;
}

// Only records the message. Callers carry on, and their own null checks on unzip_ decide whether
// anything happens.
void ZipArchive::CheckUnzipMode() {
  if (mode_ != kModeUnzipFile && mode_ != kModeUnzipMemory) {
    last_error_ = "Operation not permitted without Unzip mode";
  }
}

bool ZipArchive::GoToNextFile() {
  const int rc = unzGoToNextFile(unzip_);
  if (rc == UNZ_END_OF_LIST_OF_FILE) return false;
  if (rc != UNZ_OK) {
    RecordError("Error going to next file in zip in : %s", file_name_.c_str());
    return false;
  }
  return true;
}

ZipEntryInfo* ZipArchive::ListEntries(uint32_t* count) {
  CheckUnzipMode();
  if (count == nullptr) return nullptr;
  *count = 0;
  if (unzip_ == nullptr) return nullptr;
  unz_global_info64 global;
  uint64_t declared = 0;
  if (unzGetGlobalInfo64(unzip_, &global) != UNZ_OK) {
    last_error_ = "Error getting global info in '%@' _fileName";
  } else {
    declared = global.number_entry & 0xFFFFFFFFu;
  }
  // The count is outside input: no more slots than the bytes can hold.
  if (declared > source_.size / kZipCentralRecordBytes) declared = source_.size / kZipCentralRecordBytes;
  // Also reached when the global info could not be read. As an example of the cap, a 1000-byte
  // archive declaring 5000 entries gets 1000 / 46 = 21 slots.
  if (declared == 0) return nullptr;
  ZipEntryInfo* entries = static_cast<ZipEntryInfo*>(calloc(static_cast<size_t>(declared), sizeof(ZipEntryInfo)));
  if (entries == nullptr) CODEC_FATAL("zip listing of %llu entries", static_cast<unsigned long long>(declared));
  if (unzGoToFirstFile(unzip_) != UNZ_OK) {
    RecordError("Error going to first file in zip in : %s", file_name_.c_str());
    free(entries);
    return nullptr;
  }
  uint32_t filled = 0;
  for (uint64_t i = 0; i < declared; ++i) {
    char name[kZipNameBytes + 1];
    unz_file_info64 info;
    // minizip terminates the name only if it is shorter than the size passed, so one byte of the
    // buffer is held back for the terminator written below. A 300-byte name is cut to 256 bytes
    // with the terminator at index 256.
    if (unzGetCurrentFileInfo64(unzip_, &info, name, kZipNameBytes, nullptr, 0, nullptr, 0) != UNZ_OK) {
      RecordError("Error getting current file info in : %s", file_name_.c_str());
      break;
    }
    const size_t name_length = info.size_filename < kZipNameBytes ? info.size_filename : kZipNameBytes;
    name[name_length] = '\0';
    entries[filled].name = strdup(name);
    if (entries[filled].name == nullptr) CODEC_FATAL("zip entry name of %zu bytes", name_length);
    entries[filled].uncompressed_size = static_cast<uint32_t>(info.uncompressed_size);
    entries[filled].compressed_size = static_cast<uint32_t>(info.compressed_size);
    ++filled;
    // No move after the last slot, so a full listing never steps past the end. Stopping early
    // keeps the entries already filled.
    if (i + 1 < declared && !GoToNextFile()) break;
  }
  *count = filled;
  // Only the first entry's info call can fail with nothing filled, so there are no names to free.
  if (filled == 0) {
    free(entries);
    return nullptr;
  }
  return entries;
}

// The count must be the one ListEntries returned, since each name is a separate allocation.
void ZipArchive::FreeEntryList(ZipEntryInfo* entries, uint32_t count) {
  if (entries == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) free(entries[i].name);
  free(entries);
}

bool ZipArchive::LocateFile(const char* name) {
  CheckUnzipMode();
  if (unzip_ == nullptr || name == nullptr) return false;
  const int rc = unzLocateFile(unzip_, name, 0);
  if (rc == UNZ_END_OF_LIST_OF_FILE) return false;
  if (rc != UNZ_OK) {
    RecordError("Error localting file in zip in : %s", file_name_.c_str());
    return false;
  }
  return true;
}

std::unique_ptr<ZipReadStream> ZipArchive::OpenCurrentFile() {
  CheckUnzipMode();
  char name[kZipNameBytes + 1] = "";
  unz_file_info64 info;
  // Zeroed so that with no handle, or after a failed info call, the length is 0 and the name below
  // becomes empty.
  memset(&info, 0, sizeof info);
  bool readable = unzip_ != nullptr;
  if (readable && unzGetCurrentFileInfo64(unzip_, &info, name, kZipNameBytes, nullptr, 0, nullptr, 0) != UNZ_OK) {
    RecordError("Error getting current file info in : %s", file_name_.c_str());
    readable = false;
  }
  name[info.size_filename < kZipNameBytes ? info.size_filename : kZipNameBytes] = '\0';
  if (readable && ((info.compression_method != kZipMethodStored && info.compression_method != kZipMethodDeflate) ||
                   (info.flag & (kZipFlagEncrypted | kZipFlagStrongEncryption)) != 0)) {
    readable = false;
  }
  // An entry already refused is not opened. This general message then replaces any more specific
  // one recorded above.
  if (!readable || unzOpenCurrentFile(unzip_) != UNZ_OK) {
    RecordError("Error opening current file in : %s", file_name_.c_str());
  }
  // A stream is returned on failure too, so callers cannot test for null. It copies the name but
  // only borrows the handle.
  return std::make_unique<ZipReadStream>(name, unzip_);
}

void ZipArchive::Close() {
  if (mode_ > kModeUnzipMemory) {
    RecordError("Unknown mode : %d", mode_);
    return;
  }
  if (unzip_ == nullptr) return;
  // A failed close is reported in file mode only; in memory mode the result is dropped.
  if (mode_ == kModeUnzipFile && unzClose(unzip_) != UNZ_OK) {
    RecordError("Error closing : %s", file_name_.c_str());
  } else if (mode_ == kModeUnzipMemory) {
    unzClose(unzip_);
  }
  // Keeps the destructor from closing the same handle again.
  unzip_ = nullptr;
}

}  // namespace vitrel
