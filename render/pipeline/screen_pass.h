// One full-screen triangle strip drawn with the first pass of a built-in
// technique: the draw objects of the screen-space stages (shadow,
// occlusion and its blur, reflection blur) share it.
//
// Render thread only. Begin finds the technique and makes the command;
// the caller then writes the technique's pixel-stage table through
// PixelTable (a PipelineTableWriter) and calls Draw with the textures in
// the order of the technique's texture slots.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace vitrel {

class RenderCommand;
class RenderSystem;
class ShaderParameter;
class Technique;
class TechniquePass;
class Texture;
struct SamplerDesc;

class ScreenPass {
 public:
  ScreenPass();
  ~ScreenPass();
  ScreenPass(const ScreenPass&) = delete;
  ScreenPass& operator=(const ScreenPass&) = delete;

  // False when the render system, the technique or its program is missing
  // or no command can be made; nothing is drawn then.
  bool Begin(RenderSystem* render_system, uint64_t technique_id);
  // The pixel stage's parameter table of the technique (null before Begin
  // or when the stage has none).
  ShaderParameter* PixelTable() const;
  // Per-slot samplers (in texture-slot order) instead of the technique's;
  // call after Begin.
  void SetSamplers(const SamplerDesc* samplers, uint32_t count);
  // Draws two triangles from vertex 0 with `textures` as the part's
  // textures. Does nothing unless Begin succeeded.
  void Draw(Texture* const* textures, uint32_t count);

 private:
  RenderSystem* render_system_ = nullptr;
  Technique* technique_ = nullptr;
  TechniquePass* pass_ = nullptr;
  SmartPtr<RenderCommand> command_;
};

}  // namespace vitrel
