// The post effects over the fixture city at a pitch of 60 degrees, 512 x
// 512: one view loads the city once, then each effect is switched on alone
// and the frame is compared with its checked-in reference (channel
// tolerance 8, at most 1 % of the pixels differing; a diff image next to
// the test binary on failure; ENGINE_UPDATE_REFERENCE_IMAGES replaces the
// references) and checked for what the effect must do independently of the
// reference:
//  - bloom (the style's threshold and intensity): the bright ground and
//    roads glow, so the frame's mean rises;
//  - grading: the neutral settings change nothing (1 level; at most 1 in
//    10,000 pixels, edge pixels, may differ more); saturation
//    -100 leaves every pixel grey (2 levels);
//  - FXAA: fewer hard steps across the frame, flat areas unchanged;
//  - FSR1: the frame drawn at 0.65 of the size and upscaled is close to the
//    native one (at least 85 % of the pixels within 8 levels).
// The choices are written into the view's pipeline in every frame after the
// map core's state controller ran (the frame's cull node list).
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/framework/render_view.h"
#include "render/pipeline/render_pipeline.h"

namespace {

using cityview::CityView;

constexpr int32_t kCpeSide = 512;
constexpr float kCpeZoom = 16.5f;
constexpr float kCpePitch = 60.0f;
constexpr int32_t kCpeLevel = 15;
constexpr int kCpeTolerance = 8;
constexpr double kCpeShare = 0.01;

// Writes the test's post settings into the view's pipeline each frame.
class CpeHook {
 public:
  std::function<void(vitrel::PipelineSettings&)> apply;
  void Run() {
    vitrel::RenderView* view = framework_ != nullptr ? framework_->GetRenderView() : nullptr;
    auto* pipeline = view != nullptr ? dynamic_cast<vitrel::RenderPipeline*>(view->GetMainPipeline()) : nullptr;
    if (pipeline == nullptr || !apply) return;
    apply(pipeline->GetSettings());
  }
  bool Attach(vitrel::Framework* framework) {
    framework_ = framework;
    return framework->AddNodeList(vitrel::kNodeListAfterCull, vitrel::StateObserver::Bind(this, &CpeHook::Run));
  }
  void Detach() {
    if (framework_ != nullptr) {
      framework_->RemoveNodeList(vitrel::kNodeListAfterCull, vitrel::StateObserver::Bind(this, &CpeHook::Run));
    }
    framework_ = nullptr;
  }

 private:
  vitrel::Framework* framework_ = nullptr;
};

// Every post effect off, then the test's own.
void CpeOff(vitrel::PipelineSettings& s) {
  s.frame_flags &= ~(vitrel::kPipelineFlagBloom | vitrel::kPipelineFlagFxaa | vitrel::kPipelineFlagRaindrop);
  vitrel::PostEffectSettings& p = s.post_effects;
  if (p.GetSceneBloom()) p.SetSceneBloom(0);
  p.SetColorAdjustment(0);
  p.SetFxaa(0);
  p.SetFsr1(0);
  p.SetHighDynamicRange(false);
  p.SetLinearSpace(false);
}

// The neutral grading (the style's own values are not neutral).
void CpeNeutralGrading(vitrel::PostEffectSettings& p) {
  const float filter[3] = {1.0f, 1.0f, 1.0f};
  const float zero3[3] = {0.0f, 0.0f, 0.0f};
  const float red[3] = {100.0f, 0.0f, 0.0f};
  const float green[3] = {0.0f, 100.0f, 0.0f};
  const float blue[3] = {0.0f, 0.0f, 100.0f};
  const float neutral[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  p.Grading().SetTemperature(0.0f);
  p.Grading().SetTint(0.0f);
  p.Grading().SetColorFilter(filter);
  p.Grading().SetHueSatCon(zero3);
  p.Grading().SetRedMixer(red);
  p.Grading().SetGreenMixer(green);
  p.Grading().SetBlueMixer(blue);
  p.Grading().SetLift(neutral);
  p.Grading().SetGamma(neutral);
  p.Grading().SetGain(neutral);
}

class CityPostEffectsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    view_ = std::make_unique<CityView>();
    view_->SetMaxTileLevel(kCpeLevel);
    if (!view_->Open(kCpeSide, kCpeSide, 2, true)) {
      open_error_ = view_->error();
      return;
    }
    view_->states()->SetBool(maco::kBoolStateShowBuilding, true);
    cityview::SetDeviceCameraTable(*view_);
    hook_ = std::make_unique<CpeHook>();
    hook_->apply = CpeOff;
    hook_->Attach(view_->render());
    const cityview::Anchor& anchor = view_->anchor();
    view_->Look(anchor.lon, anchor.lat, kCpeZoom);
    view_->camera()->setPitch(kCpePitch);
    view_->camera()->recalculate();
    view_->Frame(true);
    const auto end = std::chrono::steady_clock::now() + cityview::kFrameWaitBound;
    while (std::chrono::steady_clock::now() < end && !cityview::BuildingsSettled(*view_)) {
      view_->Frame(false);
      view_->DrawFrame();
      std::this_thread::sleep_for(cityview::kFrameWaitPause);
    }
    settled_ = cityview::BuildingsSettled(*view_);
  }
  static void TearDownTestSuite() {
    if (hook_ != nullptr) hook_->Detach();
    if (view_ != nullptr) view_->Close();
    hook_.reset();
    view_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(open_error_.empty()) << open_error_;
    ASSERT_TRUE(settled_);
  }

  // The frame with `effect` on (every other post effect off).
  static std::vector<uint8_t> FrameWith(const std::function<void(vitrel::PipelineSettings&)>& effect) {
    hook_->apply = [effect](vitrel::PipelineSettings& s) {
      CpeOff(s);
      if (effect) effect(s);
    };
    for (int i = 0; i < cityview::kCalmFrames; ++i) {
      view_->Frame(false);
      view_->DrawFrame();
    }
    return view_->ReadSurface();
  }
  static const uint8_t* Px(const std::vector<uint8_t>& p, int x, int y) { return &p[(y * kCpeSide + x) * 4]; }
  static int Luma(const std::vector<uint8_t>& p, int x, int y) {
    const uint8_t* q = Px(p, x, y);
    return q[0] + q[1] + q[2];
  }
  static int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (i % 4 != 3) worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    return worst;
  }
  static int HardSteps(const std::vector<uint8_t>& p) {
    int steps = 0;
    for (int y = 0; y < kCpeSide; ++y) {
      for (int x = 1; x < kCpeSide; ++x) steps += std::abs(Luma(p, x, y) - Luma(p, x - 1, y)) > 150 ? 1 : 0;
    }
    return steps;
  }

  static std::unique_ptr<CityView> view_;
  static std::unique_ptr<CpeHook> hook_;
  static std::string open_error_;
  static bool settled_;
};

std::unique_ptr<CityView> CityPostEffectsTest::view_;
std::unique_ptr<CpeHook> CityPostEffectsTest::hook_;
std::string CityPostEffectsTest::open_error_;
bool CityPostEffectsTest::settled_ = false;

TEST_F(CityPostEffectsTest, BloomGradingFxaaAndFsr1EachOnAndOff) {
  const std::vector<uint8_t> off = FrameWith(nullptr);
  ASSERT_EQ(off.size(), static_cast<size_t>(kCpeSide) * kCpeSide * 4);
  cityview::ExpectMatchesReference(off, kCpeSide, "city_post_off_pitch60", kCpeTolerance, kCpeShare);

  // Bloom.
  const std::vector<uint8_t> bloom = FrameWith([](vitrel::PipelineSettings& s) {
    s.frame_flags |= vitrel::kPipelineFlagBloom;
    if (!s.post_effects.GetSceneBloom()) s.post_effects.SetSceneBloom(1);
  });
  cityview::ExpectMatchesReference(bloom, kCpeSide, "city_post_bloom_pitch60", kCpeTolerance, kCpeShare);
  double off_sum = 0;
  double bloom_sum = 0;
  for (size_t i = 0; i < off.size(); ++i) {
    if (i % 4 == 3) continue;
    off_sum += off[i];
    bloom_sum += bloom[i];
  }
  EXPECT_GT(bloom_sum, off_sum * 1.01) << "the bright areas glow";

  // Grading: the identity changes nothing; saturation -100 is grey.
  const std::vector<uint8_t> identity = FrameWith([](vitrel::PipelineSettings& s) {
    s.post_effects.SetColorAdjustment(1);
    CpeNeutralGrading(s.post_effects);
  });
  // Drawn offscreen and composited, an edge pixel may land on the other
  // side of a triangle edge: at most 1 in 10,000 pixels may differ.
  int differing = 0;
  for (size_t i = 0; i + 3 < off.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(identity[i + c] - off[i + c]) > 1) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_LE(differing, kCpeSide * kCpeSide / 10000);
  const std::vector<uint8_t> grey = FrameWith([](vitrel::PipelineSettings& s) {
    s.post_effects.SetColorAdjustment(1);
    CpeNeutralGrading(s.post_effects);
    const float values[3] = {0.0f, -100.0f, 0.0f};
    s.post_effects.Grading().SetHueSatCon(values);
  });
  cityview::ExpectMatchesReference(grey, kCpeSide, "city_post_grey_pitch60", kCpeTolerance, kCpeShare);
  int worst = 0;
  for (size_t i = 0; i + 3 < grey.size(); i += 4) {
    worst = std::max({worst, std::abs(grey[i] - grey[i + 1]), std::abs(grey[i + 1] - grey[i + 2])});
  }
  EXPECT_LE(worst, 2);

  // FXAA.
  const std::vector<uint8_t> fxaa = FrameWith([](vitrel::PipelineSettings& s) {
    s.frame_flags |= vitrel::kPipelineFlagFxaa;
    s.post_effects.SetFxaa(1);
  });
  cityview::ExpectMatchesReference(fxaa, kCpeSide, "city_post_fxaa_pitch60", kCpeTolerance, kCpeShare);
  EXPECT_LT(HardSteps(fxaa), HardSteps(off));
  // A flat area (the ground at the bottom left corner) is unchanged.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Px(fxaa, 4, 508)[c], Px(off, 4, 508)[c]);

  // FSR1 at 0.65 against the native frame.
  const std::vector<uint8_t> fsr = FrameWith([](vitrel::PipelineSettings& s) { s.post_effects.SetFsr1(1); });
  cityview::ExpectMatchesReference(fsr, kCpeSide, "city_post_fsr1_pitch60", kCpeTolerance, kCpeShare);
  int close = 0;
  for (size_t i = 0; i + 3 < fsr.size(); i += 4) {
    bool ok = true;
    for (int c = 0; c < 3; ++c) ok = ok && std::abs(fsr[i + c] - off[i + c]) <= 8;
    close += ok ? 1 : 0;
  }
  EXPECT_GE(close, kCpeSide * kCpeSide * 85 / 100);
}

}  // namespace
