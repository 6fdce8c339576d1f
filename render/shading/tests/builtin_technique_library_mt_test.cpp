// Several render systems, each on its own thread (one per surface), build
// the built-in techniques at the same time: the library's shared tables are
// read concurrently and every render manager ends up with its own objects.
#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/tests/wait_until.h"
#include "render/shading/builtin_technique_library.h"
#include "render/shading/tests/recording_render_system.h"

namespace vitrel {
namespace {

TEST(BuiltinLibraryMtTest, RenderSystemsOnSeparateThreadsBuildTheirOwnTechniques) {
  constexpr int kThreads = 4;
  std::atomic<int> ready{0};
  std::vector<SmartPtr<technique_test::GtRenderSystem>> systems(kThreads);
  std::vector<std::vector<ShaderProgram*>> programs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      systems[t] =
          SmartPtr<technique_test::GtRenderSystem>::Adopt(new technique_test::GtRenderSystem(kRenderSystemGLES3));
      RenderManager* rm = systems[t]->GetRenderManager();
      BuiltinTechniqueLibrary* library = new BuiltinTechniqueLibrary();
      rm->AddTechniqueLibrary(library);
      library->Release();
      ready.fetch_add(1);
      engine_test::WaitUntil([&] { return ready.load() >= kThreads; });
      for (int round = 0; round < 2; ++round) {
        for (uint32_t i = 0; i < kBuiltinTableSize; ++i) {
          Technique* technique = rm->FindTechnique(BuiltinTableId(i));
          if (round == 0 && technique != nullptr) programs[t].push_back(technique->GetPass(0)->GetProgram());
          rm->FindUniformBlock(BuiltinTableId(i));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    ASSERT_GE(programs[t].size(), 3u);
    EXPECT_EQ(programs[t].size(), programs[0].size());
    for (size_t i = 0; i < programs[t].size(); ++i) {
      ASSERT_NE(programs[t][i], nullptr);
      EXPECT_EQ(programs[t][i]->GetRenderSystem(), systems[t].Get());
    }
    // Each stage was created once per render system, whatever the other
    // threads did.
    EXPECT_EQ(systems[t]->vertex_calls.size(), systems[0]->vertex_calls.size());
    EXPECT_EQ(systems[t]->pixel_calls.size(), programs[t].size());
  }
}

}  // namespace
}  // namespace vitrel
