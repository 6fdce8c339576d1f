// Online tile responses as they arrive from the network: the envelope
// decoder with its LZ4 blocks; what it accepts must encode and read back the
// same, and the response decoder must accept and give what it does.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "map_data/bmd/tile_envelope.h"

// Holds two decoders against each other, one giving blobs as strings and one as pointer-and-size
// views, then sends an accepted result through the encoder and back. Rejected input ends early,
// once neither decoder is found to hold blobs. A disagreement at any step traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bmd::TileResponse response;
  const bool accepted = bmd::DecodeResponse(data, size, &response);
  bmd::ResponseDecoder decoder;
  if (decoder.Decode(data, size) != accepted) __builtin_trap();
  if (!accepted) {
    if (!response.blobs.empty() || !decoder.blobs().empty()) __builtin_trap();
    return 0;
  }
  // Equal counts are settled first, so the loop below can index both lists with i.
  if (decoder.status() != response.status || decoder.blobs().size() != response.blobs.size()) __builtin_trap();
  for (size_t i = 0; i < response.blobs.size(); ++i) {
    const bmd::TileBlobView& view = decoder.blobs()[i];
    const bmd::TileBlob& blob = response.blobs[i];
    // The view's bytes are copied into a string with their explicit size, so the comparison covers
    // length and embedded zero bytes.
    if (view.key != blob.key || view.data_type != blob.data_type || view.version != blob.version ||
        std::string(reinterpret_cast<const char*>(view.main), view.main_size) != blob.main ||
        std::string(reinterpret_cast<const char*>(view.names), view.names_size) != blob.names) {
      __builtin_trap();
    }
  }
  if (response.blobs.size() > bmd::kMaxResponseBlobs) __builtin_trap();
  for (const bmd::TileBlob& blob : response.blobs) {
    if (blob.main.size() > bmd::kMaxTileRawBytes || blob.names.size() > bmd::kMaxTileRawBytes) __builtin_trap();
  }
  // Only decoded fields are compared after the round trip: the encoded bytes may differ from the
  // input and still pass.
  std::string again;
  if (!bmd::EncodeResponse(response, &again)) __builtin_trap();
  bmd::TileResponse back;
  if (!bmd::DecodeResponse(reinterpret_cast<const uint8_t*>(again.data()), again.size(), &back)) __builtin_trap();
  if (back.blobs.size() != response.blobs.size() || back.status != response.status) __builtin_trap();
  for (size_t i = 0; i < back.blobs.size(); ++i) {
    if (back.blobs[i].main != response.blobs[i].main || back.blobs[i].names != response.blobs[i].names ||
        back.blobs[i].key != response.blobs[i].key) {
      __builtin_trap();
    }
  }
  return 0;
}
