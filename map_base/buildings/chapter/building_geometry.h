// CPU-side building geometry: the data blocks and part descriptions
// (primitives) that the building mesh builders write and the building batch
// meshes read.
//
// A geometry holds a list of reference-counted data blocks (vertex blocks
// and index blocks, each owning its bytes) and a list of primitives. A
// primitive's layout elements name a block by number, a byte offset and a
// byte length inside it, the attribute key, the format code and the stride.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"

namespace maco {

// Vertex attribute keys of the building meshes.
inline constexpr uint32_t kBuildingKeyPosition = 1;
inline constexpr uint32_t kBuildingKeyTexCoord = 256;
inline constexpr uint32_t kBuildingKeyNormal = 4096;
inline constexpr uint32_t kBuildingKeyTangent = 8192;
// The part stream that a batch mesh adds (one float per vertex).
inline constexpr uint32_t kBuildingKeyPartStream = 0x100000;
inline constexpr uint32_t kBuildingKeyIndex = 0x10000000;

// Format codes of the engine's vertex layout.
inline constexpr uint32_t kBuildingFormatFloat3 = 0x200203;
inline constexpr uint32_t kBuildingFormatFloat2 = 0x300202;
inline constexpr uint32_t kBuildingFormatIndex32 = 0x400401;

// Block kinds.
inline constexpr int32_t kBuildingBlockVertex = 11;
inline constexpr int32_t kBuildingBlockIndex = 12;

// Primitive modes.
inline constexpr int32_t kBuildingModeTriangles = 0;
inline constexpr int32_t kBuildingModeLines = 2;

// Part numbers of the building meshes.
inline constexpr int32_t kBuildingPartTexturedWalls = 0;
inline constexpr int32_t kBuildingPartRoof = 1;
inline constexpr int32_t kBuildingPartPlain = 2;
inline constexpr int32_t kBuildingPartTrim = 3;
inline constexpr int32_t kBuildingPartEdgeLines = 4;
inline constexpr int32_t kBuildingPartCount = 5;

// One element of a primitive's vertex layout.
struct BuildingLayoutElement {
  int16_t block = 0;    // data block number in the geometry
  int16_t stride = 0;   // bytes
  uint32_t offset = 0;  // byte offset in the block
  int32_t length = 0;   // byte length
  uint32_t key = 0;     // attribute key
  uint32_t format = 0;  // format code
};

// One part description: layout, primitive mode, count and part number.
struct BuildingPrimitive {
  std::vector<BuildingLayoutElement> elements;
  int32_t mode = kBuildingModeTriangles;
  int32_t count = 0;
  int32_t part = 0;
  int32_t spare = -1;

  // The element of `key`, or null.
  const BuildingLayoutElement* Find(uint32_t key) const;
  // Indexes per primitive: 2 for lines, else 3.
  int32_t IndexesPerPrimitive() const { return mode == kBuildingModeLines ? 2 : 3; }
};

// A data block owning its bytes.
class BuildingDataBlock : public vitrel::RefCounted {
 public:
  BuildingDataBlock(int32_t kind, std::unique_ptr<uint8_t[]> bytes, uint32_t size);
  ~BuildingDataBlock() override;

  int32_t kind() const { return kind_; }
  const uint8_t* data() const { return bytes_.get(); }
  uint8_t* data() { return bytes_.get(); }
  uint32_t size() const { return size_; }

 private:
  int32_t kind_;
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t size_;
};

class BuildingGeometry : public vitrel::RefCounted {
 public:
  BuildingGeometry();
  ~BuildingGeometry() override;

  // Appends a block taking over `bytes`; returns its number.
  int32_t AddBlock(int32_t kind, std::unique_ptr<uint8_t[]> bytes, uint32_t size);
  // The next block number AddBlock will give.
  int32_t NextBlock() const { return static_cast<int32_t>(blocks_.size()); }

  // The bytes an element covers: null when its block does not exist or the
  // element's range runs past the block.
  const uint8_t* ElementData(const BuildingLayoutElement& element) const;

  const std::vector<vitrel::SmartPtr<BuildingDataBlock>>& blocks() const { return blocks_; }
  std::vector<BuildingPrimitive>& primitives() { return primitives_; }
  const std::vector<BuildingPrimitive>& primitives() const { return primitives_; }

 private:
  std::vector<vitrel::SmartPtr<BuildingDataBlock>> blocks_;
  std::vector<BuildingPrimitive> primitives_;
};

}  // namespace maco
