// Writers of the model formats for the model tests: model containers (the
// model fixture's), OBJ blocks and glTF assets with embedded buffers.
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devkit/model_fixture/gltf_asset_writer.h"
#include "devkit/model_fixture/model_container_writer.h"
#include "model/dat_parser.h"
#include "render/base/engine_types.h"

namespace model_test {

// The byte, glTF, container and 3D-object block writers are the model
// fixture's.
using model_fixture::Base64;
using model_fixture::BytesOf;
using model_fixture::DatSegmentSpec;
using model_fixture::GltfAsset;
using model_fixture::MakeDat;
using model_fixture::MakeGlb;
using model_fixture::Pad4;
using model_fixture::PatchU32;
using model_fixture::PutBytes;
using model_fixture::PutF32;
using model_fixture::PutU32;

using model_fixture::MakeObjBlock;
using model_fixture::NamedText;
using model_fixture::ObjPayload;
using model_fixture::PutSection;

// Two triangles sharing an edge, one normal: a unit square in the x-z plane
// of the file (x-y after the axis swap).
inline const char* kSquareObj =
    "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvn 0 1 0\n"
    "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\nf 1//1 2//1 4//1\n";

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

// The triangle asset as a binary container, its buffer in the BIN chunk.
inline std::string MakeTriangleGlb(const std::string& nodes = "[{\"mesh\":0}]") {
  return MakeGlb(TriangleGltfJson(nodes, "[0]", "{\"byteLength\":80}"), TriangleBuffer());
}

// glTF component types.
inline constexpr int kGltfByte = 5120;
inline constexpr int kGltfUnsignedByte = 5121;
inline constexpr int kGltfUnsignedShort = 5123;
inline constexpr int kGltfUnsignedInt = 5125;
inline constexpr int kGltfFloat = 5126;

// The installed engine logger while it lives; keeps each formatted line.
class LogCapture : public vitrel::EngineLogger {
 public:
  LogCapture() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~LogCapture() override { vitrel::SetLogger(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }
  bool Contains(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  vitrel::EngineLogger* previous_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace model_test
