// The per-view render pipeline that the render view creates and drives.
//
// Logic thread: the layout pass queues renderers through AddRenderer (the
// default render-queue set of the view); Layout turns what was queued since
// the last layout into the pipeline's next frame and publishes it. Render
// thread: Prepare takes the newest frame (or keeps the last one), Render
// draws it: the render objects queued for it once, then the renderers of the
// first queue and of the second queue in order. Frames cross through the
// pipeline's own three-slot frame buffers, so the same pipeline can be laid
// out for frame N+1 while frame N is drawn.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/frame_buffers.h"
#include "render/frame_pipeline.h"
#include "render/ref_counted.h"

namespace vitrel {

class Camera;
class Framework;
class RenderObj;
class RenderSystem;
class Renderer;

class RenderPipeline : public RenderPipelineBase {
 public:
  // Default split order: every renderer goes to the first queue.
  static constexpr float kNoSplit = 3.4028234663852886e38f;
  static constexpr size_t kReserve = 256;

  // `flag`: the framework's pipeline flag.
  RenderPipeline(Framework* framework, bool flag);
  // Releases everything queued and every frame.
  ~RenderPipeline() override;

  // Installs this class as the render views' pipeline factory.
  static void RegisterFactory();
  static RenderPipelineBase* CreateForFramework(Framework* framework, bool flag);

  void SetRenderSystem(RenderSystem* render_system) override { render_system_ = render_system; }
  void Setup() override;
  void Layout(Camera* camera) override;
  void Prepare() override;
  void Render() override;
  // Stamps the calling thread's frame depth base into the renderer's depth
  // and queues it (with a reference) into the second queue when that depth
  // exceeds the split order minus 1e-8, else into the first.
  void AddRenderer(Renderer* renderer) override;
  void AddRenderObject(RenderObj* object) override;

  void SetSplitOrder(float order) { split_order_ = order; }
  float GetSplitOrder() const { return split_order_; }
  RenderSystem* GetRenderSystem() const { return render_system_; }
  Framework* GetFramework() const { return framework_; }
  bool GetFlag() const { return flag_; }
  bool IsSetUp() const { return set_up_; }
  // Logic thread: what is queued for the next layout.
  size_t GetQueuedCount(int index) const { return index == 0 || index == 1 ? queues_[index].size() : 0; }
  // Render thread: the frame being drawn.
  Camera* GetRenderCamera() { return buffers_.Render().camera.Get(); }
  size_t GetRenderCount(int index) {
    return index == 0 || index == 1 ? buffers_.Render().queues[index].size() : 0;
  }

 protected:
  // Render thread: one render object of the frame, one renderer of its
  // queues. Drawing belongs to the objects' own render operation.
  virtual void DrawObject(RenderObj* object);
  virtual void DrawRenderer(Renderer* renderer);

 private:
  struct Frame {
    std::vector<Renderer*> queues[2];
    std::vector<RenderObj*> objects;
    SmartPtr<Camera> camera;
  };
  static void ClearFrame(Frame* frame);

  Framework* framework_;
  bool flag_;
  bool set_up_ = false;
  RenderSystem* render_system_ = nullptr;
  float split_order_ = kNoSplit;
  std::vector<Renderer*> queues_[2];
  std::vector<RenderObj*> objects_;
  FrameBuffers<Frame> buffers_;
};

}  // namespace vitrel
