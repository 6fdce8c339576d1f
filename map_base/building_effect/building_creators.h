// The creation kind of the building creators (data type 200) and the
// parser's creator, kept apart from the effects' header so that the
// creator's file need not include the building style.
#pragma once

#include <stdint.h>

namespace vitrel {
class Parser;
}  // namespace vitrel

namespace maco {

// The creation kind the effect and parser creators of data type 200
// answer.
inline constexpr int32_t kBuildingCreationKind = 2;

// A new BuildingMeshParser for kind 2, else null; the caller owns it.
vitrel::Parser* CreateBuildingMeshParser(int32_t kind);

}  // namespace maco
