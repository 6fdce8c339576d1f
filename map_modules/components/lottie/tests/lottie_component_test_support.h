// Shared by the Lottie component tests: a small animation document (64 x
// 32 pixels, 90 frames at 30 per second).
#pragma once

#include <gtest/gtest.h>

#include "lottie/map_lottie_wrapper.h"

namespace veld {
namespace lottie_test {

inline constexpr char kAnimation[] = R"({"ip":0,"op":90,"fr":30,"w":64,"h":32})";

inline vitrel::SmartPtr<zrc::CMapLottieWrapper> MakeAnimation() {
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation = zrc::CMapLottieWrapper::Create();
  EXPECT_TRUE(animation->LoadFromJson(kAnimation));
  return animation;
}

}  // namespace lottie_test
}  // namespace veld
