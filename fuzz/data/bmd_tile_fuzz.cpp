// bmd tile buffers as the data service hands them to the parsers: every
// request kind over the bytes with every observer set (observers that take
// features one by one and one that takes each chapter's lists), the walk
// over the bytes as a main and as a names buffer (which must answer what the
// kinds one after another answer, and hand over the same), and the whole
// decode into the tile model, whose re-encoding must read back the same.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "map_data/bmd/bmd_reader.h"

namespace {

// Touches everything the reader hands over, so that ASan sees any pointer
// into memory it does not own.
class Toucher : public bmd::BmdChapterObserver {
 public:
  uint64_t sum = 0;
  // The texts point into the tile's buffer: every byte is read.
  void OnMultiNameViews(const bmd::MultiLangNameViews& names) override {
    for (const auto& lang : names) {
      for (const auto& n : lang.second) {
        for (char c : n.text) sum += static_cast<uint8_t>(c);
        sum += n.id;
      }
    }
  }
  void OnChapterBegin(int, const uint8_t* body, size_t length) override {
    if (length > 0) sum += body[0] + body[length - 1];
  }
  bool OnFeatureBegin(int, const bmd::Feature& f) override {
    for (char c : f.name) sum += static_cast<uint8_t>(c);
    sum += f.road_class + f.direction;
    return true;
  }
  void OnFeaturePoints(int, const bmd::Coord* coords, size_t count) override {
    for (size_t i = 0; i < count; ++i) sum += static_cast<uint32_t>(coords[i].x) + coords[i].flags;
  }
  bool OnPointFeature(int, const bmd::PointFeature& p) override {
    for (char c : p.name) sum += static_cast<uint8_t>(c);
    for (auto s : p.sub_texts) sum += s.size();
    return true;
  }
  void OnChapterBytes(int, const uint8_t* bytes, size_t length) override {
    if (length > 0) sum += bytes[0] + bytes[length - 1];
  }
};

// Takes each chapter as its lists and reads every entry in place: texts,
// icons and every field of every coordinate record; the style runs must
// cover the lists in order.
class ListToucher : public bmd::BmdChapterObserver {
 public:
  uint64_t sum = 0;
  void OnChapterFeatures(const bmd::ChapterFeatures& c) override {
    size_t next = 0;
    for (size_t s = 0; s < c.style_runs; ++s) {
      if (c.styles[s].first != next) __builtin_trap();
      next += c.styles[s].count;
      sum += c.styles[s].style.style_id;
    }
    if (next != c.feature_count || c.style_runs > c.style_count) __builtin_trap();
    if (c.stop == bmd::ChapterStop::kAtStyleCount && c.style_runs != 0) __builtin_trap();
    size_t most = 0;
    for (size_t i = 0; i < c.feature_count; ++i) {
      if (c.chapter == bmd::kChapterPoints) {
        const bmd::PointFeature& p = c.points[i];
        for (char ch : p.name) sum += static_cast<uint8_t>(ch);
        for (uint16_t icon : p.icons) sum += icon;
        for (auto t : p.sub_texts) {
          for (char ch : t) sum += static_cast<uint8_t>(ch);
        }
        continue;
      }
      const bmd::Feature& f = c.features[i];
      for (char ch : f.name) sum += static_cast<uint8_t>(ch);
      for (size_t k = 0; k < f.coords.size(); ++k) {
        const bmd::Coord p = f.coords[k];
        sum += static_cast<uint32_t>(p.x) + static_cast<uint32_t>(p.y) + static_cast<uint16_t>(p.height) + p.value +
               p.flags;
      }
      most = std::max(most, f.coords.size());
    }
    // The scratch holds the largest feature's points.
    if (most > 0) {
      c.coord_scratch[most - 1].x = 0;
      c.coord_scratch[0].y = 0;
    }
  }
};

// What a read hands over, as a set of deliveries (a chapter from its begin
// to its end, a name table, undecoded bytes, header information, an error),
// each a hash of its calls and their arguments.
class Deliveries : public Toucher {
 public:
  std::vector<uint64_t> set;

  std::vector<uint64_t> Distinct() const {
    std::vector<uint64_t> out = set;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  void OnHeaderInfo(uint32_t nibble) override { set.push_back(Mix(Mix(kSeed, 1), nibble)); }
  void OnError(int chapter, int code) override {
    set.push_back(Mix(Mix(Mix(kSeed, 2), static_cast<uint32_t>(chapter)), static_cast<uint32_t>(code)));
  }
  void OnMultiNameViews(const bmd::MultiLangNameViews& names) override {
    Toucher::OnMultiNameViews(names);
    uint64_t h = Mix(kSeed, 3);
    for (const auto& lang : names) {
      h = Text(h, lang.first);
      for (const auto& n : lang.second) h = Text(Mix(h, n.id), n.text);
    }
    set.push_back(h);
  }
  void OnChapterBegin(int chapter, const uint8_t* body, size_t length) override {
    Toucher::OnChapterBegin(chapter, body, length);
    chapter_ = Mix(Mix(kSeed, 4), static_cast<uint32_t>(chapter));
  }
  void OnChapterEnd(int) override { set.push_back(chapter_); }
  bool OnStyleBegin(int, const bmd::StyleRecord& s) override {
    chapter_ = Mix(Mix(Mix(chapter_, 5), s.style_id), s.word0);
    return s.style_id % 3 != 1;
  }
  bool OnFeatureBegin(int chapter, const bmd::Feature& f) override {
    Toucher::OnFeatureBegin(chapter, f);
    chapter_ = Text(Mix(Mix(Mix(chapter_, 6), f.id), f.direction), f.name);
    return f.id % 5 != 2;
  }
  void OnFeaturePoints(int chapter, const bmd::Coord* coords, size_t count) override {
    Toucher::OnFeaturePoints(chapter, coords, count);
    chapter_ = Mix(chapter_, count);
    for (size_t i = 0; i < count; ++i) {
      chapter_ = Mix(Mix(Mix(chapter_, static_cast<uint32_t>(coords[i].x)), static_cast<uint32_t>(coords[i].y)),
                     coords[i].flags);
    }
  }
  bool OnPointFeature(int chapter, const bmd::PointFeature& p) override {
    Toucher::OnPointFeature(chapter, p);
    chapter_ = Text(Mix(Mix(chapter_, 7), p.icons.size()), p.name);
    for (auto t : p.sub_texts) chapter_ = Text(chapter_, t);
    return true;
  }
  void OnChapterBytes(int flag, const uint8_t* bytes, size_t length) override {
    Toucher::OnChapterBytes(flag, bytes, length);
    set.push_back(Text(Mix(Mix(kSeed, 8), static_cast<uint32_t>(flag)),
                       std::string_view(reinterpret_cast<const char*>(bytes), length)));
  }

 private:
  static constexpr uint64_t kSeed = 0xCBF29CE484222325ull;
  static uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001B3ull + (v >> 32); }
  static uint64_t Text(uint64_t h, std::string_view s) {
    h = Mix(h, s.size());
    for (char c : s) h = Mix(h, static_cast<uint8_t>(c));
    return h;
  }
  uint64_t chapter_ = 0;
};

// A main buffer of no chapters.
const uint8_t kEmptyMain[] = {'B', 'M', 0x40, 0x1F, 0, 0};

// The kinds 7, 5 and 2 over the main buffer and kind 6 over the names
// buffer, up to the first failure, against one walk over both.
void CompareWalk(const uint8_t* main, size_t main_size, const uint8_t* names, size_t names_size) {
  Deliveries by_kinds, walked;
  bmd::ObserverList kinds_list{&by_kinds, &by_kinds, &by_kinds, &by_kinds};
  bmd::ObserverList walk_list{&walked, &walked, &walked, &walked};
  int code = bmd::kResultOk;
  for (int kind : {bmd::kKindStandard, bmd::kKindBuildings, bmd::kKindTraffic}) {
    if (code == bmd::kResultOk) code = bmd::DataParse(main, main_size, &kinds_list, kind);
  }
  if (code == bmd::kResultOk && names_size > 0) {
    code = bmd::DataParse(names, names_size, &kinds_list, bmd::kKindMultiNames);
  }
  bmd::TileWalker walker;
  if (walker.Walk(main, main_size, names, names_size, &walk_list) != code) __builtin_trap();
  if (code == bmd::kResultOk && by_kinds.Distinct() != walked.Distinct()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int kind = 0; kind <= bmd::kKindLast + 1; ++kind) {
    Toucher t;
    bmd::ObserverList all{&t, &t, &t, &t};
    const int code = bmd::DataParse(data, size, &all, kind);
    if (code < bmd::kResultOk || code > bmd::kResultBadChapter) __builtin_trap();
  }
  {
    ListToucher lists;
    bmd::ObserverList all{&lists, &lists, &lists, &lists};
    bmd::TileWalker walker;
    for (int kind = bmd::kKindRoad; kind <= bmd::kKindLast; ++kind) bmd::DataParse(data, size, &all, kind);
    walker.Walk(data, size, data, size, &all);
    walker.Walk(data, size, data, size, &all);
  }
  CompareWalk(data, size, nullptr, 0);
  CompareWalk(kEmptyMain, sizeof(kEmptyMain), data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bmd::TileData tile;
  if (bmd::DecodeTile(bytes, std::string(), &tile) == bmd::kResultOk && tile.flags <= bmd::kFlagsHeaderOnlyAbove) {
    // Names belong to the secondary buffer; a main buffer may carry them but
    // the writer puts them elsewhere.
    tile.names.clear();
    std::string again;
    if (bmd::EncodeTile(tile, &again)) {
      bmd::TileData back;
      if (bmd::DecodeTile(again, std::string(), &back) != bmd::kResultOk || !(back == tile)) __builtin_trap();
    }
  }
  return 0;
}
