// The glTF model overlay (type code 13): one glTF model the app hands over
// as bytes, loaded off the GL thread on its first drawn frame, placed at its
// geographic anchor with an altitude, three turns and a scale, animated by
// its own clock, and drawn primitive by primitive with the "GltfShader"
// program (one program per joint count). On a render back end other than
// GL ES, which has no built-in programs, the commands carry only the program
// key, every vertex input the program declares is fed (missing ones from a
// zero buffer) and an untextured primitive samples a solid default texture
// of the base colour. A tap inside the projected outline
// of the model's box hits it; the info-window image stands above it while
// the options' tap state is set.
//
// Threads: Draw, HitTestScreen and IsSettled on the GL thread. The load
// worker writes the scene while it is queued and hands it over through its
// atomic state; the overlay reads the scene only once it is loaded.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/model/gltf_model_loader.h"
#include "OrvoCommon/model/gltf_scene.h"
#include "OrvoCommon/render/gl_draw_command.h"

class GLShaderProgram;
class GLTFOverlayOptions;
class GLOverlayMapContext;
class GLRenderContext;

// The line a primitive with more joints than a program holds logs (system
// log, error), with the number it holds; the frame ends there.
inline constexpr char kGltfMsgJointLimit[] = "GlTF 关节矩阵数组长度超限，默认支持%d个。";
// The model's scale is this many times the options' scale.
inline constexpr double kGltfOverlayScaleFactor = 5.0;
// The light stands this many metres south of the anchor and above it.
inline constexpr double kGltfLightSouthMetres = 1000.0;
inline constexpr double kGltfLightUpMetres = 500.0;
// The horizontal wrap mode that makes a texture repeat.
inline constexpr int32_t kGltfWrapRepeat = 10497;

// The camera's position in the frame the lighting works in (world units:
// the fragments and the light stand at absolute world points): the
// translation of the inverse of `view` (16 floats, column-major; the map's
// view, whose world is relative to the map centre) plus `centre` (x, y).
// False, `eye` untouched, when the view cannot be inverted.
bool GltfLightingEye(const float* view, const double* centre, float eye[3]);

// Sets the material's base and emissive colours and the texture unit of the
// glTF model programs on `command`.
void SetGltfMaterialUniforms(GLDrawCommand* command, const GLTFMaterialRecord& material);

class GLTFOverlay : public GLOverlay {
 public:
  // Milliseconds of a steady clock; the animation advances by its steps.
  using Clock = std::function<int64_t()>;

  GLTFOverlay();
  ~GLTFOverlay() override;

  void Draw() override;
  // Whether the screen point (pixels) lies within the outline of the
  // model's box projected by the map context (even-odd rule).
  bool HitTestScreen(double x, double y) const;
  // Loaded without an animation that plays, or failed.
  bool IsSettled() const;

  // Tests: the clock the animation advances by (null: the steady clock).
  void SetClock(Clock clock);
  GLTFScene& scene() { return loader_->scene(); }
  const std::shared_ptr<GLTFModelLoader>& loader() const { return loader_; }
  // Primitives submitted and info windows drawn so far.
  int64_t PrimitiveDraws() const { return primitiveDraws_; }
  int64_t InfoWindowDraws() const { return infoWindowDraws_; }

 private:
  struct Placement {
    float matrix[16];
    float height = 0.0f;
    float light[3] = {0.0f, 0.0f, 0.0f};
  };
  void StartLoad(GLTFOverlayOptions* options, GLOverlayMapContext* context);
  Placement Place(const GLTFOverlayOptions& options, const GLOverlayMapContext& context) const;
  // False when the frame must end (the joint limit).
  bool DrawPrimitive(const GLTFPrimitiveRecord& record, const Placement& placement, GLTFOverlayOptions* options,
                     const GLOverlayMapContext& context);
  std::shared_ptr<GLShaderProgram> ProgramFor(int32_t joints, GLRenderContext* renderContext);
  void Upload(GLTFTextureEntry& entry, GLRenderContext* renderContext);
  // The other back end's texture of untextured primitives: made once from
  // the base colour of the first primitive that asks (tried again while the
  // texture factory gives none).
  GLTexture* DefaultTexture(const GLTFMaterialRecord& material, GLRenderContext* renderContext);
  // Zeros for `vertexes` vertexes of four components; grown, never shrunk.
  const float* Zeros(size_t vertexes);

  DrawCommond command_;
  GltfFrameStepper frames_;
  Clock clock_ = nullptr;
  std::shared_ptr<GLTFModelLoader> loader_;
  GLMarkerOptions markerOptions_;
  GLMarkerOverlay marker_;
  std::map<std::string, std::shared_ptr<GLShaderProgram>> programs_;
  std::vector<float> jointScratch_;
  // The other back end only.
  orvo_common::ImageRef defaultImage_;
  std::shared_ptr<GLTexture> defaultTexture_;
  std::vector<float> zeroBuffer_;
  int64_t primitiveDraws_ = 0;
  int64_t infoWindowDraws_ = 0;
};
