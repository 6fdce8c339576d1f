// Decoding of the style material file (style data type 13). Every field's
// wire type and every required field is checked. Message layout, by field
// number:
//   1 repeated material {1 string name; 2 string; 3 optional int32 id;
//     4 optional int32; 5 optional message; 6 uint32; 7 bool}
//   2 repeated {1 string; 2..5 optional int32; 6 optional bool}
//   3 repeated {1 string; 2 uint32; 3, 4 double; 5 {1..4 double};
//     6, 7 light {1, 2 optional double; 3 optional {1..3 int32};
//     4 optional int32}; 8 optional string; 9 optional int32}
//   4 optional string
//   5 repeated {1, 2 string; 3 optional int32}
//   6 repeated {1, 2 double; 3 optional int32}
//   7 repeated {1 int32; 2 string; 3 optional bool}
//   8 repeated {1 int32; 2..7 optional bool}
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/style/style_table.h"

namespace style_framework {

// Decodes a material file; on success `materials` holds one entry per
// material (id: field 3, name: field 1, value: the material's encoded
// bytes). False for null data, a length below 1 or a malformed file.
bool DecodeStyleMaterialFile(const uint8_t* data, int32_t length, std::vector<maco::StyleTableEntry>* materials);

}  // namespace style_framework
