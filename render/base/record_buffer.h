// Tagged record buffers: small structured records kept by stores as
// MessagePack values followed by the seven bytes "se_Iden" (no terminator,
// no length field). The MessagePack packing and unpacking is msgpack-c's;
// these classes add the buffer handling and the tag.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "render/base/msgpack_buffer.h"

struct msgpack_object;

namespace vitrel {

class DataBlock;

// The tag that ends every record.
inline constexpr char kRecordTag[] = "se_Iden";
inline constexpr size_t kRecordTagSize = sizeof(kRecordTag) - 1;

// Packs values into a growable buffer (MsgPackBuffer) and hands the finished
// record, tag included, to a sink block. Integers take MessagePack's
// shortest form.
class BufferWriter {
 public:
  // `sink` (not owned) receives the record at Finish.
  explicit BufferWriter(DataBlock* sink);
  // Frees what was packed and not handed over.
  ~BufferWriter();
  BufferWriter(const BufferWriter&) = delete;
  BufferWriter& operator=(const BufferWriter&) = delete;

  // Each answers false when the value could not be appended; a failure
  // makes Finish fail too.
  bool PackArray(uint32_t count);
  bool PackUInt16(uint16_t value);
  bool PackUInt32(uint32_t value);
  bool PackInt32(int32_t value);

  // Appends the tag and hands the bytes to the sink in take-over mode (the
  // sink frees them); the writer is left without storage. False, with the
  // sink untouched, without a sink, after a failed pack, or when the record
  // is longer than a data block can hold.
  bool Finish();

 private:
  template <class Pack>
  bool Packed(Pack pack);

  DataBlock* sink_;
  MsgPackBuffer buffer_;
  bool failed_ = false;
};

// Reads the values of one record in place: strings and byte arrays of the
// values point into the source bytes.
class BufferReader {
 public:
  // `source` (not owned) must outlive the reader and every value read.
  explicit BufferReader(const DataBlock& source);
  ~BufferReader();
  BufferReader(const BufferReader&) = delete;
  BufferReader& operator=(const BufferReader&) = delete;

  // True when the source holds at least the tag and ends with it; the
  // values are then read from the bytes before the tag. A container whose
  // element count exceeds the bytes that follow its header cannot be
  // well-formed: such input is refused here, before the unpacker would
  // reserve room for the elements it claims.
  bool Decode();

  // The next complete value, valid until the next call or the reader's
  // destruction; null before a successful Decode, after the last value, and
  // for malformed or cut-short bytes.
  const msgpack_object* Next();

 private:
  struct Unpacked;

  const uint8_t* bytes_;
  size_t size_;
  size_t body_ = 0;    // bytes before the tag
  size_t offset_ = 0;  // next value's offset
  bool decoded_ = false;
  std::unique_ptr<Unpacked> current_;
};

}  // namespace vitrel
