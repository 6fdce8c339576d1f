#include "render/base/record_buffer.h"

#include <msgpack.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "qtk/codec/data_block.h"

namespace vitrel {

namespace {

// msgpack-c's packer writes through this callback into the writer's buffer.
int RecordAppendToBuffer(void* buffer, const char* bytes, size_t length) {
  return static_cast<MsgPackBuffer*>(buffer)->Append(bytes, length) ? 0 : -1;
}

uint64_t RecordReadBigEndian(const uint8_t* p, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

// Walks the MessagePack headers of `size` bytes and answers false when an
// array or map header claims more elements than there are bytes after it
// (every element takes at least one byte). Input that is cut short or holds
// a byte MessagePack does not use is left to the unpacker to refuse.
bool ContainerCountsFit(const uint8_t* bytes, size_t size) {
  size_t at = 0;
  while (at < size) {
    const uint8_t lead = bytes[at];
    size_t header = 1;       // bytes of the header, lead included
    size_t lengthBytes = 0;  // big-endian length field right after the lead
    size_t lengthAt = 1;     // where that field starts
    bool counts = false;     // the length counts elements, not bytes
    uint64_t factor = 1;     // elements per counted entry (2 for maps)
    uint64_t fixed = 0;      // length given by the lead itself
    if (lead <= 0x7F || lead >= 0xE0) {
      // fixint
    } else if (lead <= 0x8F) {
      counts = true;
      factor = 2;
      fixed = lead & 0x0Fu;
    } else if (lead <= 0x9F) {
      counts = true;
      fixed = lead & 0x0Fu;
    } else if (lead <= 0xBF) {
      fixed = lead & 0x1Fu;
    } else {
      switch (lead) {
        case 0xC0:
        case 0xC2:
        case 0xC3:
          break;
        case 0xC4:
        case 0xD9:
          header = 2;
          lengthBytes = 1;
          break;
        case 0xC5:
        case 0xDA:
          header = 3;
          lengthBytes = 2;
          break;
        case 0xC6:
        case 0xDB:
          header = 5;
          lengthBytes = 4;
          break;
        case 0xC7:
          header = 3;
          lengthBytes = 1;
          break;  // ext 8: length, then type
        case 0xC8:
          header = 4;
          lengthBytes = 2;
          break;
        case 0xC9:
          header = 6;
          lengthBytes = 4;
          break;
        case 0xCA:
          header = 5;
          break;
        case 0xCB:
          header = 9;
          break;
        case 0xCC:
        case 0xD0:
          header = 2;
          break;
        case 0xCD:
        case 0xD1:
          header = 3;
          break;
        case 0xCE:
        case 0xD2:
          header = 5;
          break;
        case 0xCF:
        case 0xD3:
          header = 9;
          break;
        case 0xD4:
          header = 3;
          break;  // fixext: type and 1, 2, 4, 8, 16 bytes
        case 0xD5:
          header = 4;
          break;
        case 0xD6:
          header = 6;
          break;
        case 0xD7:
          header = 10;
          break;
        case 0xD8:
          header = 18;
          break;
        case 0xDC:
          header = 3;
          lengthBytes = 2;
          counts = true;
          break;
        case 0xDD:
          header = 5;
          lengthBytes = 4;
          counts = true;
          break;
        case 0xDE:
          header = 3;
          lengthBytes = 2;
          counts = true;
          factor = 2;
          break;
        case 0xDF:
          header = 5;
          lengthBytes = 4;
          counts = true;
          factor = 2;
          break;
        default:
          return true;  // 0xC1: never used; the unpacker refuses it
      }
    }
    if (header > size - at) return true;
    const uint64_t length = lengthBytes != 0 ? RecordReadBigEndian(bytes + at + lengthAt, lengthBytes) : fixed;
    at += header;
    const uint64_t remaining = size - at;
    if (counts) {
      if (length * factor > remaining) return false;
    } else {
      if (length > remaining) return true;
      at += static_cast<size_t>(length);
    }
  }
  return true;
}

// Runs one msgpack-c pack call over a packer that appends to `buffer`.
template <class Pack>
bool RecordPackInto(MsgPackBuffer* buffer, Pack pack) {
  msgpack_packer packer;
  msgpack_packer_init(&packer, buffer, RecordAppendToBuffer);
  return pack(&packer) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Writer

BufferWriter::BufferWriter(DataBlock* sink) : sink_(sink) {}

BufferWriter::~BufferWriter() = default;

template <class Pack>
bool BufferWriter::Packed(Pack pack) {
  if (!RecordPackInto(&buffer_, pack)) failed_ = true;
  return !failed_;
}

bool BufferWriter::PackArray(uint32_t count) {
  return Packed([count](msgpack_packer* packer) { return msgpack_pack_array(packer, count); });
}
bool BufferWriter::PackUInt16(uint16_t value) {
  return Packed([value](msgpack_packer* packer) { return msgpack_pack_uint16(packer, value); });
}
bool BufferWriter::PackUInt32(uint32_t value) {
  return Packed([value](msgpack_packer* packer) { return msgpack_pack_uint32(packer, value); });
}
bool BufferWriter::PackInt32(int32_t value) {
  return Packed([value](msgpack_packer* packer) { return msgpack_pack_int32(packer, value); });
}

bool BufferWriter::Finish() {
  if (sink_ == nullptr || failed_) return false;
  if (!buffer_.Append(kRecordTag, kRecordTagSize)) return false;
  if (buffer_.size() > UINT32_MAX) return false;
  size_t size = 0;
  void* bytes = buffer_.Detach(&size);
  uint32_t length = static_cast<uint32_t>(size);
  if (!sink_->SetData(bytes, length, kDataBlockTakeOver)) {
    free(bytes);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reader

struct BufferReader::Unpacked {
  Unpacked() { msgpack_unpacked_init(&value); }
  ~Unpacked() { msgpack_unpacked_destroy(&value); }
  msgpack_unpacked value;
};

BufferReader::BufferReader(const DataBlock& source)
    : bytes_(static_cast<const uint8_t*>(source.data())), size_(bytes_ != nullptr ? source.size() : 0) {}

BufferReader::~BufferReader() = default;

bool BufferReader::Decode() {
  decoded_ = false;
  if (size_ < kRecordTagSize || memcmp(bytes_ + size_ - kRecordTagSize, kRecordTag, kRecordTagSize) != 0) {
    return false;
  }
  body_ = size_ - kRecordTagSize;
  offset_ = 0;
  if (!ContainerCountsFit(bytes_, body_)) return false;
  current_ = std::make_unique<Unpacked>();
  decoded_ = true;
  return true;
}

const msgpack_object* BufferReader::Next() {
  if (!decoded_ || offset_ >= body_) return nullptr;
  const msgpack_unpack_return result =
      msgpack_unpack_next(&current_->value, reinterpret_cast<const char*>(bytes_), body_, &offset_);
  if (result != MSGPACK_UNPACK_SUCCESS) {
    // Nothing after a value that could not be read is trusted.
    offset_ = body_;
    return nullptr;
  }
  return &current_->value.data;
}

}  // namespace vitrel
