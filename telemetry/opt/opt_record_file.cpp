#include "telemetry/opt/opt_record_file.h"

#include <string.h>

#include "telemetry/stream/stream_scramble.h"

namespace opt {

uint8_t frameCrc8(const uint8_t* first, size_t firstLength, const uint8_t* second, size_t secondLength) {
  uint8_t crc = 0;
  const uint8_t* ranges[2] = {first, second};
  const size_t lengths[2] = {firstLength, secondLength};
  for (int r = 0; r < 2; ++r) {
    for (size_t i = 0; i < lengths[r]; ++i) {
      crc ^= ranges[r][i];
      for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 0x80) != 0 ? static_cast<uint8_t>((crc << 1) ^ kFrameCrc8Polynomial)
                                : static_cast<uint8_t>(crc << 1);
      }
    }
  }
  return crc;
}

size_t putVarint(uint64_t value, uint8_t* out) {
  size_t n = 0;
  while (value >= 0x80) {
    out[n++] = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  out[n++] = static_cast<uint8_t>(value);
  return n;
}

size_t getVarint(const uint8_t* data, size_t length, size_t maxBytes, uint64_t* value) {
  uint64_t result = 0;
  for (size_t i = 0; i < length && i < maxBytes; ++i) {
    const uint64_t group = data[i] & 0x7f;
    const unsigned shift = static_cast<unsigned>(7 * i);
    // The tenth byte of a 64-bit value holds its top bit only.
    if (shift == 63 && group > 1) return 0;
    result |= group << shift;
    if ((data[i] & 0x80) == 0) {
      *value = result;
      return i + 1;
    }
  }
  return 0;
}

// --- file stream -----------------------------------------------------------

std::unique_ptr<IOptFileStream> IOptFileStream::open(const char* path, const char* mode, uint32_t bufferSize) {
  if (path == nullptr || mode == nullptr) return nullptr;
  FILE* file = fopen(path, mode);
  if (file == nullptr) return nullptr;
  setvbuf(file, nullptr, _IONBF, 0);
  return std::unique_ptr<IOptFileStream>(new IOptFileStream(file, bufferSize));
}

IOptFileStream::IOptFileStream(FILE* file, uint32_t bufferSize) : file_(file), buffer_(bufferSize) {}

IOptFileStream::~IOptFileStream() {
  writePending();
  fflush(file_);
  fclose(file_);
}

void IOptFileStream::turnTo(bool reading) {
  if (reading_ != reading) fseeko(file_, 0, SEEK_CUR);
  reading_ = reading;
}

bool IOptFileStream::writePending() {
  if (pending_ == 0) return true;
  turnTo(false);
  const size_t written = fwrite(buffer_.data(), 1, pending_, file_);
  const bool whole = written == pending_;
  if (!whole && written > 0) memmove(buffer_.data(), buffer_.data() + written, pending_ - written);
  pending_ -= written;
  return whole;
}

int64_t IOptFileStream::write(const void* data, size_t n) {
  if (data == nullptr && n > 0) return -1;
  if (n > buffer_.size() - pending_ && !writePending()) return -1;
  if (n >= buffer_.size()) {
    turnTo(false);
    return static_cast<int64_t>(fwrite(data, 1, n, file_));
  }
  memcpy(buffer_.data() + pending_, data, n);
  pending_ += n;
  return static_cast<int64_t>(n);
}

int64_t IOptFileStream::writeDirect(const void* data, size_t n) {
  if (data == nullptr && n > 0) return -1;
  turnTo(false);
  return static_cast<int64_t>(fwrite(data, 1, n, file_));
}

size_t IOptFileStream::read(void* destination, size_t n) {
  // Pending bytes belong before whatever is read after them.
  if (destination == nullptr || !writePending()) return 0;
  turnTo(true);
  return fread(destination, 1, n, file_);
}

bool IOptFileStream::seek(int64_t offset) {
  if (offset < 0 || !writePending()) return false;
  return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int IOptFileStream::flush() {
  const bool written = writePending();
  return fflush(file_) == 0 && written ? 0 : -1;
}

int64_t IOptFileStream::tell() { return static_cast<int64_t>(ftello(file_)); }

int64_t IOptFileStream::length() {
  const off_t at = ftello(file_);
  if (at < 0 || fseeko(file_, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(file_);
  fseeko(file_, at, SEEK_SET);
  if (end < 0) return 0;
  return static_cast<int64_t>(end) + static_cast<int64_t>(pending_);
}

// --- record file -----------------------------------------------------------

IOptRecordFile::IOptRecordFile() { memset(header_, 0, sizeof(header_)); }

void IOptRecordFile::setHeader(const uint8_t* bytes) {
  if (bytes != nullptr) memcpy(header_, bytes, sizeof(header_));
}

uint64_t IOptRecordFile::baseTime() const {
  uint64_t time = 0;
  for (size_t i = 0; i < sizeof(uint64_t); ++i) {
    time |= static_cast<uint64_t>(header_[kRecordFileBaseTimeOffset + i]) << (8 * i);
  }
  return time;
}

int64_t IOptRecordFile::tell() { return stream_ != nullptr ? stream_->tell() : -1; }

bool IOptRecordFile::seek(int64_t offset) { return stream_ != nullptr && stream_->seek(offset); }

void IOptRecordFile::flush() {
  if (stream_ != nullptr) stream_->flush();
}

int IOptRecordFile::writeRecord(IOptRecord* record, bool scramble) {
  if (record == nullptr || stream_ == nullptr) return kRecordFileFailed;
  IOptRecordBuffer* payload = record->getBuffer();
  // L, C and the header together: 5 + 1 + 10 + 5 + 5 + 5 bytes at most.
  uint8_t head[kFrameLengthMaxBytes + 1 + kVarint64MaxBytes + 3 * kFrameLengthMaxBytes + kVarint64MaxBytes];
  uint8_t header[kVarint64MaxBytes * 4];
  size_t headerLength = putVarint(zigzagEncode(static_cast<int64_t>(record->getTime() - baseTime())), header);
  headerLength += putVarint(record->getMainType(), header + headerLength);
  headerLength += putVarint(record->getSubType(), header + headerLength);
  if (carriesExtra()) headerLength += putVarint(record->getExtra(), header + headerLength);
  const uint64_t frameLength = 1 + headerLength + static_cast<uint64_t>(payload->size());
  // A frame no reader takes back is not written.
  if (frameLength > kFrameLengthMax) return kRecordFileFailed;
  if (scramble) {
    payload->compact();
    orvo_stream::scrambleStreamBytes(reinterpret_cast<char*>(payload->data()), payload->size());
  }
  size_t headLength = putVarint(frameLength, head);
  head[headLength++] = frameCrc8(header, headerLength, payload->data(), payload->size());
  memcpy(head + headLength, header, headerLength);
  headLength += headerLength;

  const int64_t first = stream_->write(head, headLength);
  if (first < 0) return kRecordFileFailed;
  bytesWritten_ += static_cast<uint64_t>(first);
  if (static_cast<size_t>(first) != headLength) return kRecordFileFailed;
  const int64_t second = stream_->write(payload->data(), payload->size());
  if (second < 0) return kRecordFileFailed;
  bytesWritten_ += static_cast<uint64_t>(second);
  if (static_cast<uint32_t>(second) != payload->size()) return kRecordFileFailed;
  return static_cast<int>(headLength + payload->size());
}

int IOptRecordFile::readRecord(IOptRecord* record) {
  if (record == nullptr || stream_ == nullptr) return kRecordFileFailed;
  uint8_t lead[kFrameLengthMaxBytes];
  if (stream_->read(lead, sizeof(lead)) != sizeof(lead)) return kRecordFileFailed;
  uint64_t frameLength = 0;
  const size_t v = getVarint(lead, sizeof(lead), kFrameLengthMaxBytes, &frameLength);
  const size_t alreadyRead = sizeof(lead) - v;
  // A frame shorter than the bytes already read would overlap the next one
  // (a frame exactly that long is whole: the smallest frames are 5 bytes).
  if (v == 0 || frameLength < alreadyRead || frameLength == 0 || frameLength > kFrameLengthMax) {
    return kRecordFileFailed;
  }
  IOptRecordBuffer* buffer = record->getBuffer();
  const uint32_t length = static_cast<uint32_t>(frameLength);
  if (!buffer->reserve(length)) return kRecordFileFailed;
  uint8_t* frame = buffer->data();
  memcpy(frame, lead + v, alreadyRead);
  const size_t rest = length - alreadyRead;
  if (rest > 0 && stream_->read(frame + alreadyRead, rest) != rest) return kRecordFileFailed;
  if (frameCrc8(frame + 1, length - 1, nullptr, 0) != frame[0]) return kRecordFileBadChecksum;

  size_t at = 1;
  uint64_t values[4] = {};
  const size_t fields = carriesExtra() ? 4 : 3;
  for (size_t i = 0; i < fields; ++i) {
    const size_t took = getVarint(frame + at, length - at, kVarint64MaxBytes, &values[i]);
    if (took == 0) return kRecordFileFailed;
    at += took;
  }
  if (values[3] > UINT32_MAX) return kRecordFileFailed;
  record->setTime(static_cast<uint64_t>(zigzagDecode(values[0])) + baseTime());
  record->setMainType(static_cast<uint8_t>(values[1]));
  record->setSubType(static_cast<uint8_t>(values[2]));
  record->setExtra(static_cast<uint32_t>(values[3]));
  buffer->setRange(static_cast<uint32_t>(at), static_cast<uint32_t>(length - at));
  return static_cast<int>(length + v);
}

}  // namespace opt
