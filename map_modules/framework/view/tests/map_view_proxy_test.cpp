// The view's proxy: which requests reach the host proxy, which the view's
// style service, and which nothing.
#include "map_modules/framework/view/map_view_proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"

namespace {

// Records what reaches the host, so a test can also prove that a request stopped in the proxy.
class CountingHostProxy : public veld::IMapViewProxy {
 public:
  bool requireMapResource(int32_t engineId, const char* name, std::vector<uint8_t>* out) override {
    // Counted before the name is checked, so a refused name still counts as a call.
    ++resourceCalls;
    lastEngineId = engineId;
    if (std::string(name) != "present") return false;
    out->assign({4, 5});
    return true;
  }
  void onProxyNotify(int32_t engineId, int32_t first, int32_t second) override {
    // Folds the three arguments into one number: engine 2 with 3 and 4 gives 2 * 100 + 3 + 4 =
    // 207.
    notices.push_back(engineId * 100 + first + second);
  }
  int32_t resourceCalls = 0;
  int32_t lastEngineId = -1;
  std::vector<int32_t> notices;
};

TEST(MapViewProxyImplTest, RequestsWithoutADelegateOrOfUnknownKindsAnswerNothing) {
  veld::MapViewProxyImpl proxy(nullptr);
  std::vector<uint8_t> out;
  // Starts at -1 so that the check for 0 shows the proxy writes the status even when it answers
  // false.
  int32_t status = -1;
  veld::MapResourceRequest request;
  request.kind = veld::kMapResourceHost;
  request.name = "present";
  EXPECT_FALSE(proxy.requireMapResource(request, &out, &status));
  EXPECT_EQ(0, status);
  EXPECT_TRUE(out.empty());

  CountingHostProxy host;
  proxy.setDelegate(&host);
  for (int32_t kind : {3, -1, veld::kMapResourceModel3d, veld::kMapResourceIcon}) {
    request.kind = kind;
    status = -1;
    // No view: no style service for kinds 1 and 2; kind 3 and others go nowhere.
    EXPECT_FALSE(proxy.requireMapResource(request, &out, &status)) << kind;
    EXPECT_EQ(0, status);
  }
  // Still zero after four refused kinds, so the single call counted further down belongs to the
  // host request alone.
  EXPECT_EQ(0, host.resourceCalls);
  EXPECT_FALSE(proxy.requireStyle(veld::kStyleRequestByName, "style_0_25"));

  request.kind = veld::kMapResourceHost;
  EXPECT_TRUE(proxy.requireMapResource(request, &out, &status));
  EXPECT_EQ((std::vector<uint8_t>{4, 5}), out);
  EXPECT_EQ(1, host.resourceCalls);
  proxy.hostNotify(2, 3, 4);
  EXPECT_EQ(std::vector<int32_t>{207}, host.notices);

  // Shut down: the delegate is let go.
  proxy.shutdown();
  // The request is the one that succeeded above; only the shutdown in between can turn it down.
  EXPECT_FALSE(proxy.requireMapResource(request, &out, &status));
  proxy.hostNotify(2, 3, 4);
  EXPECT_EQ(1, host.resourceCalls);
  EXPECT_EQ(1u, host.notices.size());
}

class MapViewProxyViewTest : public veld::maptest::PlainMapViewTest {};

TEST_F(MapViewProxyViewTest, FrameRateRequestsCountOnlyWhileTheViewIsValid) {
  ASSERT_TRUE(MakeView(12));
  veld::MapViewProxyImpl proxy(view_.Get());
  EXPECT_EQ(12, proxy.engineId());
  proxy.addFpsRequest(1, 30);
  EXPECT_EQ(1, proxy.getFpsRequestCount());
  EXPECT_EQ(30, proxy.getLastFpsRate());
  // The fixture still holds the view here, so it is the proxy's own shutdown that makes it ignore
  // the rate of 60 and keep 30.
  proxy.shutdown();
  proxy.addFpsRequest(1, 60);
  EXPECT_EQ(1, proxy.getFpsRequestCount());
  EXPECT_EQ(30, proxy.getLastFpsRate());
  veld::MapViewProxyImpl noView(nullptr);
  noView.addFpsRequest(1, 60);
  EXPECT_EQ(0, noView.getFpsRequestCount());
}

}  // namespace
