// A streamed response body as the network delivers it: pieces of any length
// appended to a receiver, parsed bytes consumed from its front. The input's
// bytes are the pieces and choose the lengths; the gathered body must always
// equal the bytes appended minus those consumed.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "map_base/core/data_access/http_receiver.h"
#include "render/base/ref_counted.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vitrel::SmartPtr<maco::HttpReceiver> receiver = vitrel::MakeSmart<maco::HttpReceiver>(nullptr);
  std::string expected;
  size_t at = 0;
  while (at < size) {
    const uint8_t op = data[at++];
    const uint32_t count = op >> 1;
    if ((op & 1) != 0) {
      const size_t length = count < size - at ? count : size - at;
      if (!receiver->Append(data + at, static_cast<int32_t>(length))) __builtin_trap();
      expected.append(reinterpret_cast<const char*>(data + at), length);
      at += length;
    } else {
      receiver->Consume(count);
      expected.erase(0, count);
    }
    if (receiver->GetLength() != static_cast<int32_t>(expected.size())) __builtin_trap();
    if (receiver->GetCapacity() < receiver->GetLength()) __builtin_trap();
    if (!expected.empty() && expected.compare(0, expected.size(), reinterpret_cast<const char*>(receiver->GetData()),
                                              expected.size()) != 0) {
      __builtin_trap();
    }
  }
  receiver->Finish();
  if (!receiver->IsDone()) __builtin_trap();
  return 0;
}
