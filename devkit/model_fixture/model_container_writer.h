// The model container writer of the model fixtures: segments of a named
// payload kind (glTF, OBJ and the others the container reader knows), each
// with its flip byte and its level-of-detail entries, as md::DATParser reads
// them. The model tests, the custom model tests and the demo's model scene
// write their containers with it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "devkit/model_fixture/gltf_asset_writer.h"
#include "model/dat_parser.h"

namespace model_fixture {

struct DatSegmentSpec {
  std::string name;
  std::vector<uint8_t> payload;
  uint32_t kind = 0;
  uint8_t flip = 0;
  // Ends the segment-info chunk before the flip byte.
  bool no_flip_byte = false;
  // Level-of-detail entries (id, data, name) and the default level.
  std::vector<md::DatLodEntry> lods = {};
  int32_t default_lod = 0;
};

// The complete header chunk and the one without its further words.
inline constexpr uint32_t kDatHeaderLength = 20;
inline constexpr uint32_t kDatShortHeaderLength = 12;
// Where the container's total size stands.
inline constexpr size_t kDatTotalSizeAt = 12;

// A model container; `header_length` kDatHeaderLength (complete) or
// kDatShortHeaderLength (no further words).
inline std::vector<uint8_t> MakeDat(const std::vector<DatSegmentSpec>& segments,
                                    uint32_t header_length = kDatHeaderLength) {
  std::vector<uint8_t> out;
  PutU32(&out, 0);
  PutU32(&out, md::DatMagic());
  PutU32(&out, header_length);
  PutU32(&out, 0);  // total size, patched below
  if (header_length == kDatHeaderLength) {
    PutU32(&out, 0);
    PutU32(&out, 0);
  }
  PutU32(&out, static_cast<uint32_t>(segments.size()));
  for (const DatSegmentSpec& s : segments) {
    const size_t info = out.size();
    PutU32(&out, md::kDatTagSegmentInfo);
    PutU32(&out, 0);
    for (int i = 0; i < 6; ++i) PutF32(&out, 0.0f);
    PutU32(&out, 0);
    PutU32(&out, static_cast<uint32_t>(s.name.size()));
    PutBytes(&out, s.name);
    for (int i = 0; i < 3; ++i) PutF32(&out, -1.0f);
    for (int i = 0; i < 3; ++i) PutF32(&out, 1.0f);
    PutU32(&out, 0);
    if (!s.no_flip_byte) out.push_back(s.flip);
    PatchU32(&out, info + 4, static_cast<uint32_t>(out.size() - info));
    Pad4(&out);
    const size_t payload = out.size();
    PutU32(&out, md::kDatTagPayload);
    PutU32(&out, 0);
    PutU32(&out, static_cast<uint32_t>(s.payload.size()));
    out.insert(out.end(), s.payload.begin(), s.payload.end());
    PutU32(&out, s.kind);
    PutU32(&out, static_cast<uint32_t>(s.lods.size()));
    for (const md::DatLodEntry& lod : s.lods) {
      PutU32(&out, static_cast<uint32_t>(lod.id));
      PutU32(&out, static_cast<uint32_t>(lod.data.size()));
      out.insert(out.end(), lod.data.begin(), lod.data.end());
      PutU32(&out, static_cast<uint32_t>(lod.name.size()));
      PutBytes(&out, lod.name);
    }
    PutU32(&out, static_cast<uint32_t>(s.default_lod));
    PatchU32(&out, payload + 4, static_cast<uint32_t>(out.size() - payload));
    Pad4(&out);
  }
  PatchU32(&out, kDatTotalSizeAt, static_cast<uint32_t>(out.size()));
  return out;
}

// A name and its text (an MTL or texture entry of a 3D-object block).
using NamedText = std::pair<std::string, std::string>;

// A section of a 3D-object block: its byte length, then each entry's name
// (a length byte and the bytes) and text (a 32-bit length and the bytes).
inline void PutSection(std::vector<uint8_t>* out, const std::vector<NamedText>& entries) {
  std::vector<uint8_t> section;
  for (const NamedText& e : entries) {
    section.push_back(static_cast<uint8_t>(e.first.size()));
    PutBytes(&section, e.first);
    PutU32(&section, static_cast<uint32_t>(e.second.size()));
    PutBytes(&section, e.second);
  }
  PutU32(out, static_cast<uint32_t>(section.size()));
  out->insert(out->end(), section.begin(), section.end());
}

// A 3D-object block: OBJ text, MTL entries and texture entries.
inline std::vector<uint8_t> MakeObjBlock(const std::string& obj, const std::vector<NamedText>& mtls = {},
                                         const std::vector<NamedText>& textures = {}) {
  std::vector<uint8_t> out;
  PutU32(&out, static_cast<uint32_t>(obj.size()));
  PutBytes(&out, obj);
  PutSection(&out, mtls);
  PutSection(&out, textures);
  return out;
}

// An "obj" segment payload: the prefix byte 1 and the block.
inline std::vector<uint8_t> ObjPayload(const std::vector<uint8_t>& block) {
  std::vector<uint8_t> out{md::kDatObjPrefix};
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

}  // namespace model_fixture
