// First requests that reach a library from several threads at once (the
// render manager calls libraries under a shared read lock): the library is
// initialised once and every thread sees the language level it fixed.
#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/tests/wait_until.h"
#include "render/shading/tests/recording_render_system.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

TEST(RendererTechniqueLibraryMtTest, ConcurrentFirstRequestsInitialiseOnce) {
  technique_test::GtRenderSystem rs(kRenderSystemGLES3);
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    TechniqueLibrary* library = round % 2 == 0 ? CreateRendererTechniqueLibrary() : CreateSkeletonPbrTechniqueLibrary();
    library->SetRenderSystem(&rs);
    std::atomic<int> ready{0};
    std::atomic<int> wrong_level{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        engine_test::WaitUntil([&] { return ready.load() >= kThreads; });
        // Requests that initialise and then build nothing: a lit base id
        // and a compute request.
        if (t % 2 == 0) {
          library->CreateTechnique(renderer_tech::TECH_BUILD_COLOR);
        } else {
          library->CreateComputeTechnique(renderer_tech::TECH_COLOR);
        }
        if (!library->IsInitialized() || library->GetLanguageLevel() != kRenderSystemGLES3) wrong_level.fetch_add(1);
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong_level.load(), 0);
    EXPECT_TRUE(library->IsInitialized());
    EXPECT_EQ(rs.GetRenderManager()->GetTechniqueCount(), 0u);
    library->Release();
  }
}

}  // namespace
}  // namespace vitrel
