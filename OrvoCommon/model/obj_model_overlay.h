// The OBJ model overlay (type code 12): one textured model given as OBJ
// text, read by the shared OBJ reader into a flat list of triangle vertices
// (ObjMesh), placed at its geographic anchor with an altitude, turned about
// the vertical axis and scaled so that its larger horizontal extent spans the
// options' length in metres (or a size in screen pixels), drawn with the
// "ObjModel" program and the options' image as texture.
//
// Threads: the GL thread only (drawing, reading the text, making the
// texture).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_point_overlay.h"
#include "OrvoCommon/gl_setter_log.h"
#include "OrvoCommon/render/gl_draw_command.h"

class GLTexture;

// The standard-output lines of the model.
inline constexpr char kObjMsgTextureFailed[] = "failed to load 3DObj texture";
inline constexpr char kObjMsgVertexLine[] = "Parsing vertex line error: ";
inline constexpr char kObjMsgTexcoordLine[] = "Parsing texture coordinate line error: ";
inline constexpr char kObjMsgNormalLine[] = "Parsing vertex normal line error: ";
// The fixed display size when none is set.
inline constexpr double kObjNoDisplaySize = -1.0;

// One vertex the program draws (32 bytes).
struct ObjVertex {
  float position[3] = {0.0f, 0.0f, 0.0f};
  float texCoord[2] = {0.0f, 0.0f};
  float normal[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(ObjVertex) == 32, "the program reads 32 bytes a vertex");

class ObjMesh {
 public:
  // Reads the text (nothing for an empty one): triangles as they are, quads
  // as corners 1, 2, 3, 1, 3, 4; faces of other sizes are skipped. Without a
  // face line, equal numbers of positions and texture coordinates make
  // consecutive triangles. Lines that define nothing are written to
  // standard output.
  void Parse(const std::string& text);
  // The larger of the x and y ranges of the positions (0 without any).
  float Extent() const;

  const std::vector<ObjVertex>& vertices() const { return vertices_; }
  const std::vector<float>& positions() const { return positions_; }

 private:
  std::vector<float> positions_;
  std::vector<float> texCoords_;
  std::vector<float> normals_;
  std::vector<ObjVertex> vertices_;
  float maximum_[3] = {0.0f, 0.0f, 0.0f};
  float minimum_[3] = {0.0f, 0.0f, 0.0f};
};

class GLObjModelOverlay : public GLPointOverlay, public GLSetterLog {
 public:
  GLObjModelOverlay() = default;
  ~GLObjModelOverlay() override;

  void Draw() override;
  // Drops the texture and leaves the map.
  void Release() override;
  void GetPosition(double* x, double* y) const override;

  void SetFixedDisplaySizeEnabled(bool enabled);
  void SetFixedDisplaySize(double x, double y);
  bool FixedDisplaySizeEnabled() const { return fixedSizeEnabled_; }
  double FixedDisplaySizeX() const { return fixedSizeX_; }
  double FixedDisplaySizeY() const { return fixedSizeY_; }
  int32_t InfoWindowOffsetX() const { return GetInfoWindowOffsetX(); }
  int32_t InfoWindowOffsetY() const { return GetInfoWindowOffsetY(); }

  // The mesh drawn (null before the first text) and the last placement.
  const ObjMesh* mesh() const { return mesh_.get(); }
  const float* Transform() const { return transform_; }
  int64_t Draws() const { return draws_; }

 private:
  bool fixedSizeEnabled_ = false;
  double fixedSizeX_ = kObjNoDisplaySize;
  double fixedSizeY_ = kObjNoDisplaySize;
  std::shared_ptr<GLTexture> texture_;
  DrawCommond command_;
  std::unique_ptr<ObjMesh> mesh_;
  // The text the mesh was read from: new text is read again.
  std::shared_ptr<const std::string> meshText_;
  float transform_[16] = {};
  int64_t draws_ = 0;
};
