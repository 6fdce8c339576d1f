// Ending the lane-level online service while managers read through it:
// the service pointer and the managers' busy counts are sequentially
// consistent, so the end waits for every reader that saw the service and
// no reader sees it afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_data/provider/data_manager.h"
#include "map_data/provider/data_manager_lnds.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_data/provider/tile_service.h"
#include "platform/tests/wait_until.h"

namespace {

// A provider whose lane-level service is that of a separate lane-level part.
class ForwardingProvider : public veld::DataManagerImp {
 public:
  veld::ILndsTileService* getLndsTileService() override { return lnds != nullptr ? lnds->getTileService() : nullptr; }
  veld::DataManagerLnds* lnds = nullptr;
};

TEST(LndsDataManagerMt, EndingTheServiceAgainstReaders) {
  ForwardingProvider provider;
  veld::DataManagerLnds lnds;
  provider.lnds = &lnds;
  lnds.create(&provider);
  ASSERT_NE(lnds.getTileService(), nullptr);
  std::vector<veld::lnds::LndsDataManagerImpl*> managers = {lnds.getMapDBManager(), lnds.getGuideDBManager(),
                                                            lnds.getPosDBManager(), lnds.getVAEDBManager()};
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (veld::lnds::LndsDataManagerImpl* manager : managers) {
    readers.emplace_back([manager, &stop, &reads] {
      while (!stop.load()) {
        manager->getGlobalTmcVersion();
        reads.fetch_add(1);
      }
    });
  }
  engine_test::WaitUntil([&] { return reads.load() >= 400; });
  lnds.endTileService();
  EXPECT_EQ(lnds.getTileService(), nullptr);
  const int after = reads.load();
  engine_test::WaitUntil([&] { return reads.load() >= after + 400; });
  stop.store(true);
  for (std::thread& reader : readers) reader.join();
  for (veld::lnds::LndsDataManagerImpl* manager : managers) EXPECT_EQ(manager->getBusyCount(), 0);
  lnds.deleteDBManagers();
}

}  // namespace
