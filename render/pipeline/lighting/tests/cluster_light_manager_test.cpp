// The clustered light manager on Mesa: the compute and the CPU culls give the
// same cluster lists as sets, both keep a full cluster at 20 lights, and
// the manager's buffers, change detection, shrink delay and on/off cycle.
#include "render/pipeline/lighting/cluster_light_manager.h"

#include <GLES3/gl31.h>
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "render/gles/gl_buffer.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/render_parameter.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"

namespace vitrel {
namespace {

struct ClLight {
  float x, y, z, range;
  int32_t kind;
};

// A light given in view space, its record updated and handed to the render
// side as the frame context does.
SmartPtr<LightObj> ClMakeLight(const ClLight& l) {
  SmartPtr<LightObj> light = SmartPtr<LightObj>::Adopt(new LightObj(l.kind));
  light->SetViewSpace(1);
  light->SetWorldPosition(l.x, l.y, l.z);
  light->SetRange(l.range);
  light->SetVisible(1);
  light->UpdateRecordWithCamera(nullptr);
  light->PublishRecord();
  light->AcquireRecord(nullptr);
  return light;
}

// Lights spread over the default camera's frustum (fov pi/4, aspect 2,
// +z forward), from a fixed seed.
std::vector<ClLight> ClScatter(int n, uint32_t seed) {
  std::vector<ClLight> out;
  uint32_t s = seed;
  auto next = [&s]() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
  };
  const float t = tanf(Mathf::kPi / 8);
  for (int i = 0; i < n; ++i) {
    const float z = 20.0f + 180.0f * next();
    const float x = (2.0f * next() - 1.0f) * t * 2.0f * z;
    const float y = (2.0f * next() - 1.0f) * t * z;
    out.push_back({x, y, z, 5.0f + 35.0f * next(), (i & 1) != 0 ? kLightSpot : kLightPoint});
  }
  return out;
}

class ClusterLightManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, 8, &rs_));
    ASSERT_TRUE(rs_->GetRenderManager()->AddTechniqueLibrary(MakeSmart<BuiltinTechniqueLibrary>().Get()));
    parameter_.render_system = rs_.Get();
    camera_.LookAt(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    camera_.UpdateMatrices();
  }
  void TearDown() override {
    rs_->Destroy();
    rs_.Reset();
  }

  // One logic frame and one render frame of `m`.
  void Frame(ClusterLightManager* m, const std::vector<SmartPtr<LightObj>>& lights, bool changed, bool enabled,
             RenderParameter* parameter = nullptr) {
    m->ClearLights();
    if (enabled) m->SetLights(lights);
    m->SetFrameFromCamera(&camera_, changed, enabled);
    m->Publish();
    m->Prepare(parameter != nullptr ? parameter : &parameter_);
  }

  std::vector<int32_t> ReadIndexBuffer(StorageBuffer* buffer, size_t count) {
    std::vector<int32_t> out(count, 0x7EEEEEEE);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, static_cast<OGLStorageBuffer*>(buffer)->GetGLName());
    const void* p = glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(count * 4), GL_MAP_READ_BIT);
    EXPECT_NE(p, nullptr);
    if (p != nullptr) memcpy(out.data(), p, count * 4);
    glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return out;
  }

  // The CPU cull's list (the index data) of `m`.
  static std::vector<int32_t> CpuIndex(const ClusterLightManager& m) {
    const ClusterBufferData* d = m.GetIndexData();
    const int32_t* p = reinterpret_cast<const int32_t*>(d->Data());
    return std::vector<int32_t>(p, p + kClusterLightsPerCluster * kClusterCount);
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderParameter parameter_;
  Camera camera_;
};

// Entries of cluster c up to the first -1; `terminated` tells whether one
// came. A number after a -1 fails the test.
std::vector<int32_t> ClList(const std::vector<int32_t>& all, int c, bool* terminated) {
  std::vector<int32_t> list;
  *terminated = false;
  for (int k = 0; k < kClusterLightsPerCluster; ++k) {
    const int32_t v = all[static_cast<size_t>(c) * kClusterLightsPerCluster + k];
    if (v == kClusterNoLight) {
      *terminated = true;
    } else {
      EXPECT_FALSE(*terminated) << "cluster " << c << " has a light after its end";
      list.push_back(v);
    }
  }
  return list;
}

TEST_F(ClusterLightManagerTest, ComputeAndCpuCullsAgreeAsSets) {
  if (egl_.es_minor_version() < 1) GTEST_SKIP() << "no compute on this context";
  // 16 and 128 lights are the first ones of the 130.
  const std::vector<ClLight> spec = ClScatter(130, 7u);
  std::vector<SmartPtr<LightObj>> all_lights;
  for (const ClLight& l : spec) all_lights.push_back(ClMakeLight(l));
  // Every cluster's whole set of lights, from CPU culls of 20 lights at a
  // time (a cluster cannot overflow then; no render system: the lists are
  // computed, nothing is uploaded).
  std::vector<std::vector<int32_t>> whole(kClusterCount);
  {
    RenderParameter no_gpu;
    ClusterLightManager chunked;
    chunked.SetComputeCulling(false);
    for (size_t first = 0; first < all_lights.size(); first += kClusterLightsPerCluster) {
      const size_t last = std::min(all_lights.size(), first + kClusterLightsPerCluster);
      Frame(&chunked, std::vector<SmartPtr<LightObj>>(all_lights.begin() + first, all_lights.begin() + last), true,
            true, &no_gpu);
      const std::vector<int32_t> lists = CpuIndex(chunked);
      for (int c = 0; c < kClusterCount; ++c) {
        bool end = false;
        for (int32_t v : ClList(lists, c, &end)) whole[c].push_back(static_cast<int32_t>(first) + v);
      }
    }
  }
  for (int n : {16, 128, 130}) {
    SCOPED_TRACE("lights " + std::to_string(n));
    const std::vector<SmartPtr<LightObj>> lights(all_lights.begin(), all_lights.begin() + n);
    std::vector<std::vector<int32_t>> members(kClusterCount);
    for (int c = 0; c < kClusterCount; ++c) {
      for (int32_t v : whole[c]) {
        if (v < n) members[c].push_back(v);
      }
    }

    ClusterLightManager gpu;
    Frame(&gpu, lights, true, true);
    ASSERT_NE(gpu.GetIndexBuffer(), nullptr);
    EXPECT_EQ(gpu.GetIndexData(), nullptr) << "compute culling keeps no CPU copy";
    const std::vector<int32_t> gpu_all =
        ReadIndexBuffer(gpu.GetIndexBuffer(), static_cast<size_t>(kClusterLightsPerCluster) * kClusterCount);

    ClusterLightManager cpu;
    cpu.SetComputeCulling(false);
    Frame(&cpu, lights, true, true);
    ASSERT_NE(cpu.GetIndexData(), nullptr);
    const std::vector<int32_t> cpu_all = CpuIndex(cpu);

    int full = 0;
    int touched = 0;
    for (int c = 0; c < kClusterCount; ++c) {
      const std::vector<int32_t>& want = members[c];
      bool gpu_end = false;
      bool cpu_end = false;
      std::vector<int32_t> g = ClList(gpu_all, c, &gpu_end);
      const std::vector<int32_t> k = ClList(cpu_all, c, &cpu_end);
      std::sort(g.begin(), g.end());
      if (!want.empty()) ++touched;
      if (want.size() < static_cast<size_t>(kClusterLightsPerCluster)) {
        ASSERT_EQ(g, want) << "cluster " << c;
        ASSERT_EQ(k, want) << "cluster " << c;
        ASSERT_TRUE(gpu_end && cpu_end) << "cluster " << c;
        continue;
      }
      // A full cluster: 20 numbers, no -1; the CPU keeps the first 20 in
      // light-buffer order, the GPU 20 distinct ones of the cluster's.
      ++full;
      ASSERT_EQ(k, std::vector<int32_t>(want.begin(), want.begin() + kClusterLightsPerCluster)) << "cluster " << c;
      ASSERT_EQ(g.size(), static_cast<size_t>(kClusterLightsPerCluster)) << "cluster " << c;
      ASSERT_EQ(std::set<int32_t>(g.begin(), g.end()).size(), g.size()) << "cluster " << c;
      for (int32_t v : g) {
        ASSERT_TRUE(std::binary_search(want.begin(), want.end(), v)) << "cluster " << c;
      }
    }
    EXPECT_GT(touched, 100);
    if (n >= 128) {
      EXPECT_GT(full, 0) << "the fixture should fill some cluster";
    }
  }
}

// Directional, hidden and removed lights stay out of the light buffer and
// so out of every cluster, on both paths.
TEST_F(ClusterLightManagerTest, OnlyVisibleActivePointAndSpotLightsAreListed) {
  SmartPtr<LightObj> point = ClMakeLight({0, 0, 50, 10, kLightPoint});
  SmartPtr<LightObj> hidden = ClMakeLight({0, 0, 50, 10, kLightPoint});
  hidden->SetState(kLightHidden);
  SmartPtr<LightObj> removed = ClMakeLight({0, 0, 50, 10, kLightSpot});
  removed->SetState(kLightRemoved);
  SmartPtr<LightObj> unseen = ClMakeLight({0, 0, 50, 10, kLightSpot});
  unseen->SetVisible(0);
  SmartPtr<LightObj> sun = SmartPtr<LightObj>::Adopt(new DirectionalLightObj(false));
  sun->SetVisible(1);
  SmartPtr<LightObj> spot = ClMakeLight({0, 0, 60, 10, kLightSpot});
  for (bool compute : {false, true}) {
    if (compute && egl_.es_minor_version() < 1) continue;
    SCOPED_TRACE(compute ? "compute" : "cpu");
    ClusterLightManager m;
    m.SetComputeCulling(compute);
    Frame(&m, {point, hidden, sun, removed, unseen, spot}, true, true);
    ASSERT_EQ(m.GetLightCount(), 2);
    ASSERT_EQ(m.GetRenderLights().size(), 2u);
    EXPECT_EQ(m.GetRenderLights()[0].Get(), point.Get());
    EXPECT_EQ(m.GetRenderLights()[1].Get(), spot.Get());
    const std::vector<int32_t> all =
        compute ? ReadIndexBuffer(m.GetIndexBuffer(), static_cast<size_t>(kClusterLightsPerCluster) * kClusterCount)
                : CpuIndex(m);
    std::set<int32_t> seen;
    for (int32_t v : all) seen.insert(v);
    EXPECT_EQ(seen, (std::set<int32_t>{kClusterNoLight, 0, 1}));
  }
}

// No lights: one element of light data, light count 0, all three buffers
// made, every cluster empty; then the lights go away after a frame with
// lights, and no stale record stays listed.
TEST_F(ClusterLightManagerTest, WithoutLightsEveryClusterIsEmpty) {
  ClusterLightManager m;
  m.SetComputeCulling(false);
  Frame(&m, {}, false, true);
  ASSERT_NE(m.GetLightData(), nullptr);
  EXPECT_EQ(m.GetLightData()->Capacity(), 1);
  EXPECT_EQ(m.GetLightData()->AllocatedBytes(), 96);
  EXPECT_EQ(m.GetLightCount(), 0);
  EXPECT_NE(m.GetLightBuffer(), nullptr);
  EXPECT_NE(m.GetParameterBuffer(), nullptr);
  ASSERT_NE(m.GetIndexBuffer(), nullptr);
  EXPECT_EQ(static_cast<OGLStorageBuffer*>(m.GetIndexBuffer())->GetAccountedSize(), 800016);
  for (int32_t v : CpuIndex(m)) ASSERT_EQ(v, kClusterNoLight);

  SmartPtr<LightObj> light = ClMakeLight({0, 0, 50, 10, kLightPoint});
  Frame(&m, {light}, true, true);
  std::vector<int32_t> all = CpuIndex(m);
  EXPECT_NE(std::find(all.begin(), all.end(), 0), all.end());
  Frame(&m, {}, true, true);
  EXPECT_EQ(m.GetLightCount(), 0);
  all = CpuIndex(m);
  EXPECT_EQ(std::find(all.begin(), all.end(), 0), all.end()) << "the gone light is still listed";
}

// The 88-byte parameter block and the depth slices, far to near.
TEST_F(ClusterLightManagerTest, ParameterBlockCarriesGridSlicesAndProjection) {
  camera_.SetPerspective(Mathf::kPi / 3, 1.5f, 2.0f, 500.5f);
  camera_.SetProjectionCenter(0.25f, 0.75f);
  ClusterLightManager m;
  m.SetComputeCulling(false);
  Frame(&m, {ClMakeLight({0, 0, 50, 10, kLightPoint}), ClMakeLight({5, 0, 50, 10, kLightPoint})}, true, true);
  const uint8_t* p = m.GetParameterData()->Data();
  int32_t ints[3];
  memcpy(ints, p + kClusterParamGrid, sizeof ints);
  EXPECT_EQ(ints[0], 100);
  EXPECT_EQ(ints[1], 100);
  EXPECT_EQ(ints[2], 1);
  float slices[2];
  memcpy(slices, p + kClusterParamSlices, sizeof slices);
  EXPECT_FLOAT_EQ(slices[0], 500.5f);
  EXPECT_FLOAT_EQ(slices[1], 2.5f);  // far - trunc(far - near)
  int32_t counts[2];
  memcpy(counts, p + kClusterParamMaxLights, sizeof counts);
  EXPECT_EQ(counts[0], 20);
  EXPECT_EQ(counts[1], 2);
  float f[4];
  memcpy(f, p + kClusterParamTanHalfFov, sizeof f);
  EXPECT_NEAR(f[0], tanf(Mathf::kPi / 6), 1e-6);
  EXPECT_NEAR(f[1], tanf(Mathf::kPi / 6) * 1.5f, 1e-6);
  EXPECT_EQ(f[2], 2.0f);
  EXPECT_EQ(f[3], 500.5f);
  float centre[2];
  memcpy(centre, p + kClusterParamCentre, sizeof centre);
  EXPECT_EQ(centre[0], 0.25f);
  EXPECT_EQ(centre[1], 0.75f);
  EXPECT_EQ(m.GetClusterPlanes().size(), static_cast<size_t>(kClusterCount) * kClusterRecordFloats);
}

// A camera turn re-uploads the lights and culls again; a frame with nothing
// changed leaves the lists as they are.
TEST_F(ClusterLightManagerTest, ViewChangesCullAgainAndQuietFramesDoNot) {
  ClusterLightManager m;
  m.SetComputeCulling(false);
  SmartPtr<LightObj> light = ClMakeLight({-60, 0, 100, 5, kLightPoint});
  Frame(&m, {light}, true, true);
  const std::vector<int32_t> before = CpuIndex(m);
  // The light's record moves but nothing says so: the lists stay.
  light->SetWorldPosition(60, 0, 100);
  light->UpdateRecordWithCamera(nullptr);
  light->PublishRecord();
  light->AcquireRecord(nullptr);
  Frame(&m, {light}, false, true);
  EXPECT_EQ(CpuIndex(m), before);
  // The camera turns (its view matrix changes): uploaded and culled again.
  camera_.LookAt(Vector3f(0, 0, 0), Vector3f(0.001f, 0, 1), Vector3f(0, 1, 0));
  camera_.UpdateMatrices();
  Frame(&m, {light}, false, true);
  EXPECT_NE(CpuIndex(m), before);
  float position[3];
  memcpy(position, m.GetLightData()->Data(), sizeof position);
  EXPECT_EQ(position[0], 60.0f);
}

// A render system without the culling pass (its library not installed):
// the lists are built on the CPU instead of being left unwritten.
TEST(ClusterLightManagerFallbackTest, WithoutTheComputePassTheCpuBuildsTheLists) {
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl, 8, &rs));
  {
    RenderParameter parameter;
    parameter.render_system = rs.Get();
    Camera camera;
    SmartPtr<LightObj> light = ClMakeLight({0, 0, 50, 10, kLightPoint});
    ClusterLightManager m;
    ASSERT_TRUE(m.IsComputeCulling());
    m.SetLights({light});
    m.SetFrameFromCamera(&camera, true, true);
    m.Publish();
    m.Prepare(&parameter);
    ASSERT_NE(m.GetIndexData(), nullptr);
    ASSERT_NE(m.GetIndexBuffer(), nullptr);
    const int32_t* p = reinterpret_cast<const int32_t*>(m.GetIndexData()->Data());
    const std::vector<int32_t> all(p, p + kClusterLightsPerCluster * kClusterCount);
    EXPECT_NE(std::find(all.begin(), all.end(), 0), all.end());
    // And the same lists in the GPU buffer the lit passes bind.
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, static_cast<OGLStorageBuffer*>(m.GetIndexBuffer())->GetGLName());
    const void* mapped =
        glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(all.size() * 4), GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(memcmp(mapped, all.data(), all.size() * 4), 0);
    glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
  }
  rs->Destroy();
}

int64_t g_cluster_now = 0;
int64_t ClClock() { return g_cluster_now; }

// The light buffer grows at once and shrinks only above 20 lights after
// being a third too large for more than 5 ms.
TEST_F(ClusterLightManagerTest, LightBufferShrinksOnlyAfterTheDelay) {
  ClusterLightManager m;
  m.SetComputeCulling(false);
  m.SetClock(&ClClock);
  auto lights_of = [](int n) {
    std::vector<SmartPtr<LightObj>> out;
    for (int i = 0; i < n; ++i) out.push_back(ClMakeLight({0, 0, 50.0f + i, 1, kLightPoint}));
    return out;
  };
  const struct {
    int64_t now;
    int lights;
    int32_t capacity;
    int64_t oversize_since;
  } steps[] = {
      {0, 60, 60, kClusterNotOversize},  // grows at once
      {1, 30, 60, 1},                    // 60 x 0.666 > 30: too large since 1
      {6, 30, 60, 1},                    // 5 ms: not yet
      {7, 30, 30, 1},                    // more than 5 ms: shrunk
      {8, 30, 30, kClusterNotOversize},  // fits again
      {9, 10, 30, kClusterNotOversize},  // 20 or fewer: never shrinks
      {50, 10, 30, kClusterNotOversize},
      {51, 45, 45, kClusterNotOversize},  // grows again
  };
  for (const auto& s : steps) {
    SCOPED_TRACE("at " + std::to_string(s.now));
    g_cluster_now = s.now;
    Frame(&m, lights_of(s.lights), true, true);
    EXPECT_EQ(m.GetLightData()->Capacity(), s.capacity);
    EXPECT_EQ(m.GetLightData()->count, std::max(s.lights, 1));
    EXPECT_EQ(m.GetOversizeSince(), s.oversize_since);
    ASSERT_NE(m.GetLightBuffer(), nullptr);
    EXPECT_EQ(static_cast<OGLStorageBuffer*>(m.GetLightBuffer())->GetAccountedSize(), s.capacity * 80 + 16);
  }
}

// Switching off releases everything and logs; switching on again logs and
// makes all three buffers anew.
TEST_F(ClusterLightManagerTest, SwitchingOffAndOnLogsAndRecreatesTheBuffers) {
  egl_test::LogCollector log;
  ClusterLightManager m;
  m.SetComputeCulling(false);
  SmartPtr<LightObj> light = ClMakeLight({0, 0, 50, 10, kLightPoint});
  Frame(&m, {light}, true, true);
  ASSERT_NE(m.GetLightBuffer(), nullptr);
  Frame(&m, {light}, true, false);
  EXPECT_FALSE(m.IsEnabled());
  EXPECT_EQ(m.GetLightBuffer(), nullptr);
  EXPECT_EQ(m.GetIndexBuffer(), nullptr);
  EXPECT_EQ(m.GetParameterBuffer(), nullptr);
  EXPECT_EQ(m.GetLightData(), nullptr);
  Frame(&m, {light}, false, true);
  EXPECT_TRUE(m.IsEnabled());
  EXPECT_NE(m.GetLightBuffer(), nullptr);
  EXPECT_NE(m.GetIndexBuffer(), nullptr);
  EXPECT_NE(m.GetParameterBuffer(), nullptr);
  std::vector<std::string> lines;
  for (const auto& line : log.Lines()) {
    if (line.text.find("ClusterLightManager::CheckEnable") != std::string::npos) lines.push_back(line.text);
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{"ClusterLightManager::CheckEnable = 1", "ClusterLightManager::CheckEnable = 0",
                                      "ClusterLightManager::CheckEnable = 1"}));
}

}  // namespace
}  // namespace vitrel
