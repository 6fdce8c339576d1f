// The SDK overlay engine's style tables and tile labels:
// - the small JSON reader on a model header and a vector style document,
//   against RapidJSON's in-situ parse of the same texts in the same run,
//   with its node array sized from the text and with a fixed array of
//   1,048,576 nodes (time, and the node array's bytes);
// - a 1 MB custom map style file into the POI icon and text style table
//   (time, and the process's peak resident set growth of one load);
// - cached tile label look-ups against a plain std::unordered_map plus list
//   splice holding the same lists.
// After the table one line per figure gives the figure and its ratio.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <list>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "OrvoCommon/labels/tile_label_loader.h"
#include "OrvoCommon/proto/CustomMapStyle/custom_style_file.h"
#include "OrvoCommon/style/poi_icon_style.h"
#include "OrvoCommon/style/small_json.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "qtk/grid_key.h"

namespace {

constexpr int kRepetitions = 5;
// The fixed node array the reader's callers once took for every parse.
constexpr uint32_t kFixedNodes = 1048576;
// The style file's size, and the tile label cache's shape.
constexpr size_t kStyleFileBytes = 1u << 20;
// Both look-up benchmarks treat a miss as an error, so this many tiles must fit in the cache's
// capacity.
constexpr int32_t kCachedTiles = 64;
constexpr int32_t kLabelsPerTile = 24;
// Look-ups made in one benchmark iteration; the reported time of an iteration covers all of them.
constexpr int32_t kLookupsPerIteration = 1024;

// ---- texts ----

// A model header: the JSON chunk of a glTF file with a few hundred nodes,
// meshes, accessors and buffer views.
const std::string& HeaderText() {
  // Built once on first use from a fixed seed, so every parser in the run reads the same text.
  static const std::string text = [] {
    std::mt19937 rng(7);
    std::string s = R"({"asset":{"version":"2.0","generator":"bench"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)";
    // Each generated entry has to fit in this buffer, because snprintf would cut a longer one and
    // leave broken JSON.
    char buf[256];
    for (int i = 0; i < 400; ++i) {
      snprintf(buf, sizeof buf,
               R"(%s{"name":"node_%d","mesh":%d,"translation":[%.4f,%.4f,%.4f],"rotation":[0,0,%.5f,1],"children":[]})",
               i == 0 ? "" : ",", i, i % 120, (rng() % 100000) / 100.0, (rng() % 100000) / 100.0,
               (rng() % 10000) / 100.0, (rng() % 1000) / 1000.0);
      s += buf;
    }
    s += R"(],"meshes":[)";
    // Mesh i refers to accessors 4i to 4i + 3, so the last mesh, 119, ends at accessor 479. That
    // is why the next loop writes exactly 480 accessors; the node loop's i % 120 likewise stays
    // within these meshes.
    for (int i = 0; i < 120; ++i) {
      snprintf(
          buf, sizeof buf,
          R"(%s{"primitives":[{"attributes":{"POSITION":%d,"NORMAL":%d,"TEXCOORD_0":%d},"indices":%d,"material":%d}]})",
          i == 0 ? "" : ",", 4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3, i % 8);
      s += buf;
    }
    s += R"(],"accessors":[)";
    for (int i = 0; i < 480; ++i) {
      snprintf(
          buf, sizeof buf,
          R"(%s{"bufferView":%d,"byteOffset":0,"componentType":5126,"count":%u,"type":"VEC3","min":[-1.5,-2.25,0],"max":[1.5,2.25,3.125]})",
          i == 0 ? "" : ",", i, static_cast<unsigned>(rng() % 5000));
      s += buf;
    }
    s += R"(],"bufferViews":[)";
    // Views start 4096 bytes apart and are shorter than that, so they do not overlap. The buffer
    // length written at the end is 480 * 4096 = 1966080.
    for (int i = 0; i < 480; ++i) {
      snprintf(buf, sizeof buf, R"(%s{"buffer":0,"byteOffset":%d,"byteLength":%u})", i == 0 ? "" : ",", i * 4096,
               static_cast<unsigned>(rng() % 4096));
      s += buf;
    }
    s += R"(],"buffers":[{"byteLength":1966080}]})";
    return s;
  }();
  return text;
}

// A third-layer vector style document: layer styles with filters and
// zoom-dependent paint values.
const std::string& StyleText() {
  static const std::string text = [] {
    std::mt19937 rng(11);
    std::string s = R"({"version":8,"name":"bench","layers":[)";
    char buf[512];
    // Layer types rotate through line, fill and symbol: layer 4 is a fill. The minimum zoom is 0
    // to 9 and the maximum 10 to 19, so each range is valid, and the mask keeps colours to six
    // hexadecimal digits.
    for (int i = 0; i < 600; ++i) {
      snprintf(buf, sizeof buf,
               R"(%s{"id":"layer_%d","type":"%s","source-layer":"roads","minzoom":%d,"maxzoom":%d,)"
               R"("filter":["all",["==","kind","river"],[">=","level","%d"]],)"
               R"("paint":{"line-width":{"stops":[[10,%.1f],[16,%.1f]]},"line-color":"#%06X","line-opacity":0.85},)"
               R"("layout":{"line-cap":"round","visibility":"visible"}})",
               i == 0 ? "" : ",", i, i % 3 == 0 ? "line" : (i % 3 == 1 ? "fill" : "symbol"),
               static_cast<int>(rng() % 10), 10 + static_cast<int>(rng() % 10), static_cast<int>(rng() % 20),
               (rng() % 40) / 10.0, (rng() % 200) / 10.0, static_cast<unsigned>(rng() & 0xFFFFFF));
      s += buf;
    }
    s += "]}";
    return s;
  }();
  return text;
}

// Zero selects the model header and anything else the style document. The benchmark arguments and
// the names array in the summary follow the same numbering.
const std::string& TextOf(int64_t which) { return which == 0 ? HeaderText() : StyleText(); }

// The node arrays come from malloc, so they must be released with free; delete would be wrong for
// them.
struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
using NodeArray = std::unique_ptr<orvo_common::JsonNode, FreeDeleter>;

// A node array as the reader's callers take it: uninitialised, the reader
// writes what it uses.
NodeArray NodesOf(uint32_t count) {
  return NodeArray(static_cast<orvo_common::JsonNode*>(malloc(sizeof(orvo_common::JsonNode) * count)));
}

// Times what a caller pays when the node array is sized from the text: computing the capacity,
// allocating, parsing and freeing.
void BM_SmallJsonSized(benchmark::State& state) {
  const std::string& text = TextOf(state.range(0));
  std::vector<char> copy(text.size() + 1);
  for (auto _ : state) {
    // The parser works in the buffer itself, so each iteration has to start from a restored text,
    // including its final zero. The three JSON benchmarks all pay for this copy, which keeps their
    // ratios fair.
    memcpy(copy.data(), text.c_str(), text.size() + 1);
    const uint32_t capacity = orvo_common::jsonNodeCapacityFor(text.size());
    NodeArray nodes = NodesOf(capacity);
    const orvo_common::JsonNode* root = orvo_common::parseJsonInPlace(copy.data(), nodes.get(), capacity);
    if (root == nullptr) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  // The bytes reserved for nodes, not the bytes the parse ended up using.
  state.counters["node_bytes"] =
      static_cast<double>(orvo_common::jsonNodeCapacityFor(text.size())) * sizeof(orvo_common::JsonNode);
}

// Differs from BM_SmallJsonSized only in the capacity, so the gap between the two shows what the
// larger allocation costs.
void BM_SmallJsonFixed(benchmark::State& state) {
  const std::string& text = TextOf(state.range(0));
  std::vector<char> copy(text.size() + 1);
  for (auto _ : state) {
    memcpy(copy.data(), text.c_str(), text.size() + 1);
    NodeArray nodes = NodesOf(kFixedNodes);
    const orvo_common::JsonNode* root = orvo_common::parseJsonInPlace(copy.data(), nodes.get(), kFixedNodes);
    if (root == nullptr) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.counters["node_bytes"] = static_cast<double>(kFixedNodes) * sizeof(orvo_common::JsonNode);
}

// The reference parse. In-situ strings point into the copy, which is declared outside the loop and
// so outlives each document.
void BM_RapidJsonInsitu(benchmark::State& state) {
  const std::string& text = TextOf(state.range(0));
  std::vector<char> copy(text.size() + 1);
  for (auto _ : state) {
    memcpy(copy.data(), text.c_str(), text.size() + 1);
    rapidjson::Document doc;
    doc.ParseInsitu(copy.data());
    if (doc.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc.IsObject());
  }
}

// ---- the POI table ----

// A custom map style file of about kStyleFileBytes: card containers of POI
// categories, each with its icon and text properties and a style a zoom
// range.
const std::string& StyleFileBytes() {
  static const std::string bytes = [] {
    CustomMapStyle::StyleFile file;
    file.set_version("16.10.0.321");
    std::string out;
    int32_t category = 1;
    // Adds containers of 200 categories until the serialized file reaches the target, so the
    // result can exceed it by up to one container. The category number keeps rising across
    // containers, while property indexes start again in each.
    while (out.size() < kStyleFileBytes) {
      CustomMapStyle::StyleContainer c;
      for (int32_t i = 0; i < 200; ++i, ++category) {
        // Each category takes two consecutive indexes, odd for the icon and even for the name: i =
        // 0 uses 1 and 2, i = 199 uses 399 and 400. The card below refers to its properties by
        // these numbers.
        const int32_t index = 2 * i + 1;
        char icon[160];
        // Icons are laid out in 32-pixel cells on rows 1024 pixels wide, so i = 33 gives x = 32
        // and y = 32.
        snprintf(
            icon, sizeof icon,
            R"({"src":"local://localpath/%d.0?iconName=poi_%d&x=%d&y=%d&w=32&h=32","style":"height:48;width:40;"})",
            category, category, (i * 32) % 1024, (i / 32) * 32);
        CustomMapStyle::Property* p = c.add_styleproperties();
        p->set_index(index);
        p->set_name("icon");
        p->set_value(icon);
        p = c.add_styleproperties();
        p->set_index(index + 1);
        p->set_name("name");
        p->set_value(R"({"style":"font-size:26;color:#FF8800;text-stroke:2 #FFFFFF;font-weight:bold"})");
        CustomMapStyle::StyleWrap* wrap = c.add_styles();
        // The category number ties the container together: the map entry's pair names a record,
        // the record names a style id, and that style's card lists the property indexes. All of
        // these ids must agree for the chain to resolve.
        wrap->set_id(category);
        CustomMapStyle::Style* s = wrap->add_style();
        s->set_type(CustomMapStyle::StyleTypeCard);
        s->mutable_basestyle()->mutable_layout()->set_minzoom(3 + category % 10);
        s->mutable_basestyle()->mutable_layout()->set_maxzoom(20);
        CustomMapStyle::CardProperty* card = s->mutable_cardpaint()->add_cardproperty();
        card->set_key("poi");
        card->add_stylepropertyindexes(index);
        card->add_stylepropertyindexes(index + 1);
        s->mutable_cardpaint()->set_ruleid(1);
        CustomMapStyle::StyleRecord* r = c.add_stylerecords();
        r->set_recordid(category);
        r->add_styleids(category);
        CustomMapStyle::StyleMap* m = c.add_stylemap();
        // Splits the category into two keys by quotient and remainder, so pairs stay unique: 19998
        // gives (19998, 0), 19999 gives (0, 1) and 20000 gives (1, 1).
        m->set_mainkey(category % 19999);
        m->set_subkey(category / 19999);
        CustomMapStyle::StylePair* pair = m->add_stylepair();
        pair->set_state(0);
        pair->set_dim(CustomMapStyle::StyleDim2D);
        pair->set_recordid(category);
      }
      CustomMapStyle::StyleContainerWrap* wrap = file.add_styledatas();
      wrap->set_type(CustomMapStyle::StyleTypeCard);
      // The container is embedded as already serialized bytes, so the file holds a message within
      // a message. The partial form does not check for required fields.
      wrap->set_contents(c.SerializePartialAsString());
      out = file.SerializeAsString();
    }
    return out;
  }();
  return bytes;
}

// Loads the whole file into a new table on each iteration, so the table's growth from empty and
// its destruction are both timed. The entry count comes from the last load.
void BM_PoiTableFromStyleFile(benchmark::State& state) {
  const std::string& bytes = StyleFileBytes();
  size_t entries = 0;
  for (auto _ : state) {
    orvo_common::PoiIconStyleTable table;
    orvo_common::loadPoiIconStylesFromFile(&table, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    entries = table.size();
    benchmark::DoNotOptimize(table);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

// ---- cached label look-ups ----

orvo_common::TileLabelList LabelsOf(int32_t tile) {
  orvo_common::TileLabelList labels;
  for (int32_t i = 0; i < kLabelsPerTile; ++i) {
    auto label = std::make_shared<orvo_common::TileLabel>();
    // Ids are unique across tiles because a tile has fewer than 1000 labels: label 5 of tile 3
    // gets 3005.
    label->poiId = tile * 1000 + i;
    label->name = "poi " + std::to_string(i);
    labels.push_back(std::move(label));
  }
  return labels;
}

// Arranges the tiles in rows of eight, so the 64 tiles form an 8 by 8 block with distinct keys.
// Tile 13 is column 5 of row 1.
qtk::GridKey KeyOf(int32_t tile) { return qtk::MakeGridKey(16, 53956 + tile % 8, 18928 + tile / 8); }

// A fixed pseudo-random sequence of tile numbers from 0 to 63, generated once. Both look-up
// benchmarks walk the same sequence, so they meet the same pattern of repeated and distant tiles.
const std::vector<int32_t>& LookupOrder() {
  static const std::vector<int32_t> order = [] {
    std::mt19937 rng(5);
    std::vector<int32_t> out(kLookupsPerIteration);
    for (int32_t& t : out) t = static_cast<int32_t>(rng() % kCachedTiles);
    return out;
  }();
  return order;
}

// Fills the cache before timing and then measures hits only. The output list is reused between
// look-ups.
void BM_TileLabelCacheGet(benchmark::State& state) {
  orvo_common::TileLabelCache cache(orvo_common::kTileLabelCacheCapacity);
  for (int32_t t = 0; t < kCachedTiles; ++t) cache.put(KeyOf(t), LabelsOf(t));
  const std::vector<int32_t>& order = LookupOrder();
  orvo_common::TileLabelList out;
  for (auto _ : state) {
    for (int32_t t : order) {
      if (!cache.get(KeyOf(t), &out)) state.SkipWithError("miss");
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Makes the items-per-second rate count single look-ups, not whole iterations.
  state.SetItemsProcessed(state.iterations() * kLookupsPerIteration);
}

// The same look-ups in a plain LRU: a hash map into a list, a hit spliced
// to the front and its list copied out.
void BM_PlainLruGet(benchmark::State& state) {
  using Entry = std::pair<qtk::GridKey, orvo_common::TileLabelList>;
  std::list<Entry> entries;
  // The map can store list iterators because splicing within a list keeps them valid; a hit moves
  // its entry without any update here.
  std::unordered_map<qtk::GridKey, std::list<Entry>::iterator> index;
  // Nothing is ever evicted, as the baseline holds exactly the tiles it is asked for.
  for (int32_t t = 0; t < kCachedTiles; ++t) {
    entries.emplace_front(KeyOf(t), LabelsOf(t));
    index.emplace(KeyOf(t), entries.begin());
  }
  const std::vector<int32_t>& order = LookupOrder();
  orvo_common::TileLabelList out;
  for (auto _ : state) {
    for (int32_t t : order) {
      auto it = index.find(KeyOf(t));
      if (it == index.end()) state.SkipWithError("miss");
      // Relinks the found node at the front without allocating or copying the entry.
      entries.splice(entries.begin(), entries, it->second);
      out = it->second->second;
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kLookupsPerIteration);
}

// Arguments 0 and 1 choose the text through TextOf. The three JSON benchmarks share the same
// arguments and unit, since the summary matches them by argument and divides their times.
BENCHMARK(BM_SmallJsonSized)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SmallJsonFixed)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RapidJsonInsitu)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PoiTableFromStyleFile)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TileLabelCacheGet)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainLruGet)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// Linux reports ru_maxrss in kilobytes, which the name and the summary line rely on. A failed call
// gives 0.
long PeakRssKb() {
  struct rusage usage;
  return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
}

// The peak resident set growth of one load of the style file, measured
// before the benchmarks run (the peak only grows).
long g_poiLoadPeakKb = 0;

// The style file is built before the first reading, so its own memory is not attributed to the
// load. The result is a difference between two peaks: a load that fits under an earlier peak shows
// as 0.
void MeasurePoiLoadPeak() {
  const std::string& bytes = StyleFileBytes();
  const long before = PeakRssKb();
  {
    orvo_common::PoiIconStyleTable table;
    orvo_common::loadPoiIconStylesFromFile(&table, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // The table is already destroyed here, but the peak it caused remains in the reading.
  g_poiLoadPeakKb = PeakRssKb() - before;
}

// Turns the collected runs into one or two lines per figure, leaving out any figure whose runs are
// missing.
class SdkStyleTablesReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[256];
    // Indexed by the benchmark argument, so the order must match TextOf.
    const char* names[] = {"model header", "style document"};
    for (int which = 0; which < 2; ++which) {
      const std::string arg = std::to_string(which);
      const benchsummary::RunFigures* sized = Find("BM_SmallJsonSized", arg);
      const benchsummary::RunFigures* fixed = Find("BM_SmallJsonFixed", arg);
      const benchsummary::RunFigures* rapid = Find("BM_RapidJsonInsitu", arg);
      // Both lines for a text need all three runs, and the ratio needs a reference time above
      // zero.
      if (sized == nullptr || fixed == nullptr || rapid == nullptr || rapid->cpu_time <= 0.0) continue;
      const double* sizedBytes = sized->counter("node_bytes");
      const double* fixedBytes = fixed->counter("node_bytes");
      snprintf(line, sizeof line, "small json, %s (%zu bytes): %.1f us, at %.2fx RapidJSON in situ (%.1f us)\n",
               names[which], TextOf(which).size(), sized->cpu_time, sized->cpu_time / rapid->cpu_time, rapid->cpu_time);
      out << line;
      snprintf(line, sizeof line,
               "small json, %s, nodes sized from the text: %.1f us and %.0f KB of nodes; 1,048,576 nodes: %.1f us "
               "and %.0f KB\n",
               names[which], sized->cpu_time, sizedBytes != nullptr ? *sizedBytes / 1024.0 : 0.0, fixed->cpu_time,
               fixedBytes != nullptr ? *fixedBytes / 1024.0 : 0.0);
      out << line;
    }
    if (const benchsummary::RunFigures* poi = Find("BM_PoiTableFromStyleFile")) {
      const double* entries = poi->counter("entries");
      const double* bytes = poi->counter("file_bytes");
      snprintf(line, sizeof line, "poi table from a %.0f KB style file: %.2f ms, %.0f entries, peak rss +%ld KB\n",
               bytes != nullptr ? *bytes / 1024.0 : 0.0, poi->cpu_time, entries != nullptr ? *entries : 0.0,
               g_poiLoadPeakKb);
      out << line;
    }
    // Both times cover one iteration of 1,024 look-ups, so 51.2 us would mean 50 ns for each
    // look-up.
    const benchsummary::RunFigures* cache = Find("BM_TileLabelCacheGet");
    const benchsummary::RunFigures* plain = Find("BM_PlainLruGet");
    if (cache != nullptr && plain != nullptr && plain->cpu_time > 0.0) {
      snprintf(line, sizeof line,
               "tile label cache, %d cached look-ups: %.1f us, at %.2fx a plain unordered_map and list splice (%.1f "
               "us)\n",
               kLookupsPerIteration, cache->cpu_time, cache->cpu_time / plain->cpu_time, plain->cpu_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  MeasurePoiLoadPeak();
  SdkStyleTablesReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
