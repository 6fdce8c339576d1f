#include "map_data/bmd/tile_envelope.h"

#include <lz4.h>
#include <pb_decode.h>
#include <pb_encode.h>

#include <limits>

#include "map_data/bmd/tile_response.pb.h"

namespace bmd {
namespace {

// Compressed bytes of one blob while its message is read.
struct BlobReadState {
  std::string payload;
  std::string names;
  bool has_payload = false;
  bool has_names = false;
};

struct ResponseReadState {
  TileResponse* response = nullptr;
  uint64_t raw_total = 0;
};

bool ReadBytes(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* target = static_cast<std::string*>(*arg);
  // bytes_left is bounded by the input the stream was made over.
  target->resize(stream->bytes_left);
  return stream->bytes_left == 0 || pb_read(stream, reinterpret_cast<pb_byte_t*>(&(*target)[0]), stream->bytes_left);
}

// Decompresses `packed` into exactly `raw_size` bytes.
bool Unpack(const std::string& packed, uint32_t raw_size, std::string* out) {
  if (raw_size > kMaxTileRawBytes) return false;
  if (packed.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  out->resize(raw_size);
  if (raw_size == 0) return packed.size() == 1 && packed[0] == 0;  // LZ4's empty block
  const int n =
      LZ4_decompress_safe(packed.data(), &(*out)[0], static_cast<int>(packed.size()), static_cast<int>(raw_size));
  return n >= 0 && static_cast<uint32_t>(n) == raw_size;
}

bool ReadBlob(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* state = static_cast<ResponseReadState*>(*arg);
  if (state->response->blobs.size() >= kMaxResponseBlobs) return false;
  BlobReadState bytes;
  bmd_wire_TileBlob msg = bmd_wire_TileBlob_init_zero;
  msg.payload.funcs.decode = ReadBytes;
  msg.payload.arg = &bytes.payload;
  msg.names.funcs.decode = ReadBytes;
  msg.names.arg = &bytes.names;
  if (!pb_decode(stream, bmd_wire_TileBlob_fields, &msg)) return false;
  const uint32_t names_raw = msg.has_names_raw_size ? msg.names_raw_size : 0;
  state->raw_total += uint64_t{msg.raw_size} + names_raw;
  if (state->raw_total > kMaxResponseRawBytes) return false;
  TileBlob blob;
  blob.key = msg.key;
  blob.data_type = msg.data_type;
  blob.version = msg.version;
  if (!Unpack(bytes.payload, msg.raw_size, &blob.main)) return false;
  if (msg.has_names_raw_size && !Unpack(bytes.names, names_raw, &blob.names)) return false;
  if (!msg.has_names_raw_size && !bytes.names.empty()) return false;
  state->response->blobs.push_back(std::move(blob));
  return true;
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
  if (!pb_encode(&stream, bmd_wire_TileResponse_fields, &msg)) {
    out->clear();
    return false;
  }
  return true;
}

bool DecodeResponse(const uint8_t* data, size_t size, TileResponse* response) {
  *response = TileResponse();
  if (data == nullptr && size > 0) return false;
  ResponseReadState state;
  state.response = response;
  bmd_wire_TileResponse msg = bmd_wire_TileResponse_init_zero;
  msg.blob.funcs.decode = ReadBlob;
  msg.blob.arg = &state;
  static const uint8_t kEmpty = 0;
  pb_istream_t stream = pb_istream_from_buffer(data ? data : &kEmpty, size);
  if (!pb_decode(&stream, bmd_wire_TileResponse_fields, &msg)) {
    *response = TileResponse();
    return false;
  }
  response->status = msg.status;
  return true;
}

}  // namespace bmd
