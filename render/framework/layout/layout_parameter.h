// The layout parameter: the context a layout pass hands to every layout
// object. It carries the framework, its render system and camera, context
// fields that layout objects set for the layout objects below them (with an
// eight-deep save stack), and the routing of renderers: into the queues of the
// collecting layout node being laid out, or into the render view's default
// render-queue set, which stamps them with the frame depth base.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/render_queue.h"
#include "render/system/render_states.h"

namespace vitrel {

class Camera;
class Framework;
class RenderSystem;
class Renderer;

// A stencil test that a layout object asks of the models laid out below it:
// renderer flag bits to add (the low four are the record's own and never
// reach a renderer), the switch that turns the test on, four values for the
// model's parameter block, and the test's reference, read mask and compare
// function (CompareFunction). The test only reads the stencil buffer.
struct LayoutStencilRecord {
  static constexpr uint32_t kOwnFlagBits = 0xF;
  uint32_t flags = 0;
  bool enabled = false;
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint16_t reference = 0;
  uint16_t mask = 0xFF;
  uint32_t function = kCompareAlways;
};

class LayoutParameter {
 public:
  // Depth of the state stack.
  static constexpr int32_t kMaxStateDepth = 8;
  // Number of context pointer fields (field 0 is not stacked).
  static constexpr int32_t kContextPointerCount = 7;
  // PushState flags: bit i (1 <= i <= 6) selects pointer field i, bit 7 the
  // int32 field; kPushAll saves all seven stacked fields.
  static constexpr uint32_t kPushInt = 0x80;
  static constexpr uint32_t kPushAll = 0xFFFFFFFFu;

  // Everything null or 0; the render system taken from `framework` when there
  // is one.
  explicit LayoutParameter(Framework* framework = nullptr);
  virtual ~LayoutParameter();
  LayoutParameter(const LayoutParameter&) = delete;
  LayoutParameter& operator=(const LayoutParameter&) = delete;

  // Start of a layout pass: clears context fields 0-6, the int32 context field,
  // the per-frame int32, the stencil record and the renderer table's used marks; refreshes
  // render system and camera from the framework. The state depth and the
  // renderer table are kept.
  void BeginFrame();

  // Routes `renderer`: into the collection queue chosen by its blending flag
  // when at least one collection queue is set and the chosen one exists;
  // otherwise into the framework's default render-queue set. Null is ignored.
  void AddRenderer(Renderer* renderer);

  // Collection queues of the collecting node being laid out (not owned).
  void SetQueues(RefQueue<Renderer>* queue, RefQueue<Renderer>* blended_queue) {
    queues_[0] = queue;
    queues_[1] = blended_queue;
  }
  // Queue 0 (plain) or 1 (blended); null for any other index.
  RefQueue<Renderer>* GetQueue(int32_t index) const { return index == 0 || index == 1 ? queues_[index] : nullptr; }

  // Saves the fields selected by `flags` (see kPushInt, kPushAll); nothing
  // when eight states are saved or when `flags` selects nothing.
  void PushState(uint32_t flags);
  // Restores the fields saved by the last PushState; nothing at depth 0.
  void PopState();
  // Copies context fields, per-frame int32, stencil record, framework, render system, camera
  // and state depth of `from` (not the stacks, user data or queues).
  void CopyState(const LayoutParameter& from);

  // Context pointer fields 0..6 (other indices read null / are ignored).
  void* GetContext(int32_t index) const {
    return index >= 0 && index < kContextPointerCount ? context_[index] : nullptr;
  }
  void SetContext(int32_t index, void* value) {
    if (index >= 0 && index < kContextPointerCount) context_[index] = value;
  }
  int32_t GetContextInt() const { return context_int_; }
  void SetContextInt(int32_t value) { context_int_ = value; }
  int32_t GetFrameInt() const { return frame_int_; }
  void SetFrameInt(int32_t value) { frame_int_ = value; }
  void* GetUserData() const { return user_data_; }
  void SetUserData(void* data) { user_data_ = data; }

  // The stencil record of the layout objects below (borrowed; the setter
  // keeps it alive while it is set); BeginFrame clears it.
  const LayoutStencilRecord* GetStencilRecord() const { return stencil_record_; }
  void SetStencilRecord(const LayoutStencilRecord* record) { stencil_record_ = record; }

  Framework* GetFramework() const { return framework_; }
  RenderSystem* GetRenderSystem() const { return render_system_; }
  Camera* GetCamera() const { return camera_; }
  int32_t GetStateDepth() const { return state_depth_; }

  // The renderer table: data that every renderer made for a renderer id
  // shares for the life of the context (one reference kept per id).
  // FindRendererEntry marks the entry used in this frame (BeginFrame clears
  // the marks) and answers null for an id without entry; SetRendererEntry
  // replaces the id's entry (null removes it).
  RefCounted* FindRendererEntry(int32_t id);
  void SetRendererEntry(int32_t id, RefCounted* data);
  bool IsRendererEntryUsed(int32_t id) const;

  // The calling thread's frame depth base (0 until set on the thread).
  static float GetFrameDepthBase();
  // Sets the calling thread's depth base, only while `framework` is laying
  // out (layout status 2); otherwise does nothing.
  static void SetFrameDepthBase(Framework* framework, float depth_base);

 private:
  void* context_[kContextPointerCount] = {};
  int32_t context_int_ = 0;
  void* user_data_ = nullptr;
  int32_t frame_int_ = 0;
  const LayoutStencilRecord* stencil_record_ = nullptr;
  Framework* framework_;
  RenderSystem* render_system_ = nullptr;
  Camera* camera_ = nullptr;
  int32_t state_depth_ = 0;
  void* pointer_stack_[kContextPointerCount - 1][kMaxStateDepth] = {};
  int32_t int_stack_[kMaxStateDepth] = {};
  uint32_t flag_stack_[kMaxStateDepth] = {};
  RefQueue<Renderer>* queues_[2] = {nullptr, nullptr};
  struct RendererEntry {
    int32_t id;
    SmartPtr<RefCounted> data;
    bool used;
  };
  std::vector<RendererEntry> renderer_entries_;
};

}  // namespace vitrel
