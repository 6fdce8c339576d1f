#include "telemetry/stream/stream_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <atomic>
#include <memory>
#include <utility>

#include "telemetry/stream/stream_handles.h"
#include "telemetry/stream/stream_scramble.h"
#include "telemetry/stream/stream_services.h"

namespace orvo_stream {

namespace {

std::atomic<uint64_t> g_frameSequence{0};

void putU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void putU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t getU32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint64_t getU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Reads up to `length` bytes at `offset`; the count read.
size_t readAt(FILE* f, long offset, uint8_t* out, size_t length) {
  if (fseek(f, offset, SEEK_SET) != 0) return 0;
  return fread(out, 1, length, f);
}

uint64_t fileSizeOf(FILE* f) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace

void OrvoStreamHeader::encode(uint8_t out[kFileHeaderSize]) const {
  memset(out, 0, kFileHeaderSize);
  memcpy(out, _magic, sizeof(_magic));
  out[4] = _version;
  out[5] = _plainFile;
  out[6] = _closeState;
  putU64(out + 8, _createTime);
  putU32(out + 16, _frameCount);
  putU32(out + 20, _fileLength);
}

bool OrvoStreamHeader::decode(const uint8_t* bytes, size_t length, OrvoStreamHeader* out) {
  if (bytes == nullptr || length < kFileHeaderSize) return false;
  memcpy(out->_magic, bytes, sizeof(out->_magic));
  out->_version = bytes[4];
  out->_plainFile = bytes[5];
  out->_closeState = bytes[6];
  out->_createTime = getU64(bytes + 8);
  out->_frameCount = getU32(bytes + 16);
  out->_fileLength = getU32(bytes + 20);
  return true;
}

bool OrvoStreamHeader::valid() const {
  return memcmp(_magic, kFileMagic, sizeof(kFileMagic)) == 0 && _fileLength != 0 && _fileLength <= kMaxFileLength &&
         _frameCount != 0;
}

void OrvoStreamFrameHeader::encode(uint8_t out[kFrameHeaderSize]) const {
  putU32(out, _crc32);
  putU16(out + 4, _mainType);
  putU16(out + 6, _subType);
  putU16(out + 8, _frameFormat[0]);
  putU16(out + 10, _frameFormat[1]);
  putU32(out + 12, _dataLength);
  putU64(out + 16, _recordTime);
  putU64(out + 24, _sequence);
}

bool OrvoStreamFrameHeader::decode(const uint8_t* bytes, size_t length, OrvoStreamFrameHeader* out) {
  if (bytes == nullptr || length < kFrameHeaderSize) return false;
  out->_crc32 = getU32(bytes);
  out->_mainType = getU16(bytes + 4);
  out->_subType = getU16(bytes + 6);
  out->_frameFormat[0] = getU16(bytes + 8);
  out->_frameFormat[1] = getU16(bytes + 10);
  out->_dataLength = getU32(bytes + 12);
  out->_recordTime = getU64(bytes + 16);
  out->_sequence = getU64(bytes + 24);
  return true;
}

bool OrvoStreamFrameHeader::valid() const {
  return _mainType <= kMaxFrameType && _subType <= kMaxFrameType && _dataLength <= kMaxFrameDataLength;
}

uint64_t nextStreamFrameSequence() { return g_frameSequence.fetch_add(1, std::memory_order_relaxed); }

uint32_t streamFrameCrc(const OrvoStreamFrameHeader& header, const void* storedPayload) {
  uint8_t bytes[kFrameHeaderSize];
  header.encode(bytes);
  return streamCrc32(0, bytes + kFrameCrcCoveredOffset, kFrameHeaderSize - kFrameCrcCoveredOffset, storedPayload,
                     header._dataLength);
}

OrvoStreamFrameHeader buildStreamFrame(uint16_t mainType, uint16_t subType, char* payload, uint32_t length,
                                       uint64_t recordTime) {
  OrvoStreamFrameHeader header;
  header._sequence = nextStreamFrameSequence();
  header._recordTime = recordTime;
  scrambleStreamBytes(payload, length);
  header._mainType = mainType;
  header._subType = subType;
  header._dataLength = length;
  header._crc32 = streamFrameCrc(header, payload);
  return header;
}

std::string streamFileName(uint64_t createTime) {
  return std::string(kStreamFilePrefix) + std::to_string(createTime) + kStreamFileSuffix;
}

bool OrvoStreamFileEntry::checkFileValid(const std::string& path) {
  FileHandle f(fopen(path.c_str(), "rb"));
  if (!f) return false;
  if (fileSizeOf(f.get()) < kMinValidFileSize) return false;
  uint8_t bytes[kMinValidFileSize];
  if (readAt(f.get(), 0, bytes, sizeof(bytes)) != sizeof(bytes)) return false;
  OrvoStreamHeader header;
  OrvoStreamHeader::decode(bytes, sizeof(bytes), &header);
  if (!header.valid()) {
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream:OrvoStreamFileEntry::checkFileValid failed : %s header is invalid",
                    path.c_str());
    return false;
  }
  OrvoStreamFrameHeader frame;
  OrvoStreamFrameHeader::decode(bytes + kFileHeaderSize, kFrameHeaderSize, &frame);
  if (!frame.valid()) {
    ORVO_STREAM_LOG(kStreamLogInfo,
                    "orvostream:OrvoStreamFileEntry::checkFileValid failed : %s first dataFrame is invalid",
                    path.c_str());
    return false;
  }
  return true;
}

bool OrvoStreamFileEntry::getStreamCompressContent(const std::string& path, std::vector<uint8_t>& out) {
  FileHandle f(fopen(path.c_str(), "rb"));
  if (!f) return false;
  uint8_t headerBytes[kFileHeaderSize];
  if (fileSizeOf(f.get()) < kFileHeaderSize || readAt(f.get(), 0, headerBytes, kFileHeaderSize) != kFileHeaderSize) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream:OrvoStreamFileEntry::getStreamCompressContent failed : %s size < "
                    "sizeof(OrvoStreamHeader)",
                    path.c_str());
    return false;
  }
  OrvoStreamHeader header;
  OrvoStreamHeader::decode(headerBytes, kFileHeaderSize, &header);
  if (!header.valid() || header._fileLength < kMinValidFileSize) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream:OrvoStreamFileEntry::getStreamCompressContent failed : %s header is invalid",
                    path.c_str());
    return false;
  }
  // Bounded by the header rule: at most 512,000 - 32 bytes.
  const size_t regionSize = header._fileLength - kFileHeaderSize;
  std::vector<uint8_t> region(regionSize);
  const size_t readSize = readAt(f.get(), kFileHeaderSize, region.data(), regionSize);
  if (readSize != regionSize) {
    ORVO_STREAM_LOG(
        kStreamLogRefusal, "orvostream::getStreamCompressContent: %s fileLength：%d dataFrameAllSize:%d != readSize:%d",
        path.c_str(), static_cast<int>(header._fileLength), static_cast<int>(regionSize), static_cast<int>(readSize));
    return false;
  }
  OrvoStreamFrameHeader frame;
  OrvoStreamFrameHeader::decode(region.data(), region.size(), &frame);
  if (!frame.valid()) {
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream:frameHeader is invalid : %s should remove file", path.c_str());
    return false;
  }
  const size_t bound = ZSTD_compressBound(regionSize);
  out.resize(kFileHeaderSize + bound);
  const size_t packed =
      ZSTD_compress(out.data() + kFileHeaderSize, bound, region.data(), regionSize, kUploadCompressionLevel);
  if (ZSTD_isError(packed)) {
    out.clear();
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream:OrvoStreamFileEntry::getStreamCompressContent failed : %s  ZSTD_compress failed",
                    path.c_str());
    return false;
  }
  out.resize(kFileHeaderSize + packed);
  header._fileLength = static_cast<uint32_t>(kFileHeaderSize + packed);
  // Every other header byte as stored.
  memcpy(out.data(), headerBytes, kFileHeaderSize);
  putU32(out.data() + 20, header._fileLength);
  return true;
}

// ---- one open file -----------------------------------------------------------

OrvoStreamFileEntry::OrvoStreamFileEntry(StreamClock clock)
    : clock_(clock ? std::move(clock) : StreamClock(streamWallClockMicros)) {}

OrvoStreamFileEntry::~OrvoStreamFileEntry() {
  if (isOpen()) close(kFileOpen);
}

uint32_t OrvoStreamFileEntry::capacityFor(uint32_t maxSize) {
  const uint64_t pages = (static_cast<uint64_t>(maxSize) + kMappedPageSize - 1) / kMappedPageSize;
  return static_cast<uint32_t>(pages * kMappedPageSize);
}

bool OrvoStreamFileEntry::open(const std::string& path, uint32_t maxSize, uint64_t createTime, bool tryMap) {
  if (isOpen()) close(kFileOpen);
  capacity_ = capacityFor(maxSize);
  writtenLength_ = 0;
  syncedLength_ = 0;
  path_ = path;
  header_ = OrvoStreamHeader();
  const bool opened = (tryMap && capacity_ >= kFileHeaderSize && openMMapFileOfNew()) || openNormalFileOfNew();
  if (!opened) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: open file failed : %s", path.c_str());
    return false;
  }
  header_._plainFile = isMapped() ? kFileMapped : kFilePlain;
  header_._createTime = createTime != 0 ? createTime : clock_();
  header_._frameCount = 0;
  header_._fileLength = kFileHeaderSize;
  uint8_t bytes[kFileHeaderSize];
  header_.encode(bytes);
  if (!writeBytes(bytes, kFileHeaderSize) || !writeHeader()) {
    close(kFileOpen);
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: open file failed : %s", path.c_str());
    return false;
  }
  return true;
}

bool OrvoStreamFileEntry::openMMapFileOfNew() {
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: mmapFile failed : %s", path_.c_str());
    return false;
  }
  if (posix_fallocate(fd_, 0, capacity_) != 0) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: fallocate failed : %s", path_.c_str());
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  lseek(fd_, 0, SEEK_SET);
  void* map = mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: mmap file data failed : %s", path_.c_str());
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  mapped_ = static_cast<uint8_t*>(map);
  return true;
}

bool OrvoStreamFileEntry::openNormalFileOfNew() {
  file_ = fopen(path_.c_str(), "wb");
  if (file_ == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: openNormalFileOfNew open file failed : %s", path_.c_str());
    return false;
  }
  return true;
}

bool OrvoStreamFileEntry::writeBytes(const void* bytes, uint32_t length) {
  if (mapped_ != nullptr) {
    if (static_cast<uint64_t>(writtenLength_) + length > capacity_) return false;
    memcpy(mapped_ + writtenLength_, bytes, length);
    writtenLength_ += length;
    syncToMMapFile();
    return true;
  }
  // Buffered output appends: the stream stays at the written length.
  if (file_ == nullptr) return false;
  if (length > 0 && fwrite(bytes, 1, length, file_) != length) return false;
  writtenLength_ += length;
  return true;
}

bool OrvoStreamFileEntry::writeHeader() {
  header_._fileLength = writtenLength_;
  uint8_t bytes[kFileHeaderSize];
  header_.encode(bytes);
  if (mapped_ != nullptr) {
    memcpy(mapped_, bytes, kFileHeaderSize);
    return true;
  }
  // The frames reach the file before the header that counts them.
  if (file_ == nullptr || fflush(file_) != 0) return false;
  if (pwrite(fileno(file_), bytes, kFileHeaderSize, 0) != static_cast<ssize_t>(kFileHeaderSize)) return false;
  syncedLength_ = writtenLength_;
  return true;
}

void OrvoStreamFileEntry::syncToMMapFile() {
  if (syncedLength_ >= capacity_ || writtenLength_ < syncedLength_ + kMappedPageSize) return;
  // Scheduled, not waited for: the pages stay in the page cache (a killed
  // process loses nothing), and a synchronous flush would hold the stream
  // thread on the disk (a page at a time it made writing 300 times slower
  // than fwrite). Closing schedules the whole file the same way; like
  // buffered output, finished files reach the disk by the kernel's writeback.
  if (msync(mapped_, writtenLength_, MS_ASYNC) == 0) {
    syncedLength_ = writtenLength_;
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: syncToFile : %s sync size is %d", path_.c_str(),
                    static_cast<int>(writtenLength_));
    return;
  }
  const int error = errno;
  switch (error) {
    case EINVAL:
      ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: syncToFile Invalid argument. file is %s", path_.c_str());
      break;
    case EAGAIN:
      ORVO_STREAM_LOG(kStreamLogRefusal,
                      "orvostream: syncToFile The operation could not be completed immediately. file is %s ",
                      path_.c_str());
      break;
    case ENOMEM:
      ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: syncToFile Out of memory. file is %s ", path_.c_str());
      break;
    case EPERM:
      ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: syncToFile Memory is not locked. file is %s ", path_.c_str());
      break;
    default:
      ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: syncToFile Unknown error: %s  file is %s ", strerror(error),
                      path_.c_str());
      break;
  }
}

bool OrvoStreamFileEntry::writeFrame(uint16_t mainType, uint16_t subType, char* payload, uint32_t length) {
  if (!isOpen()) return false;
  if (static_cast<uint64_t>(writtenLength_) + length + kFrameHeaderSize > capacity_) {
    header_._closeState = kFileClosedForRoll;
    writeHeader();
    return true;
  }
  OrvoStreamFrameHeader frame = buildStreamFrame(mainType, subType, payload, length, clock_());
  uint8_t bytes[kFrameHeaderSize];
  frame.encode(bytes);
  if (!writeBytes(bytes, kFrameHeaderSize) || !writeBytes(payload, length)) return false;
  ++header_._frameCount;
  // A mapped header is a copy into the map, after every frame; a buffered
  // one costs two system calls and is rewritten once per page of frames
  // (and at close), so a cut file loses at most its last page of frames.
  if (mapped_ == nullptr && writtenLength_ < syncedLength_ + kMappedPageSize) return true;
  return writeHeader();
}

void OrvoStreamFileEntry::close(uint8_t closeState) {
  if (!isOpen()) return;
  header_._closeState = closeState;
  writeHeader();
  if (mapped_ != nullptr) {
    msync(mapped_, capacity_, MS_ASYNC);
    munmap(mapped_, capacity_);
    mapped_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    return;
  }
  fclose(file_);
  file_ = nullptr;
}

}  // namespace orvo_stream
