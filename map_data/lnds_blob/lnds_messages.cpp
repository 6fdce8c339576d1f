/*
 * Decodes and releases two kinds of nanopb message through one shared template; each public
 * decoder passes its own field table and zero value. Both decoding and releasing free what the
 * struct holds before resetting it, so one message can be decoded into repeatedly or released
 * twice.
 */
#include "map_data/lnds_blob/lnds_messages.h"

#include <pb_decode.h>

namespace veld {
namespace lnds {

namespace {

template <typename Message>
bool decodeMessage(const uint8_t* data, size_t size, const pb_msgdesc_t* fields, Message& out, Message zero) {
  // This must come before the reset, which would overwrite the pointers of an earlier decode and
  // leak them. It also means out has to hold a zero or decoded value on entry.
  pb_release(fields, &out);
  out = zero;
  if (size == 0) return true;
  if (data == nullptr) return false;
  pb_istream_t stream = pb_istream_from_buffer(data, size);
  if (pb_decode(&stream, fields, &out)) return true;
  // A failed decode may leave allocations behind.
  pb_release(fields, &out);
  out = zero;
  return false;
}

}  // namespace

const pb_msgdesc_t* LndsMappingTileFields() { return lnds_LndsMappingTile_fields; }
const pb_msgdesc_t* LndsTileExtensionFields() { return lnds_LndsTileExtension_fields; }

LndsMappingTile LndsMappingTileZero() { return lnds_LndsMappingTile_init_zero; }
LndsTileExtension LndsTileExtensionZero() { return lnds_LndsTileExtension_init_zero; }

bool DecodeLndsMappingTile(const uint8_t* data, size_t size, LndsMappingTile& out) {
  return decodeMessage(data, size, LndsMappingTileFields(), out, LndsMappingTileZero());
}

bool DecodeLndsTileExtension(const uint8_t* data, size_t size, LndsTileExtension& out) {
  return decodeMessage(data, size, LndsTileExtensionFields(), out, LndsTileExtensionZero());
}

void ReleaseLndsMappingTile(LndsMappingTile& message) {
  pb_release(LndsMappingTileFields(), &message);
  message = LndsMappingTileZero();
}

void ReleaseLndsTileExtension(LndsTileExtension& message) {
  pb_release(LndsTileExtensionFields(), &message);
  message = LndsTileExtensionZero();
}

}  // namespace lnds
}  // namespace veld
