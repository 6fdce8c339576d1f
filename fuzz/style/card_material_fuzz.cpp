// Encoded card material records as a card style data store keeps them,
// decoded on first read. A decoded material keeps the defaults of every
// field the bytes do not carry; a record decodes once, whatever it holds.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "style/card/card_style_data_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  veld::CardMaterialRef direct = veld::DecodeCardMaterial(data, size);
  veld::CardStyleDataStore store;
  store.AddEncoded(1, std::vector<uint8_t>(data, data + size));
  veld::CardMaterialRef first = store.GetMaterial(1);
  veld::CardMaterialRef again = store.GetMaterial(1);
  if (first.Get() != again.Get()) __builtin_trap();
  if ((direct == nullptr) != (first == nullptr)) __builtin_trap();
  if (direct != nullptr && (direct->kind != first->kind || direct->values[3] != first->values[3])) __builtin_trap();
  return 0;
}
