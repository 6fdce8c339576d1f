#include "map_data/bmd/tile_envelope.h"

#include <lz4.h>
#include <pb_encode.h>
#include <string.h>

#include <limits>

#include "map_data/bmd/tile_response.pb.h"
#include "qtk/checksum.h"

namespace bmd {

// One tile as its message holds it: the fields, and where its LZ4 blocks
// lie in the message.
struct ResponseDecoder::PackedTile {
  uint64_t key = 0;
  uint32_t data_type = 0;
  uint32_t version = 0;
  uint32_t raw_size = 0;
  bool has_names_raw_size = false;
  uint32_t names_raw_size = 0;
  const uint8_t* payload = nullptr;
  size_t payload_size = 0;
  const uint8_t* names = nullptr;
  size_t names_size = 0;
};

namespace {

using PackedTile = ResponseDecoder::PackedTile;

// The fields of a tile a message must carry.
constexpr unsigned kHasKey = 1u << 0;
constexpr unsigned kHasDataType = 1u << 1;
constexpr unsigned kHasVersion = 1u << 2;
constexpr unsigned kHasRawSize = 1u << 3;
constexpr unsigned kTileRequired = kHasKey | kHasDataType | kHasVersion | kHasRawSize;

// Wire types of the protobuf encoding that a tile message may carry.
constexpr uint32_t kWireVarint = 0;
constexpr uint32_t kWireFixed64 = 1;
constexpr uint32_t kWireBytes = 2;
constexpr uint32_t kWireFixed32 = 5;
constexpr uint32_t kWireTypeBits = 3;
constexpr uint32_t kWireTypeMask = (1u << kWireTypeBits) - 1;
constexpr size_t kFixed64Size = 8;
constexpr size_t kFixed32Size = 4;
// The response's check field as the encoder writes it: a one-byte tag and
// the fixed32.
constexpr size_t kCheckFieldSize = 1 + kFixed32Size;
// A varint: 7 bits a byte, low groups first, the high bit of a byte set when
// another follows; at most 10 bytes (bits beyond 64 are lost, as the
// library's reader loses them), a tag at most 5 (bits beyond 32 refused).
constexpr uint8_t kVarintMore = 0x80;
constexpr uint8_t kVarintBits = 0x7F;
constexpr int kVarintGroup = 7;
constexpr int kVarint64MaxBytes = 10;
constexpr int kVarint32MaxBytes = 5;

// Reads one message in memory field by field, every read checked against
// the message's end, so that bytes fields are taken where they lie, without
// a copy. The encoding is the one nanopb writes (EncodeResponse); reading it
// directly saves the library's stream callback per byte.
class MessageReader {
 public:
  MessageReader(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
  MessageReader(const MessageReader&) = delete;
  MessageReader& operator=(const MessageReader&) = delete;

  // The next field's tag; false at the end of the message and on a damaged
  // tag (failed() then tells; a tag of 0 is damaged: no field has that
  // number).
  bool Next(uint32_t* wire_type, uint32_t* tag) {
    if (at_ == end_) return false;
    uint64_t key = 0;
    if (ReadVarint(kVarint32MaxBytes, &key) && key <= std::numeric_limits<uint32_t>::max()) {
      *wire_type = static_cast<uint32_t>(key) & kWireTypeMask;
      *tag = static_cast<uint32_t>(key) >> kWireTypeBits;
      if (*tag != 0) return true;
    }
    failed_ = true;
    return false;
  }
  bool failed() const { return failed_; }
  // Where the next field begins; whether the message ends there.
  const uint8_t* at() const { return at_; }
  bool AtEnd() const { return at_ == end_; }

  bool Fixed32(uint32_t wire_type, uint32_t* out) {
    if (wire_type != kWireFixed32 || static_cast<size_t>(end_ - at_) < kFixed32Size) return false;
    uint32_t value = 0;
    for (size_t i = 0; i < kFixed32Size; ++i) value |= static_cast<uint32_t>(at_[i]) << (8 * i);
    at_ += kFixed32Size;
    *out = value;
    return true;
  }

  bool Varint64(uint32_t wire_type, uint64_t* out) {
    return wire_type == kWireVarint && ReadVarint(kVarint64MaxBytes, out);
  }
  bool Varint32(uint32_t wire_type, uint32_t* out) {
    uint64_t value = 0;
    if (!Varint64(wire_type, &value) || value > std::numeric_limits<uint32_t>::max()) return false;
    *out = static_cast<uint32_t>(value);
    return true;
  }
  // A length-delimited field: where its bytes lie in the message.
  bool Span(uint32_t wire_type, const uint8_t** bytes, size_t* length) {
    uint64_t n = 0;
    if (wire_type != kWireBytes || !ReadVarint(kVarint64MaxBytes, &n)) return false;
    if (n > static_cast<uint64_t>(end_ - at_)) return false;
    *bytes = at_;
    *length = static_cast<size_t>(n);
    at_ += n;
    return true;
  }
  bool Skip(uint32_t wire_type) {
    uint64_t ignored = 0;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    switch (wire_type) {
      case kWireVarint:
        return ReadVarint(kVarint64MaxBytes, &ignored);
      case kWireBytes:
        return Span(wire_type, &bytes, &length);
      case kWireFixed64:
        return Advance(kFixed64Size);
      case kWireFixed32:
        return Advance(kFixed32Size);
      default:
        return false;  // groups and unknown wire types
    }
  }

 private:
  bool Advance(size_t n) {
    if (n > static_cast<size_t>(end_ - at_)) return false;
    at_ += n;
    return true;
  }
  // False when the message ends inside the varint or it runs longer than
  // `max_bytes`.
  bool ReadVarint(int max_bytes, uint64_t* out) {
    // Tags, types, versions and most sizes take one byte.
    if (at_ != end_ && (*at_ & kVarintMore) == 0) {
      *out = *at_++;
      return true;
    }
    uint64_t value = 0;
    for (int i = 0; i < max_bytes; ++i) {
      if (at_ == end_) return false;
      const uint8_t byte = *at_++;
      value |= static_cast<uint64_t>(byte & kVarintBits) << (i * kVarintGroup);
      if ((byte & kVarintMore) == 0) {
        *out = value;
        return true;
      }
    }
    return false;
  }

  const uint8_t* at_;
  const uint8_t* end_;
  bool failed_ = false;
};

bool ScanTile(const uint8_t* data, size_t size, PackedTile* tile) {
  MessageReader reader(data, size);
  unsigned seen = 0;
  uint32_t wire_type = 0;
  uint32_t tag = 0;
  while (reader.Next(&wire_type, &tag)) {
    bool ok = true;
    switch (tag) {
      case bmd_wire_TileBlob_key_tag:
        ok = reader.Varint64(wire_type, &tile->key);
        seen |= kHasKey;
        break;
      case bmd_wire_TileBlob_data_type_tag:
        ok = reader.Varint32(wire_type, &tile->data_type);
        seen |= kHasDataType;
        break;
      case bmd_wire_TileBlob_version_tag:
        ok = reader.Varint32(wire_type, &tile->version);
        seen |= kHasVersion;
        break;
      case bmd_wire_TileBlob_raw_size_tag:
        ok = reader.Varint32(wire_type, &tile->raw_size);
        seen |= kHasRawSize;
        break;
      case bmd_wire_TileBlob_payload_tag:
        ok = reader.Span(wire_type, &tile->payload, &tile->payload_size);
        break;
      case bmd_wire_TileBlob_names_raw_size_tag:
        ok = reader.Varint32(wire_type, &tile->names_raw_size);
        tile->has_names_raw_size = true;
        break;
      case bmd_wire_TileBlob_names_tag:
        ok = reader.Span(wire_type, &tile->names, &tile->names_size);
        break;
      default:
        ok = reader.Skip(wire_type);
        break;
    }
    if (!ok) return false;
  }
  return !reader.failed() && seen == kTileRequired;
}

// Reads a response's fields and its tiles' fields, and checks the sizes
// its tiles declare and the message's check, decompressing nothing.
bool ScanResponse(const uint8_t* data, size_t size, uint32_t* status, std::vector<PackedTile>* tiles) {
  tiles->clear();
  static const uint8_t kEmpty = 0;
  if (data == nullptr) {
    if (size > 0) return false;
    data = &kEmpty;
  }
  // The check field closes the message, so the CRC it holds is the one of
  // every byte before its last kCheckFieldSize when its tag takes one byte,
  // as the encoder writes it. That CRC is taken first: its one pass over the
  // message brings the bytes the field scan then reads into the cache.
  const bool short_check = size >= kCheckFieldSize && size - kCheckFieldSize <= std::numeric_limits<uint32_t>::max();
  const uint32_t short_crc = short_check ? qtk::Crc32(data, static_cast<uint32_t>(size - kCheckFieldSize)) : 0;
  MessageReader reader(data, size);
  bool has_status = false;
  uint64_t raw_total = 0;
  uint32_t wire_type = 0;
  uint32_t tag = 0;
  bool checked = false;
  const uint8_t* field = reader.at();
  while (reader.Next(&wire_type, &tag)) {
    if (tag == bmd_wire_TileResponse_check_tag) {
      // The last field, over every byte before it.
      uint32_t check = 0;
      if (!reader.Fixed32(wire_type, &check) || !reader.AtEnd()) return false;
      const size_t covered = static_cast<size_t>(field - data);
      if (covered > std::numeric_limits<uint32_t>::max()) return false;
      const uint32_t crc = short_check && covered == size - kCheckFieldSize
                               ? short_crc
                               : qtk::Crc32(data, static_cast<uint32_t>(covered));
      if (crc != check) return false;
      checked = true;
      break;
    }
    if (tag == bmd_wire_TileResponse_status_tag) {
      if (!reader.Varint32(wire_type, status)) return false;
      has_status = true;
      field = reader.at();
      continue;
    }
    if (tag != bmd_wire_TileResponse_blob_tag) {
      if (!reader.Skip(wire_type)) return false;
      field = reader.at();
      continue;
    }
    if (tiles->size() >= kMaxResponseBlobs) return false;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    PackedTile tile;
    if (!reader.Span(wire_type, &bytes, &length) || !ScanTile(bytes, length, &tile)) return false;
    const uint32_t names_raw = tile.has_names_raw_size ? tile.names_raw_size : 0;
    raw_total += uint64_t{tile.raw_size} + names_raw;
    if (raw_total > kMaxResponseRawBytes) return false;
    if (tile.raw_size > kMaxTileRawBytes || names_raw > kMaxTileRawBytes) return false;
    if (!tile.has_names_raw_size && tile.names_size > 0) return false;
    tiles->push_back(tile);
    field = reader.at();
  }
  return !reader.failed() && has_status && checked;
}

// Decompresses `packed` into exactly `raw_size` bytes at `out` (room for
// them).
bool Unpack(const uint8_t* packed, size_t packed_size, uint32_t raw_size, uint8_t* out) {
  if (raw_size > kMaxTileRawBytes) return false;
  if (packed_size > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  if (raw_size == 0) return packed_size == 1 && packed[0] == 0;  // LZ4's empty block
  if (packed_size == 0) return false;
  const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(packed), reinterpret_cast<char*>(out),
                                    static_cast<int>(packed_size), static_cast<int>(raw_size));
  return n >= 0 && static_cast<uint32_t>(n) == raw_size;
}

bool UnpackTo(const uint8_t* packed, size_t packed_size, uint32_t raw_size, std::string* out) {
  out->resize(raw_size);
  return Unpack(packed, packed_size, raw_size, reinterpret_cast<uint8_t*>(&(*out)[0]));
}

bool Pack(const std::string& raw, std::string* out) {
  if (raw.size() > kMaxTileRawBytes) return false;
  const int bound = LZ4_compressBound(static_cast<int>(raw.size()));
  out->resize(static_cast<size_t>(bound));
  const int n = LZ4_compress_default(raw.data(), &(*out)[0], static_cast<int>(raw.size()), bound);
  if (n <= 0) return false;
  out->resize(static_cast<size_t>(n));
  return true;
}

bool WriteBytes(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  const auto* bytes = static_cast<const std::string*>(*arg);
  return pb_encode_tag_for_field(stream, field) &&
         pb_encode_string(stream, reinterpret_cast<const pb_byte_t*>(bytes->data()), bytes->size());
}

struct PackedBlob {
  const TileBlob* blob;
  std::string payload;
  std::string names;
};

bool WriteBlobs(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  const auto* blobs = static_cast<const std::vector<PackedBlob>*>(*arg);
  for (const PackedBlob& p : *blobs) {
    bmd_wire_TileBlob msg = bmd_wire_TileBlob_init_zero;
    msg.key = p.blob->key;
    msg.data_type = p.blob->data_type;
    msg.version = p.blob->version;
    msg.raw_size = static_cast<uint32_t>(p.blob->main.size());
    msg.payload.funcs.encode = WriteBytes;
    msg.payload.arg = const_cast<std::string*>(&p.payload);
    if (!p.blob->names.empty()) {
      msg.has_names_raw_size = true;
      msg.names_raw_size = static_cast<uint32_t>(p.blob->names.size());
      msg.names.funcs.encode = WriteBytes;
      msg.names.arg = const_cast<std::string*>(&p.names);
    }
    if (!pb_encode_tag_for_field(stream, field) || !pb_encode_submessage(stream, bmd_wire_TileBlob_fields, &msg)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool EncodeResponse(const TileResponse& response, std::string* out) {
  out->clear();
  if (response.blobs.size() > kMaxResponseBlobs) return false;
  std::vector<PackedBlob> packed;
  packed.reserve(response.blobs.size());
  for (const TileBlob& blob : response.blobs) {
    PackedBlob p{&blob, {}, {}};
    if (!Pack(blob.main, &p.payload)) return false;
    if (!blob.names.empty() && !Pack(blob.names, &p.names)) return false;
    packed.push_back(std::move(p));
  }
  bmd_wire_TileResponse msg = bmd_wire_TileResponse_init_zero;
  msg.status = response.status;
  msg.blob.funcs.encode = WriteBlobs;
  msg.blob.arg = &packed;
  pb_ostream_t sizing = PB_OSTREAM_SIZING;
  if (!pb_encode(&sizing, bmd_wire_TileResponse_fields, &msg)) return false;
  out->resize(sizing.bytes_written);
  pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<pb_byte_t*>(&(*out)[0]), out->size());
  if (!pb_encode(&stream, bmd_wire_TileResponse_fields, &msg) || out->size() > std::numeric_limits<uint32_t>::max()) {
    out->clear();
    return false;
  }
  // The check goes last, over everything before it.
  const uint32_t check = qtk::Crc32(out->data(), static_cast<uint32_t>(out->size()));
  out->push_back(static_cast<char>((bmd_wire_TileResponse_check_tag << kWireTypeBits) | kWireFixed32));
  for (size_t i = 0; i < kFixed32Size; ++i) out->push_back(static_cast<char>((check >> (8 * i)) & 0xFF));
  return true;
}

bool DecodeResponse(const uint8_t* data, size_t size, TileResponse* response) {
  *response = TileResponse();
  std::vector<PackedTile> tiles;
  uint32_t status = kResponseOk;
  if (!ScanResponse(data, size, &status, &tiles)) return false;
  response->blobs.resize(tiles.size());
  for (size_t i = 0; i < tiles.size(); ++i) {
    const PackedTile& t = tiles[i];
    TileBlob& blob = response->blobs[i];
    blob.key = t.key;
    blob.data_type = t.data_type;
    blob.version = t.version;
    if (!UnpackTo(t.payload, t.payload_size, t.raw_size, &blob.main) ||
        (t.has_names_raw_size && !UnpackTo(t.names, t.names_size, t.names_raw_size, &blob.names))) {
      *response = TileResponse();
      return false;
    }
  }
  response->status = status;
  return true;
}

ResponseDecoder::ResponseDecoder() = default;

ResponseDecoder::~ResponseDecoder() = default;

bool ResponseDecoder::Decode(const uint8_t* data, size_t size) {
  blobs_.clear();
  status_ = kResponseOk;
  uint32_t status = kResponseOk;
  if (!ScanResponse(data, size, &status, &packed_)) return false;
  // At most kMaxResponseRawBytes: the scan checked the sum.
  size_t total = 0;
  for (const PackedTile& t : packed_) total += size_t{t.raw_size} + (t.has_names_raw_size ? t.names_raw_size : 0);
  if (raw_.size() < total) {
    raw_.resize(total);
  } else if (raw_.size() > kKeptRawBytes && total <= kKeptRawBytes) {
    std::vector<uint8_t>(kKeptRawBytes).swap(raw_);
  }
  size_t at = 0;
  for (const PackedTile& t : packed_) {
    TileBlobView view;
    view.key = t.key;
    view.data_type = t.data_type;
    view.version = t.version;
    view.main = raw_.data() + at;
    view.main_size = t.raw_size;
    if (!Unpack(t.payload, t.payload_size, t.raw_size, raw_.data() + at)) {
      blobs_.clear();
      return false;
    }
    at += t.raw_size;
    if (t.has_names_raw_size) {
      view.names = raw_.data() + at;
      view.names_size = t.names_raw_size;
      if (!Unpack(t.names, t.names_size, t.names_raw_size, raw_.data() + at)) {
        blobs_.clear();
        return false;
      }
      at += t.names_raw_size;
    }
    blobs_.push_back(view);
  }
  status_ = status;
  return true;
}

}  // namespace bmd
