// The model container ("TessarinDat"): a header chunk followed by segments,
// each a segment-info chunk naming the kind of model it carries and a
// payload chunk with a default payload and optional per-level-of-detail
// payloads. DATParser hands the payload of every segment to the parser
// registered under the segment's name.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"

namespace vitrel {
class DataBlock;
}

namespace md {

// Chunk tags of the container.
inline constexpr uint32_t kDatTagSegmentInfo = 12;
inline constexpr uint32_t kDatTagPayload = 13;
// Payload kinds above this are not decoded.
inline constexpr uint32_t kDatMaxPayloadKind = 12;
// Complete header chunk length.
inline constexpr uint32_t kDatHeaderLength = 20;
// Bytes of a chunk's tag and length; a chunk shorter than this is invalid.
inline constexpr uint32_t kDatChunkHeaderLength = 8;
// Level of detail meaning "none chosen" / "the default payload".
inline constexpr int32_t kDatNoLod = -1;
// Byte an "obj" payload starts with (stripped before the OBJ parser).
inline constexpr uint8_t kDatObjPrefix = 1;

// The magic: h = h * 131 + byte over the 11 characters of the type name.
uint32_t DatMagic();

struct DatLodEntry {
  int32_t id = -1;
  std::vector<uint8_t> data;
  std::string name;
};

struct DatSegment {
  std::string name;
  float box_min[3] = {1.0e10f, 1.0e10f, 1.0e10f};
  float box_max[3] = {-1.0e10f, -1.0e10f, -1.0e10f};
  uint8_t flip = 0;
  bool skeleton = false;
  std::vector<uint8_t> default_data;
  uint32_t payload_kind = 0;
  std::vector<DatLodEntry> lods;
  int32_t default_lod = 0;
};

struct DatContainer {
  uint32_t lead_word = 0xFFFFFFFFu;
  uint32_t header_length = kDatHeaderLength;
  uint32_t total_size = 0;
  std::vector<DatSegment> segments;

  // Reads a container; false for a wrong magic or total size, no segments,
  // or any chunk, string or block that reaches past the end.
  bool Parse(const uint8_t* data, size_t length);
};

// Model types of the container's segments in order (model_names.h); false
// for an unparsable container, an unknown segment name or no segments.
bool GetDatSegmentTypes(const uint8_t* data, size_t length, std::vector<int32_t>* types);
// The same over a data block: the entry types of the container's directory.
bool ReadContainerEntryTypes(const vitrel::DataBlock& data, std::vector<int32_t>* types);

// The level-of-detail choice of one parse target: the chosen level (none
// until the first segment decoded into the target sets it from its default
// level) and the (level, name) pairs the container offered. A level whose
// payload is empty is delivered outside the container under its name.
class ModelLodRecord : public vitrel::RefCounted {
 public:
  ModelLodRecord() = default;
  ~ModelLodRecord() override = default;

  int32_t chosen_lod = kDatNoLod;
  std::vector<std::pair<int32_t, std::string>> lods;

  // True when a pair names `lod` with a non-empty name.
  bool HasNamedLod(int32_t lod) const;
};

// A parse target that carries a level-of-detail record (null: none).
class ModelLodHolder {
 public:
  virtual ~ModelLodHolder() = default;
  virtual ModelLodRecord* GetLodRecord() = 0;
};

class DATParser : public vitrel::Parser {
 public:
  DATParser() = default;
  ~DATParser() override;

  // Keeps a reference to `parser` under `name`, replacing an earlier one.
  void RegisterParser(const std::string& name, vitrel::Parser* parser);
  // Decodes every segment with its registered parser. The parameter's bytes
  // are the container, its resource the target and its auxiliary pointer
  // the ModelParserParam (may be null). A target that is a ModelLodHolder
  // decodes every segment at the level its record chose (the first
  // segment's default level, seeded into an unchosen record), others the
  // default payloads. The target when every segment was decoded, else
  // null. The parameter's bytes are restored before return.
  void* DoParse(vitrel::ParserParameter* param) override;

 private:
  static int32_t ResolveLod(vitrel::ParserParameter* param, const DatSegment& segment);
  bool ParseByLod(vitrel::ParserParameter* param, const DatSegment& segment, int32_t lod);

  std::map<std::string, vitrel::SmartPtr<vitrel::Parser>> parsers_;
};

}  // namespace md
