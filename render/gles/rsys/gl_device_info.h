// What the OpenGL ES render system knows of its device: the extension list
// read at initialisation, the vertex-attribute limit, whether the context
// has base-vertex draws, whether the renderer is
// a PowerVR and whether the device is a Huawei one (asked once). Render
// thread only.
#pragma once

#include <stdint.h>

#include <functional>
#include <set>
#include <string>

namespace vitrel {

class OGLDeviceInfo {
 public:
  OGLDeviceInfo() = default;
  OGLDeviceInfo(const OGLDeviceInfo&) = delete;
  OGLDeviceInfo& operator=(const OGLDeviceInfo&) = delete;

  // Reads GL_EXTENSIONS (logged) and splits it at single spaces into the
  // extension set; empty pieces are dropped.
  void ReadExtensions();
  // Stores the renderer name's PowerVR mark.
  void SetRendererName(const std::string& name);
  bool HasExtension(const char* name) const;
  const std::set<std::string, std::less<>>& GetExtensions() const { return extensions_; }
  bool IsPowerVR() const { return is_power_vr_; }
  // True on devices whose maker is Huawei or one of its brands (asked on the
  // first call, logged and kept).
  bool IsHuaweiDevice();

  // Vertex attributes the draw path manages (GL_MAX_VERTEX_ATTRIBS, at most
  // 16).
  int32_t GetVertexAttribLimit() const { return vertex_attrib_limit_; }
  void SetVertexAttribLimit(int32_t limit) { vertex_attrib_limit_ = limit; }
  // Whether the context draws indexed geometry from a base vertex (OpenGL
  // ES 3.2 and later, whatever version the render system was told).
  bool HasBaseVertexDraws() const { return base_vertex_draws_; }
  void SetBaseVertexDraws(bool available) { base_vertex_draws_ = available; }

 private:
  std::set<std::string, std::less<>> extensions_;
  int32_t vertex_attrib_limit_ = 16;
  bool base_vertex_draws_ = false;
  bool is_power_vr_ = false;
  uint8_t huawei_answer_ = 255;  // 255 unset, 0 no, 1 yes
};

}  // namespace vitrel
