// The grading-table node (stage 1001): bakes the colour-grading tables that
// the framework's table cache (render/framework/lut_cache.h) requests for
// map content, one screen quad per table with TECH_LUT2DCUSTOM_EFFECT into
// the request's target. A bake whose draw object is destroyed before the
// render thread drew it (a dropped frame) comes back through the retry
// list and is queued again on a later layout, so every requested table is
// eventually baked.
//
// Requests arrive and are queued on the logic thread; retry entries are
// added wherever draw objects are destroyed; the retry list's mutex
// serialises both.
#pragma once

#include <stdint.h>

#include <vector>

#include "qtk/lock.h"
#include "render/framework/lut_cache.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/pipeline/stages/post_effect_objects.h"

namespace vitrel {

// The draw parameters of a request (the 37 values of 7 records in the
// order of GradingBakeRecord).
GradingBakeRecord GradingCustomRecord(const ColorAdjustment& adjustment, int32_t table_size, bool hdr, bool linear);

class GradingRetryList : public RefCounted {
 public:
  struct Entry {
    SmartPtr<RenderTexture> target;
    GradingBakeRecord record;
  };
  void Add(RenderTexture* target, const GradingBakeRecord& record);
  // Moves every entry out (the list is left empty).
  std::vector<Entry> Take();
  size_t Size() const;

 private:
  mutable qtk::Mutex lock_;
  std::vector<Entry> entries_;
};

class GradingTableRenderObj : public RenderObj {
 public:
  GradingTableRenderObj(RenderFrameBuffer* frame_buffer, const GradingBakeRecord& record, RenderTexture* target,
                        GradingRetryList* retry);
  // Not drawn: the bake goes back to the retry list.
  ~GradingTableRenderObj() override;
  void Render(RenderDrawParameter* parameter) override;
  bool IsRendered() const { return rendered_ != 0; }
  RenderTexture* GetTarget() const { return target_.Get(); }

 private:
  SmartPtr<RenderFrameBuffer> frame_buffer_;
  GradingBakeRecord record_;
  SmartPtr<RenderTexture> target_;
  SmartPtr<GradingRetryList> retry_;
  uint8_t rendered_ = 0;
};

class GradingTableStage : public PipelineStage {
 public:
  GradingTableStage();
  ~GradingTableStage() override;

  // Logic thread: takes a reference and queues the request for the next Run.
  void AddRequest(GradingTableRequest* request);
  // Retry entries plus requests: the pipeline runs the node while not 0.
  int32_t PendingCount() const;
  void Run() override;

 private:
  SmartPtr<RenderFrameBuffer> frame_buffer_;
  std::vector<SmartPtr<GradingTableRequest>> requests_;
  SmartPtr<GradingRetryList> retry_;
};

}  // namespace vitrel
