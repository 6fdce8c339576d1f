// The OBJ parser: reads a 3D-object block (OBJ text, MTL texts and embedded
// images, each section length-prefixed) and hands the decoded model to its
// observer as one GModelData.
//
// Block layout (little-endian u32 lengths): objLen, OBJ text, mtlLen, MTL
// section, texLen, texture section. The MTL and texture sections are
// sequences of entries {u8 name length, name, u32 size, data}.
#pragma once

#include <stdint.h>

#include "model/model_data.h"
#include "render/framework/layout/visitor.h"

namespace md {

// Receives the decoded model of one parse. It may move the model's blocks
// out; what it leaves is freed with the model.
class ModelDataObserver {
 public:
  virtual ~ModelDataObserver() = default;
  virtual bool OnModelDataList(GModelData* model, int32_t count) = 0;
};

// Distinct (position, texture coordinate, normal) triples a model may have:
// vertex numbers are 16-bit.
inline constexpr int32_t kObjMaxVertices = 65536;
// Smallest block the parser reads: three length words and one byte more.
inline constexpr int32_t kObjMinBlockLength = 14;
// Material groups with fewer faces are dropped.
inline constexpr int32_t kObjMinGroupFaces = 3;
// Texture numbers start here, in texture-section order.
inline constexpr uint32_t kObjFirstTextureNumber = 2;
// World units per metre.
inline constexpr float kObjWorldUnitsPerMetre = 6.698324f;
// Deepest tile grid an anchor's tile offset is taken from; deeper levels
// (and anchors that are no valid longitude and latitude) place without an
// offset.
inline constexpr int32_t kObjMaxAnchorTileLevel = 20;

class ObjParser : public vitrel::Parser {
 public:
  // `observer` is borrowed and may be null (the parse then fails at hand-over).
  explicit ObjParser(ModelDataObserver* observer) : observer_(observer) {}
  ~ObjParser() override;

  // The parameter's bytes are the block; its auxiliary pointer the
  // ModelParserParam. The option record on success, null on failure (bad
  // lengths, no normals, a refused hand-over).
  void* DoParse(vitrel::ParserParameter* param) override;

 private:
  ModelDataObserver* observer_;
};

}  // namespace md
