// The smart-map label set against a recording host: highlights by name,
// collection from the caches, candidates, focus and smart cards, taps,
// hooked-POI records and click reports.
#include "labels/manager/sources/smart_map_label_set.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

#include "labels/manager/sources/smart_map_label_component.h"
#include "map_base/core/keys/base36.h"

namespace {

using veld::HookedPoiRecord;
using veld::SmartMapPoiRecord;

// A label with a fixed key and screen rectangle.
class FakeLabel : public veld::BaseLabelItem {
 public:
  // label_type belongs to the base class, so it is assigned in the body and cannot go in the
  // initializer list.
  FakeLabel(uint64_t key, uint32_t type) : key_(key) { label_type = type; }
  uint64_t GetLabelKey() override { return key_; }
  void GetHitRectangles(vitrel::Framework*, std::vector<veld::LabelHitRect>* out) override {
    // Without hasRect nothing is appended, so a label is out of reach of taps unless its test
    // gives it a rectangle.
    if (hasRect) out->push_back(rect);
  }
  bool hasRect = false;
  veld::LabelHitRect rect;

 private:
  uint64_t key_;
};
using FakeLabelRef = vitrel::SmartPtr<FakeLabel>;

uint64_t keyOf(const char* name) { return maco::DecodeBase36(name); }

// Only smart-map labels get a recordName. Labels of other types leave it unset, so a match by name
// has to come from the key, which decodes from the same text.
FakeLabelRef label(const char* name, uint32_t type = 0x10001) {
  auto l = vitrel::MakeSmart<FakeLabel>(keyOf(name), type);
  if (type == veld::kSmartMapLabelType) l->smart_map.recordName = name;
  return l;
}

// One object plays the host and its three services, so a single set of vectors and counters shows
// what the label set asked for. The card and event services can be switched off to give null; the
// record service cannot.
class RecordingHost : public veld::SmartMapLabelSetHost,
                      public veld::SmartMapCardService,
                      public veld::SmartMapEventService,
                      public veld::SmartMapRecordService {
 public:
  const veld::SmartMapLabelSettings& settings() override { return s; }
  void markCardRequestSent() override { ++cardRequestsSent; }
  void refreshLabelsImmediately() override { ++refreshes; }
  veld::SmartMapCardService* cardService() override { return withCards ? this : nullptr; }
  veld::SmartMapEventService* eventService() override { return withEvents ? this : nullptr; }
  veld::SmartMapRecordService* recordService() override { return this; }
  veld::BaseLabelItemRef copyLabel(veld::BaseLabelItem* l) override {
    auto* fake = dynamic_cast<FakeLabel*>(l);
    // A label that is not a FakeLabel yields an empty reference, and a class derived from
    // FakeLabel is copied as a plain FakeLabel.
    if (fake == nullptr) return veld::BaseLabelItemRef();
    auto copy = vitrel::MakeSmart<FakeLabel>(fake->GetLabelKey(), fake->label_type);
    // Only the fields assigned here carry over. Collision style, display zooms, layout state and
    // prepared start at their defaults in the copy, so values the tests find there were set by the
    // label set itself.
    copy->smart_map = fake->smart_map;
    copy->hide_mask = fake->hide_mask;
    // The rectangle must travel with the copy, because taps are tested against the kept copy and
    // not against the label in the cache.
    copy->hasRect = fake->hasRect;
    copy->rect = fake->rect;
    copy->state = fake->state;
    ++copies;
    return copy;
  }
  void attachLabelData(veld::BaseLabelItem* l) override { attached.push_back(l); }
  // A fixed point with a negative y, so that the packed position in a tap's record also shows how
  // the sign is handled.
  bool screenPosition(veld::BaseLabelItem*, int32_t* x, int32_t* y) override {
    *x = 120;
    *y = -3;
    return true;
  }
  veld::BaseLabelItemRef requestCardLabel(SmartMapPoiRecord& card) override {
    // The id is written into the caller's record before the label is returned. With the default of
    // 31, the set later reports 31 as pending and passes it to cancelCardLabel.
    card.cardId = nextCardId;
    requested.push_back(vitrel::SmartPtr<SmartMapPoiRecord>(&card));
    return cardLabel;
  }
  void cancelCardLabel(int32_t id) override { cancelled.push_back(id); }
  void onMapEvent(const std::string& state, const std::string& fragment) override {
    events.emplace_back(state, fragment);
  }
  void recordHookedPoi(const HookedPoiRecord& record) override { hooked.push_back(record); }

  veld::SmartMapLabelSettings s;
  bool withCards = true;
  bool withEvents = true;
  int32_t nextCardId = 31;
  veld::BaseLabelItemRef cardLabel;
  int32_t refreshes = 0;
  int32_t copies = 0;
  int32_t cardRequestsSent = 0;
  // Raw pointers that keep nothing alive; they serve for identity checks, and must be cleared
  // before the labels they came from are replaced.
  std::vector<veld::BaseLabelItem*> attached;
  std::vector<vitrel::SmartPtr<SmartMapPoiRecord>> requested;
  std::vector<int32_t> cancelled;
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<HookedPoiRecord> hooked;
};

// Keeps the order of the labels, so comparing the result checks count and order as well as the
// names.
std::vector<uint64_t> keysOf(const std::vector<veld::BaseLabelItemRef>& labels) {
  std::vector<uint64_t> keys;
  for (const auto& l : labels) keys.push_back(l->GetLabelKey());
  return keys;
}

class SmartMapLabelSetTest : public ::testing::Test {
 protected:
  SmartMapLabelSetTest() : set(&host) {}
  // The map is keyed by label key, so putting a second label of the same name replaces the first.
  void put(veld::BaseLabelHashMap& map, const FakeLabelRef& l) { map[l->GetLabelKey()] = l; }
  void collect() { set.collectLabels(output, standard, poi); }

  // The host is declared before the set that holds its address: members are built in this order
  // and destroyed in reverse, so the host outlives the set.
  RecordingHost host;
  veld::SmartMapLabelSet set;
  veld::BaseLabelHashMap output, standard, poi;
};

TEST_F(SmartMapLabelSetTest, EachSelectionTypeTakesItsLabelFromItsSource) {
  struct Case {
    const char* what;
    int32_t type;
    int32_t source;  // 0 output, 1 standard cache, 2 POI cache
    uint32_t labelType;
    bool disabled;
    bool kept;
  };
  // Each row puts one label in one source and highlights its name with one selection type. The
  // rows pair accepted labels with ones refused for their label type, their disabled word or an
  // unknown selection type.
  const Case cases[] = {
      {"type 1 copies a 0x20010 label of the standard cache", 1, 1, 0x20010, false, true},
      {"type 1 ignores other label types", 1, 1, 0x10001, false, false},
      {"type 3 copies a smart-map label of the output", 3, 0, veld::kSmartMapLabelType, false, true},
      {"type 4 ignores disabled labels but still takes them off the output", 4, 0, veld::kSmartMapLabelType, true,
       false},
      {"type 3 ignores other types but takes the match off the output", 3, 0, 0x10001, false, false},
      {"type 6 copies a label of any type from the output", 6, 0, 0x10001, false, true},
      {"type 2 copies a POI cache label", 2, 2, 0x10001, false, true},
      {"type 5 ignores 0x20010 labels of the POI cache", 5, 2, 0x20010, false, false},
      {"type 5 ignores smart-map labels of the POI cache", 5, 2, veld::kSmartMapLabelType, false, false},
      {"type 7 adds nothing", 7, 0, 0x10001, false, false},
  };
  for (const Case& c : cases) {
    // All rows share the fixture, so the set, the three maps and the attached list are emptied
    // first; a leftover label would count toward the next row.
    set.clearAll();
    output.clear();
    standard.clear();
    poi.clear();
    host.attached.clear();
    FakeLabelRef found = label("POI1", c.labelType);
    found->smart_map.disableWord = c.disabled ? 1 : 0;
    put(c.source == 0 ? output : c.source == 1 ? standard : poi, found);
    // A bystander in the output shows that collection removes just the match and not the rest of
    // the map.
    put(output, label("OTHER"));
    set.highlightByName("POI1", c.type);
    collect();
    // An assertion and not an expectation, because labels()[0] is read below and would be out of
    // range on an empty list.
    ASSERT_EQ(c.kept ? 1u : 0u, set.labels().size()) << c.what;
    // The match leaves the output whether or not it was taken.
    EXPECT_EQ(0u, output.count(keyOf("POI1"))) << c.what;
    EXPECT_EQ(1u, output.count(keyOf("OTHER"))) << c.what;
    if (!c.kept) continue;
    veld::BaseLabelItem* kept = set.labels()[0].Get();
    EXPECT_NE(found.Get(), kept) << c.what << ": a copy is kept";
    // Kept highlighted, the copy asks for the top collision priority (so
    // that it shows while picked); the label it was copied from does not.
    EXPECT_TRUE(kept->collision_style.topPriority) << c.what;
    EXPECT_TRUE(kept->collision_style.enabled) << c.what;
    EXPECT_FALSE(found->collision_style.topPriority) << c.what;
    switch (c.type) {
      case 1:
        EXPECT_EQ(1, kept->smart_map.highlight) << c.what;
        break;
      case 2:
        EXPECT_EQ(5u, kept->state) << c.what;
        EXPECT_EQ(1, kept->smart_map.marked) << c.what;
        // Comparing the whole list checks that the kept copy, not its source, was attached, and
        // that this happened exactly once.
        EXPECT_EQ(std::vector<veld::BaseLabelItem*>{kept}, host.attached) << c.what;
        break;
      default:
        // Highlighted: highlight word, layout state, display levels, state.
        EXPECT_EQ(1, kept->smart_map.highlightWord) << c.what;
        EXPECT_EQ(veld::kLabelLayoutStateLeave, kept->layout_state) << c.what;
        EXPECT_EQ(3.0f, kept->min_display_zoom) << c.what;
        EXPECT_EQ(20.0f, kept->max_display_zoom) << c.what;
        EXPECT_EQ(5u, kept->state) << c.what;
        EXPECT_EQ(std::vector<veld::BaseLabelItem*>{kept}, host.attached) << c.what;
        break;
    }
    // Of the types in the table only 6 counts as shown; the others are kept without raising this
    // count.
    EXPECT_EQ(c.type == 6 ? 1u : 0u, set.shownCount()) << c.what;
    // A name already kept adds nothing more.
    put(output, label("POI1", c.labelType));
    collect();
    EXPECT_EQ(1u, set.labels().size()) << c.what;
  }
}

// A picked label stays while its tile is no longer collected; when the
// host removes its POI (the label it was copied from is disabled), the copy
// is dropped at the next collection instead of being drawn on, and the
// POI's label is picked again once it comes back; released, it goes.
TEST_F(SmartMapLabelSetTest, AKeptLabelStaysUntilTheHostRemovesItsPoiOrTheHighlightEnds) {
  for (int32_t type : {3, 6, 2}) {
    set.clearAll();
    output.clear();
    poi.clear();
    // Type 3 accepts only smart-map labels, while types 6 and 2 take the plain 0x10001 label.
    FakeLabelRef source = label("POI1", type == 3 ? veld::kSmartMapLabelType : 0x10001);
    put(type == 2 ? poi : output, source);
    set.highlightByName("POI1", type);
    collect();
    ASSERT_EQ(1u, set.labels().size()) << type;
    // Emptying both maps stands for the tile leaving the collection. The test's own reference
    // keeps the source label alive, so its fields can still be changed below.
    output.clear();
    poi.clear();
    collect();
    ASSERT_EQ(1u, set.labels().size()) << type << ": the tile is gone, the label stays";

    // The mark goes on the source, not on the copy, so the set has to look back at the label a
    // copy was made from to know that it must drop it.
    source->smart_map.disableWord = veld::kLabelDisabledRemoved;
    collect();
    EXPECT_TRUE(set.labels().empty()) << type;
    EXPECT_EQ(0u, set.shownCount()) << type;
    EXPECT_EQ(1u, set.selectedCount()) << type << ": the name stays highlighted";

    FakeLabelRef back = label("POI1", source->label_type);
    put(type == 2 ? poi : output, back);
    collect();
    ASSERT_EQ(1u, set.labels().size()) << type;
    // The returning label is copied anew; the cache's own object is not what the set keeps.
    EXPECT_NE(back.Get(), set.labels()[0].Get()) << type;

    // Released while its tile is gone: the next collection has none.
    output.clear();
    poi.clear();
    set.clearHighlight("POI1");
    collect();
    EXPECT_TRUE(set.labels().empty()) << type;
    EXPECT_EQ(0u, set.selectedCount()) << type;
  }
}

TEST_F(SmartMapLabelSetTest, HighlightingAnotherNameKeepsOnlyItsLabelsAndItsReleaseFlag) {
  auto flagA = std::make_shared<uint8_t>(0);
  auto flagB = std::make_shared<uint8_t>(0);
  set.setReleaseFlag("A", flagA);
  put(output, label("A", veld::kSmartMapLabelType));
  set.highlightByName("A", 3);
  // B's flag is registered while A is the highlighted name, which must neither disturb A's label
  // nor lose the flag when the highlight moves to B.
  set.setReleaseFlag("B", flagB);
  collect();
  ASSERT_EQ(std::vector<uint64_t>{keyOf("A")}, keysOf(set.labels()));
  put(output, label("B", veld::kSmartMapLabelType));
  set.highlightByName("B", 3);
  // The old name's label is gone as soon as the highlight changes, before another collection has
  // run.
  EXPECT_TRUE(set.labels().empty());
  EXPECT_FALSE(set.hasReleaseFlag("A"));
  EXPECT_TRUE(set.hasReleaseFlag("B"));
  collect();
  EXPECT_EQ(std::vector<uint64_t>{keyOf("B")}, keysOf(set.labels()));
  EXPECT_EQ(1u, set.selectedCount());
  // One refresh for each of the two highlightByName calls; collecting and setting flags add none.
  EXPECT_EQ(2, host.refreshes);

  // Clearing a name that is not highlighted still empties and refreshes.
  set.clearHighlight("C");
  EXPECT_TRUE(set.labels().empty());
  // Clearing C also dropped the selection of B, although the names differ. B's release flag is
  // still 0 at this point, since only its own name ends it.
  EXPECT_EQ(0u, set.selectedCount());
  EXPECT_EQ(3, host.refreshes);
  EXPECT_EQ(0, *flagB);
  set.highlightByName("B", 3);
  set.clearHighlight("B");
  // The flag survived the clearing of C and turns 1 when B itself is cleared.
  EXPECT_EQ(1, *flagB);
}

TEST_F(SmartMapLabelSetTest, PruningMarksHighlightableLabelsWhetherTheyStayOrNot) {
  FakeLabelRef a = label("A", 0x20010);
  FakeLabelRef b = label("B", 0x20010);
  // Both labels stay in the standard cache throughout, so which one is kept depends on the
  // highlighted name alone.
  put(standard, a);
  put(standard, b);
  set.highlightByName("A", 1);
  collect();
  set.highlightByName("B", 1);  // A's copy goes, but is marked first
  collect();
  ASSERT_EQ(std::vector<uint64_t>{keyOf("B")}, keysOf(set.labels()));
  EXPECT_EQ(1, set.labels()[0]->smart_map.highlight);
}

TEST_F(SmartMapLabelSetTest, RecommendationCandidatesAreNeverAddedAndSelectionMakesTheFocus) {
  FakeLabelRef recommend = label("R");
  // The key text alone marks this label as a recommendation; its type and other fields are those
  // of an ordinary candidate.
  recommend->smart_map.keyText = veld::kSmartMapRecommendKeyText;
  set.addCandidate(1, recommend.Get());
  EXPECT_EQ(0u, set.candidateCount());
  // Index 1 was refused when it was offered, so selecting it finds nothing and reports false.
  EXPECT_FALSE(set.selectCandidate(1, false));

  FakeLabelRef disabled = label("D");
  disabled->smart_map.disableWord = 1;
  set.addCandidate(4, disabled.Get());
  EXPECT_EQ(0u, set.candidateCount());

  FakeLabelRef poiLabel = label("Q7");
  // Set to 1 beforehand so that the check after the selection can show it being reset to 0.
  poiLabel->smart_map.highlightWord = 1;
  set.addCandidate(2, poiLabel.Get());
  set.addCandidate(3, label("Q8").Get());
  EXPECT_EQ(2u, set.candidateCount());
  EXPECT_TRUE(set.selectCandidate(2, true));
  // Selecting one candidate empties the whole list, so Q8 goes along with the chosen Q7.
  EXPECT_EQ(0u, set.candidateCount());
  ASSERT_NE(nullptr, set.focusLabel());
  EXPECT_EQ(keyOf("Q7"), set.focusLabel()->GetLabelKey());
  EXPECT_EQ(0, set.focusLabel()->smart_map.highlightWord);
  // This label has no recordName, so the name is recovered from its key.
  EXPECT_EQ("Q7", veld::SmartMapLabelSet::recordNameOf(*set.focusLabel()));

  // The focus label reports highlight changes of its name as clicks.
  host.s.mapMode = 1;
  host.s.mapTime = 2;
  host.s.mapState = 3;
  // The embedded quote checks escaping: put into the event text as it is, it would end the string
  // early and the parse below would fail.
  host.s.clickFeatureCode = "fc\"1";
  host.s.clickPosition[0] = 116.5;
  set.highlightByName("Q7", 6);
  ASSERT_EQ(1u, host.events.size());
  EXPECT_EQ("{\"mapMode\":1,\"mapTime\":2,\"mapState\":3}", host.events[0].first);
  std::string whole = host.events[0].first;
  // The second event part is a run of members, not an object of its own. Inserting it before the
  // closing brace of the state object must give valid JSON, which is how the two halves are meant
  // to fit.
  whole.insert(whole.size() - 1, host.events[0].second);
  rapidjson::Document document;
  document.Parse(whole.c_str());
  ASSERT_FALSE(document.HasParseError()) << whole;
  EXPECT_STREQ("Q7", document["click_id"].GetString());
  EXPECT_STREQ("fc\"1", document["fc"].GetString());
  EXPECT_EQ(116.5, document["x"].GetDouble());
  EXPECT_EQ(1, document["type"].GetInt());

  // Type 6 keeps the focus label itself and shows it.
  collect();
  ASSERT_EQ(1u, set.labels().size());
  // Unlike a match from the caches, the focus label is kept as the same object, without a copy.
  EXPECT_EQ(set.focusLabel(), set.labels()[0].Get());
  EXPECT_EQ(1u, set.shownCount());

  set.clearHighlight("Q7");
  ASSERT_EQ(2u, host.events.size());
  EXPECT_EQ("", host.events[1].second);
  host.withEvents = false;
  set.clearHighlight("Q7");
  // With no event service the count stays at 2: clearing the highlight still works and simply
  // reports nothing.
  EXPECT_EQ(2u, host.events.size());
}

TEST_F(SmartMapLabelSetTest, ATapOnAKeptLabelGivesAKind4Record) {
  host.s.displayScale = 2.0f;
  host.s.pageText = "main";
  host.s.fallbackClickProperties.Set("from", "fallback");
  host.s.extraProperties.Set("extra", "1");
  FakeLabelRef hit = label("T1", veld::kSmartMapLabelType);
  hit->hasRect = true;
  // Given as two corners, so the label spans 10 to 20 on both axes.
  hit->rect = {10.0f, 10.0f, 20.0f, 20.0f};
  hit->smart_map.sizeValue = 1.75f;
  hit->smart_map.poiIdText = "poi-1";
  hit->smart_map.attributes[19] = 77;
  put(output, hit);
  set.highlightByName("T1", 3);
  collect();
  ASSERT_EQ(1u, set.labels().size());

  veld::BaseLabelItemRef picked;
  // With a reach of 5 the rectangle extends to 25, so a tap at 30 misses, and picked stays empty.
  EXPECT_FALSE(set.pickLabel(nullptr, "div", 30.0f, 30.0f, 5.0f, &picked));  // a miss
  EXPECT_FALSE(picked);
  // x = 24 lies 4 beyond the right edge at 20, inside the reach of 5, so this tap hits.
  veld::SmartMapPoiRecordRef record = set.pickLabel(nullptr, "div9", 24.0f, 15.0f, 5.0f, &picked);
  ASSERT_TRUE(record);
  EXPECT_EQ(set.labels()[0].Get(), picked.Get()) << "the kept label is the tap's selection";
  EXPECT_EQ(4, record->kind);
  EXPECT_EQ(900, record->priority);
  // A size value of 1.75 at display scale 2 gives 3.5, recorded as the whole number 3.
  EXPECT_EQ(3, record->size);
  EXPECT_EQ(5, record->state);
  EXPECT_EQ("main", record->pageCode);
  // y goes in the high 32 bits and x in the low 32. The host's y of -3 becomes 0xFFFFFFFD as an
  // unsigned word, and x is 120.
  EXPECT_EQ((uint64_t{0xFFFFFFFDu} << 32) | 120u, record->position);
  EXPECT_EQ(0, record->pairFirst);
  EXPECT_EQ(1, record->pairSecond);
  EXPECT_EQ("T1", record->name);
  EXPECT_EQ("poi-1", record->identifier);
  EXPECT_EQ(77, record->attributes[19]);
  EXPECT_EQ(16, record->shortValue);
  // The record gathers properties from several places: the fallback click properties, the extra
  // properties and the div id passed with the tap.
  ASSERT_NE(nullptr, record->properties.Find("from"));
  ASSERT_NE(nullptr, record->properties.Find("extra"));
  ASSERT_NE(nullptr, record->properties.Find("smartmap_clickDivId"));
  EXPECT_EQ("div9", *record->properties.Find("smartmap_clickDivId"));

  // A hidden kept label is not picked.
  set.labels()[0]->AddHideReason(veld::kLabelHiddenByFilter);
  // The tap is well inside the rectangle, so only the hide reason can make it fail.
  EXPECT_FALSE(set.pickLabel(nullptr, "div9", 15.0f, 15.0f, 0.0f));
}

TEST_F(SmartMapLabelSetTest, ACardPoiBecomesASmartCardWhoseLabelTheCardServiceMakes) {
  host.s.smartCardsAllowed = true;
  FakeLabelRef cardPoi = label("C1");
  cardPoi->smart_map.dataType = veld::kLabelDataTypeCardPoi;
  cardPoi->smart_map.categoryValue = 0x1234;
  cardPoi->smart_map.cardIconPath = "/icons/c1";
  set.addCandidate(0, cardPoi.Get());
  // False although the selection had an effect: a card POI turns into the smart card and leaves
  // the focus label null.
  EXPECT_FALSE(set.selectCandidate(0, false));
  ASSERT_NE(nullptr, set.smartCard());
  EXPECT_EQ(899, set.smartCard()->priority);
  EXPECT_EQ(5, set.smartCard()->state);
  // A card's record carries the category value as its position, where a tap's record carries the
  // packed screen point.
  EXPECT_EQ(0x1234u, set.smartCard()->position);
  EXPECT_EQ(nullptr, set.focusLabel());

  // Starts at 1 so that the reset to 0 is visible once the card label has been requested.
  auto flag = std::make_shared<uint8_t>(1);
  set.setReleaseFlag("C1", flag);
  host.cardLabel = label("CARD");
  set.highlightByName("C1", 6);  // with a smart card: the card label is due
  EXPECT_TRUE(set.isCardDirty());
  // Read after highlightByName, which refreshes on its own, so the difference checked below
  // belongs to the collection.
  const int32_t before = host.refreshes;
  collect();
  ASSERT_EQ(1u, host.requested.size());
  EXPECT_EQ(1, host.cardRequestsSent);
  EXPECT_EQ(31, set.pendingCardId());
  EXPECT_EQ(1u, set.shownCount());
  EXPECT_FALSE(set.isCardDirty());
  EXPECT_EQ(0, *flag);
  EXPECT_EQ(before + 1, host.refreshes);
  const std::string* icon = set.smartCard()->properties.Find("lottieIconSource");
  ASSERT_NE(nullptr, icon);
  EXPECT_EQ("{\"icons_10000\":\"/icons/c1\"}", *icon);

  // Hooked POIs: the card label is reported.
  set.updateHooked();
  ASSERT_EQ(1u, host.hooked.size());
  // The hooked record names the label the service returned, CARD, and not the POI C1 that the card
  // came from.
  EXPECT_EQ("CARD", host.hooked[0].name);
  EXPECT_EQ("hook_mainmap", host.hooked[0].source);
  EXPECT_EQ(2, host.hooked[0].kind);

  // Clearing the card cancels its label and ends every release flag.
  set.clearSmartCard(true);
  // The cancelled id is the one the host wrote into the card when its label was requested.
  EXPECT_EQ(std::vector<int32_t>{31}, host.cancelled);
  EXPECT_EQ(nullptr, set.smartCard());
  EXPECT_EQ(0u, set.shownCount());
  EXPECT_EQ(1, *flag);
  EXPECT_FALSE(set.hasReleaseFlag("C1"));
}

TEST_F(SmartMapLabelSetTest, WithoutACardServiceTheCardStaysDueWithoutRefreshing) {
  host.s.smartCardsAllowed = true;
  host.withCards = false;
  FakeLabelRef cardPoi = label("C2");
  cardPoi->smart_map.dataType = veld::kLabelDataTypeCardPoi;
  set.addCandidate(0, cardPoi.Get());
  set.selectCandidate(0, false);
  set.highlightByName("C2", 6);
  const int32_t before = host.refreshes;
  // Two collections, so that a refresh on each failed attempt would show up in the count. The card
  // stays dirty, which lets a later collection try again.
  collect();
  collect();
  EXPECT_EQ(before, host.refreshes);
  EXPECT_TRUE(set.isCardDirty());
  host.withCards = true;
  // The request goes through as soon as the service is there. host.cardLabel is unset in this
  // test, so an empty label reference is also enough to end the dirty state.
  collect();
  EXPECT_FALSE(set.isCardDirty());
  EXPECT_EQ(before + 1, host.refreshes);
}

TEST_F(SmartMapLabelSetTest, HookedRecordsCarryTheCategoryCodes) {
  struct Case {
    uint64_t category;
    uint64_t code;
    int32_t secondKind;
  };
  // A category holds a group in its high 32 bits and a number in its low 32. Group 12024 is
  // reported as 12029 with the number kept, so 12024/5 gives 12029/5. Group 12027 passes for 23
  // and 24 but gives code 0 for 25, as does a value with no group.
  const Case cases[] = {
      {(uint64_t{12024} << 32) | 5, (uint64_t{12029} << 32) | 5, 2},
      {(uint64_t{12029} << 32) | 9, (uint64_t{12029} << 32) | 9, 2},
      {(uint64_t{12027} << 32) | 23, (uint64_t{12027} << 32) | 23, 0},
      {(uint64_t{12027} << 32) | 24, (uint64_t{12027} << 32) | 24, 0},
      {(uint64_t{12027} << 32) | 25, 0, 0},
      {7, 0, 0},
  };
  for (const Case& c : cases) {
    // Every row reuses the name H1, so the label kept for the previous category has to go before
    // the next one is collected.
    set.clearAll();
    host.hooked.clear();
    FakeLabelRef l = label("H1");
    l->smart_map.categoryValue = c.category;
    l->smart_map.poiIdText = "id";
    put(output, l);
    set.highlightByName("H1", 6);
    collect();
    set.updateHooked();
    ASSERT_EQ(1u, host.hooked.size());
    EXPECT_EQ("H1", host.hooked[0].name);  // the base-36 text of the key
    EXPECT_EQ("id", host.hooked[0].poiId);
    EXPECT_EQ(c.code, host.hooked[0].categoryCode) << c.category;
    EXPECT_EQ(c.secondKind, host.hooked[0].secondKind) << c.category;
  }
}

TEST_F(SmartMapLabelSetTest, SmartDataHighlightsOrRestoresTheFirstVisibleKeptLabel) {
  host.s.highlightStyle.enabled[0] = 1;
  host.s.highlightStyle.enabled[1] = 1;
  host.s.highlightStyle.texts = {"hot"};
  host.s.highlightStyle.styleId = 88;
  host.s.highlightStyle.restoreState = 2;
  // Nonzero from the start, so the first collection shows that this parameter does not hold the
  // style back there.
  host.s.parameter44 = 1;
  put(output, label("S1", veld::kSmartMapLabelType));
  set.highlightByName("S1", 3);
  collect();
  ASSERT_EQ(1u, set.labels().size());
  veld::BaseLabelItem* kept = set.labels()[0].Get();
  // Collected with the flag clear: the style applies whatever parameter 44.
  EXPECT_EQ(std::vector<std::string>{"hot"}, kept->smart_map.styleTexts);
  EXPECT_EQ(88u, kept->smart_map.styleId);

  // Clearing the texts and setting prepared to 1 makes the next calls readable: a style that is
  // applied fills the texts again and resets prepared to 0.
  kept->smart_map.styleTexts.clear();
  kept->prepared = 1;
  set.applySmartData("on");  // flag set with parameter 44 not 0: no style
  EXPECT_TRUE(kept->smart_map.styleTexts.empty());
  host.s.parameter44 = 0;
  set.applySmartData("on");
  EXPECT_EQ(std::vector<std::string>{"hot"}, kept->smart_map.styleTexts);
  EXPECT_EQ(0, kept->prepared);

  kept->prepared = 1;
  set.applySmartData("");
  // Restoring puts the style's restoreState, 2, into the label's state and resets prepared, as
  // applying the style does.
  EXPECT_EQ(2u, kept->state);
  EXPECT_EQ(0, kept->prepared);
}

}  // namespace

namespace {

// The labels of a smart map's label components: all of them, and the shown
// ones.
class FakeLabelSource : public veld::SmartMapLabelSource {
 public:
  // Appends without clearing out, as the component's queries must. The list named all is what
  // counts as shown; hidden is added only when shownOnly is false.
  void AppendLabels(bool shownOnly, std::vector<veld::BaseLabelItemRef>* out) override {
    ++calls;
    for (const auto& l : all) out->push_back(l);
    if (!shownOnly) {
      for (const auto& l : hidden) out->push_back(l);
    }
  }
  std::vector<veld::BaseLabelItemRef> all;
  std::vector<veld::BaseLabelItemRef> hidden;
  int calls = 0;
};

class StyledLabel : public FakeLabel {
 public:
  // Every instance has key 7, so the test tells its labels apart by address.
  StyledLabel() : FakeLabel(7, 0x10001) {}
  // Records the level and applies nothing, so the list shows how often a label was restyled and
  // with which level.
  void UpdateStyle(const veld::LabelStyleContext& context) override { levels.push_back(context.level); }
  std::vector<int32_t> levels;
};

}  // namespace

// The component's first query lists every label of the smart map's label
// components, the second only the shown ones, both appended; a restyle
// gives each label the context's style and marks it prepared; without a
// source nothing is listed.
TEST(SmartMapLabelComponentTest, QueriesListTheSourcesLabelsAndRestyleStylesThem) {
  auto sourceRef = std::make_shared<FakeLabelSource>();
  // The component shares ownership of the source, so labels added through this reference later are
  // seen by its queries.
  FakeLabelSource& source = *sourceRef;
  auto shown = vitrel::MakeSmart<StyledLabel>();
  auto hidden = vitrel::MakeSmart<StyledLabel>();
  source.all.push_back(shown);
  source.hidden.push_back(hidden);
  veld::SmartMapLabelComponent component(sourceRef);
  // A label already in the list shows that the query appends: KEEP stays at index 0 and the
  // source's two labels follow it.
  std::vector<veld::BaseLabelItemRef> out{label("KEEP")};
  component.QueryLabelsA(&out);
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ(shown.Get(), out[1].Get());
  EXPECT_EQ(hidden.Get(), out[2].Get());
  out.clear();
  component.QueryLabelsB(&out);
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(shown.Get(), out[0].Get());

  veld::LabelStyleContext context;
  context.level = 16;
  component.Restyle(context);
  EXPECT_EQ(std::vector<int32_t>{16}, shown->levels);
  // A restyle also reaches hidden labels, and one entry in each list means each label was styled
  // exactly once.
  EXPECT_EQ(std::vector<int32_t>{16}, hidden->levels);
  EXPECT_EQ(1, shown->prepared);
  EXPECT_EQ(1, hidden->prepared);
  component.Finish();

  // A default-built component has no source: queries leave the list as it was and a restyle does
  // nothing, so callers need no check of their own.
  veld::SmartMapLabelComponent none;
  out.clear();
  none.QueryLabelsA(&out);
  none.QueryLabelsB(&out);
  none.Restyle(context);
  EXPECT_TRUE(out.empty());
}
