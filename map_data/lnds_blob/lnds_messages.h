// The mapping tile and lane tile extension messages (lnds_messages.proto,
// decoded with nanopb; repeated fields and strings are allocated by the
// decoder). Callers start from the zero value, decode, and release the
// message with the same field table when done.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_data/lnds_blob/lnds_messages.pb.h"

namespace veld {
namespace lnds {

using LndsMappingTile = lnds_LndsMappingTile;
using LndsMappingLink = lnds_LndsMappingLink;
using LndsTileExtension = lnds_LndsTileExtension;
using LndsTileExtensionItem = lnds_LndsTileExtensionItem;

const pb_msgdesc_t* LndsMappingTileFields();
const pb_msgdesc_t* LndsTileExtensionFields();
LndsMappingTile LndsMappingTileZero();
LndsTileExtension LndsTileExtensionZero();

// Decodes `size` bytes into `out` (released first, then zero); false for
// bytes that do not decode, `out` then released and zero. A length of 0
// decodes into the zero value.
bool DecodeLndsMappingTile(const uint8_t* data, size_t size, LndsMappingTile& out);
bool DecodeLndsTileExtension(const uint8_t* data, size_t size, LndsTileExtension& out);
// Frees what the decoder allocated and leaves the zero value.
void ReleaseLndsMappingTile(LndsMappingTile& message);
void ReleaseLndsTileExtension(LndsTileExtension& message);

}  // namespace lnds
}  // namespace veld
