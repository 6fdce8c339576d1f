// The render manager's library list under concurrent registration: the
// render thread keeps asking the libraries for ids while another thread adds
// libraries.
#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace {

class RmMtLibrary : public TechniqueLibrary {
 public:
  RmMtLibrary() { library_id_ = NextUniqueId(); }
  void CreateTechnique(uint64_t) override {
    Initialize();
    asks.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<int> asks{0};
};

TEST(RenderManagerMtTest, LibrariesAddedWhileTheRenderThreadLooksUp) {
  testing_support::BareRenderSystem rs;
  ASSERT_TRUE(rs.Initialize(nullptr, 0));
  RenderManager* rm = rs.GetRenderManager();
  const size_t base = rm->GetTechniqueLibraryCount();
  constexpr int kLibraries = 200;

  std::vector<RmMtLibrary*> libraries;
  for (int i = 0; i < kLibraries; ++i) libraries.push_back(new RmMtLibrary());
  std::atomic<bool> done{false};
  std::thread adder([&] {
    for (RmMtLibrary* lib : libraries) EXPECT_TRUE(rm->AddTechniqueLibrary(lib));
    done.store(true, std::memory_order_release);
  });
  while (!done.load(std::memory_order_acquire)) {
    EXPECT_EQ(rm->FindTechnique(0xFFFFFFFFFFull), nullptr);
  }
  adder.join();
  EXPECT_EQ(rm->FindTechnique(0xFFFFFFFFFFull), nullptr);

  EXPECT_EQ(rm->GetTechniqueLibraryCount(), base + kLibraries);
  // The last look-up saw every library; each look-up asks a prefix of the
  // list.
  EXPECT_GE(libraries.back()->asks.load(), 1);
  EXPECT_GE(libraries.front()->asks.load(), libraries.back()->asks.load());
  for (RmMtLibrary* lib : libraries) {
    EXPECT_EQ(lib->GetRenderSystem(), &rs);
    lib->Release();
  }
  rs.Destroy();
  EXPECT_EQ(rm->GetTechniqueLibraryCount(), 0u);
}

}  // namespace
}  // namespace vitrel
