// Arrow style texts as the host hands them to the arrow overlay and its items
// (text without a terminating NUL), read as twisted, winged and 3D styles.
// Whatever the text, a style that parses has its levels sorted, a level map
// whose indexes name entries of its kind, an entry for every level asked, and
// a deep copy that picks the same widths; the style operators answer finite
// sizes; every twisted entry builds a turn arrow over a fixed bent path
// whose indexes stay inside its meshes; nothing is read outside the buffer
// (ASan).
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "overlay/arrow/arrow_style_operator.h"
#include "overlay/arrow/arrow_style_record.h"
#include "overlay/arrow/twist_arrow_builder.h"

namespace {

constexpr size_t kStyleFuzzMaxBytes = 1 << 16;
// Levels asked of every parsed style: below, inside and past the usual
// zoom and distance ranges.
constexpr int32_t kProbeLevels[] = {INT32_MIN, -1, 0, 3, 10, 12, 15, 16, 18, 20, 100, 1000, INT32_MAX};

void Check(bool ok) {
  if (!ok) abort();
}

void CheckRecord(const veld::ArrowStyleRecord& record, veld::ArrowStyleKind kind) {
  Check(!record.levelMap().empty());
  Check(std::is_sorted(record.levels().begin(), record.levels().end()));
  for (const auto& key : record.levelMap()) {
    const veld::ArrowStyleEntry* entry = record.entryAt(key.second);
    Check(entry != nullptr && entry->kind == kind);
  }
  veld::ArrowStyleRecord copy;
  copy.copyFrom(record);
  for (int32_t level : kProbeLevels) {
    const veld::ArrowStyleEntry* entry = record.selectEntry(level);
    const veld::ArrowStyleEntry* copied = copy.selectEntry(level);
    Check(entry != nullptr && copied != nullptr && entry != copied);
    Check(entry->kind == kind);
    Check(entry->width == copied->width || (entry->width != entry->width && copied->width != copied->width));
  }
}

// Builds a twisted arrow with every entry of a twisted style, twisted and
// lifted, over a short bent path.
void BuildTwistEntries(const veld::ArrowStyleRecord& record) {
  static constexpr float kPath[][2] = {{0, 0}, {40, 0}, {70, 25}, {70, 60}, {30, 80}};
  const veld::TwistArrowLiftParams lift{10.0f, 0.0f, 0.0f, 20.0f};
  for (size_t i = 0; i < record.entryCount(); ++i) {
    const veld::ArrowStyleEntry* entry = record.entryAt(i);
    if (entry == nullptr || entry->kind != veld::kArrowStyleKindTwist) continue;
    veld::CTwistArrowBuilder builder;
    builder.applyStyleEntry(static_cast<const veld::TwistArrowStyleEntry*>(entry), 1.0f);
    builder.beginPath(kPath[0][0], kPath[0][1], 0.0f);
    for (size_t k = 1; k < sizeof(kPath) / sizeof(kPath[0]); ++k) builder.lineTo(kPath[k][0], kPath[k][1], 0.0f);
    builder.setTwistAngle(entry->headAngle);
    builder.setTwist(true, 2);
    builder.setLift(true, 2, &lift);
    if (!builder.build()) continue;
    for (const veld::CTwistArrowTriangleList* list :
         {&builder.bodyList(), &builder.segmentsList(), &builder.edgeStripList()}) {
      for (uint16_t index : list->indices()) Check(index < list->vertexCount());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kStyleFuzzMaxBytes) return 0;
  // An exact-size copy, so that a read past the text's end shows.
  std::vector<uint8_t> text(data, data + size);
  for (veld::ArrowStyleKind kind : {veld::kArrowStyleKindTwist, veld::kArrowStyleKindWing, veld::kArrowStyleKind3D}) {
    vitrel::SmartPtr<veld::ArrowStyleRecord> record = veld::ParseArrowStyleText(kind, text.data(), text.size());
    if (record != nullptr) CheckRecord(*record, kind);
    if (record != nullptr && kind == veld::kArrowStyleKindTwist) BuildTwistEntries(*record);
  }

  veld::CMapTwsitArrowStyleOperatorImpl twist(nullptr);
  veld::CMapWingArrowStyleOperatorImpl wing(nullptr);
  twist.setArrowStyleParam(text.data(), static_cast<uint32_t>(text.size()));
  wing.setArrowStyleParam(text.data(), static_cast<uint32_t>(text.size()));
  twist.setAnchor(2, 1.0, 1.0, 1.0);
  for (int32_t level : kProbeLevels) {
    const float sizes[] = {twist.getWidth(level), twist.getHeadSize(level), wing.getWidth(level),
                           wing.getHeadSize(level)};
    for (float s : sizes) Check(isfinite(s));
  }
  return 0;
}
