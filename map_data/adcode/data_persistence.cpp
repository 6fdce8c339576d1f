/*
 * Reads the three sections of a container file and hands out their bytes only after the header and
 * the content CRC have been checked. Whole-section reads open the file afresh and check its header
 * each time, while ranged reads use a cached header and one handle that stays open. headerLock_
 * guards the cached header and the CRC state, fileLock_ the shared handle, and a ranged read lets
 * go of the first before taking the second. A mismatch found by a whole-section read removes the
 * file and is reported to the listener; an I/O failure does neither. readWholeFile() stands apart
 * and checks no content.
 */
#include "map_data/adcode/data_persistence.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <new>
#include <vector>

#include "map_data/adcode/le_bytes.h"
#include "map_data/base/data_log.h"
#include "qtk/checksum.h"

namespace adcode {

namespace {

// The file's size from stat; -1 when it cannot be had.
int64_t fileSizeOf(const char* path) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// The open file's size; -1 when it cannot be had.
int64_t openFileSize(FILE* file) {
  // Asks the open handle, not the path, so the size belongs to the very file being read even if
  // the path is replaced meanwhile.
  struct stat st;
  if (fstat(fileno(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool seekTo(FILE* file, int64_t at) { return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0; }

// A count of 0 succeeds, so an empty section reads as success.
bool readExactly(FILE* file, void* into, size_t count) { return fread(into, 1, count, file) == count; }

// CRC of `length` bytes at `at`, continued from `crc`; false on a failed
// seek or short read.
bool crcOfRange(FILE* file, int64_t at, uint32_t length, uint32_t* crc) {
  if (!seekTo(file, at)) return false;
  // The buffer is never larger than the range. For length 0 it is empty and the loop does not run,
  // leaving the CRC as it was.
  std::vector<uint8_t> chunk(length < static_cast<uint32_t>(kCrcChunkBytes) ? length : kCrcChunkBytes);
  uint32_t left = length;
  while (left > 0) {
    // 150,000 bytes are read as 65,536, 65,536 and 18,928.
    const uint32_t step = left < chunk.size() ? left : static_cast<uint32_t>(chunk.size());
    if (!readExactly(file, chunk.data(), step)) return false;
    *crc = qtk::Crc32Update(*crc, chunk.data(), step);
    left -= step;
  }
  return true;
}

}  // namespace

// The raw buffer must hold all 256 bytes, since the last field starts at 252. The bytes are kept
// as well as the decoded fields because checkGlobalFile() compares the magic and computes the
// header's part of the CRC from them.
TileRegionHeader TileRegionHeader::decode(const uint8_t* raw) {
  TileRegionHeader header;
  memcpy(header.bytes, raw, sizeof(header.bytes));
  header.crc = readLe32(raw + kHeaderCrcAt);
  header.size = readLe32(raw + kHeaderSizeAt);
  header.dataVersion = readLe32(raw + kHeaderDataVersionAt);
  header.tileOffset = readLe32(raw + kHeaderTileOffsetAt);
  header.tileLen = readLe32(raw + kHeaderTileLenAt);
  header.regionOffset = readLe32(raw + kHeaderRegionOffsetAt);
  header.regionLen = readLe32(raw + kHeaderRegionLenAt);
  header.regionIndexOffset = readLe32(raw + kHeaderRegionIndexOffsetAt);
  header.regionIndexLen = readLe32(raw + kHeaderRegionIndexLenAt);
  return header;
}

DataPersistence::DataPersistence(int32_t flags) : flags_(flags) {}

DataPersistence::~DataPersistence() {
  // The handle exists only if a ranged read opened it through getFile().
  if (file_ != nullptr) fclose(file_);
}

// Gives a zero-filled buffer, or null for a negative length or when memory runs out; callers turn
// that null into a status, as no exception is thrown.
Bytes DataPersistence::allocBuffer(int32_t len) {
  if (len < 0) return nullptr;
  // One byte at least, so that an empty section is still a buffer.
  return Bytes(new (std::nothrow) char[len > 0 ? len : 1]());
}

GSTATUS DataPersistence::getRegionInfoData(Bytes* out, int32_t& len) {
  return getComplexFileData(kPartRegionInfo, out, len);
}

GSTATUS DataPersistence::getRegionIndexData(Bytes* out, int32_t& len) {
  return getComplexFileData(kPartRegionIndex, out, len);
}

GSTATUS DataPersistence::getTileData(Bytes* out, int32_t& len) { return getComplexFileData(kPartTile, out, len); }

// Stays true until one content check has passed; a failed check leaves it true.
bool DataPersistence::crcPending() {
  std::lock_guard<std::mutex> hold(headerLock_);
  return crcPending_;
}

// Keeps "does not match" apart from "could not be read", because getComplexFileData() deletes the
// file on the first answer only. The header tests run on every call and come before the costly
// CRC, which also relies on the ranges they have checked.
int32_t DataPersistence::checkGlobalFile(FILE* file, const TileRegionHeader& header, int64_t fileSize) {
  // Without the file's size nothing can be verified.
  if (file == nullptr || fileSize < 0) return kCheckReadError;
  const uint8_t* b = header.bytes;
  if (memcmp(b + kHeaderMagicAt, kHeaderMagic, sizeof(kHeaderMagic)) != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "checkGlobalFile magic: %X %X %X %X", b[0], b[1], b[2], b[3]);
    return kCheckMismatch;
  }
  if (header.versionMajor() != kVersionMajor || header.versionMinor() != kVersionMinor) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "checkGlobalFile ver: %X %X %X %X", kVersionMajor, kVersionMinor,
            header.versionMajor(), header.versionMinor());
    return kCheckMismatch;
  }
  // The stored size must equal the real one exactly, so a truncated file and one with extra bytes
  // at the end are both refused.
  if (static_cast<int64_t>(header.size) != fileSize) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "checkGlobalFile filesize:%lld header.size:%u",
            static_cast<long long>(fileSize), header.size);
    return kCheckMismatch;
  }
  // Unsigned sums in 64 bits: none of them can wrap.
  if (static_cast<uint64_t>(header.tileOffset) + header.tileLen > header.regionOffset) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit,
            "checkGlobalFile header.tileOffset:%u header.tileLen:%u header.regionOffset:%u", header.tileOffset,
            header.tileLen, header.regionOffset);
    return kCheckMismatch;
  }
  // Sections must follow in the order tile, region info, region index. Gaps are allowed, overlaps
  // are not: info at 1,256 with length 500 needs the index at 1,756 or later.
  if (static_cast<uint64_t>(header.regionOffset) + header.regionLen > header.regionIndexOffset) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit,
            "checkGlobalFile header.regionOffset:%u header.regionLen:%u header.regionIndexOffset:%u",
            header.regionOffset, header.regionLen, header.regionIndexOffset);
    return kCheckMismatch;
  }
  // Together with the two tests above, this bound places all three sections inside the file.
  if (static_cast<uint64_t>(header.regionIndexOffset) + header.regionIndexLen > static_cast<uint64_t>(fileSize)) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit,
            "checkGlobalFile header.regionIndexOffset:%u header.regionIndexLen:%u header.size:%u",
            header.regionIndexOffset, header.regionIndexLen, header.size);
    return kCheckMismatch;
  }
  // The content CRC, once per object; the lock makes a second caller wait
  // for the first one's answer instead of computing it again.
  std::lock_guard<std::mutex> hold(headerLock_);
  if (!crcPending_) return kCheckPass;
  uint32_t crc = 0;
  // One CRC runs through the sections in this order, each continuing from the last. Changing the
  // order would change the result and make good files fail.
  if (!crcOfRange(file, header.tileOffset, header.tileLen, &crc) ||
      !crcOfRange(file, header.regionOffset, header.regionLen, &crc) ||
      !crcOfRange(file, header.regionIndexOffset, header.regionIndexLen, &crc)) {
    // The sections lie inside the file's size, so this is an I/O failure,
    // not a file that does not match.
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "checkGlobalFile crc read failed, errno:%d", errno);
    return kCheckReadError;
  }
  // The header goes in last and without its first 12 bytes, as the stored CRC itself lies at 8 to
  // 11; 244 bytes are covered.
  crc = qtk::Crc32Update(crc, header.bytes + kHeaderCrcCoveredFrom, kHeaderBytes - kHeaderCrcCoveredFrom);
  if (crc != header.crc) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "crc failed, calCrc:%d, crc:%d", static_cast<int32_t>(crc),
            static_cast<int32_t>(header.crc));
    return kCheckMismatch;
  }
  // Cleared only after a full match, so a mismatch or a read error makes the next caller compute
  // the CRC again.
  crcPending_ = false;
  return kCheckPass;
}

// The first header kept stays; later calls change nothing. The caller must not hold headerLock_,
// because the mutex is not recursive.
void DataPersistence::keepHeader(const TileRegionHeader& header) {
  std::lock_guard<std::mutex> hold(headerLock_);
  if (headerCached_) return;
  header_ = header;
  headerCached_ = true;
}

// Works on its own handle, so it needs no fileLock_ and does not move the position used by ranged
// reads. The output buffer is emptied at the start, while len is written only on success and must
// not be used after a failure.
GSTATUS DataPersistence::getComplexFileData(int32_t part, Bytes* out, int32_t& len) {
  if (out != nullptr) out->reset();
  const char* path = getFilePath();
  FILE* file = path != nullptr ? fopen(path, "rb") : nullptr;
  if (file == nullptr) {
    // Saved at once, since logging may change errno before the listener gets it.
    const int error = errno;
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "getComplexFileData part:%d, path:%s, errno:%d", part,
            path != nullptr ? path : "", error);
    // The pointer is loaded once, so the null test and the call see the same listener even if it
    // is changed in between.
    if (IAdcodeDataListener* listener = listener_.load()) listener->AdcodeDataOpenError(path, error);
    return kGStatusOpenError;
  }
  GSTATUS status = kGStatusOk;
  uint8_t raw[kHeaderBytes];
  TileRegionHeader header;
  uint32_t offset = 0;
  uint32_t length = 0;
  Bytes bytes;
  // A file shorter than a header counts as a short read, not as a mismatch, so it is not removed.
  if (!readExactly(file, raw, sizeof(raw))) {
    status = kGStatusOutOfRange;
  } else {
    header = TileRegionHeader::decode(raw);
    const int32_t check = checkGlobalFile(file, header, openFileSize(file));
    if (check == kCheckMismatch) {
      DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "checkGlobalFile failed");
      fclose(file);
      // Marks the handle as closed so that the common close further down does not close it a
      // second time.
      file = nullptr;
      if (remove(path) != 0) DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "remove:%s failed!\n", path);
      status = kGStatusCheckFailed;
    } else if (check == kCheckReadError) {
      status = kGStatusOutOfRange;
    }
  }
  if (status == kGStatusOk) {
    // Any part other than the two region values reads the tile section.
    if (part == kPartRegionInfo) {
      offset = header.regionOffset;
      length = header.regionLen;
    } else if (part == kPartRegionIndex) {
      offset = header.regionIndexOffset;
      length = header.regionIndexLen;
    } else {
      offset = header.tileOffset;
      length = header.tileLen;
    }
    // A section the reads' signed lengths cannot hold is refused, never
    // answered as "no data".
    if (length > static_cast<uint32_t>(INT32_MAX)) {
      status = kGStatusOutOfRange;
    } else {
      bytes = allocBuffer(static_cast<int32_t>(length));
      // A missing buffer, a failed seek and a short read share one status, and the buffer is
      // dropped so that partly filled data never gets out.
      if (bytes == nullptr || !seekTo(file, offset) || !readExactly(file, bytes.get(), length)) {
        bytes.reset();
        status = kGStatusOutOfRange;
      }
    }
  }
  if (file != nullptr) fclose(file);
  if (status != kGStatusOk) {
    // Only a verified mismatch is reported as one: the service deletes the
    // data set on that report.
    if (status == kGStatusCheckFailed) {
      if (IAdcodeDataListener* listener = listener_.load()) listener->AdcodeDataNoMatched(path);
    }
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "getComplexFileData:%d", status);
    return status;
  }
  // Reached only once the section has been read too, so a failed read leaves no header cached by
  // this call.
  keepHeader(header);
  len = static_cast<int32_t>(length);
  if (out != nullptr) *out = std::move(bytes);
  return kGStatusOk;
}

// Checks the file without reading a section. Unlike getComplexFileData(), it leaves a mismatched
// file in place and does not call the listener.
GSTATUS DataPersistence::loadHeader() {
  const char* path = getFilePath();
  FILE* file = path != nullptr ? fopen(path, "rb") : nullptr;
  if (file == nullptr) return kGStatusOpenError;
  uint8_t raw[kHeaderBytes];
  if (!readExactly(file, raw, sizeof(raw))) {
    fclose(file);
    return kGStatusFail;
  }
  const TileRegionHeader header = TileRegionHeader::decode(raw);
  const int32_t check = checkGlobalFile(file, header, openFileSize(file));
  fclose(file);
  if (check == kCheckMismatch) return kGStatusCheckFailed;
  if (check == kCheckReadError) return kGStatusOutOfRange;
  keepHeader(header);
  return kGStatusOk;
}

bool DataPersistence::cachedHeader(TileRegionHeader* header) {
  {
    // The inner scope frees the lock before loadHeader(), which takes the same mutex in
    // checkGlobalFile() and keepHeader(); holding it across that call would deadlock.
    std::lock_guard<std::mutex> hold(headerLock_);
    if (headerCached_) {
      *header = header_;
      return true;
    }
  }
  if (loadHeader() != kGStatusOk) return false;
  // Copies the kept header instead of the one just loaded, as another thread may have stored its
  // own first.
  std::lock_guard<std::mutex> hold(headerLock_);
  *header = header_;
  return headerCached_;
}

GSTATUS DataPersistence::readSectionByOff(bool tileSection, int32_t off, int32_t len, Bytes* out) {
  if (out != nullptr) out->reset();
  TileRegionHeader header;
  // Every header failure, a CRC mismatch included, comes back as an open error here, and it takes
  // precedence over bad arguments.
  if (!cachedHeader(&header)) {
    const char* path = getFilePath();
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "getComplexFileData offset:%d, len:%d, path:%s, errno:%d", off, len,
            path != nullptr ? path : "", errno);
    return kGStatusOpenError;
  }
  if (off < 0 || len < 0 || out == nullptr) return kGStatusOutOfRange;
  const uint32_t sectionOffset = tileSection ? header.tileOffset : header.regionOffset;
  const uint32_t sectionLen = tileSection ? header.tileLen : header.regionLen;
  // Offsets count from the start of the section. In a section of 1,000 bytes, offset 900 with
  // length 100 passes and length 101 is refused. The 64-bit sum cannot wrap.
  if (static_cast<uint64_t>(off) + static_cast<uint64_t>(len) > sectionLen) return kGStatusOutOfRange;
  // The shared handle has a single position, so the lock must cover opening, seeking and reading
  // together; otherwise another thread could move it between the seek and the read.
  std::lock_guard<std::mutex> hold(fileLock_);
  FILE* file = getFile();
  if (file == nullptr) {
    const char* path = getFilePath();
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "getComplexFileData offset:%d, len:%d, path:%s, errno:%d", off, len,
            path != nullptr ? path : "", errno);
    return kGStatusOpenError;
  }
  Bytes bytes = allocBuffer(len);
  if (bytes == nullptr) return kGStatusOutOfRange;
  if (!seekTo(file, static_cast<int64_t>(sectionOffset) + off) ||
      !readExactly(file, bytes.get(), static_cast<size_t>(len))) {
    // The handle stays open for later reads, so its end-of-file and error flags are reset.
    clearerr(file);
    return kGStatusOutOfRange;
  }
  *out = std::move(bytes);
  return kGStatusOk;
}

GSTATUS DataPersistence::readTileDataByOff(int32_t off, int32_t len, Bytes* out) {
  return readSectionByOff(true, off, len, out);
}

GSTATUS DataPersistence::readRegionInfoByOff(int32_t off, int32_t len, Bytes* out) {
  return readSectionByOff(false, off, len, out);
}

uint32_t DataPersistence::getFormatVersion() {
  TileRegionHeader header;
  if (!cachedHeader(&header)) return 0;
  // Version 2.2 gives 2 x 256 + 2 = 514; 0 means that no header could be loaded.
  return header.versionMajor() * kFormatVersionMajorFactor + header.versionMinor();
}

uint32_t DataPersistence::getDataVersion() {
  TileRegionHeader header;
  if (!cachedHeader(&header)) return 0;
  return header.dataVersion;
}

// Call with fileLock_ held. The file is opened on first use and kept; a failed open leaves null,
// so the next call tries again.
FILE* DataPersistence::getFile() {
  if (file_ == nullptr) {
    const char* path = getFilePath();
    if (path != nullptr) file_ = fopen(path, "rb");
  }
  return file_;
}

int32_t DataPersistence::getUrIdOfCity(int32_t cityCode) {
  IAdcodeDataProvider* provider = dataProvider_.load();
  // Without a provider the answer is -1.
  if (provider == nullptr) return -1;
  return static_cast<int32_t>(provider->urIdOfAdcode(cityCode));
}

int32_t DataPersistence::removeDataFile() {
  const char* path = getFilePath();
  return path != nullptr ? remove(path) : -1;
}

// Returns the byte count on success and a negative value on failure, so a caller tests the sign.
int32_t DataPersistence::readWholeFile(const char* path, Bytes* out) {
  constexpr int32_t kMissingOrEmpty = -1;
  constexpr int32_t kNoBuffer = -2;
  constexpr int32_t kShortRead = -3;
  constexpr int32_t kOpenFailed = -4;
  if (out != nullptr) out->reset();
  const int64_t size = fileSizeOf(path);
  // The size is returned as int32, so larger files are refused, under the same code as missing or
  // empty ones.
  if (size < 1 || size > INT32_MAX) return kMissingOrEmpty;
  Bytes bytes = allocBuffer(static_cast<int32_t>(size));
  if (bytes == nullptr || out == nullptr) return kNoBuffer;
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return kOpenFailed;
  // Reads just the size seen earlier: a file that has shrunk since then fails as a short read, and
  // bytes added since then are left out.
  const bool whole = readExactly(file, bytes.get(), static_cast<size_t>(size));
  fclose(file);
  if (!whole) return kShortRead;
  *out = std::move(bytes);
  return static_cast<int32_t>(size);
}

}  // namespace adcode
