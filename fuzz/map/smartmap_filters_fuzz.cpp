// Filter records of a smart-map scene, compiled and run on fixed items:
// the input is lines of expression texts, taken three at a time as a
// rule's expression, condition and action; the first line is the filter's
// condition. One init and one cull filter are built from them and run for
// a few passes over points with cards, a group and a plain item.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/filters/smart_filters.h"
#include "smartmap/filters/smart_rank.h"

namespace {

// Splits the input into lines and parses them twice, into two separate filter records that one
// registry runs three times over the same items. FuzzView answers the evaluator's questions with
// fixed or computed values, so a given input sees the same clock, zoom and frequencies on each
// run. The cards reach the evaluation through the component manager, where each is registered
// under the object id of the point it was built from. The clock in the view moves between passes,
// and the registry lives through all of them, so later passes meet what earlier ones left.
class FuzzView : public smartmap::expression::EvaluateServices {
 public:
  float zoomLevel() override { return 15.5f; }
  // Derives the record from the key alone, so equal keys get equal answers: key 1007 gives time 7
  // and count 2. Times stay within 0 to 999 and counts within 0 to 4.
  bool lookupFrequency(uint64_t key, smartmap::expression::FrequencyRecord& record) override {
    record.timeSec = static_cast<int64_t>(key % 1000);
    record.count = static_cast<int32_t>(key % 5);
    return true;
  }
  bool isLowDeviceMode() override { return false; }
  int64_t nowMillis() override { return now; }
  int64_t nowSeconds() override { return now / 1000; }
  void refreshLabels() override {}
  void requireRender(int32_t) override {}
  smartmap::expression::FeatureCodeItems* featureCodeItems() override { return &items; }
  // Gives the squared length of the coordinate pair, not a real distance: longitude 3 and latitude
  // 1 give 10.
  bool cameraDistance(double lon, double lat, double, double& out) override {
    out = lon * lon + lat * lat;
    return true;
  }
  int64_t frameTimeMs() override { return now; }
  int64_t now = 1000;
  smartmap::expression::FeatureCodeItems items;
};

class FuzzCard : public veld::MapComponent, public smartmap::expression::SmartCardPlacement {
 public:
  FuzzCard(const veld::MapDataPtr& data, float x) : veld::MapComponent(data), m_x(x) {
    setKind(veld::kComponentKindStandardCard);
  }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  bool isInView(float) const override { return true; }
  bool cardScreenPosition(float& x, float& y) const override {
    x = m_x;
    y = 0.0f;
    return true;
  }
  bool isCardSuppressed() const override { return false; }
  void setCardDisplay(bool) override {}
  void setAutoPop(bool) override {}

 private:
  float m_x;
};

// Builds one filter record from the lines. Without lines it has neither a condition nor rules.
vitrel::SmartPtr<smartmap::CZvSmartMapFilterData> Data(uint32_t id, int32_t scope,
                                                       const std::vector<std::string>& lines) {
  smartmap::CZvSmartMapExprDataParser parser;
  auto data = vitrel::MakeSmart<smartmap::CZvSmartMapFilterData>();
  data->m_nFilterId = id;
  data->m_nScope = scope;
  data->m_strName = scope == 0 ? "init" : "cull";
  if (!lines.empty()) {
    data->m_condition = std::make_unique<smartmap::CZvSmartMapFilterRule>();
    data->m_condition->m_condition = parser.parser(lines[0]);
  }
  // A last group may be short, and its rule then keeps the missing parts unset: with five lines,
  // the second rule has only the expression from lines[4].
  for (size_t i = 1; i < lines.size(); i += 3) {
    auto rule = std::make_unique<smartmap::CZvSmartMapFilterRule>();
    rule->m_expression = parser.parser(lines[i]);
    if (i + 1 < lines.size()) rule->m_condition = parser.parser(lines[i + 1]);
    if (i + 2 < lines.size()) rule->m_action = parser.parser(lines[i + 2]);
    data->m_rules.push_back(std::move(rule));
  }
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // At most 64 lines are kept, enough for the condition and 21 full rules in each filter.
  std::vector<std::string> lines;
  std::istringstream in(fuzz::AsText(data, size));
  std::string line;
  while (std::getline(in, line) && lines.size() < 64) lines.push_back(line);

  smartmap::SceneComponentManager manager;
  smartmap::DynamicSceneApi api(&manager);
  std::vector<veld::MapDataPtr> items;
  // The differing moduli mix the fields: point 4 has code "A", user value 1, style state 4 and a
  // card at x 160. Every point's highlight text refers to "p1", which is point 1 itself.
  for (int i = 0; i < 8; ++i) {
    auto point = vitrel::MakeSmart<veld::PointData>();
    point->featureCode = i % 2 == 0 ? "A" : "B";
    point->placemarkId = "p" + std::to_string(i);
    point->rank = static_cast<float>(i);
    point->userValue = static_cast<uint64_t>(i % 3);
    point->styleState = i % 5;
    point->position = {static_cast<double>(i), 1.0, 0.0};
    point->properties["smart_highlight"] = "{\"ref_ids\":[{\"id\":\"p1\",\"action\":1}]}";
    manager.RegisterComponent(static_cast<int32_t>(point->getObjectId()),
                              std::make_shared<FuzzCard>(point, 40.0f * static_cast<float>(i)));
    items.push_back(point);
  }
  // The two children also stand in the list on their own, so the same points can be met directly
  // and through the group. Neither the group nor the line item below has a card.
  auto group = vitrel::MakeSmart<veld::GroupData>();
  group->children = {items[0], items[1]};
  items.push_back(group);
  items.push_back(vitrel::MakeSmart<veld::LineData>());

  FuzzView view;
  smartmap::expression::FilterRegistry registry;
  registry.addFilters({Data(1, 0, lines), Data(2, 1, lines)});
  for (int pass = 0; pass < 3; ++pass) {
    // Only the first pass hands the items over in the third argument; later ones pass an empty
    // list there, while the fourth argument stays the full list.
    registry.evaluate(&view, &api, pass == 0 ? items : std::vector<veld::MapDataPtr>(), items);
    // The passes see 1000, 21000 and 41000 ms, that is 1, 21 and 41 seconds.
    view.now += 20000;
    // The name must match the one Data gives a record of non-zero scope. Coming after the second
    // pass, the call can affect only the third.
    if (pass == 1) registry.m_cullFilters.SetFilterValidByName("cull", true);
  }
  return 0;
}
