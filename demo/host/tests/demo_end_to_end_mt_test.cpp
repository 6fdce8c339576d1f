// The engine's threads on the whole online path under ThreadSanitizer: one
// online run of mapdemo (a child process, built with the same sanitizer)
// draws the flat view of the fixture city with its tiles fetched from the
// loopback tile server, stored, expanded and drawn on the engine's worker,
// network and GL threads. The run ends cleanly (a race report ends it with
// the sanitizer's exit status, halt_on_error or not) and its frame matches
// the view's reference image (see demo_end_to_end_support.h for the
// figures).
#include <gtest/gtest.h>

#include <string>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

TEST(DemoEndToEndMtTest, OnlineRunOfTheFlatViewIsCleanAndMatchesTheReference) {
  qtk_test::TempDir dir("demo-e2e-mt");
  ASSERT_FALSE(dir.path().empty());
  const std::string out = dir / "out";
  ASSERT_EQ(e2e::RunDemo(out, e2e::ViewArgs(e2e::kFlatView)), 0) << e2e::RunOutput(out);
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const std::string diff = e2e::CompareWithReference(frame, e2e::kFlatView, "mt", e2e::kFlatView.reference, false);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
