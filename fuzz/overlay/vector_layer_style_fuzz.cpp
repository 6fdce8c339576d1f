// Third-layer style documents as the host sends them through
// nativeSetCustomThirdLayerStyle (text without a terminating NUL), read
// into a vector layer style store. Whatever the text, every entry found
// resolves its styled values against a few fixed feature properties, and
// nothing is read outside the buffer (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "OrvoCommon/tile/vector_layer_style.h"

namespace {

constexpr size_t kDocumentFuzzMaxBytes = 1 << 16;

void CheckVectorLayerStyle(bool ok) {
  if (!ok) abort();
}

template <typename T>
void Resolve(const orvo_common::StyledValue<T>& value, const std::vector<orvo_common::VectorFeatureProperty>& props) {
  orvo_common::ResolveStyledValue(value, props);
  for (const auto& rule : value.rules)
    CheckVectorLayerStyle(rule.operation >= 0 && rule.operation <= orvo_common::kStyleRuleLessOrEqual);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDocumentFuzzMaxBytes) return 0;
  std::vector<char> text(data, data + size);  // exact size: a read past the end shows
  orvo_common::VectorLayerStyleStore store;
  orvo_common::SetVectorLayerStyles(&store, text.data(), text.size());
  std::vector<orvo_common::VectorLayerStyle> styles = orvo_common::ParseVectorLayerStyles(text.data(), text.size());
  CheckVectorLayerStyle(styles.size() == store.size());
  const std::vector<orvo_common::VectorFeatureProperty> props = {
      {"kind", "river", orvo_common::kVectorPropertyText},
      {"h", "12", orvo_common::kVectorPropertyText},
      {"n", "-9223372036854775808", orvo_common::kVectorPropertyNumber},
  };
  for (const orvo_common::VectorLayerStyle& style : styles) {
    CheckVectorLayerStyle(orvo_common::FindVectorLayerStyle(store, style.name).name == style.name);
    Resolve(style.line.lineWidth, props);
    Resolve(style.line.color, props);
    Resolve(style.point.visible, props);
    Resolve(style.point.radius, props);
    Resolve(style.polygon.borderWidth, props);
    Resolve(style.polyhedron.topColor, props);
    Resolve(style.polygon.label.fontSize, props);
  }
  return 0;
}
