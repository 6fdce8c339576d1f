// The view's texture binder with asynchronous decoding on a real task pool:
// icons decode on the pool's workers while the logic thread keeps asking,
// each texture is asked for once and every one ends loaded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "devkit/fixture/fixture_icons.h"
#include "glyph/resource/texture_resource_manager.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_binder.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace {

constexpr int32_t kCommonIcons = 11;  // texture type 35, pack "icons_40_25"
// Icon ids run from 1 to 12; id 0 is not used, so the loops and the table of held textures start
// at 1.
constexpr int32_t kIcons = 12;

class PackHost : public OrvoTextureBinderHost {
 public:
  bool RequestResource(veld::TextureResourceRequest*, std::vector<uint8_t>* bytes) override {
    requests.fetch_add(1);
    bytes->assign(pack.begin(), pack.end());
    return true;
  }
  int32_t GetResourceSetHash() override { return 0; }
  std::string GetTrafficTextureName() override { return maco::kDefaultTrafficTextureName; }
  veld::MapModeState GetMapModeState() override { return veld::MapModeState(); }
  bool IsAltTmcPaletteOn() override { return false; }
  bool GetTmcLineStyle(int32_t, veld::TmcLineStyle*) override { return false; }

  // Filled before the host is handed to the binder and not changed afterwards, so it needs no
  // lock. The count beside it is atomic and stays exact whichever thread asks.
  std::vector<uint8_t> pack;
  std::atomic<int32_t> requests{0};
};

TEST(TextureBinderPoolTest, IconsDecodeOnThePoolOncePerTexture) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  // With neither flag set a request decodes before it returns and nothing would reach the pool, so
  // both are raised before the first request.
  framework.GetStateMachine()->SetBool(maco::kBoolStateDecodeAsync, true);
  framework.GetStateMachine()->SetBool(maco::kBoolStateDecodeStarted, true);
  auto pool = vitrel::MakeSmart<zrc::AsyncTaskProxy>(&framework);
  ASSERT_TRUE(pool->CreateThreadPool(std::vector<zrc::ThreadAttribute>(2), nullptr, nullptr, 1));
  pool->StartThreadPool();
  vitrel::AsyncState::Start(pool.Get());
  ASSERT_TRUE(framework.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool.Get()));
  {
    zrc::MapTextureResourceManager textures(nullptr);
    auto binder = vitrel::MakeSmart<OrvoTextureBinder>(&framework, &textures);
    PackHost host;
    std::vector<codec_test::ZipTestEntry> entries;
    for (int32_t id = 1; id <= kIcons; ++id) {
      std::string png;
      // 1 + id % count stays within 1 to count, so two ids may share a picture; their zip entry
      // names still differ.
      ASSERT_TRUE(bmd::MakeFixtureIconPng(static_cast<uint16_t>(1 + id % bmd::kFixtureIconCount), &png));
      entries.push_back({std::to_string(id), png});
    }
    host.pack = codec_test::BuildZip(entries);
    binder->SetHost(&host);

    std::vector<maco::TextureResourceRef> held(kIcons + 1);
    // The deadline turns a decode that does not finish into a failed count below instead of an
    // endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int32_t loaded = 0;
    while (loaded < kIcons && std::chrono::steady_clock::now() < deadline) {
      // Counted afresh on each pass, so the loop ends when one pass finds all 12 loaded. Without
      // the reset a texture loaded early would be counted again on the next pass.
      loaded = 0;
      for (int32_t id = 1; id <= kIcons; ++id) {
        maco::IconTextureParams icon;
        icon.iconId = id;
        maco::TextureResourceRef texture = binder->RequireIconTexture(kCommonIcons, icon);
        ASSERT_TRUE(texture);
        if (held[id]) {
          EXPECT_EQ(held[id].Get(), texture.Get());
        }
        held[id] = texture;
        const int32_t state = texture->GetState();
        ASSERT_TRUE(state == maco::kTextureStateLoading || state == maco::kTextureStateLoaded) << state;
        if (state == maco::kTextureStateLoaded) ++loaded;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(kIcons, loaded);
    // One fetch per icon, 12 in all, although the icons share one pack and an id may be requested
    // on many passes.
    EXPECT_EQ(kIcons, host.requests.load());
    for (int32_t id = 1; id <= kIcons; ++id) {
      ASSERT_NE(nullptr, held[id]->GetImage());
      EXPECT_EQ(bmd::kFixtureIconSize, held[id]->GetImage()->width);
    }
    // The pool leaves the table first, so no new decode finds it there, and its threads are gone
    // before the binder and the textures are let go.
    framework.GetTaskProxyTable()->Remove(zrc::kTaskProxyPool);
    pool->Shut();
    pool->DestroyThreadPool();
    binder->ReleaseRegistration();
    textures.Clear();
  }
}

}  // namespace
