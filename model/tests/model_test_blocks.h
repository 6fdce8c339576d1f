// Writers of the model formats for the model tests: model containers, OBJ
// blocks and glTF assets with embedded buffers.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "model/dat_parser.h"

namespace model_test {

inline void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutF32(std::vector<uint8_t>* out, float f) {
  uint32_t v = 0;
  memcpy(&v, &f, 4);
  PutU32(out, v);
}
inline void PutBytes(std::vector<uint8_t>* out, const std::string& s) { out->insert(out->end(), s.begin(), s.end()); }
inline void Pad4(std::vector<uint8_t>* out) {
  while (out->size() % 4 != 0) out->push_back(0);
}
inline void PatchU32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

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

// A model container; `header_length` 20 (complete) or 12 (no further words).
inline std::vector<uint8_t> MakeDat(const std::vector<DatSegmentSpec>& segments, uint32_t header_length = 20) {
  std::vector<uint8_t> out;
  PutU32(&out, 0);
  PutU32(&out, md::DatMagic());
  PutU32(&out, header_length);
  PutU32(&out, 0);  // total size, patched below
  if (header_length == 20) {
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
  PatchU32(&out, 12, static_cast<uint32_t>(out.size()));
  return out;
}

using NamedText = std::pair<std::string, std::string>;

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

// Two triangles sharing an edge, one normal: a unit square in the x-z plane
// of the file (x-y after the axis swap).
inline const char* kSquareObj =
    "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvn 0 1 0\n"
    "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\nf 1//1 2//1 4//1\n";

inline std::string Base64(const std::vector<uint8_t>& data) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t n = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < data.size()) n |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < data.size()) n |= data[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < data.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// The buffer of the triangle assets: three positions, three normals and
// three 16-bit indexes, padded to 80 bytes.
inline std::vector<uint8_t> TriangleBuffer() {
  std::vector<uint8_t> buffer;
  const float positions[9] = {0, 0, 0, 2, 0, 0, 0, 3, 1};
  const float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  for (float f : positions) PutF32(&buffer, f);
  for (float f : normals) PutF32(&buffer, f);
  for (uint16_t i : {0, 1, 2}) {
    buffer.push_back(static_cast<uint8_t>(i));
    buffer.push_back(0);
  }
  buffer.push_back(0);
  buffer.push_back(0);
  return buffer;
}

// The JSON of a triangle asset over TriangleBuffer(); `buffer` is the JSON
// object of its one buffer.
inline std::string TriangleGltfJson(const std::string& nodes, const std::string& scene_nodes,
                                    const std::string& buffer) {
  return std::string("{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":") + scene_nodes +
         "}],\"nodes\":" + nodes +
         ",\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1},\"indices\":2,"
         "\"material\":0}]}],"
         "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0.5,0.25,1]},\"alphaMode\":\"MASK\"}],"
         "\"accessors\":["
         "{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[2,3,1]},"
         "{\"bufferView\":1,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"},"
         "{\"bufferView\":2,\"componentType\":5123,\"count\":3,\"type\":\"SCALAR\"}],"
         "\"bufferViews\":["
         "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":36},"
         "{\"buffer\":0,\"byteOffset\":36,\"byteLength\":36},"
         "{\"buffer\":0,\"byteOffset\":72,\"byteLength\":6}],"
         "\"buffers\":[" +
         buffer + "]}";
}

// A glTF asset with one triangle (positions, normals, 16-bit indexes) in an
// embedded buffer; `nodes` is the JSON of the node list and `scene_nodes`
// the scene's root list.
inline std::string MakeTriangleGltf(const std::string& nodes = "[{\"mesh\":0}]", const std::string& scene_nodes = "[0]",
                                    const std::string& buffer_uri = "") {
  const std::string uri =
      buffer_uri.empty() ? "data:application/octet-stream;base64," + Base64(TriangleBuffer()) : buffer_uri;
  return TriangleGltfJson(nodes, scene_nodes, "{\"byteLength\":80,\"uri\":\"" + uri + "\"}");
}

// A binary glTF container: the 12-byte header, the JSON chunk (padded with
// blanks) and, when `bin` is not empty, the BIN chunk (padded with zeros).
inline std::string MakeGlb(const std::string& json, const std::vector<uint8_t>& bin) {
  std::vector<uint8_t> out;
  PutBytes(&out, "glTF");
  PutU32(&out, 2);
  PutU32(&out, 0);  // total length, patched below
  std::string text = json;
  while (text.size() % 4 != 0) text.push_back(' ');
  PutU32(&out, static_cast<uint32_t>(text.size()));
  PutBytes(&out, "JSON");
  PutBytes(&out, text);
  if (!bin.empty()) {
    std::vector<uint8_t> data = bin;
    Pad4(&data);
    PutU32(&out, static_cast<uint32_t>(data.size()));
    PutBytes(&out, std::string("BIN\0", 4));
    out.insert(out.end(), data.begin(), data.end());
  }
  PatchU32(&out, 8, static_cast<uint32_t>(out.size()));
  return std::string(out.begin(), out.end());
}

// The triangle asset as a binary container, its buffer in the BIN chunk.
inline std::string MakeTriangleGlb(const std::string& nodes = "[{\"mesh\":0}]") {
  return MakeGlb(TriangleGltfJson(nodes, "[0]", "{\"byteLength\":80}"), TriangleBuffer());
}

// A glTF asset put together view by view: the views and accessors sit in
// buffer 0 (embedded as a data URI); meshes, nodes, scenes and skins are
// given as JSON. Meshopt views keep their compressed bytes in buffer 0 and
// point at a fallback buffer 1 of the decoded size.
class GltfAsset {
 public:
  // A view over `bytes` (padded to 4 in the buffer); its index.
  int View(const std::vector<uint8_t>& bytes, uint32_t stride = 0) {
    const size_t at = buffer_.size();
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    Pad4(&buffer_);
    std::string view =
        "{\"buffer\":0,\"byteOffset\":" + std::to_string(at) + ",\"byteLength\":" + std::to_string(bytes.size());
    if (stride != 0) view += ",\"byteStride\":" + std::to_string(stride);
    views_.push_back(view + "}");
    return static_cast<int>(views_.size() - 1);
  }
  // A meshopt view: `compressed` decodes to `count` x `stride` bytes.
  // `declared_length` is the view's length (0: count x stride); `extra`
  // more JSON members of the extension object.
  // `compressed_length` (0: the bytes' size) the extension's byteLength.
  int MeshoptView(const std::vector<uint8_t>& compressed, uint32_t count, uint32_t stride, const char* mode,
                  const std::string& extra = "", uint32_t declared_length = 0, uint32_t compressed_length = 0) {
    const size_t at = buffer_.size();
    buffer_.insert(buffer_.end(), compressed.begin(), compressed.end());
    Pad4(&buffer_);
    const uint32_t length = declared_length != 0 ? declared_length : count * stride;
    fallback_length_ += length;
    std::string view = "{\"buffer\":1,\"byteLength\":" + std::to_string(length);
    if (std::string(mode) == "ATTRIBUTES") view += ",\"byteStride\":" + std::to_string(stride);
    view += ",\"extensions\":{\"EXT_meshopt_compression\":{\"buffer\":0,\"byteOffset\":" + std::to_string(at) +
            ",\"byteLength\":" + std::to_string(compressed_length != 0 ? compressed_length : compressed.size()) +
            ",\"byteStride\":" + std::to_string(stride) + ",\"count\":" + std::to_string(count) + ",\"mode\":\"" +
            mode + "\"" + extra + "}}}";
    views_.push_back(view);
    meshopt_ = true;
    return static_cast<int>(views_.size() - 1);
  }
  // An accessor; `type` "SCALAR", "VEC3", ...; its index.
  int Accessor(int view, int component, uint32_t count, const char* type, bool normalized = false,
               uint32_t offset = 0) {
    std::string accessor = "{\"bufferView\":" + std::to_string(view) +
                           ",\"componentType\":" + std::to_string(component) + ",\"count\":" + std::to_string(count) +
                           ",\"type\":\"" + type + "\"";
    if (normalized) accessor += ",\"normalized\":true";
    if (offset != 0) accessor += ",\"byteOffset\":" + std::to_string(offset);
    accessors_.push_back(accessor + "}");
    return static_cast<int>(accessors_.size() - 1);
  }
  std::string meshes = "[]";
  std::string nodes = "[{\"mesh\":0}]";
  std::string scenes = "[{\"nodes\":[0]}]";
  std::string skins;
  std::vector<std::string> required;
  // More top-level members (",\"images\":[...]" and so on).
  std::string extra;

  // The asset as glTF text, buffer 0 a data URI.
  std::string Json() const { return Document(true); }
  // The asset as a binary container, buffer 0 its BIN chunk.
  std::string Glb() const;

  std::string Document(bool embedded) const {
    std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scenes\":" + scenes + ",\"nodes\":" + nodes +
                       ",\"meshes\":" + meshes + ",\"accessors\":[" + Join(accessors_) + "],\"bufferViews\":[" +
                       Join(views_) + "],\"buffers\":[{\"byteLength\":" + std::to_string(buffer_.size());
    if (embedded) json += ",\"uri\":\"data:application/octet-stream;base64," + Base64(buffer_) + "\"";
    json += "}";
    if (meshopt_) {
      json += ",{\"byteLength\":" + std::to_string(fallback_length_) +
              ",\"extensions\":{\"EXT_meshopt_compression\":{\"fallback\":true}}}";
    }
    json += "]";
    if (!skins.empty()) json += ",\"skins\":" + skins;
    json += extra;
    std::vector<std::string> used = required;
    if (meshopt_) used.push_back("EXT_meshopt_compression");
    if (!used.empty()) {
      std::vector<std::string> quoted;
      for (const std::string& name : used) quoted.push_back("\"" + name + "\"");
      json += ",\"extensionsUsed\":[" + Join(quoted) + "],\"extensionsRequired\":[" + Join(quoted) + "]";
    }
    return json + "}";
  }

 private:
  static std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : ",") + items[i];
    return out;
  }
  std::vector<uint8_t> buffer_;
  std::vector<std::string> views_;
  std::vector<std::string> accessors_;
  uint32_t fallback_length_ = 0;
  bool meshopt_ = false;
};

inline std::string GltfAsset::Glb() const { return MakeGlb(Document(false), buffer_); }

template <typename T>
std::vector<uint8_t> BytesOf(const std::vector<T>& values) {
  std::vector<uint8_t> out(values.size() * sizeof(T));
  if (!out.empty()) memcpy(out.data(), values.data(), out.size());
  return out;
}

// glTF component types.
inline constexpr int kGltfByte = 5120;
inline constexpr int kGltfUnsignedByte = 5121;
inline constexpr int kGltfUnsignedShort = 5123;
inline constexpr int kGltfUnsignedInt = 5125;
inline constexpr int kGltfFloat = 5126;

}  // namespace model_test
