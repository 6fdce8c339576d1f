// Writers of glTF assets for fixtures and tests: little-endian byte
// helpers, base64 data URIs, the binary container, and an asset put
// together view by view (plain, quantised and meshopt-compressed views).
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace model_fixture {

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

}  // namespace model_fixture
