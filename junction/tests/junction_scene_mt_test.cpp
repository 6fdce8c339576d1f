// The host thread hands junction buffers to the scene's operator while the
// logic thread lays the junction out and clears it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "junction/cross_result_codes.h"
#include "junction/tests/fake_route_mesh.h"
#include "junction/tests/junction_blob_writer.h"
#include "junction/vector_cross_plugin.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_provider.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "style/service/style_resource_utils.h"

namespace {

using junction_test::Chunk;
using junction_test::Join;

// Builds a buffer holding the same junction twice, with a camera, one guide line and two camera
// keys. The quantization span of 655.35 is 65,535 steps of 0.01; at that step the line's raw 0,
// 5000 and 10000 fall at 0, 50 and 100 units, right across the 100-unit box.
std::vector<uint8_t> Buffer() {
  junction_test::BlobFrame f;
  const double x0 = 12956000.0, y0 = 4852000.0;
  f.bboxMin[0] = f.quantMin[0] = x0;
  f.bboxMin[1] = f.quantMin[1] = y0;
  f.bboxMax[0] = x0 + 100;
  f.bboxMax[1] = y0 + 100;
  f.quantMax[0] = x0 + 655.35;
  f.quantMax[1] = y0 + 655.35;
  const std::vector<uint8_t> body =
      Join({Chunk("CCFF", junction_test::CommonCamera(50, 40, 60, 0)),
            Chunk("DCFF", junction_test::Line(8.0f, 1.0f, {{0, 5000, 0}, {5000, 5000, 0}, {10000, 5000, 0}})),
            Chunk("FCFF", junction_test::CameraKeys({{0, 0, 50, 40, 60, 0}, {2, 1, 45, 50, 50, 20}}))});
  const std::vector<uint8_t> blob = junction_test::Blob(body, f);
  return junction_test::SeveralBuffer({blob, blob});
}

// The host thread loads and clears in a loop while this thread lays out, sends posture events and
// converts points through the same operator. Most calls here go unchecked: the point is that they
// overlap, which a thread sanitizer can watch, and that no load fails because of them.
TEST(JunctionSceneMtTest, BuffersFromTheHostRaceLayoutAndClear) {
  // mkdtemp overwrites the X characters in place, so the template must be a writable array and not
  // a string literal.
  char pattern[] = "/tmp/junction_mt_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string file = dir + "/a.png";
  // One byte is enough for the file to exist; it is not a decodable image.
  std::ofstream(file) << "x";
  CCustomResPathManager::Instance().SetCusResPath(dir.c_str(), kCrossCloudResourceKind);

  auto scene = vitrel::MakeSmart<CZvVectorCrossScene>();
  // This scene runs without a framework, which is why the layouts below pass null parameters.
  scene->Initialize(nullptr);
  uint8_t style = 1;
  scene->UpdateState(kCrossSceneOpStyleFlag, &style);
  CZvVectorCrossSceneOperator op(scene.Get());
  const std::vector<uint8_t> buffer = Buffer();
  constexpr int kRounds = 40;
  std::atomic<int> loaded{0};
  std::atomic<bool> done{false};

  // The lambda captures locals by reference, so the thread must be joined before they go. A fatal
  // assertion placed before the join would return early and destroy a joinable thread, which
  // terminates the process.
  std::thread host([&] {
    for (int i = 0; i < kRounds; ++i) {
      VectorCrossOverlayData overlay;
      overlay.attr.maxX = 256;
      overlay.attr.maxY = 256;
      CrossViewParams params;
      if (op.SetVectorData(buffer.data(), static_cast<int32_t>(buffer.size()), &overlay, &params) == kCrossResultOk)
        ++loaded;
      // The records go before the next buffer: the service must not keep
      // them past the clear that follows.
      op.Clear();
    }
    done = true;
  });
  int layouts = 0;
  int32_t advance = kCrossPostureEventAdvance;
  // Runs until the host has finished and at least 40 layouts were made. If the host is done early,
  // the remaining layouts run on the cleared scene.
  while (!done.load() || layouts < kRounds) {
    op.LayoutCross(nullptr);
    op.LayoutLabels(nullptr);
    op.SetCrossState(kCrossSvcStatePostureEvent, &advance);
    // The middle of the junction's box, 50 units in from x0 and y0.
    double point[3] = {12956050.0, 4852050.0, 0.0};
    int32_t local[3];
    op.ToLocal(point, -1, local);
    ++layouts;
  }
  host.join();
  EXPECT_EQ(loaded.load(), kRounds);
  CrossRoadsMapSvc* service = scene->GetService();
  ASSERT_NE(service, nullptr);
  // The host's last step in each round is Clear, so nothing may be loaded after the join, however
  // the threads interleaved.
  EXPECT_FALSE(service->IsLoaded());
  // The path manager is shared through Instance, so the directory set here would otherwise stay
  // visible to later tests.
  CCustomResPathManager::Instance().Clear();
  // The file has to go first, since rmdir removes only empty directories.
  unlink(file.c_str());
  rmdir(dir.c_str());
}

// Hands out a raw pointer to a style that this object keeps alive, so the provider must outlast
// its registration with the color store.
class OneStyle : public maco::StyleProvider {
 public:
  maco::StyleManager* GetCurrentStyle() const override { return style.Get(); }
  vitrel::SmartPtr<maco::StyleManager> style = vitrel::MakeSmart<maco::StyleManager>(1, "day", nullptr, 1);
};

// In a view (a map style to read, a route tessellator from the overlay) the
// logic thread's layouts read style entries and select guide-line meshes of
// the junction the host thread replaces and clears.
TEST(JunctionSceneMtTest, ViewLayoutsRaceTheHostsBuffers) {
  char pattern[] = "/tmp/junction_mt_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string file = dir + "/a.png";
  std::ofstream(file) << "x";
  CCustomResPathManager::Instance().SetCusResPath(dir.c_str(), kCrossCloudResourceKind);
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.Start();
  // The user parameter is built on the framework's address, so it comes after Init and Start and
  // has to go before Stop and Uninit.
  auto user = std::make_unique<::CoreUserParameter>(&framework);
  ASSERT_TRUE(user->InstallCullServices());
  OneStyle provider;
  user->GetZoomColorStore().SetStyleProvider(&provider);

  auto scene = vitrel::MakeSmart<CZvVectorCrossScene>();
  scene->Initialize(&framework);
  uint8_t style = 1;
  scene->UpdateState(kCrossSceneOpStyleFlag, &style);
  CZvVectorCrossSceneOperator op(scene.Get());
  const std::vector<uint8_t> buffer = Buffer();
  auto log = std::make_shared<junction_test::FakeRouteLog>();
  constexpr int kRounds = 40;
  std::atomic<int> loaded{0};
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 0; i < kRounds; ++i) {
      VectorCrossOverlayData overlay;
      overlay.attr.maxX = 256;
      overlay.attr.maxY = 256;
      // Each round gets a new factory, but all of them share one log, which the shared pointer
      // keeps alive.
      overlay.routeMeshFactory = junction_test::FakeRouteFactory(log);
      CrossViewParams params;
      if (op.SetVectorData(buffer.data(), static_cast<int32_t>(buffer.size()), &overlay, &params) == kCrossResultOk)
        ++loaded;
      op.Clear();
    }
    done = true;
  });
  int layouts = 0;
  int32_t advance = kCrossPostureEventAdvance;
  while (!done.load() || layouts < kRounds) {
    // The queues are declared before the parameter that points to them, so they are destroyed
    // after it. New ones each pass keep renderers from piling up across layouts.
    vitrel::RefQueue<vitrel::Renderer> plain, blended;
    vitrel::LayoutParameter lp(&framework);
    lp.SetQueues(&plain, &blended);
    op.LayoutCross(&lp);
    op.SetCrossState(kCrossSvcStatePostureEvent, &advance);
    ++layouts;
  }
  host.join();
  EXPECT_EQ(loaded.load(), kRounds);
  EXPECT_FALSE(scene->GetService()->IsLoaded());
  // Teardown reverses the setup: the scene goes while the framework still runs, then the style
  // provider is unregistered, then the user parameter is freed, and the framework stops last.
  scene.Reset();
  user->GetZoomColorStore().SetStyleProvider(nullptr);
  user.reset();
  framework.Stop();
  framework.Uninit();
  CCustomResPathManager::Instance().Clear();
  unlink(file.c_str());
  rmdir(dir.c_str());
}

}  // namespace
