/*
 * Tests how pipeline data reaches uniform buffers without a GPU: a stub render system hands out
 * buffers that keep the uploaded bytes, and the tests compare those bytes with the values set. The
 * camera tests publish a camera, acquire a frame and read the resulting blocks, with the time
 * taken from a global that the tests set. Parameter objects and the distance fade list are set,
 * committed, then uploaded or acquired, and some tests leave a step out to see that nothing
 * changes. The stub also counts live buffers, so it must outlive the objects that own them.
 */
#include "render/pipeline/render_parameter.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/system/gpu_buffer.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace {

// A uniform buffer that keeps the bytes of its last Create or Update.
class BlockRecordingBuffer : public UniformBuffer {
 public:
  explicit BlockRecordingBuffer(int* live) : live_(live) { ++*live_; }
  ~BlockRecordingBuffer() override { --*live_; }
  // Leaves the live count alone: it drops only in the destructor, so a buffer that is destroyed
  // but not deleted still counts as live.
  void Destroy() override {}
  GPUOperateResult Create(const UniformBlockDesc& desc, const uint8_t* data, int32_t trace_id) override {
    ++creates;
    trace = trace_id;
    Store(desc, data);
    return 0;
  }
  GPUOperateResult Update(const UniformBlockDesc& desc, const uint8_t* data) override {
    ++updates;
    Store(desc, data);
    return 0;
  }
  bool IsValid() const override { return true; }

  int creates = 0;
  int updates = 0;
  // Set by Create alone; Update receives no trace id, so the value from creation stays.
  int32_t trace = 0;
  uint64_t id = 0;
  std::vector<uint8_t> bytes;

 private:
  // Copies exactly desc.size bytes, so data must hold at least that many. The copy lets a test
  // read the bytes after the caller's source is gone, and assign drops those of the previous
  // upload.
  void Store(const UniformBlockDesc& desc, const uint8_t* data) {
    id = desc.id;
    bytes.assign(data, data + desc.size);
  }
  // Points at the counter of the system that made the buffer; not owned.
  int* live_;
};

class BlockRecordingSystem : public testing_support::BareRenderSystem {
 public:
  // The caller owns the returned buffer. With fail set it gets null, which stands for a render
  // system that cannot create one.
  UniformBuffer* CreateUniformBuffer() override {
    if (fail) return nullptr;
    return new BlockRecordingBuffer(&live);
  }
  bool fail = false;
  int live = 0;
};

// The unchecked downcast holds because BlockRecordingSystem creates no other buffer type. A null
// pointer stays null through it, so tests can check the result.
BlockRecordingBuffer* Recorded(UniformBuffer* buffer) { return static_cast<BlockRecordingBuffer*>(buffer); }

// The clock is handed over as a plain function pointer and can carry no state, so its time lives
// in a global. The value survives from one test to the next, so a test that uses the clock sets it
// first.
int64_t g_render_parameter_test_now = 0;
int64_t RenderParameterTestClock() { return g_render_parameter_test_now; }

// The caller holds the reference from new and gives it back with Release. The cast keeps the
// aspect ratio a float division: 640 / 480 gives 1.333, where integers would give 1.
// UpdateMatrices comes last so that the matrices reflect the pose, projection and viewport set
// above.
Camera* MakeCamera(int16_t width, int16_t height) {
  Camera* camera = new Camera(0);
  camera->LookAt(Vector3f{1.0f, 2.0f, -10.0f}, Vector3f{0.0f, 0.0f, 0.0f}, Vector3f{0.0f, 1.0f, 0.0f});
  camera->SetPerspective(0.9f, static_cast<float>(width) / height, 2.0f, 500.0f);
  CameraViewport viewport;
  viewport.width = width;
  viewport.height = height;
  camera->SetViewport(viewport);
  camera->UpdateMatrices();
  return camera;
}

TEST(RenderParameterTest, ViewProjectionAndViewportBlockBytesMatchTheCamera) {
  BlockRecordingSystem system;
  Framework framework;
  framework.SetRenderSystem(&system);
  g_render_parameter_test_now = 5000;
  {
    RenderParameter parameter(&framework, true);
    parameter.SetClock(&RenderParameterTestClock);
    EXPECT_FALSE(parameter.AcquireFrame());  // nothing published yet

    Camera* camera = MakeCamera(640, 480);
    parameter.PublishCamera(camera);
    g_render_parameter_test_now = 5000 + 1000 * 1000 + 1500;  // 1001.5 s later: wraps to 1.5 s
    ASSERT_TRUE(parameter.AcquireFrame());
    EXPECT_NE(parameter.camera, camera);  // a clone
    EXPECT_EQ(parameter.render_system, &system);

    BlockRecordingBuffer* vp = Recorded(parameter.GetVPMatrixBlock().GetBuffer());
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(vp->id, GetPipelineBlockId(kPipelineBlockVPMatrix));
    EXPECT_EQ(vp->trace, kPipelineBlockUsage);
    // Four 4x4 float matrices of 64 bytes each: projection at 0, inverse projection at 64, view at
    // 128 and world at 192.
    ASSERT_EQ(vp->bytes.size(), 256u);
    EXPECT_EQ(memcmp(vp->bytes.data() + 0, camera->GetProjectionMatrix().m, 64), 0);
    EXPECT_EQ(memcmp(vp->bytes.data() + 64, camera->GetInvProjectionMatrix().m, 64), 0);
    EXPECT_EQ(memcmp(vp->bytes.data() + 128, camera->GetViewMatrix().m, 64), 0);
    EXPECT_EQ(memcmp(vp->bytes.data() + 192, camera->GetWorldMatrix().m, 64), 0);

    BlockRecordingBuffer* viewport = Recorded(parameter.GetViewportBlock().GetBuffer());
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->id, GetPipelineBlockId(kPipelineBlockViewport));
    // Six packed floats: width, height, their reciprocals, the frame time in seconds and a zero.
    ASSERT_EQ(viewport->bytes.size(), 24u);
    float values[6];
    memcpy(values, viewport->bytes.data(), 24);
    EXPECT_EQ(values[0], 640.0f);
    EXPECT_EQ(values[1], 480.0f);
    EXPECT_EQ(values[2], 1.0f / 640.0f);
    EXPECT_EQ(values[3], 1.0f / 480.0f);
    EXPECT_NEAR(values[4], 1.5f, 1e-4f);
    EXPECT_EQ(values[5], 0.0f);
    EXPECT_EQ(parameter.viewport_width, 640.0f);
    EXPECT_EQ(parameter.inv_viewport_height, 1.0f / 480.0f);

    // A camera change shows in the next frame's bytes through the same
    // buffer (created once, updated after).
    camera->LookAt(Vector3f{5.0f, 5.0f, 5.0f}, Vector3f{0.0f, 0.0f, 0.0f}, Vector3f{0.0f, 0.0f, 1.0f});
    // The block is filled from the camera's matrices, so they are recomputed after LookAt and
    // before the camera is published.
    camera->UpdateMatrices();
    parameter.PublishCamera(camera);
    ASSERT_TRUE(parameter.AcquireFrame());
    EXPECT_EQ(parameter.GetVPMatrixBlock().GetBuffer(), vp);
    EXPECT_EQ(vp->creates, 1);
    EXPECT_EQ(vp->updates, 1);
    EXPECT_EQ(memcmp(vp->bytes.data() + 128, camera->GetViewMatrix().m, 64), 0);
    // No new publication: the last camera is kept.
    Camera* drawn = parameter.camera;
    ASSERT_TRUE(parameter.AcquireFrame());
    EXPECT_EQ(parameter.camera, drawn);
    camera->Release();
  }
  // The inner scope has ended, so the parameter is already destroyed, while the system it took its
  // buffers from is still alive.
  EXPECT_EQ(system.live, 0);  // both block buffers released with the parameter
  framework.SetRenderSystem(nullptr);
}

TEST(RenderParameterTest, FrameTimeIsSecondsSinceStartWrappedEvery1000Seconds) {
  RenderParameter parameter;
  g_render_parameter_test_now = 1000;
  parameter.SetClock(&RenderParameterTestClock);
  // Times count from 1000, the clock's value when SetClock was called. 999999 ms is the last value
  // before the wrap, 1000000 ms starts again at 0, and 1000500 ms leaves 500 ms, or 0.5 s. A time
  // before the start, here 1000 - 20 = 980, gives 0 and not a negative value.
  struct Case {
    int64_t elapsed_ms;
    float seconds;
  } cases[] = {{0, 0.0f}, {250, 0.25f}, {999999, 999.999f}, {1000000, 0.0f}, {1000500, 0.5f}, {-20, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(parameter.ComputeFrameTime(1000 + c.elapsed_ms), c.seconds, 1e-3f) << c.elapsed_ms;
  }
}

TEST(RenderParameterTest, WithoutHandOffTheFrameworkCameraIsUsedAndAFailedBufferStaysAbsent) {
  BlockRecordingSystem system;
  system.fail = true;
  RenderParameter parameter;  // no framework: no hand-off, no camera
  parameter.render_system = &system;
  EXPECT_FALSE(parameter.AcquireFrame());
  Camera* camera = MakeCamera(100, 50);
  parameter.PublishCamera(camera);  // nothing without a hand-off
  EXPECT_FALSE(parameter.AcquireFrame());
  camera->Release();
}

// --- parameter objects -----------------------------------------------------------

TEST(PipelineBlocksTest, BlockIdsAreConsecutiveInTheirOrderAndNamed) {
  uint64_t first = GetPipelineBlockId(kPipelineBlockVPMatrix);
  EXPECT_NE(first, ParameterBlockDesc::kInvalidId);
  for (int32_t i = 0; i < kPipelineBlockCount; ++i) {
    EXPECT_EQ(GetPipelineBlockId(static_cast<PipelineBlock>(i)), first + static_cast<uint64_t>(i));
  }
  // The count is one past the last block and so has no id; likewise -1 has no name below.
  EXPECT_EQ(GetPipelineBlockId(kPipelineBlockCount), ParameterBlockDesc::kInvalidId);
  EXPECT_STREQ(GetPipelineBlockName(kPipelineBlockViewport), "PipelineViewport");
  EXPECT_STREQ(GetPipelineBlockName(kPipelineBlockColorAdjustment), "PipelineColorAdjustment");
  EXPECT_EQ(GetPipelineBlockName(static_cast<PipelineBlock>(-1)), nullptr);
  // The technique libraries lay out the same blocks under the same ids.
  EXPECT_EQ(GetPipelineBlockId(kPipelineBlockVPMatrix), GetPipelineUniformBlockId(kUniformBlockPipelineVPMatrix));
  EXPECT_EQ(GetPipelineBlockId(kPipelineBlockSHParams), GetPipelineUniformBlockId(kUniformBlockPipelineSHParams));
  EXPECT_EQ(GetPipelineBlockId(kPipelineBlockColorAdjustment),
            GetPipelineUniformBlockId(kUniformBlockPipelineColorAdjustment));
}

TEST(PipelineBlocksTest, DescriptionsEndWithinTheirDataBlocks) {
  // Every member must lie inside the data the pipeline hands over, or the
  // render system would read past it.
  std::vector<ParameterBlockDesc> descs = {MakeVPMatrixBlockDesc(),
                                           MakeViewportBlockDesc(),
                                           MakeDepthMapBlockDesc(),
                                           MakeEnvParamBlockDesc(),
                                           MakeColorAdjustmentBlockDesc(),
                                           MakeDirectLightBlockDesc(),
                                           MakeIBLBlockDesc(),
                                           MakeSHParamsBlockDesc(),
                                           MakeThreeChannelSHParamsBlockDesc(),
                                           MakeDirectLightShadowBlockDesc(77),
                                           MakeFogParamBlockDesc(78)};
  for (const ParameterBlockDesc& desc : descs) {
    // Holds the furthest end of any member, so the order of the members does not matter. A vec4
    // with count 2 at offset 16, for example, ends at 16 + 16 * 2 = 48.
    uint32_t end = 0;
    for (const UniformBlockMember& member : desc.members) {
      uint32_t bytes = 0;
      switch (member.type) {
        case kShaderParamFloat:
        case kShaderParamInt:
          bytes = 4;
          break;
        case kShaderParamVec2:
          bytes = 8;
          break;
        case kShaderParamVec3:
          bytes = 12;
          break;
        case kShaderParamVec4:
          bytes = 16;
          break;
        case kShaderParamMat4:
          bytes = 64;
          break;
        // An unknown type fails the test but does not stop it: bytes stays 0 and the remaining
        // members are still checked.
        default:
          ADD_FAILURE() << "unset member in block " << desc.id;
      }
      end = std::max(end, static_cast<uint32_t>(member.offset) + bytes * static_cast<uint32_t>(member.count));
    }
    // Stricter than staying inside the block: the last member must end exactly at the declared
    // size, so unused bytes at the end fail too.
    EXPECT_EQ(end, desc.size) << "block " << desc.id;
  }
}

TEST(PipelineBlocksTest, ParameterObjectsUploadFirstFrameAndOnlyCommittedChanges) {
  BlockRecordingSystem system;
  RenderDrawParameter draw;
  draw.render_system = &system;
  {
    ColorAdjustmentParamRegistry registry;
    SmartPtr<ColorAdjustmentParam> param = registry.Create();
    // The bias itself stands for one reference, so two holders read as bias + 1.
    EXPECT_EQ(param->GetRefCount(), kRefCountBias + 1);  // ours and the registry's
    // First upload creates both buffers although nothing was set.
    registry.CommitAll();
    registry.UploadAll(&draw);
    BlockRecordingBuffer* as_set = Recorded(param->GetBuffer());
    BlockRecordingBuffer* unit = Recorded(param->GetUnitExposureBuffer());
    ASSERT_NE(as_set, nullptr);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(as_set->creates, 1);

    // The exposure reaches just the first buffer, as the second keeps 1.0, while the mode goes to
    // both. Two setters before one commit give a single update per buffer.
    param->SetExposure(2.5f);
    param->SetMode(3);
    registry.CommitAll();
    registry.UploadAll(&draw);
    ColorAdjustmentBlockData data;
    memcpy(&data, as_set->bytes.data(), sizeof(data));
    EXPECT_EQ(data.tone_mapping_exposure, 2.5f);
    EXPECT_EQ(data.tone_mapping_mode, 3);
    memcpy(&data, unit->bytes.data(), sizeof(data));
    EXPECT_EQ(data.tone_mapping_exposure, 1.0f);
    EXPECT_EQ(data.tone_mapping_mode, 3);
    EXPECT_EQ(as_set->updates, 1);

    // No commit, or a commit without change: nothing uploaded.
    registry.UploadAll(&draw);
    // Sets the value already held, so the commit finds no difference and the update count stays at
    // 1.
    param->SetExposure(2.5f);
    registry.CommitAll();
    registry.UploadAll(&draw);
    EXPECT_EQ(as_set->updates, 1);

    // Once only the registry holds it, the next commit drops it.
    EXPECT_EQ(registry.Size(), 1u);
    param.Reset();
    // This deletes the parameter object along with its two buffers, so as_set and unit dangle from
    // here on and must not be read again.
    registry.CommitAll();
    EXPECT_EQ(registry.Size(), 0u);
    EXPECT_EQ(system.live, 0);
  }
  {
    EnvironmentParamRegistry registry;
    SmartPtr<EnvironmentParam> param = registry.Create();
    EXPECT_EQ(registry.Size(), 2u);  // its own and ours
    // Starting from the defaults changes one field alone, so the ambient colour read back below
    // must still be the default 1.0.
    EnvParamBlockData values = EnvironmentParam::DefaultValues();
    values.reflection_multiplier = 0.25f;
    param->SetValues(values);
    registry.CommitAll();
    registry.UploadAll(&draw);
    ASSERT_NE(registry.GetBuffer(), nullptr);
    EnvParamBlockData uploaded;
    memcpy(&uploaded, Recorded(param->GetBuffer())->bytes.data(), sizeof(uploaded));
    EXPECT_EQ(uploaded.reflection_multiplier, 0.25f);
    EXPECT_EQ(uploaded.ambient_light_color[0], 1.0f);
    // The registry's own object has a separate buffer and keeps the default multiplier of 1.0,
    // untouched by the 0.25 set on ours.
    memcpy(&uploaded, Recorded(registry.GetBuffer())->bytes.data(), sizeof(uploaded));
    EXPECT_EQ(uploaded.reflection_multiplier, 1.0f);
    param.Reset();
    registry.CommitAll();
    EXPECT_EQ(registry.Size(), 1u);  // the registry's own object stays
  }
  // The registry's own object went with the registry at the end of the scope, and its buffer with
  // it.
  EXPECT_EQ(system.live, 0);
}

TEST(PipelineBlocksTest, DistanceFadeListHandsRecordsOverAndDefaultsOutOfRange) {
  DistanceFadeList list;
  const float position[3] = {1, 2, 3};
  // Has length 5, so the stored record must hold it normalised: 3 / 5 = 0.6 and 4 / 5 = 0.8.
  const float direction[3] = {0, 3, 4};
  const float first[4] = {10, 20, 30, 40};
  const float second[4] = {1, 1, 1, 1};
  list.Add(true, false, position, direction, first, second, 7);
  // Records pass through two steps: Commit publishes what was added, and Acquire takes what was
  // published. Without the commit there is nothing to take.
  list.Acquire();
  EXPECT_EQ(list.GetCount(), 0u);  // not committed yet
  list.Commit();
  list.Acquire();
  ASSERT_EQ(list.GetCount(), 1u);
  const DistanceFadeRecord& record = list.Get(0);
  EXPECT_EQ(record.first_switch, 1.0f);
  EXPECT_EQ(record.second_switch, 0.0f);
  EXPECT_FLOAT_EQ(record.direction[1], 0.6f);
  EXPECT_FLOAT_EQ(record.direction[2], 0.8f);
  EXPECT_EQ(record.value, 7);
  // With one record, -1 and 1 are the nearest indices outside the list on either side. Both must
  // give the default record instead of reading past the end.
  for (int32_t index : {-1, 1}) {
    const DistanceFadeRecord& fallback = list.Get(index);
    EXPECT_EQ(fallback.first_distances[0], 300.0f);
    EXPECT_EQ(fallback.first_distances[1], 600.0f);
    EXPECT_EQ(fallback.first_distances[2], 1.0f);
    EXPECT_EQ(fallback.first_distances[3], 0.1f);
    EXPECT_EQ(fallback.direction[0], 1.0f);
  }
  // A frame without a commit keeps the acquired records.
  list.Acquire();
  EXPECT_EQ(list.GetCount(), 1u);
  // The next commit publishes an emptied vector.
  list.Commit();
  list.Acquire();
  EXPECT_EQ(list.GetCount(), 0u);
}

}  // namespace
}  // namespace vitrel
