// Render targets and target commands against a recording render system:
// when a frame buffer rebuilds or only updates its render target, which
// attachment records it hands over, which clear form a clear object takes,
// and what the stage bases queue around a pass.
#include "render/pipeline/render_targets.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gtest/gtest.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/pipeline/stage_registry.h"
#include "render/system/render_target.h"

namespace vitrel {
namespace {

// A render target that keeps the records it was created or updated with.
class TgRecordingTarget : public RenderTarget {
 public:
  // Copies the records, since the array belongs to the caller and the tests look at them after
  // Bind has returned. A rebuild calls this again on the same object, so the list holds the latest
  // build alone.
  GPUOperateResult Create(const RenderTargetAttach* attachments, uint32_t count, int32_t trace_id) override {
    created.assign(attachments, attachments + count);
    option = trace_id;
    // Set here and not reset by Destroy: IsValid() is false before the first Create and true from
    // then on.
    valid = true;
    return 0;
  }
  // Leaves `created` as it was, so a test can compare the last full build with the last update.
  // Each call replaces the previous update's records.
  GPUOperateResult Attach(const RenderTargetAttach* attachments, uint32_t count) override {
    updated.assign(attachments, attachments + count);
    return 0;
  }
  bool IsValid() override { return valid; }
  int32_t BeginRender(CubeFace face, uint8_t level) override {
    ++begins;
    last_face = face;
    last_level = level;
    return 0;
  }
  void EndRender() override { ++ends; }
  void Destroy() override {}

  std::vector<RenderTargetAttach> created;
  std::vector<RenderTargetAttach> updated;
  // The trace id given to Create; the frame buffers below pass 10 as their last constructor
  // argument and expect it back here.
  int32_t option = 0;
  bool valid = false;
  int begins = 0;
  int ends = 0;
  CubeFace last_face = 0;
  // Starts at 1 so that the 0 expected after a bind can only have come from BeginRender.
  uint8_t last_level = 1;
};

// Records the clears, viewports and state-stack calls it receives.
class TgRecordingSystem : public egl_test::FakeRenderSystem {
 public:
  explicit TgRecordingSystem(RenderSystemVersion version = kRenderSystemGLES3) : FakeRenderSystem(version) {}

  // The pointer goes both to the caller and into the list, which stays in creation order: back()
  // is the newest target. The list holds no ownership, so an entry may be read only while the
  // frame buffer that asked for it is alive.
  RenderTarget* CreateRenderTarget() override {
    TgRecordingTarget* target = new TgRecordingTarget();
    targets.push_back(target);
    return target;
  }
  // The single form: marked with list = false and a count of 1, as it carries one colour and no
  // buffer index.
  void Clear(uint32_t flags, const Vector4f& color, int32_t stencil, float depth) override {
    clears.push_back({false, flags, color, 1, stencil, depth});
  }
  // Keeps the first colour and the count, which is enough to tell the forms apart; the buffer
  // indices are dropped. With a count of 0 the colours are not read and a default colour is
  // stored.
  void ClearBuffers(uint32_t flags, const Vector4f* colors, const int32_t*, int32_t count, int32_t stencil,
                    float depth) override {
    clears.push_back({true, flags, count > 0 ? colors[0] : Vector4f(), count, stencil, depth});
  }
  bool PushState(uint32_t flags) override {
    pushes.push_back(flags);
    return true;
  }
  // Records the call even when it is going to answer false, so a refused copy also shows up in
  // depth_copies. Tests clear copies_depth to play a back end that cannot copy depth.
  bool CopyDepthFrom(RenderTarget* source, const Viewport& from, const Viewport& to) override {
    depth_copies.push_back({source, from.width, to.width});
    return copies_depth;
  }
  bool PopState() override {
    ++pops;
    return true;
  }

  struct ClearCall {
    bool list;
    uint32_t flags;
    Vector4f color;
    int32_t count;
    int32_t stencil;
    float depth;
  };
  struct DepthCopy {
    RenderTarget* source;
    int16_t from_width;
    int16_t to_width;
  };
  std::vector<TgRecordingTarget*> targets;  // owned by their frame buffers
  std::vector<DepthCopy> depth_copies;
  bool copies_depth = true;
  std::vector<ClearCall> clears;
  std::vector<uint32_t> pushes;
  int pops = 0;
};

// Adopt takes over the reference a new texture starts with instead of adding one. A texture held
// by the returned pointer alone therefore reads kRefCountBias, the base that the reference checks
// below count from.
SmartPtr<RenderTexture> TgTexture(uint16_t w, uint16_t h, uint32_t format = kGraphicsFormatRGBA8) {
  return SmartPtr<RenderTexture>::Adopt(
      new RenderTexture(false, format, w, h, SamplerDesc(), false, kRenderTextureUsageColor));
}

class RenderTargetsTest : public ::testing::Test {
 protected:
  // Frame buffers and render objects are handed parameter_ on each call and reach the recording
  // system through it. The fixture is built anew for each test, so the lists and counters start
  // empty.
  void SetUp() override { parameter_.render_system = &rs_; }

  TgRecordingSystem rs_;
  RenderDrawParameter parameter_;
};

// Searches by attachment index rather than position, so the tests do not depend on the order in
// which records are handed over. Returns null when there is no such record; the pointer aims into
// the vector and dies with its next assign.
const RenderTargetAttach* TgFind(const std::vector<RenderTargetAttach>& records, uint32_t index) {
  for (const RenderTargetAttach& r : records) {
    if (r.index == index) return &r;
  }
  return nullptr;
}

TEST_F(RenderTargetsTest, AttachmentSetCountsOnlyTexturesAndCopiesReferences) {
  SmartPtr<RenderTexture> t = TgTexture(4, 4);
  AttachmentSet set;
  set.Set(0, nullptr, 5);
  // Index 12 is not counted even with a real texture, and takes no reference: the count of
  // kRefCountBias + 1 checked further down leaves room for slot 2 alone.
  set.Set(12, t.Get(), 5);
  EXPECT_EQ(set.count, 0);
  EXPECT_FALSE(set.HasTextures());
  set.Set(2, t.Get(), 9);
  EXPECT_EQ(set.count, 1);
  EXPECT_EQ(set.values[2], 9);
  // The null texture given with value 5 did not store that value: the slot still reads -1.
  EXPECT_EQ(set.values[0], -1);
  {
    // The copy takes a reference of its own. The count is the base for `t`, plus one for `set`,
    // plus one for `copy`; leaving the scope gives the last one back, and Release() the one before
    // it.
    AttachmentSet copy(set);
    EXPECT_EQ(copy.Get(2), t.Get());
    EXPECT_EQ(t->GetRefCount(), kRefCountBias + 2);
  }
  EXPECT_EQ(t->GetRefCount(), kRefCountBias + 1);
  set.Release();
  EXPECT_EQ(t->GetRefCount(), kRefCountBias);
}

// Same set twice: one build, then an update. A larger set rebuilds at the
// larger size; a smaller one updates, and the viewport is always the
// smallest texture of the set being bound.
TEST_F(RenderTargetsTest, BindRebuildsOnlyWhenTheSetOutgrowsTheTarget) {
  // The arguments are the multisample flag, the depth-stencil mode, the keep/store mask and the
  // trace id.
  SmartPtr<RenderFrameBuffer> fb = MakeSmart<RenderFrameBuffer>(false, 2, kKeepColor, 10);
  SmartPtr<RenderTexture> small = TgTexture(16, 8);
  SmartPtr<RenderTexture> big = TgTexture(32, 32);
  SmartPtr<RenderTexture> other = TgTexture(16, 8);
  AttachmentSet a;
  a.Set(0, small.Get(), -1);

  struct Step {
    RenderTexture* slot0;
    RenderTexture* slot1;
    // Running totals, not per-step counts, because one frame buffer goes through all the rows.
    // Each row raises exactly one of the two.
    int creates;
    int updates;
    // The size the target was built for. It does not shrink: the fifth row rebuilds with two 16x8
    // textures and still keeps 32x32, while the viewport follows the textures down to 16x8.
    uint16_t stored_w, stored_h;
    int16_t vp_w, vp_h;
  };
  const Step steps[] = {
      {small.Get(), nullptr, 1, 0, 16, 8, 16, 8},       // first bind builds
      {small.Get(), nullptr, 1, 1, 16, 8, 16, 8},       // same set: update
      {big.Get(), nullptr, 2, 1, 32, 32, 32, 32},       // larger: rebuild
      {other.Get(), nullptr, 2, 2, 32, 32, 16, 8},      // smaller: update
      {other.Get(), small.Get(), 3, 2, 32, 32, 16, 8},  // a slot gained: rebuild
      {other.Get(), small.Get(), 3, 3, 32, 32, 16, 8},
  };
  for (const Step& s : steps) {
    AttachmentSet set;
    set.Set(0, s.slot0, -1);
    // A null texture leaves slot 1 empty, so the first four rows are sets of one texture and the
    // fifth is the first with two.
    set.Set(1, s.slot1, -1);
    fb->Bind(&parameter_, set, true);
    fb->EndRender();
    EXPECT_EQ(fb->GetCreateCount(), s.creates);
    EXPECT_EQ(fb->GetUpdateCount(), s.updates);
    EXPECT_EQ(fb->GetWidth(), s.stored_w);
    EXPECT_EQ(fb->GetHeight(), s.stored_h);
    EXPECT_EQ(rs_.GetViewport().width, s.vp_w);
    EXPECT_EQ(rs_.GetViewport().height, s.vp_h);
    EXPECT_EQ(rs_.GetViewport().x, 0);
  }
  // Three builds but one target object: a rebuild calls Create again on the target it already has
  // instead of asking the render system for another.
  ASSERT_EQ(rs_.targets.size(), 1u);
  TgRecordingTarget* target = rs_.targets[0];
  EXPECT_EQ(target->begins, 6);
  EXPECT_EQ(target->ends, 6);
  // Each slot was set with the value -1, and the target was then begun on all faces at level 0.
  EXPECT_EQ(target->last_face, kCubeFaceAll);
  EXPECT_EQ(target->last_level, 0);
  EXPECT_EQ(target->option, 10);

  // The rebuild flag forces one rebuild; an empty set does nothing at all.
  fb->SetRebuild();
  AttachmentSet same;
  same.Set(0, other.Get(), -1);
  same.Set(1, small.Get(), -1);
  // This repeats the set of the last step, which would be a plain update without the flag; the
  // create count going from 3 to 4 is due to SetRebuild alone.
  fb->Bind(&parameter_, same, true);
  EXPECT_EQ(fb->GetCreateCount(), 4);
  fb->Bind(&parameter_, AttachmentSet(), true);
  EXPECT_EQ(fb->GetCreateCount(), 4);
  EXPECT_EQ(fb->GetUpdateCount(), 3);
  // Six steps plus the forced rebuild make seven; the empty set did not begin the target.
  EXPECT_EQ(target->begins, 7);
}

// Depth and stencil records by mode, multisample bit by flag and call.
TEST_F(RenderTargetsTest, DepthStencilModesAndMultisampleGiveTheirRecords) {
  struct Case {
    int32_t mode;
    bool multisample;
    // Passed as Bind's last argument: whether this call permits multisampling.
    bool allow;
    int32_t depth_format;  // 0: no depth record
    bool stencil;
    // Expected only when the frame buffer was made with multisampling and the call allows it. The
    // last row has the first without the second and gets 0.
    uint32_t ms_bit;
  };
  // In these rows the low byte of the mode picks the depth record: 1 none, 2 Depth16, 4 Depth32F.
  // The part above it decides on stencil: 0x100 means none, while 0 and 0x200 both give a record.
  // So 257, which is 0x101, has neither.
  const Case cases[] = {
      {257, false, true, 0, false, 0},
      {2, false, true, static_cast<int32_t>(kGraphicsFormatDepth16), true, 0},
      {4 | 0x100, false, true, static_cast<int32_t>(kGraphicsFormatDepth32F), false, 0},
      {0x204, true, true, static_cast<int32_t>(kGraphicsFormatDepth32F), true, kAttachMultisample},
      {0x202, true, false, static_cast<int32_t>(kGraphicsFormatDepth16), true, 0},
  };
  SmartPtr<RenderTexture> color = TgTexture(20, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // A new frame buffer for each row, so its first bind is a full build and the newest target in
    // rs_ is the one it created.
    SmartPtr<RenderFrameBuffer> fb = MakeSmart<RenderFrameBuffer>(c.multisample, c.mode, kKeepColor, 10);
    AttachmentSet set;
    set.Set(0, color.Get(), -1);
    fb->Bind(&parameter_, set, c.allow);
    TgRecordingTarget* target = rs_.targets.back();
    const RenderTargetAttach* c0 = TgFind(target->created, 0);
    ASSERT_NE(c0, nullptr);
    EXPECT_EQ(c0->width, 20);
    EXPECT_EQ(c0->height, 10);
    EXPECT_EQ(c0->format, kGraphicsFormatRGBA8);
    EXPECT_EQ(c0->flags & kAttachMultisample, c.ms_bit);
    // The fake system makes no GPU textures: the record carries null.
    EXPECT_EQ(c0->texture, nullptr);
    const RenderTargetAttach* depth = TgFind(target->created, kAttachDepth);
    if (c.depth_format == 0) {
      EXPECT_EQ(depth, nullptr);
    } else {
      ASSERT_NE(depth, nullptr);
      EXPECT_EQ(depth->format, static_cast<uint32_t>(c.depth_format));
      // The frame buffer's own depth storage takes its size from the colour texture, as an
      // attachment must fit the others.
      EXPECT_EQ(depth->width, 20);
      EXPECT_EQ(depth->flags & kAttachMultisample, c.ms_bit);
    }
    EXPECT_EQ(TgFind(target->created, kAttachStencil) != nullptr, c.stencil);
    fb->EndRender();
  }
}

// A set that brings a depth-stencil texture: the frame buffers that share
// it attach it instead of storage of their own, updates swap colours only,
// and another shared texture makes the target again.
TEST_F(RenderTargetsTest, SharedDepthStencilReplacesTheFrameBuffersOwnStorage) {
  SmartPtr<RenderTexture> color = TgTexture(20, 10);
  SmartPtr<RenderTexture> other_color = TgTexture(20, 10);
  SmartPtr<RenderTexture> depth = TgTexture(20, 10, kGraphicsFormatDepth24Stencil8);
  SmartPtr<RenderTexture> other_depth = TgTexture(20, 10, kGraphicsFormatDepth24Stencil8);
  SmartPtr<RenderFrameBuffer> pre = MakeSmart<RenderFrameBuffer>(false, 0x202, kKeepColor, 10);
  SmartPtr<RenderFrameBuffer> scene = MakeSmart<RenderFrameBuffer>(false, 0x202, 7, 10);
  // Puts the one texture in both the depth and the stencil slot, as it serves for both. The
  // returned target is the newest in the system, which is the bound frame buffer's own only on
  // that frame buffer's first bind; later calls ignore the result.
  const auto bind = [&](RenderFrameBuffer* fb, RenderTexture* c0, RenderTexture* ds) {
    AttachmentSet set;
    set.Set(0, c0, -1);
    set.Set(static_cast<int32_t>(kAttachDepth), ds, -1);
    set.Set(static_cast<int32_t>(kAttachStencil), ds, -1);
    fb->Bind(&parameter_, set, true);
    fb->EndRender();
    return rs_.targets.back();
  };
  for (RenderFrameBuffer* fb : {pre.Get(), scene.Get()}) {
    TgRecordingTarget* target = bind(fb, color.Get(), depth.Get());
    // Colour, depth and stencil: one record each. A fourth or fifth would mean that the frame
    // buffer had added its own storage from mode 0x202.
    ASSERT_EQ(target->created.size(), 3u);  // no depth or stencil of its own beside the shared one
    const RenderTargetAttach* d = TgFind(target->created, kAttachDepth);
    const RenderTargetAttach* st = TgFind(target->created, kAttachStencil);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(d->format, kGraphicsFormatDepth24Stencil8);
    EXPECT_EQ(st->format, kGraphicsFormatDepth24Stencil8);
    EXPECT_EQ(d->width, 20);
    EXPECT_EQ(fb->GetCreateCount(), 1);
  }
  // Sharing the texture does not share the target: each frame buffer has its own, in the order of
  // binding, so index 1 belongs to `scene`.
  ASSERT_EQ(rs_.targets.size(), 2u);
  TgRecordingTarget* scene_target = rs_.targets[1];

  // Same depth, another colour: an update handing over the colour alone.
  bind(scene.Get(), other_color.Get(), depth.Get());
  EXPECT_EQ(scene->GetCreateCount(), 1);
  EXPECT_EQ(scene->GetUpdateCount(), 1);
  ASSERT_EQ(scene_target->updated.size(), 1u);
  EXPECT_EQ(scene_target->updated[0].index, 0u);
  // A colour-only set (the late pass) keeps the shared depth attached.
  AttachmentSet colour_only;
  colour_only.Set(0, color.Get(), -1);
  scene->Bind(&parameter_, colour_only, true);
  scene->EndRender();
  EXPECT_EQ(scene->GetCreateCount(), 1);
  EXPECT_EQ(scene->GetCurrentSet().Get(kAttachDepth), depth.Get());
  // Another shared texture: made again with it.
  bind(scene.Get(), color.Get(), other_depth.Get());
  EXPECT_EQ(scene->GetCreateCount(), 2);
  EXPECT_EQ(scene->GetCurrentSet().Get(kAttachDepth), other_depth.Get());
  // Without one the frame buffer goes back to its own storage.
  scene->Bind(&parameter_, colour_only, true);
  scene->EndRender();
  // A colour-only bind by itself keeps the shared depth, as shown above. It takes the rebuild
  // asked for here to make the next Bind drop it and build the storage that mode 0x202 describes,
  // Depth16 with stencil.
  scene->SetRebuild();
  scene->Bind(&parameter_, colour_only, true);
  scene->EndRender();
  const RenderTargetAttach* own = TgFind(scene_target->created, kAttachDepth);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->format, kGraphicsFormatDepth16);
  EXPECT_NE(TgFind(scene_target->created, kAttachStencil), nullptr);

  // OpenGL ES 2 may lack depth-stencil textures: the frame buffer keeps its
  // own storage and hands over the colour alone.
  TgRecordingSystem es2(kRenderSystemGLES2);
  // A second system with its own parameter, so that its target list holds nothing but the target
  // made for es2_fb.
  RenderDrawParameter es2_parameter;
  es2_parameter.render_system = &es2;
  SmartPtr<RenderFrameBuffer> es2_fb = MakeSmart<RenderFrameBuffer>(false, 0x202, 7, 10);
  AttachmentSet with_depth;
  with_depth.Set(0, color.Get(), -1);
  with_depth.Set(static_cast<int32_t>(kAttachDepth), depth.Get(), -1);
  with_depth.Set(static_cast<int32_t>(kAttachStencil), depth.Get(), -1);
  // Two frames with the same set: the first builds and the second has to be an update. If the
  // ignored depth texture counted as a change, the second would build again.
  for (int frame = 0; frame < 2; ++frame) {
    es2_fb->Bind(&es2_parameter, with_depth, true);
    es2_fb->EndRender();
  }
  ASSERT_EQ(es2.targets.size(), 1u);
  EXPECT_EQ(es2_fb->GetCreateCount(), 1);
  EXPECT_EQ(es2_fb->GetUpdateCount(), 1);
  const RenderTargetAttach* es2_depth = TgFind(es2.targets[0]->created, kAttachDepth);
  ASSERT_NE(es2_depth, nullptr);
  EXPECT_EQ(es2_depth->format, kGraphicsFormatDepth16);
  const RenderTargetAttach* es2_stencil = TgFind(es2.targets[0]->created, kAttachStencil);
  ASSERT_NE(es2_stencil, nullptr);
  // Own storage means separate depth and stencil records here, each with its own format, in place
  // of one combined format.
  EXPECT_EQ(es2_stencil->format, kGraphicsFormatStencil8);
  // The set still brought the depth texture on the second frame, yet the update holds one record,
  // the colour.
  EXPECT_EQ(es2.targets[0]->updated.size(), 1u);
}

// A target the frame no longer holds is let go by the frame buffer it was
// drawn through too: the pre-pass frame buffer is made again without it,
// and made once more only when it comes back.
TEST_F(RenderTargetsTest, ThePrePassFrameBufferLetsGoOfATargetTheFrameDropped) {
  PipelineFrameTargets frame;
  FrameTargetInputs in;
  in.width = 40;
  in.height = 20;
  in.surface_height = 20;
  in.frame_flags = kFrameFlagDepthNormal | kFrameFlagDepthNormal2;
  in.depth_normal = true;
  // Together with the two frame flags this makes the frame hold a second depth-normal target;
  // turning it off below is enough to drop that target while the flags stay as they are.
  in.occlusion = true;
  in.final_stage = kStageFinalCopy;
  // One frame of the pre-pass. Update has to come first, since it decides which targets the
  // description lists; empty slots are passed on as null and stay unset. The set is local, so once
  // this returns its references are gone and those of the frame and the frame buffer remain.
  auto bind = [&]() {
    frame.Update(in, nullptr);
    const PassTargetDesc& desc = frame.DepthNormalTargets();
    AttachmentSet set;
    for (int32_t slot = 0; slot < AttachmentSet::kSlotCount; ++slot) set.Set(slot, desc.GetColor(slot), -1);
    RenderFrameBuffer* fb = desc.GetFrameBuffer();
    fb->Bind(&parameter_, set, false);
    fb->EndRender();
    return fb;
  };
  RenderFrameBuffer* fb = bind();
  // Built from the raw pointer, this adds a reference of its own, unlike Adopt. It keeps the
  // texture alive after the frame lets go, so that its reference count can still be read.
  SmartPtr<RenderTexture> second(frame.DepthNormalTexture2()->Get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(fb->GetCurrentSet().Get(1), second.Get());
  EXPECT_EQ(fb->GetCreateCount(), 1);

  in.occlusion = false;  // nothing reads the second target any more
  // The first round rebuilds without the second target, taking the count from 1 to 2. The second
  // round must leave it at 2: a frame buffer that kept seeing a difference would rebuild on every
  // frame.
  for (int frame_number = 0; frame_number < 2; ++frame_number) {
    ASSERT_EQ(bind(), fb);
    EXPECT_EQ(fb->GetCreateCount(), 2);
    EXPECT_EQ(fb->GetCurrentSet().Get(1), nullptr);
    EXPECT_EQ(second->GetRefCount(), kRefCountBias);  // held here alone
  }
  in.occlusion = true;
  bind();
  // The set has gained a slot again, which takes one rebuild; the bind that follows has to be an
  // update.
  EXPECT_EQ(fb->GetCreateCount(), 3);
  EXPECT_NE(fb->GetCurrentSet().Get(1), nullptr);
  bind();
  EXPECT_EQ(fb->GetCreateCount(), 3);

  // The pre-pass off while the reflection keeps drawing through its frame
  // buffer with a smaller texture of its own: the frame buffer stays and
  // lets go of both pre-pass targets.
  SmartPtr<RenderTexture> first(frame.DepthNormalTexture()->Get());
  in.reflection = true;
  in.depth_normal = false;
  frame.Update(in, nullptr);
  // The reflection flag is what keeps this slot filled with the pre-pass off, so the raw `fb`
  // pointer is still valid for the bind below.
  ASSERT_EQ(frame.DepthNormalFrameBuffer()->Get(), fb);
  SmartPtr<RenderTexture> reflected = TgTexture(10, 5);
  AttachmentSet reflection_set;
  reflection_set.Set(0, reflected.Get(), -1);
  fb->Bind(&parameter_, reflection_set, false);
  fb->EndRender();
  // By size alone, 10x5 into a target made for 40x20 would be an update. The count rises from 3 to
  // 4 because the old textures have to be released, and only a build without them does that.
  EXPECT_EQ(fb->GetCreateCount(), 4);
  EXPECT_EQ(fb->GetCurrentSet().Get(1), nullptr);
  // Neither the frame nor the frame buffer holds the first target any more; the reference left is
  // the one taken in this test.
  EXPECT_EQ(first->GetRefCount(), kRefCountBias);
}

// The mask has two groups of bits. A keep bit clears the transient flag of its kind of record, and
// a store bit clears the discard-multisample flag; the two do not affect each other. 97 is 1 + 32
// + 64, one keep bit and two store bits, so colour loses the transient flag while depth and
// stencil lose the discard flag.
TEST_F(RenderTargetsTest, KeepAndStoreMasksMarkRecordsByKind) {
  struct Case {
    int32_t mask;
    bool color_transient, depth_transient, stencil_transient;
    bool color_discard, depth_discard, stencil_discard;
  };
  const Case cases[] = {
      {kKeepColor, false, true, true, true, true, true},
      {kKeepColor | kKeepDepth | kKeepStencil, false, false, false, true, true, true},
      {97, false, true, true, true, false, false},  // keep colour, store depth and stencil
      {0, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    RenderTargetAttach records[3];
    records[0].index = 0;
    records[1].index = kAttachDepth;
    records[2].index = kAttachStencil;
    // Both flags start set, so each false in the table proves that ApplyMasks cleared something.
    // Mask 0 leaves all six flags as they were.
    for (RenderTargetAttach& r : records) r.flags = kAttachDiscardMultisample | kAttachTransient;
    RenderFrameBuffer::ApplyMasks(records, 3, c.mask);
    EXPECT_EQ((records[0].flags & kAttachTransient) != 0, c.color_transient);
    EXPECT_EQ((records[1].flags & kAttachTransient) != 0, c.depth_transient);
    EXPECT_EQ((records[2].flags & kAttachTransient) != 0, c.stencil_transient);
    EXPECT_EQ((records[0].flags & kAttachDiscardMultisample) != 0, c.color_discard);
    EXPECT_EQ((records[1].flags & kAttachDiscardMultisample) != 0, c.depth_discard);
    EXPECT_EQ((records[2].flags & kAttachDiscardMultisample) != 0, c.stencil_discard);
  }
}

TEST_F(RenderTargetsTest, ClearObjectsPickTheSingleOrTheListForm) {
  const ClearEntry two[2] = {{0, {1, 0, 0, 1}}, {1, {0, 1, 0, 1}}};
  // One entry, but for buffer 3. Clear() has no argument for a buffer index, so even a single
  // entry has to go through ClearBuffers().
  const ClearEntry third[1] = {{3, {0, 0, 1, 1}}};
  struct Case {
    SmartPtr<ClearRenderObj> clear;
    bool list;
    int32_t count;
  };
  // The first two rows differ in the mask alone, 7 against 6: the single form needs both the
  // one-colour constructor and the colour bit. The entry constructor gives the list form whatever
  // the count.
  Case cases[] = {
      {SmartPtr<ClearRenderObj>::Adopt(new ClearRenderObj(7, Vector4f{1, 1, 1, 1}, 3, 0, 0.5f)), false, 1},
      // A single colour without the colour bit goes through the list form.
      {SmartPtr<ClearRenderObj>::Adopt(new ClearRenderObj(6, Vector4f{1, 1, 1, 1}, 3, 0, 0.5f)), true, 1},
      {SmartPtr<ClearRenderObj>::Adopt(new ClearRenderObj(7, two, 2, 3, 0, 0.5f)), true, 2},
      {SmartPtr<ClearRenderObj>::Adopt(new ClearRenderObj(7, third, 1, 3, 0, 0.5f)), true, 1},
  };
  for (Case& c : cases) {
    // All rows share one system, so the calls of the row before are dropped first.
    rs_.clears.clear();
    c.clear->Render(&parameter_);
    ASSERT_EQ(rs_.clears.size(), 1u);
    EXPECT_EQ(rs_.clears[0].list, c.list);
    EXPECT_EQ(rs_.clears[0].count, c.count);
    EXPECT_EQ(rs_.clears[0].stencil, 3);
    EXPECT_FLOAT_EQ(rs_.clears[0].depth, 0.5f);
  }
  // More than eight entries are cut to eight.
  ClearEntry many[10] = {};
  ClearRenderObj big(7, many, 10, 0, 0, 1.0f);
  EXPECT_EQ(big.GetColorCount(), 8);
}

// The scene's depth handed to the view's target: copied where the back end
// can, else the target's depth cleared (nothing stale for what is drawn
// after the frame); the object is kept while it copies the same.
TEST_F(RenderTargetsTest, TheDepthCopyCopiesOrClearsTheDrawnTargetsDepth) {
  SmartPtr<RenderFrameBuffer> scene = MakeSmart<RenderFrameBuffer>(false, 2, kKeepColor | kKeepDepth, 10);
  Viewport from;
  from.width = 64;
  from.height = 32;
  Viewport to = from;
  // Moves the destination without resizing it, so the Copies checks below show that position
  // counts as well as size.
  to.x = 8;
  CopyDepthRenderObj copy(scene.Get(), from, to);
  EXPECT_TRUE(copy.Copies(scene.Get(), from, to));
  EXPECT_FALSE(copy.Copies(scene.Get(), from, from));
  EXPECT_FALSE(copy.Copies(nullptr, from, to));
  // Before the scene's frame buffer has a target: cleared.
  copy.Render(&parameter_);
  // The object exists before the scene has a target, so no copy is even tried, and the target
  // being drawn gets its depth cleared instead.
  EXPECT_TRUE(rs_.depth_copies.empty());
  ASSERT_EQ(rs_.clears.size(), 1u);
  EXPECT_EQ(rs_.clears[0].flags, kClearDepth);
  rs_.clears.clear();
  SmartPtr<RenderTexture> colour = TgTexture(64, 32);
  AttachmentSet set;
  set.Set(0, colour.Get(), -1);
  scene->Bind(&parameter_, set, false);
  scene->EndRender();
  ASSERT_NE(scene->GetRenderTarget(), nullptr);
  // The same object copies now, without being made again: it asks the frame buffer for its target
  // when it renders, not when it is constructed.
  copy.Render(&parameter_);
  ASSERT_EQ(rs_.depth_copies.size(), 1u);
  EXPECT_EQ(rs_.depth_copies[0].source, scene->GetRenderTarget());
  EXPECT_EQ(rs_.depth_copies[0].from_width, 64);
  EXPECT_TRUE(rs_.clears.empty());
  // The scene still has its target, but the back end now answers false, and the object must fall
  // back to the clear. Its depth of 1.0 is the far end of the usual range.
  rs_.copies_depth = false;
  copy.Render(&parameter_);
  ASSERT_EQ(rs_.clears.size(), 1u);
  EXPECT_EQ(rs_.clears[0].flags, kClearDepth);
  EXPECT_FLOAT_EQ(rs_.clears[0].depth, 1.0f);
}

TEST_F(RenderTargetsTest, ScissorObjectsOwnTheirRectangle) {
  ScissorRect rect;
  rect.x = 1;
  rect.width = 5;
  ScissorRenderObj* scissor = new ScissorRenderObj(&rect);
  ASSERT_NE(scissor->GetRect(), nullptr);
  EXPECT_EQ(scissor->GetRect()->width, 5);
  rect.width = 7;
  // The object accepts a new rectangle after construction, and null takes the rectangle away, so
  // users of GetRect() have to expect null.
  scissor->SetRect(&rect);
  EXPECT_EQ(scissor->GetRect()->width, 7);
  scissor->SetRect(nullptr);
  EXPECT_EQ(scissor->GetRect(), nullptr);
  scissor->Release();

  // Push and pop are separate objects that make one call each. Whoever queues the first has to
  // queue the second after the drawing, or the scissor stays on the state stack.
  PushScissorRenderObj* push = new PushScissorRenderObj(&rect);
  PopStateRenderObj* pop = new PopStateRenderObj();
  push->Render(&parameter_);
  pop->Render(&parameter_);
  EXPECT_EQ(rs_.pushes, std::vector<uint32_t>{kPushScissor});
  EXPECT_EQ(rs_.pops, 1);
  push->Release();
  pop->Release();
}

TEST_F(RenderTargetsTest, PassStateWritesTheRecordAndCopyMatrixMapsTheViewport) {
  SmartPtr<PassRecord> record = MakeSmart<PassRecord>();
  Viewport vp;
  vp.width = 64;
  vp.height = 32;
  PassStateRenderObj* state = new PassStateRenderObj(record.Get(), vp, static_cast<int32_t>(kScreenFormat));
  // Rendering the object is the step that copies the viewport and the format into the shared
  // record, where they can be read afterwards.
  state->Render(&parameter_);
  EXPECT_EQ(record->viewport.width, 64);
  EXPECT_EQ(record->format, static_cast<int32_t>(kScreenFormat));
  state->Release();

  float m[16];
  // The translation sits in elements 12 to 14. For 64x32 the scales are 2/64 = 0.03125 and 2/32 =
  // 0.0625, so x = 64 gives 64 * 0.03125 - 1 = 1 and y = 32 gives the same. Depth is 0.5 - 0.5 *
  // z, so z = 1 lands on 0.
  CopyTextureRenderObj::OrthoMatrix(64, 32, m);
  // (x, y) = (64, 32) goes to (1, 1); (0, 0) to (-1, -1); z 0 to 0.5.
  EXPECT_FLOAT_EQ(m[0] * 64 + m[12], 1.0f);
  EXPECT_FLOAT_EQ(m[5] * 32 + m[13], 1.0f);
  EXPECT_FLOAT_EQ(m[12], -1.0f);
  EXPECT_FLOAT_EQ(m[14], 0.5f);
  EXPECT_FLOAT_EQ(m[10], -0.5f);
}

// --- stage bases ----------------------------------------------------------------

class TgHookStage : public PipelineStage {
 public:
  // The two hooks write to one list, 1 for enable and 0 for disable, so a test sees their order as
  // well as their number.
  void OnEnable() override { calls.push_back(1); }
  void OnDisable() override { calls.push_back(0); }
  void Run() override { ++runs; }
  std::vector<int> calls;
  int runs = 0;
};

TEST(PipelineStageTest, EnableHooksRunOnlyOnChange) {
  SmartPtr<TgHookStage> stage = MakeSmart<TgHookStage>();
  EXPECT_FALSE(stage->IsEnabled());
  // A stage starts disabled, so this changes nothing. Of the four calls, the second and the fourth
  // are changes, which gives the log {1, 0}.
  stage->SetEnabled(false);
  stage->SetEnabled(true);
  stage->SetEnabled(true);
  stage->SetEnabled(false);
  EXPECT_EQ(stage->calls, (std::vector<int>{1, 0}));
  // The stage is disabled at this point and Run is still called: Execute does not look at the
  // enabled state, so that check is up to the caller.
  stage->Execute();
  EXPECT_EQ(stage->runs, 1);
  stage->SetId(1003);
  ASSERT_NE(stage->GetStageNode(), nullptr);
  // The id set on the stage is passed on to its node.
  EXPECT_EQ(stage->GetStageNode()->GetId(), 1003);
}

TEST(PipelineStageTest, SubmitNeedsARegistryAndKeepsOneReferenceInTheQueue) {
  SmartPtr<StageRegistry> registry = MakeSmart<StageRegistry>(false);
  SmartPtr<TgHookStage> stage = MakeSmart<TgHookStage>();
  // Starts with one reference, owned by this test, which has to release it whether or not the
  // stage takes the object.
  ViewportRenderObj* object = new ViewportRenderObj(Viewport());
  stage->Submit(object);  // no registry yet: dropped
  EXPECT_EQ(object->GetRefCount(), kRefCountBias);
  stage->SetRegistry(registry.Get());
  stage->Submit(object);
  // Submitted objects go into the queue at the registry's write index, so that is the one to look
  // in.
  const int32_t write = registry->GetWriteIndex();
  ASSERT_EQ(stage->GetStageNode()->GetQueueSize(write), 1u);
  EXPECT_EQ(object->GetRefCount(), kRefCountBias + 1);
  // From here the queue holds the last reference, and the object lives no longer than its entry
  // there.
  object->Release();
  // Destroying the stage clears its node's queues.
  stage.Reset();
}

// A render-to-target stage whose pass brackets one attachment set.
class TgTargetStage : public RenderToTargetStage {
 public:
  void RunPass() override {
    // This has to precede BeginTarget, which picks the viewport to queue. The fields alone are not
    // enough: SetExplicitViewport marks them as chosen by the pass, otherwise the size of the
    // textures is used.
    if (fill_viewport) {
      viewport_.width = 3;
      viewport_.height = 4;
      SetExplicitViewport(true);
    }
    BeginTarget(set);
    EndTarget(set);
  }
  AttachmentSet set;
  bool fill_viewport = false;
};

class TargetStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_ = MakeSmart<StageRegistry>(false);
    stage_ = MakeSmart<TgTargetStage>();
    // Needed before the first Execute, because a stage without a registry drops what it submits.
    stage_->SetRegistry(registry_.Get());
    screen_.x = 10;
    screen_.y = 20;
    screen_.width = 300;
    screen_.height = 200;
    frame_buffer_ = MakeSmart<RenderFrameBuffer>(false, 257, kKeepColor, 10);
    // The stage is given the addresses of these members rather than their values, so a test can
    // change clear_ afterwards and the next Execute sees it.
    stage_->SetSharedInputs(&clear_, &screen_, nullptr, &frame_buffer_, &quad_);
  }
  // Lists the queue that the stage has just filled, in submission order. The pointers are borrowed
  // from the entries and hold no references, so they must not be used after the queue is cleared.
  std::vector<RenderObj*> Queue() {
    std::vector<RenderObj*> out;
    for (const StageNode::Entry& e : stage_->GetStageNode()->GetQueue(registry_->GetWriteIndex())) {
      out.push_back(e.object.Get());
    }
    return out;
  }

  SmartPtr<StageRegistry> registry_;
  SmartPtr<TgTargetStage> stage_;
  ClearColorSlot clear_;
  Viewport screen_;
  FrameBufferSlot frame_buffer_;
  uint8_t quad_ = 1;
};

TEST_F(TargetStageTest, EmptySetDrawsIntoTheScreenRectangleWithScissor) {
  stage_->Execute();
  std::vector<RenderObj*> q = Queue();
  // Viewport, clear, scissor push and pop. With no textures in the set there is no target to begin
  // or end, and the scissor pair takes the place of those two objects.
  ASSERT_EQ(q.size(), 4u);
  ViewportRenderObj* vp = dynamic_cast<ViewportRenderObj*>(q[0]);
  ClearRenderObj* clear = dynamic_cast<ClearRenderObj*>(q[1]);
  PushScissorRenderObj* push = dynamic_cast<PushScissorRenderObj*>(q[2]);
  ASSERT_NE(vp, nullptr);
  ASSERT_NE(clear, nullptr);
  ASSERT_NE(push, nullptr);
  EXPECT_NE(dynamic_cast<PopStateRenderObj*>(q[3]), nullptr);
  EXPECT_EQ(vp->GetViewport().x, 10);
  EXPECT_EQ(vp->GetViewport().width, 300);
  EXPECT_EQ(clear->GetMask(), 7);
  // This is quad_ from the fixture, passed through for a clear on the screen; the clear of a
  // texture target in the next test gets 0 although quad_ is still 1.
  EXPECT_EQ(clear->GetQuad(), 1);
  // Empty clear-colour slot: opaque black.
  EXPECT_EQ(clear->GetColor(0).w, 1.0f);
  EXPECT_EQ(clear->GetColor(0).x, 0.0f);
  ASSERT_NE(push->GetRect(), nullptr);
  EXPECT_EQ(push->GetRect()->x, 10);
  EXPECT_EQ(push->GetRect()->y, 20);
  EXPECT_EQ(push->GetRect()->width, 300);
  EXPECT_EQ(push->GetRect()->height, 200);
}

TEST_F(TargetStageTest, TexturesBindTheOutputWithTheirOwnViewportUnlessThePassSetOne) {
  SmartPtr<RenderTexture> tex = TgTexture(64, 48);
  stage_->set.Set(0, tex.Get(), -1);
  clear_ = Vector4f{0.5f, 0.25f, 0.0f, 1.0f};
  // The order matters: the explicit viewport comes first, so the second round shows that it does
  // not carry over from one Execute to the next. The viewport goes from 3x4 back to the texture's
  // 64x48.
  for (bool fill : {true, false}) {
    SCOPED_TRACE(fill);
    // Empties the queue for the new round; without it the second round would find the four objects
    // of the first ahead of its own.
    stage_->GetStageNode()->BeginFrame(registry_->GetWriteIndex());
    stage_->fill_viewport = fill;
    stage_->Execute();
    std::vector<RenderObj*> q = Queue();
    ASSERT_EQ(q.size(), 4u);
    BeginTargetRenderObj* begin = dynamic_cast<BeginTargetRenderObj*>(q[0]);
    ViewportRenderObj* vp = dynamic_cast<ViewportRenderObj*>(q[1]);
    ClearRenderObj* clear = dynamic_cast<ClearRenderObj*>(q[2]);
    EndTargetRenderObj* end = dynamic_cast<EndTargetRenderObj*>(q[3]);
    ASSERT_TRUE(begin && vp && clear && end);
    EXPECT_EQ(begin->GetFrameBuffer(), frame_buffer_.Get());
    EXPECT_EQ(begin->GetPassTag(), 6);
    EXPECT_EQ(begin->GetAllowMultisample(), 1);
    EXPECT_EQ(begin->GetSet().Get(0), tex.Get());
    EXPECT_EQ(end->GetPassTag(), 6);
    EXPECT_EQ(vp->GetViewport().width, fill ? 3 : 64);
    EXPECT_EQ(vp->GetViewport().height, fill ? 4 : 48);
    EXPECT_EQ(clear->GetQuad(), 0);
    EXPECT_FLOAT_EQ(clear->GetColor(0).x, 0.5f);
    // Has an effect in the second round only: a pass that set no viewport must leave the flag off.
    EXPECT_FALSE(stage_->HasExplicitViewport() && !fill);
  }
}

TEST(RenderObjAllocatorTest, TrimFreesCachedBlocksUnlessKept) {
  SmartPtr<RenderObjAllocator> allocator = MakeSmart<RenderObjAllocator>(RenderObjAllocator::kPostEffectCapacity);
  for (int i = 0; i < 5; ++i) {
    void* block = malloc(16);
    // A false return means that the cache is full and the block is still the caller's to free. Of
    // the five blocks offered, four are taken and the fifth is freed here.
    if (!allocator->CacheBlock(block)) free(block);
  }
  EXPECT_EQ(allocator->GetBlockCount(), 4);
  allocator->AddToCounter(3);
  allocator->SetKeep(true);
  // While keep is set, Trim does nothing: it returns 0 and leaves both the blocks and the counter
  // for later.
  EXPECT_EQ(allocator->Trim(), 0);
  EXPECT_EQ(allocator->GetBlockCount(), 4);
  allocator->SetKeep(false);
  // The result is the counter, 3, and not the number of freed blocks, which is 4. The same call
  // resets the counter and empties the cache.
  EXPECT_EQ(allocator->Trim(), 3);
  EXPECT_EQ(allocator->GetBlockCount(), 0);
  EXPECT_EQ(allocator->GetCounter(), 0);
}

}  // namespace
}  // namespace vitrel

namespace vitrel {
namespace {

// A custom pass that records what its stage forwards.
class TgPass : public CustomPass {
 public:
  explicit TgPass(int32_t kind) : CustomPass(4001) { SetKind(kind); }
  void OnEnable() override { log.push_back("enable"); }
  void OnDisable() override { log.push_back("disable"); }
  bool Update() override {
    log.push_back("update");
    return true;
  }
  // The two pointers are of different depth: input_slot is the address of a slot and has to be
  // read through, while output is already the target itself. The stage gets both as slot addresses
  // in SetLinks and resolves just the output before the call.
  void Process(void* input_slot, void* output, void* frame_arguments) override {
    log.push_back("process");
    input = *static_cast<void**>(input_slot);
    this->output = output;
    (void)frame_arguments;
    // Looks up key 7 in the output map that the stage received through SetLinks, which shows that
    // the map reaches the pass before Process runs.
    map_entry = FindStageOutput(7);
  }
  std::vector<std::string> log;
  void* input = nullptr;
  void* output = nullptr;
  void* map_entry = nullptr;
};

TEST(DelegatingStageTest, ForwardsHooksAndRunsUpdateOrProcessByKind) {
  int in_value = 0;
  int out_value = 0;
  int mapped = 0;
  std::unordered_map<uint32_t, void*> outputs{{7u, &mapped}};
  for (int32_t kind : {CustomPass::kKindUpdate, CustomPass::kKindTarget}) {
    SCOPED_TRACE(kind);
    // The test keeps its own reference to the pass, so the log can be read after the stage has
    // been run and disabled.
    SmartPtr<TgPass> pass = SmartPtr<TgPass>::Adopt(new TgPass(kind));
    DelegatingStage stage(pass.Get());
    stage.SetEnabled(true);
    void* input = &in_value;
    void* output = &out_value;
    // Passes addresses of locals, which have to stay alive and in place until Execute has run,
    // since the input is read through its slot only inside Process.
    stage.SetLinks(&input, &output, &outputs);
    stage.Execute();
    stage.SetEnabled(false);
    // The kind chooses one of the two calls: an update pass gets no Process, and a target pass
    // gets no Update. The enable and disable hooks are forwarded for both.
    if (kind == CustomPass::kKindUpdate) {
      EXPECT_EQ(pass->log, (std::vector<std::string>{"enable", "update", "disable"}));
    } else {
      EXPECT_EQ(pass->log, (std::vector<std::string>{"enable", "process", "disable"}));
      EXPECT_EQ(pass->input, &in_value);
      EXPECT_EQ(pass->output, &out_value);
      EXPECT_EQ(pass->map_entry, &mapped);
    }
    EXPECT_EQ(stage.GetData(), &outputs);
  }
}

}  // namespace
}  // namespace vitrel
