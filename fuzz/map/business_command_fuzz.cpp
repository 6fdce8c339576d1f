// Business-data bytes of a view: the input as a list of commands (five
// little-endian words each) that a business-data consumer applies to a
// render framework's states and then answers queries for; the same bytes
// as a point-light message, as a camera frame with its size in the first
// eight bytes, and as grid keys whose tile names go into a buffer whose
// length the first byte gives. Each input starts from a fresh framework.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "map_modules/business/map_business_data_types.h"
#include "map_modules/framework/view_framework/zv_map_operations.h"
#include "map_modules/framework/view_framework/zv_message_consumer.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

constexpr size_t kBusinessFuzzMaxCommands = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vitrel::Framework framework;
  framework.GetStateMachine()->SetupEntries();
  framework.Init();
  framework.Start();
  CZvMessageConsumer consumer(nullptr, &framework, nullptr);
  ZvBusinessCommand command;
  for (size_t i = 0; i < kBusinessFuzzMaxCommands; ++i) {
    if (!DecodeBusinessCommand(data, size, i * kBusinessCommandBytes, &command)) break;
    consumer.ProcessBusiness(command);
    veld::MapParameter answer;
    consumer.GetBusinessParameter(command.type, &answer);
    consumer.GetBusinessParameter(command.values[0], &answer);
  }

  MsgDataSetPointLight light;
  DecodePointLightMessage(data, size, &light);

  CZvTextureDataBlock block;
  block.extra = data;
  block.extraSize = size < kArFootExtraBytes ? size : kArFootExtraBytes;
  block.data = size > block.extraSize ? data + block.extraSize : nullptr;
  block.size = size - block.extraSize;
  CZvArFootPlanes planes;
  if (SplitArFootPlanes(block, &planes)) {
    // Every byte of both planes lies inside the block.
    volatile uint8_t sink = block.data[planes.chromaOffset + planes.chromaBytes - 1];
    (void)sink;
  }

  if (size > 0) {
    std::vector<uint64_t> keys((size - 1) / sizeof(uint64_t));
    if (!keys.empty()) memcpy(keys.data(), data + 1, keys.size() * sizeof(uint64_t));
    std::vector<uint8_t> names(data[0]);
    WriteTileNames(keys.data(), keys.size(), names.data(), names.size());
  }
  framework.Stop();
  framework.Uninit();
  return 0;
}
