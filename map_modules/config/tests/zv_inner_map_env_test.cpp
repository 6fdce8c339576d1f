// The inner map environment: server endpoints from the host settings, the
// resource directory from the engine environment, and the copy the user
// parameters keep.
#include "map_modules/config/zv_inner_map_env.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "map_modules/config/map_env.h"
#include "network/network_service_manager.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

// Settings source backed by a plain map that also counts its calls. A test can change a value
// between two calls, and can prove that a call made no look-up at all.
class InnerEnvTestSettings : public lbs::network::NetworkServiceManager {
 public:
  // A key missing from the map gives an empty string, the same answer as a key set to "". The
  // counter goes up before the search, so misses count too.
  std::string GetHost(const std::string& key) override {
    ++lookups;
    auto found = values.find(key);
    return found != values.end() ? found->second : std::string();
  }
  std::map<std::string, std::string> values;
  int lookups = 0;
};

TEST(InnerMapEnvTest, EndpointsEndInASlash) {
  struct Case {
    const char* configured;
    const char* stored;
  };
  const Case cases[] = {
      {"https://mps.test", "https://mps.test/"}, {"https://mps.test/", "https://mps.test/"}, {"/", "/"}, {"x", "x/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    InnerEnvTestSettings settings;
    settings.values["ozk.mps"] = c.configured;
    // Built so that it does not end in a slash in any row: "/" gives "/m5", which has to be stored
    // as "/m5/".
    settings.values["ozk.m5"] = std::string(c.configured) + "m5";
    egl_test::LogCollector log;
    CZvInnerMapEnv env;
    env.InitWithSettings(&settings, "/data/map");
    EXPECT_EQ(c.stored, env.GetMpsServer());
    EXPECT_EQ(std::string(c.configured) + "m5/", env.GetOzkServer());
    EXPECT_EQ("/data/map", env.GetResourceDirectory());
    // Stored and configured text both appear in the line: for "x" it reads "host url of
    // m_mpsServer=x/, hostUrl=x".
    EXPECT_EQ(1, log.Count(std::string("host url of m_mpsServer=") + c.stored + ", hostUrl=" + c.configured));
    EXPECT_EQ(1, log.Count("InitHostUrl Begin!"));
    EXPECT_EQ(1, log.Count("InitHostUrl End!"));
  }
}

TEST(InnerMapEnvTest, MissingSettingsLeaveTheEndpointsAsTheyWere) {
  egl_test::LogCollector log;
  CZvInnerMapEnv env;
  // Null settings are allowed: the resource directory is still taken, and both endpoints stay
  // empty with one message apiece.
  env.InitWithSettings(nullptr, "/res");
  EXPECT_TRUE(env.GetMpsServer().empty());
  EXPECT_TRUE(env.GetOzkServer().empty());
  EXPECT_EQ("/res", env.GetResourceDirectory());
  EXPECT_EQ(1, log.Count("No host_mps server host address config"));
  EXPECT_EQ(1, log.Count("No host_ozk server host address config"));

  // An empty setting keeps an endpoint that was already there.
  InnerEnvTestSettings settings;
  settings.values["ozk.mps"] = "https://a.test";
  env.InitWithSettings(&settings, "/res2");
  settings.values["ozk.mps"] = "";
  env.SetMpsServerHostUrl();
  EXPECT_EQ("https://a.test/", env.GetMpsServer());
  // One message comes from the null settings and one from the second InitWithSettings, where
  // "ozk.m5" is not in the map. SetMpsServerHostUrl adds none for this endpoint.
  EXPECT_EQ(2, log.Count("No host_ozk server host address config"));
  EXPECT_EQ("/res2", env.GetResourceDirectory());
}

TEST(InnerMapEnvTest, InitWithMapenvTakesTheDataPathAndCopiesKeepOnlyTheTexts) {
  // Declared first and so destroyed last, after the environments that are given its address.
  InnerEnvTestSettings settings;
  settings.values["ozk.mps"] = "https://mps.test";
  settings.values["ozk.m5"] = "https://m5.test/";
  veld::MapEnv mapEnv;
  mapEnv.mapDataPath = "/src";
  mapEnv.networkService = &settings;
  CZvInnerMapEnv source;
  source.InitWithMapenv(mapEnv);
  EXPECT_EQ("/src", source.GetResourceDirectory());
  EXPECT_EQ(&settings, source.GetHostSettings());
  CZvInnerMapEnv copy;
  copy.CopyTextsFrom(source);
  EXPECT_EQ("https://mps.test/", copy.GetMpsServer());
  EXPECT_EQ("https://m5.test/", copy.GetOzkServer());
  EXPECT_EQ("/src", copy.GetResourceDirectory());
  EXPECT_EQ(nullptr, copy.GetHostSettings());
  // The copy asks nobody: it has no settings source of its own.
  const int lookups = settings.lookups;
  // Without a settings source the call must return before any look-up and leave the copied text
  // alone.
  copy.SetMpsServerHostUrl();
  EXPECT_EQ(lookups, settings.lookups);
  EXPECT_EQ("https://mps.test/", copy.GetMpsServer());
}

}  // namespace
