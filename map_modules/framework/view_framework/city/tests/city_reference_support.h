// The whole-frame city tests' comparison of a read-back with its checked-in
// reference image.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "devkit/egl/tests/reference_image.h"

namespace cityview {

// Compares the `side` x `side` image with the view tests' reference
// "<name>.png" (the difference goes to "<name>_diff.png" in their output):
// expects the reference read and the image matching it.
inline void ExpectMatchesReference(const std::vector<uint8_t>& image, int32_t side, const std::string& name,
                                   int channelTolerance, double maxDifferingShare) {
  bool matches = false;
  const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
      image, side, side, std::string(VIEW_TEST_DATA_DIR) + "/" + name + ".png", channelTolerance, maxDifferingShare,
      std::string(VIEW_TEST_OUTPUT_DIR) + "/" + name + "_diff.png", &matches);
  EXPECT_TRUE(result.reference_read);
  EXPECT_TRUE(matches) << result.differing << " of " << result.total << " pixels differ; diff: " << result.diff_path;
}

}  // namespace cityview
