#include "OrvoCommon/gl_popup_overlay.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "OrvoCommon/gl_overlay_constants.h"

namespace {

// Answers a window image, a contents image or none, and counts the asks.
class CountingProvider : public GLInfoWindowProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetInfoWindow(GLOverlay*) override {
    ++windowAsks;
    return giveWindow ? std::make_shared<GLOverlayImage>() : nullptr;
  }
  std::shared_ptr<GLOverlayImage> GetInfoContents(GLOverlay*) override {
    ++contentsAsks;
    return giveContents ? std::make_shared<GLOverlayImage>() : nullptr;
  }
  bool GetInfoWindowUpdateOffsetTime(GLOverlay*, int64_t*) override { return false; }

  bool giveWindow = false;
  bool giveContents = false;
  int windowAsks = 0;
  int contentsAsks = 0;
};

struct Marker {
  explicit Marker(const char* id) : options(orvo_common::kTypeMarker) {
    options.SetName(id);
    overlay.SetOptions(&options);
  }
  GLOverlayOptions options;
  GLOverlay overlay;
};

TEST(GLPopupOverlayTest, OptionsAreThePopupsCodeAndLevel) {
  GLPopupOverlayOptions options;
  EXPECT_EQ(orvo_common::kTypePopup, options.TypeCode());
  EXPECT_EQ(orvo_common::kPopupOverlayLevel, options.GetLevel());
}

TEST(GLPopupOverlayTest, BindingAsksForTheWindowThenTheContents) {
  struct Case {
    const char* what;
    bool window;
    bool contents;
    int contentsAsks;
    bool image;
  };
  const Case cases[] = {
      {"a whole window", true, false, 0, true},
      {"contents only", false, true, 1, true},
      {"nothing from the host", false, false, 1, false},
  };
  for (const Case& c : cases) {
    auto holder = std::make_shared<CountingProvider>();
    CountingProvider& provider = *holder;
    provider.giveWindow = c.window;
    provider.giveContents = c.contents;
    Marker marker("m");
    GLPopupOverlay popup;
    popup.SetInfoWindowProvider(holder);
    popup.Bind(&marker.overlay);
    EXPECT_EQ(1, provider.windowAsks) << c.what;
    EXPECT_EQ(c.contentsAsks, provider.contentsAsks) << c.what;
    EXPECT_EQ(c.image, popup.HasWindowImage()) << c.what;
    EXPECT_EQ("m", popup.BoundId()) << c.what;
    EXPECT_TRUE(popup.Shown()) << c.what;
  }
  // Without a provider the pop-up binds but has no window.
  Marker marker("m");
  GLPopupOverlay popup;
  popup.Bind(&marker.overlay);
  EXPECT_TRUE(popup.Shown());
  EXPECT_FALSE(popup.HasWindowImage());
}

TEST(GLPopupOverlayTest, ForgettingRefreshingAndHiding) {
  auto holder = std::make_shared<CountingProvider>();
  CountingProvider& provider = *holder;
  provider.giveWindow = true;
  Marker a("a");
  GLPopupOverlay popup;
  popup.SetInfoWindowProvider(holder);
  popup.Bind(&a.overlay);

  popup.ForgetId("b");  // another overlay: the binding stays
  EXPECT_EQ(&a.overlay, popup.BoundOverlay());
  const int64_t redraws = popup.RedrawRequests();
  popup.Refresh();
  EXPECT_EQ(2, provider.windowAsks);
  EXPECT_GT(popup.RedrawRequests(), redraws);

  popup.Hide();
  EXPECT_FALSE(popup.Shown());
  EXPECT_EQ(&a.overlay, popup.BoundOverlay());
  popup.Bind(&a.overlay);
  EXPECT_TRUE(popup.Shown());

  popup.ForgetId("a");
  EXPECT_EQ(nullptr, popup.BoundOverlay());
  EXPECT_FALSE(popup.Shown());
  EXPECT_FALSE(popup.HasWindowImage());
  popup.Refresh();  // nothing bound: nothing asked
  EXPECT_EQ(3, provider.windowAsks);
}

TEST(GLPopupOverlayTest, TapsLandInsideTheShownWindowOnly) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  Marker marker("m");
  GLPopupOverlay popup;
  popup.SetScreenRect(10, 20, 5, 5);
  EXPECT_FALSE(popup.Tap(12, 22));  // not shown yet
  popup.Bind(&marker.overlay);
  struct Case {
    int32_t x;
    int32_t y;
    bool hit;
  };
  for (const Case& c : {Case{10, 20, true}, Case{14, 24, true}, Case{15, 22, false}, Case{12, 25, false},
                        Case{9, 22, false}, Case{12, 19, false}}) {
    EXPECT_EQ(c.hit, popup.Tap(c.x, c.y)) << c.x << "," << c.y;
  }
  // A negative size is an empty window; one at the edge of the int range
  // does not wrap around.
  popup.SetScreenRect(10, 20, -5, 5);
  EXPECT_FALSE(popup.Tap(10, 20));
  popup.SetScreenRect(kMax - 2, kMax - 2, 10, 10);
  EXPECT_TRUE(popup.Tap(kMax, kMax));
  EXPECT_FALSE(popup.Tap(0, 0));
  popup.Hide();
  EXPECT_FALSE(popup.Tap(kMax, kMax));
}

}  // namespace
