#include "telemetry/stream/stream_file.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <zstd.h>

#include <atomic>
#include <memory>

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

}  // namespace orvo_stream
