// The sky box (type code 21): a cube-mapped sky around the camera, drawn
// with the camera's rotation only on the far plane, so it shows only where
// nothing nearer left depth behind. The overlay dispatcher owns the one sky
// box of the SDK wrapper and draws it in pass 0 after the terrain; no
// options describe it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/render/gl_draw_command.h"

class GLTexture;

// The cube: 12 triangles with corners (±1, ±1, ±1), six vertices a face.
inline constexpr int32_t kSkyBoxVertices = 36;
inline constexpr int32_t kSkyBoxFloats = kSkyBoxVertices * 3;
extern const float kSkyBoxCube[kSkyBoxFloats];

class GLSkyBoxOverlay : public GLOverlay {
 public:
  // Copies the faces (in the cube texture's order, normally six); the next
  // draw makes a new cube texture of them.
  void SetFaces(const std::vector<orvo_common::ImageRef>& faces);
  // GL thread: makes the cube texture when there is none, then draws the
  // cube. Without a texture (no faces, or faces the texture cannot take)
  // nothing is drawn and the texture is tried again on the next draw.
  void Draw() override;
  void Release() override;

  bool Loaded() const { return loaded_; }
  size_t FaceCount() const { return faces_.size(); }
  int64_t Draws() const { return draws_; }
  // The view matrix with its translation removed: elements 3, 7, 11, 12,
  // 13 and 14 of the column-major matrix 0, element 15 1.
  static void RotationOnly(const float* view, float out[16]);

 private:
  std::vector<orvo_common::ImageRef> faces_;
  std::shared_ptr<GLTexture> cube_;
  bool loaded_ = false;
  float view_[16] = {};
  GLDrawCommand command_;
  int64_t draws_ = 0;
};
