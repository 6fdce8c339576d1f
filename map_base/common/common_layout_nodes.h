// The layout nodes of the common layers: the mask node draws a full-screen
// quad of one colour; the back node draws the background texture over the
// union of the visible tiles, repeating eight times per tile.
//
// Threads: the layout pass. The back node's key record is copied by value
// from its layer; the key list it points to belongs to the screen source.
// The back's renderer is drawn on the render thread (see BackQuadRenderObj).
#pragma once

#include <stdint.h>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/cull/cull_types.h"
#include "map_base/core/node/render_commands.h"
#include "render/base/ref_counted.h"
#include "render/handoff/frame_buffers.h"
#include "render/system/gpu_buffer.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class RefCounted;
class RenderSystem;
class RenderTexture;
class Renderer;
class VertexBuffer;
}  // namespace vitrel

namespace maco {

class MapCoreCamera;
class TextureManagerComponent;

// What the back layer hands the back node: the screen source's key list and
// the layer's style id.
struct BackKeyRecord {
  const KeyGroup* keys = nullptr;
  int32_t style_id = kNoLayerStyle;
};

// The mask node (layout type "mask"): its enabled flag is its visibility.
class MaskLayoutNode : public MapCoreLayoutNode {
 public:
  MaskLayoutNode();
  ~MaskLayoutNode() override;

  // While the draw flag is set: a new colour renderer of the two triangles
  // that fill clip space, queued in `lp`. Then the children.
  void DoLayout(vitrel::LayoutParameter* lp) override;

  void SetDrawFlag(bool draw) { draw_ = draw ? 1 : 0; }
  bool GetDrawFlag() const { return draw_ != 0; }
  void SetColor(const float rgba[4]);
  const float* GetColor() const { return color_; }

 private:
  float color_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t draw_ = 0;
};

// The quad of the back: four vertices of x, y, z, u, v relative to the
// camera's target.
struct BackQuad {
  float vertices[4 * 5] = {};
};

// What the back's renderer draws in one frame: the texture over the quad
// (x, y, z, u, v per vertex, the layout of DrawTexturedQuad in
// render_target_base.h) with the camera's view-projection matrix.
struct BackQuadFrame {
  BackQuadFrame();
  ~BackQuadFrame();

  vitrel::SmartPtr<vitrel::RenderTexture> texture;
  // Each frame slot keeps a buffer of its own, made on first use.
  vitrel::SmartPtr<vitrel::VertexBuffer> vertices;
  // Column-major; identity until set.
  float matrix[16];
};

// The back's renderer. Its node makes it once and queues it in every frame
// the back draws. With a view in two-thread mode the render thread draws a
// frame while the logic thread lays out the next, so what the renderer
// draws is handed over in three frame slots (render/handoff/frame_buffers.h):
// the node fills the slot the render side never reads and hands it over;
// Render draws the newest slot handed over, or again the one drawn last when
// nothing new came. No slot is written and read at once.
class BackQuadRenderObj : public RenderCommandObj {
 public:
  BackQuadRenderObj();
  ~BackQuadRenderObj() override;

  // Logic side: the slot of the next frame, then its hand-over.
  BackQuadFrame& NextFrame() { return frames_.Write(); }
  void PublishFrame() { frames_.Publish(); }
  // Render side: takes the newest slot handed over and answers the slot to
  // draw (empty before the first hand-over).
  const BackQuadFrame& TakeFrame();

  void Render(vitrel::RenderDrawParameter* parameter) override;
  // What Render does, on `render_system`: true when it drew. Nothing is
  // drawn while the texture has no valid GPU texture or there is no quad.
  bool Draw(vitrel::RenderSystem* render_system);

 private:
  vitrel::FrameBuffers<BackQuadFrame> frames_;
};

// The back node (layout type "back").
class BackLayoutNode : public MapCoreLayoutNode {
 public:
  explicit BackLayoutNode(vitrel::Framework* framework);
  ~BackLayoutNode() override;

  // The background quad under the keys of the record, then the children.
  // When the back is enabled, a texture has its data and the camera is a
  // map-core camera: the quad, the picked texture and the camera's
  // view-projection matrix go into the next frame slot of the node's
  // renderer (made on first use), which is queued in `lp` with the render
  // flags of PickTexture and the back's command order. The texture must be
  // a render texture (the kind the draw binds); any other handle skips the
  // back for the frame.
  void DoLayout(vitrel::LayoutParameter* lp) override;

  // The renderer the node queues (null until the back first drew).
  BackQuadRenderObj* GetRenderer() const { return renderer_.Get(); }

  void SetKeyRecord(const BackKeyRecord& record) { record_ = record; }
  const BackKeyRecord& GetKeyRecord() const { return record_; }

  // The quad of `keys` seen by a camera at `cameraHeight` whose target is
  // `target` (x, y, z); false for an empty list or keys without bounds.
  static bool BuildQuad(const KeyGroup& keys, double cameraHeight, const double target[3], BackQuad* quad);
  // z of the quad before the target's z is subtracted.
  static double QuadHeight(double cameraHeight);
  // The background texture: texture 1 when it has its data (render flags
  // 0x40010 with `secondFlag`, else 0x10), else texture 2 when it has its
  // data (0x40010); false when neither has.
  static bool PickTexture(TextureManagerComponent* textures, bool secondFlag,
                          vitrel::SmartPtr<vitrel::RefCounted>* texture, uint32_t* renderFlags);

 private:
  // Steps of DoLayout before the children.
  void LayOutQuad(vitrel::LayoutParameter* lp);

  vitrel::Framework* framework_;
  BackKeyRecord record_;
  BackQuad quad_;
  vitrel::SmartPtr<BackQuadRenderObj> renderer_;
};

}  // namespace maco
