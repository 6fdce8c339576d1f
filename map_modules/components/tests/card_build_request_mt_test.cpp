// Card builds completed by the view's pool while the logic thread goes on
// changing the cards: each build lays out its own copy of its card with
// the layout engine, and the logic thread gives a card the laid-out cards
// of a build only while the card is unchanged since the build was made.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "map_modules/components/card_build_request.h"
#include "map_modules/components/card_views.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace {

constexpr int kCards = 200;
constexpr int32_t kEngineId = 7312;
constexpr int32_t kLabelCardKind = 2;
constexpr auto kWaitLimit = std::chrono::seconds(300);

std::string NameOf(int card, int round) { return "Card " + std::to_string(card) + " round " + std::to_string(round); }

// Finished builds, handed over by the pool's workers as the labels' queue
// hands them.
struct Finished {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::pair<int, veld::CardBuildResult>> results;
  int count = 0;
};

TEST(CardBuildRequestConcurrencyTest, LabelCardsBuildOnThePoolWhileTheLogicThreadChangesThem) {
  platform::RegisterHostFontLoader();
  glyph::GlyphEngine engine(glyph::GlyphEngine::Param(), kEngineId);
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  framework.Start();
  auto pool = vitrel::MakeSmart<zrc::AsyncTaskProxy>(&framework);
  ASSERT_TRUE(pool->CreateThreadPool(std::vector<zrc::ThreadAttribute>(2), nullptr, nullptr, 1));
  pool->StartThreadPool();
  vitrel::AsyncState::Start(pool.Get());
  ASSERT_TRUE(framework.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool.Get()));

  std::vector<vitrel::SmartPtr<veld::CMapCardComponent>> cards;
  for (int i = 0; i < kCards; ++i) {
    auto card = vitrel::MakeSmart<veld::CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->links().setCardKind(kLabelCardKind);
    card->setGlyphRenderer(kEngineId, nullptr);
    // Bound here, laid out by the build.
    veld::CardMeasureDeferral deferred;
    card->setContent(NameOf(i, 0), i % 2 == 0 ? "asset://icons/poi_1.png" : "");
    card->pose().setScreenPosition(static_cast<float>(i), 10.0f, 0.0f);
    cards.push_back(card);
  }
  auto finished = std::make_shared<Finished>();
  std::vector<vitrel::SmartPtr<veld::CardBuildRequest>> requests;
  for (int i = 0; i < kCards; ++i) {
    auto request = vitrel::MakeSmart<veld::CardBuildRequest>(&framework, cards[static_cast<size_t>(i)].Get(), nullptr,
                                                             i, static_cast<uint64_t>(i), true,
                                                             [finished, i](veld::CardBuildRequest* done) {
                                                               std::lock_guard<std::mutex> hold(finished->lock);
                                                               finished->results.emplace_back(i, done->result());
                                                               ++finished->count;
                                                               finished->arrived.notify_all();
                                                             });
    ASSERT_TRUE(request->Post());
    requests.push_back(request);
  }
  // Meanwhile the logic thread gives every third card new content (left
  // to a build again) and lays every fifth out itself.
  for (int i = 0; i < kCards; ++i) {
    veld::CMapCardComponent& card = *cards[static_cast<size_t>(i)];
    if (i % 3 == 0) {
      veld::CardMeasureDeferral deferred;
      card.setContent(NameOf(i, 1), "");
    }
    if (i % 5 == 0) {
      veld::MarkerRenderContext context;
      card.layout(nullptr, context);
    }
  }
  {
    std::unique_lock<std::mutex> hold(finished->lock);
    ASSERT_TRUE(finished->arrived.wait_for(hold, kWaitLimit, [&] { return finished->count == kCards; }));
  }
  std::vector<std::pair<int, veld::CardBuildResult>> results;
  {
    std::lock_guard<std::mutex> hold(finished->lock);
    results.swap(finished->results);
  }
  int adopted = 0;
  for (const auto& [index, result] : results) {
    veld::CMapCardComponent& card = *cards[static_cast<size_t>(index)];
    // The build answers the card as it was when the request was made.
    ASSERT_EQ(1u, result.rects.size()) << index;
    ASSERT_EQ(1u, result.textRuns.size()) << index;
    EXPECT_EQ(NameOf(index, 0), result.textRuns[0].text) << index;
    EXPECT_NEAR(static_cast<float>(index), (result.rects[0].left + result.rects[0].right) / 2.0f, 0.01f) << index;
    const bool changed = index % 3 == 0;
    const bool laidOut = index % 5 == 0;
    const bool took = veld::CardBuildRequest::AdoptInto(card, result);
    EXPECT_EQ(!changed && !laidOut, took) << index;
    adopted += took ? 1 : 0;
  }
  EXPECT_GT(adopted, 0);
  // Every card ends with its own last content, laid out.
  for (int i = 0; i < kCards; ++i) {
    veld::CMapCardComponent& card = *cards[static_cast<size_t>(i)];
    veld::MarkerRenderContext context;
    card.layout(nullptr, context);
    std::string name;
    ASSERT_TRUE(veld::CardQueryView(card, veld::kCardNameView, name)) << i;
    EXPECT_EQ(NameOf(i, i % 3 == 0 ? 1 : 0), name) << i;
    EXPECT_GT(card.getWidth(), 0.0f) << i;
  }

  framework.GetTaskProxyTable()->Remove(zrc::kTaskProxyPool);
  pool->Shut();
  pool->DestroyThreadPool();
  // A shut pool takes nothing.
  auto late = vitrel::MakeSmart<veld::CardBuildRequest>(&framework, cards[0].Get(), nullptr, 0, 0u, false, nullptr);
  EXPECT_FALSE(late->Post());
  requests.clear();
  framework.Stop();
  framework.Uninit();
}

}  // namespace
