// Overlay event rules: name parsing, which rule fires on a tap, the events
// document and the removal that a fired remove rule queues for the view's
// next culling step.
#include "overlay/navi/facet/map_overlay_event_processor.h"

#include <gtest/gtest.h>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/messages/map_view_message_queue.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {
namespace {

using overlay_test::CountingMapView;
using overlay_test::MakeSquareItem;

// Checks event rules from their names to the removal they cause. The first test parses names
// without a view; the others share a fixture with one overlay and one square item under the tap. A
// tap runs the hit test, which fires a matching rule, uses it up and writes its codes into the
// hit's events text. A remove action only queues a message, so the overlay changes when the queue
// is dispatched. The last tests skip the tap and hand parameter lists or messages to the processor
// directly. Unknown names, including "Click" with a capital, parse to code 0.
TEST(OverlayEventRuleTest, NamesParseToTheirCodes) {
  struct Case {
    const char* trigger;
    const char* action;
    const char* target;
    uint64_t trig, act, tgt;
  } cases[] = {
      {"click", "remove", "item", 1, 1, 2},
      {"tap", "hide", "layer", 0, 0, 1},
      {"longPress", "remove", "layer", 2, 1, 1},
      {"Click", "", "items", 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto parsed = MapOverlayEventProcessor::parseEventRule(c.trigger, c.action, c.target);
    // The first half packs the trigger in the low 32 bits and the action above them: "longPress"
    // with "remove" gives 2 | (1 << 32). The target is the second half.
    EXPECT_EQ(parsed.first, c.trig | (c.act << 32)) << c.trigger;
    EXPECT_EQ(parsed.second, c.tgt) << c.target;
  }
  OverlayEventRule rule{0, 2, 1, 2};
  // The key is packed differently from the parsed pair: the action sits at bit 16 here, not at bit
  // 32. Codes 2, 1, 2 give 0x200010002.
  EXPECT_EQ(rule.key(), (uint64_t{2} << 32) | (uint64_t{1} << 16) | 2u);
}

// The view is declared first, so it is destroyed last, after the item, overlay and facet
// references are released.
class OverlayEventRulesTest : public ::testing::Test {
 protected:
  // The facets must exist before the overlays operator is fetched from the view. The item stands
  // at (100, 100), the default point of tap(), so a plain tap hits it.
  void SetUp() override {
    m_view = vitrel::MakeSmart<CountingMapView>(6);
    m_view->createFacets();
    m_facet = GetMapOverlaysOperator(m_view.Get());
    m_overlay = m_facet->createOverlay(kMapOverlayTypeDefault, true);
    m_item = MakeSquareItem(100, 100);
    m_overlay->addItem(m_item);
    m_facet->addOverlay(m_overlay);
  }
  // Rules are stored under an unsigned 64-bit guid, hence the cast.
  uint64_t guid() const { return static_cast<uint64_t>(m_overlay->getOverlayGuid()); }
  // One tap at (x, y); the events document of the first hit.
  std::string tap(int32_t x = 100, int32_t y = 100) {
    std::vector<OverlayFocusInfo> hits;
    // The hit test itself fires the rule, so each call can use one up and calling tap() twice is
    // not neutral. "<no hit>" keeps a miss apart from a hit whose events list is empty.
    if (!m_facet->hitTestOverlays(0, x, y, 0, hits)) return "<no hit>";
    return hits[0].events;
  }
  vitrel::SmartPtr<CountingMapView> m_view;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> m_facet;
  MapOverlayWrap m_overlay;
  MapOverlayItemWrap m_item;
};

TEST_F(OverlayEventRulesTest, AClickRemoveItemRuleFiresOnceAndTheItemGoesNextFrame) {
  // The facet's processor took message type 0 of the view's queue.
  EXPECT_EQ(m_view->getViewMessageQueue()->getHandlerTableSize(), 4u);
  m_facet->getEventProcessor().addEventRule(guid(), {0, kEventTriggerClick, kEventActionRemove, kEventTargetItem});
  // The document carries the numeric codes: click is 1, remove is 1 and item is 2.
  EXPECT_EQ(tap(), "{\"events\":[{\"trigger\":1,\"action\":1,\"target\":2}]}");
  // The removal waits for the view's next culling step.
  EXPECT_EQ(m_overlay->getItemCount(), 1);
  EXPECT_EQ(m_view->getViewMessageQueue()->getPendingCount(), 1u);
  // The item is still there to be hit, but the rule is spent, so no second removal is queued
  // behind the first.
  EXPECT_EQ(tap(), "{\"events\":[]}");
  // Dispatching by hand takes the place of the culling step, as no frame runs in this test.
  m_view->getViewMessageQueue()->dispatchPending();
  EXPECT_EQ(m_overlay->getItemCount(), 0);
  EXPECT_FALSE(m_item->getOwner());
  EXPECT_EQ(tap(), "<no hit>");
}

TEST_F(OverlayEventRulesTest, ALayerRemoveRuleTakesTheOverlayOutOfTheView) {
  m_facet->getEventProcessor().addEventRule(guid(), {0, kEventTriggerClick, kEventActionRemove, kEventTargetLayer});
  EXPECT_EQ(tap(), "{\"events\":[{\"trigger\":1,\"action\":1,\"target\":1}]}");
  // The overlay stays in the view until the dispatch, just as an item does.
  EXPECT_EQ(m_facet->getOverlayCount(), 1);
  m_view->getViewMessageQueue()->dispatchPending();
  EXPECT_EQ(m_facet->getOverlayCount(), 0);
  EXPECT_EQ(m_overlay->getItemCount(), 1);  // the overlay keeps its items
}

TEST_F(OverlayEventRulesTest, TheFirstRuleWhoseTriggerMatchesFires) {
  // A non-matching rule does not block the click rules behind it, and the
  // click rules fire in key order.
  m_facet->getEventProcessor().addEventRule(guid(), {0, kEventTriggerLongPress, kEventActionRemove, kEventTargetItem});
  EXPECT_EQ(tap(), "{\"events\":[]}");  // a click does not fire a long-press rule
  EXPECT_EQ(m_facet->getEventProcessor().getRuleCount(guid()), 1u);
  m_facet->getEventProcessor().addEventRule(guid(), {0, kEventTriggerClick, kEventActionNone, kEventTargetLayer});
  m_facet->getEventProcessor().addEventRule(guid(), {0, kEventTriggerClick, kEventActionNone, kEventTargetItem});
  // Both rules have the same trigger and action, so the target alone orders their keys: layer (1)
  // comes before item (2). One tap fires one rule, and the second click rule waits for the next
  // tap.
  EXPECT_EQ(tap(), "{\"events\":[{\"trigger\":1,\"action\":0,\"target\":1}]}");  // lowest matching key first
  EXPECT_EQ(tap(), "{\"events\":[{\"trigger\":1,\"action\":0,\"target\":2}]}");
  EXPECT_EQ(tap(), "{\"events\":[]}");
  EXPECT_EQ(m_facet->getEventProcessor().getRuleCount(guid()), 1u);  // the long press stays
  EXPECT_EQ(m_view->getViewMessageQueue()->getPendingCount(), 0u);   // no remove action fired
}

TEST_F(OverlayEventRulesTest, RulesAreStoredOncePerKeyAndDroppedWithTheOverlay) {
  const OverlayEventRule rule{0, kEventTriggerClick, kEventActionRemove, kEventTargetItem};
  m_facet->getEventProcessor().addEventRule(guid(), rule);
  // The same rule gives the same key, so the second add leaves the count at 1.
  m_facet->getEventProcessor().addEventRule(guid(), rule);
  EXPECT_EQ(m_facet->getEventProcessor().getRuleCount(guid()), 1u);
  m_facet->removeOverlay(m_overlay);
  EXPECT_EQ(m_facet->getEventProcessor().getRuleCount(guid()), 0u);
  // The same overlay object returns, which shows that its rules went with the removal and are not
  // restored by adding it again.
  m_facet->addOverlay(m_overlay);
  EXPECT_EQ(tap(), "{\"events\":[]}");  // back without rules
}

TEST_F(OverlayEventRulesTest, OtherMessagesOfTypeZeroAreDropped) {
  // A plain queue message has the right queue type but is not a MessageWrap, so it carries no
  // remove parameters.
  m_view->getViewMessageQueue()->postMessage(vitrel::MakeSmart<MapViewQueueMessage>(0).Get());
  auto wrongAction = vitrel::MakeSmart<MessageWrap>(0, 2);
  m_view->getViewMessageQueue()->postMessage(wrongAction.Get());
  // The count covers dispatched messages, so both are counted although neither changes anything.
  EXPECT_EQ(m_view->getViewMessageQueue()->dispatchPending(), 2);
  EXPECT_EQ(m_facet->getOverlayCount(), 1);
  EXPECT_EQ(m_overlay->getItemCount(), 1);
}

TEST_F(OverlayEventRulesTest, AHitWithoutOverlayKeepsItsEvents) {
  OverlayFocusInfo hit;
  hit.events = "kept";
  // The marker text is no valid document, so any rewrite by the processor would show.
  m_facet->getEventProcessor().raiseOverlayEvents(hit, kEventTriggerClick);
  EXPECT_EQ(hit.events, "kept");
}

TEST_F(OverlayEventRulesTest, AHitWithoutRulesGetsTheEmptyDocumentInPlaceOfItsOld) {
  OverlayFocusInfo hit;
  hit.overlay = m_overlay;
  hit.item = m_item;
  // The first pass runs with no rules at all, the second with a rule stored under another guid.
  // Both must end in the empty document.
  for (bool otherOverlayHasRules : {false, true}) {
    if (otherOverlayHasRules)
      m_facet->getEventProcessor().addEventRule(guid() + 1,
                                                {0, kEventTriggerClick, kEventActionNone, kEventTargetLayer});
    // The old text is set again in each pass, because the pass before left the empty document and
    // the check would then prove nothing.
    hit.events = "{\"events\":[{\"trigger\":1,\"action\":0,\"target\":1}]}";
    m_facet->getEventProcessor().raiseOverlayEvents(hit, kEventTriggerClick);
    EXPECT_EQ(hit.events, "{\"events\":[]}") << otherOverlayHasRules;
  }
  EXPECT_EQ(m_facet->getEventProcessor().getRuleCount(guid() + 1), 1u);  // not this overlay's rule
}

TEST_F(OverlayEventRulesTest, RemoveMessagesWithWrongParametersAreRefused) {
  MapOverlayEventProcessor& processor = m_facet->getEventProcessor();
  // The stored size comes from the C++ type of the argument, so the casts at the calls must match
  // the kind passed with them.
  auto param = [](vitrel::Variants& list, auto value, uint32_t kind) {
    vitrel::Value v;
    v.SetBytes(&value, sizeof value, kind);
    list.Add(v);
  };
  vitrel::Variants empty;
  EXPECT_FALSE(processor.DoRemove(empty));
  vitrel::Variants shortList;
  param(shortList, int16_t{2}, MessageWrap::kKindInt16);
  param(shortList, static_cast<void*>(m_facet.Get()), MessageWrap::kKindPointer);
  param(shortList, static_cast<int64_t>(guid()), MessageWrap::kKindInt64);
  EXPECT_FALSE(processor.DoRemove(shortList));  // target 2 needs the item guid
  vitrel::Variants otherFacet;
  int dummy = 0;
  param(otherFacet, int16_t{1}, MessageWrap::kKindInt16);
  // The list is complete for a layer removal except that its pointer is not this facet, so the
  // pointer alone causes the refusal.
  param(otherFacet, static_cast<void*>(&dummy), MessageWrap::kKindPointer);
  param(otherFacet, static_cast<int64_t>(guid()), MessageWrap::kKindInt64);
  EXPECT_FALSE(processor.DoRemove(otherFacet));
  EXPECT_EQ(m_facet->getOverlayCount(), 1);
  vitrel::Variants good;
  // The order is fixed: target, facet pointer, overlay guid, then the item guid, which only target
  // 2 needs.
  param(good, int16_t{2}, MessageWrap::kKindInt16);
  param(good, static_cast<void*>(m_facet.Get()), MessageWrap::kKindPointer);
  param(good, static_cast<int64_t>(guid()), MessageWrap::kKindInt64);
  param(good, m_item->getGuid(), MessageWrap::kKindInt32);
  // DoRemove acts within the call, so the item is gone without a dispatch.
  EXPECT_TRUE(processor.DoRemove(good));
  EXPECT_EQ(m_overlay->getItemCount(), 0);
  EXPECT_FALSE(processor.DoRemove(good));  // nothing left to remove
}

// Each malformed remove message ends in its one log line and removes
// nothing; a message of another type is dropped without a line.
TEST_F(OverlayEventRulesTest, RemoveMessagesLogWhyTheyAreRefused) {
  // One 64-bit field holds the value of every kind, pointers included. The loop below narrows it
  // to the width its kind needs.
  struct Param {
    uint32_t kind;
    int64_t value;
  };
  const int64_t facet = static_cast<int64_t>(reinterpret_cast<intptr_t>(m_facet.Get()));
  struct Case {
    const char* name;
    int32_t type;
    std::vector<Param> params;
    const char* line;  // null: no line at all
  } cases[] = {
      {"empty", 1, {}, "ACTION_REMOVE empty param."},
      {"item without id",
       1,
       {{MessageWrap::kKindInt16, 2}, {MessageWrap::kKindPointer, facet}, {MessageWrap::kKindInt64, 0}},
       "ACTION_REMOVE Lack Params."},
      {"two params",
       1,
       {{MessageWrap::kKindInt16, 1}, {MessageWrap::kKindPointer, facet}},
       "ACTION_REMOVE Lack Params."},
      {"null facet",
       1,
       {{MessageWrap::kKindInt16, 1}, {MessageWrap::kKindPointer, 0}, {MessageWrap::kKindInt64, 0}},
       "ACTION_REMOVE Invalid overlayOp."},
      {"facet as integer",
       1,
       {{MessageWrap::kKindInt16, 1}, {MessageWrap::kKindInt64, facet}, {MessageWrap::kKindInt64, 0}},
       "ACTION_REMOVE Invalid overlayOp."},
      {"type 2",
       2,
       {{MessageWrap::kKindInt16, 1}, {MessageWrap::kKindPointer, facet}, {MessageWrap::kKindInt64, 0}},
       nullptr},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the lines of earlier cases out of its count.
    maptest::MapLogCapture log;
    auto message = vitrel::MakeSmart<MessageWrap>(0, c.type);
    for (const Param& p : c.params) {
      vitrel::Value v;
      if (p.kind == MessageWrap::kKindInt16) {
        const int16_t value = static_cast<int16_t>(p.value);
        v.SetBytes(&value, sizeof value, p.kind);
      } else if (p.kind == MessageWrap::kKindPointer) {
        void* value = reinterpret_cast<void*>(static_cast<intptr_t>(p.value));
        v.SetBytes(&value, sizeof value, p.kind);
      } else {
        // A 0 in the table stands for the real overlay's guid, known only at run time. The overlay
        // is thus valid in these cases, and the refusal comes from the flaw the case names. The
        // facet address passed as an integer is not 0 and stays as it is.
        const int64_t value = p.kind == MessageWrap::kKindInt64 && p.value == 0 ? m_overlay->getOverlayGuid() : p.value;
        v.SetBytes(&value, sizeof value, p.kind);
      }
      message->params.Add(v);
    }
    // The handler is called directly, so the outcome does not depend on the queue.
    m_facet->getEventProcessor().OnProcessMessage(message.Get());
    if (c.line != nullptr) {
      EXPECT_EQ(log.Count(c.line), 1) << c.name;
    } else {
      EXPECT_EQ(log.Count("MapOverlayEventProcessor"), 0) << c.name;
    }
    // Checked for every case, since a refusal must leave both the overlay and its item in place,
    // whether or not it logs.
    EXPECT_EQ(m_facet->getOverlayCount(), 1) << c.name;
    EXPECT_EQ(m_overlay->getItemCount(), 1) << c.name;
  }
}

// A well-formed layer remove takes the overlay out of the view; a guid
// that names no overlay removes nothing.
TEST_F(OverlayEventRulesTest, ALayerRemoveMessageRemovesTheOverlayOfItsGuid) {
  auto send = [this](int64_t guid) {
    auto message = vitrel::MakeSmart<MessageWrap>(0, MessageWrap::kTypeRemove);
    // The local's type sets how many bytes are stored, and it must be the 16 bits that the kind
    // announces.
    const int16_t target = kEventTargetLayer;
    void* facet = m_facet.Get();
    vitrel::Value v;
    v.SetBytes(&target, sizeof target, MessageWrap::kKindInt16);
    message->params.Add(v);
    v.SetBytes(&facet, sizeof facet, MessageWrap::kKindPointer);
    message->params.Add(v);
    v.SetBytes(&guid, sizeof guid, MessageWrap::kKindInt64);
    message->params.Add(v);
    m_facet->getEventProcessor().OnProcessMessage(message.Get());
  };
  // The facet holds a single overlay, so this shifted guid matches none, while the rest of the
  // message is well formed.
  send(m_overlay->getOverlayGuid() + 1000);
  EXPECT_EQ(m_facet->getOverlayCount(), 1);
  send(m_overlay->getOverlayGuid());
  EXPECT_EQ(m_facet->getOverlayCount(), 0);
  EXPECT_EQ(m_overlay->getItemCount(), 1);  // the overlay keeps its items
}

}  // namespace
}  // namespace veld
