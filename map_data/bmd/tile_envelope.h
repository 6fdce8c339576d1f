// The online tile response envelope: a protobuf message (tile_response.proto)
// holding per tile its grid key, data type, version and its bmd main and
// name buffers as LZ4 blocks, and as its last field the CRC-32 of the bytes
// before it. Decoding refuses a message without that check, with bytes
// after it or whose bytes do not match it (an answer changed or cut short
// on its way), a declared size above kMaxTileRawBytes, more than
// kMaxResponseBlobs tiles, more than kMaxResponseRawBytes in all, and any
// block that does not decompress to exactly its declared size.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace bmd {

constexpr uint32_t kMaxTileRawBytes = 16u * 1024u * 1024u;
constexpr size_t kMaxResponseBlobs = 4096;
constexpr uint64_t kMaxResponseRawBytes = 64ull * 1024u * 1024u;

// Data type of base-map tiles in the envelope.
constexpr uint32_t kDataTypeBaseMap = 1;
// Road tiles: the road lines and the traffic mapping of a key.
constexpr uint32_t kDataTypeRoad = 2;
// POI tiles: the named points of a key.
constexpr uint32_t kDataTypePoi = 3;
// Traffic tiles: the traffic message of a key.
constexpr uint32_t kDataTypeTraffic = 5;
// Status of a response that carries its tiles.
constexpr uint32_t kResponseOk = 0;
// Subway tiles: the subway lines, station areas and station names of a key.
constexpr uint32_t kDataTypeSubway = 38;
// Indoor tiles (a protocol-buffers indoor tile each, not a bmd tile): the
// index and detail tiles of malls, the index and floor tiles of car parks.
constexpr uint32_t kDataTypeIndoorIndex = 34;
constexpr uint32_t kDataTypeIndoorDetail = 35;
constexpr uint32_t kDataTypeParkingIndex = 24;
constexpr uint32_t kDataTypeParkingFloor = 25;

struct TileBlob {
  uint64_t key = 0;
  uint32_t data_type = kDataTypeBaseMap;
  uint32_t version = 0;
  std::string main;   // bmd main buffer
  std::string names;  // bmd secondary buffer (multi-language names), may be empty
};

struct TileResponse {
  uint32_t status = kResponseOk;
  std::vector<TileBlob> blobs;
};

// Compresses the buffers and writes the message. False when a buffer is
// larger than kMaxTileRawBytes or there are more than kMaxResponseBlobs.
bool EncodeResponse(const TileResponse& response, std::string* out);

// Reads and decompresses a message. False (and *response cleared) on any
// malformed or oversized input.
bool DecodeResponse(const uint8_t* data, size_t size, TileResponse* response);

// A tile of a response decoded by a ResponseDecoder: its buffers lie in the
// decoder and stay valid until its next Decode.
struct TileBlobView {
  uint64_t key = 0;
  uint32_t data_type = kDataTypeBaseMap;
  uint32_t version = 0;
  const uint8_t* main = nullptr;  // bmd main buffer
  size_t main_size = 0;
  const uint8_t* names = nullptr;  // bmd secondary buffer, may be empty
  size_t names_size = 0;
};

// Decodes responses as DecodeResponse does (the same checks, the same
// refusals), decompressing every block into one buffer that it keeps from
// one response to the next: a reader walks the tiles where they were
// decompressed, and a decoder that reads response after response does not
// allocate. The buffer grows to the largest response; after one above
// kKeptRawBytes, the next that fits in kKeptRawBytes brings it back to that
// size. One decoder serves one thread at a time.
class ResponseDecoder {
 public:
  static constexpr size_t kKeptRawBytes = 4u * 1024u * 1024u;

  ResponseDecoder();
  ~ResponseDecoder();
  ResponseDecoder(const ResponseDecoder&) = delete;
  ResponseDecoder& operator=(const ResponseDecoder&) = delete;

  // False (and no tiles) on any malformed or oversized input.
  bool Decode(const uint8_t* data, size_t size);
  // The status and tiles of the last response decoded.
  uint32_t status() const { return status_; }
  const std::vector<TileBlobView>& blobs() const { return blobs_; }

  struct PackedTile;

 private:
  std::vector<uint8_t> raw_;
  std::vector<PackedTile> packed_;
  std::vector<TileBlobView> blobs_;
  uint32_t status_ = kResponseOk;
};

}  // namespace bmd
