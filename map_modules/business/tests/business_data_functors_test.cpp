// The business-data functors of open layers, custom labels and styles and
// the subway selection, on a real map view with a recording target.
#include "map_modules/business/business_data_functors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_functors.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

// Writes each action as a short text into one list, so a test can compare which actions were
// requested, with which arguments and in what order. Queries such as hasSmartMapController and
// isSubwaySelectionLocked answer from public flags and are not recorded.
class BizFunctorTarget : public BusinessDataTarget {
 public:
  bool hasSmartMapController() override { return smartMap; }
  void appendOpenLayer(const uint8_t* data, uint32_t size) override {
    // The length comes from size because the bytes carry no terminator; the test passes 5 bytes
    // for "layer".
    calls.push_back("append " + std::string(reinterpret_cast<const char*>(data), size));
  }
  void deleteOpenLayer(int32_t layerId) override { calls.push_back("delete " + std::to_string(layerId)); }
  void setOpenLayerParam(const void* /*record*/) override { calls.push_back("param"); }
  int32_t addCustomPoiData(const MsgDataCustomPoiAdd& add) override {
    calls.push_back("add " + std::to_string(add.count));
    return add.count;
  }
  int32_t removeCustomPoiData(int32_t id, int32_t flag) override {
    calls.push_back("remove " + std::to_string(id) + "/" + std::to_string(flag));
    return 1;
  }
  int32_t removeCustomPoiEntries(const MsgDataCustomPoiKeys& keys) override {
    calls.push_back("entries " + std::to_string(keys.count));
    return keys.count;
  }
  int32_t updateCustomPoiVisibility(const MsgDataCustomPoiVisibility& entries) override {
    calls.push_back("visibility " + std::to_string(entries.count));
    return entries.count;
  }
  void addCustomStyle(const MsgDataCustomStyle& style) override {
    calls.push_back("style " + std::to_string(style.businessId) + "/" + std::to_string(style.flag));
  }
  void clearCustomStyle() override { calls.push_back("clear"); }
  void markLabelsDirty() override { calls.push_back("dirty"); }
  bool isSubwaySelectionLocked() override { return locked; }
  void replaceSelectedSubways(const int64_t* ids, int32_t count) override {
    // The ids are copied, so the selection can be compared after the message's buffer is gone.
    selection.assign(ids, ids + count);
    calls.push_back("subways " + std::to_string(count));
  }

  bool smartMap = true;
  bool locked = false;
  std::vector<std::string> calls;
  std::vector<int64_t> selection;
};

// Keeps the type of each completion notice, which lets a test count notices separately from the
// calls that reached the target.
class BizFunctorObserver : public IMapBusinessDataObserver {
 public:
  void onBusinessData(int32_t /*code*/, int32_t /*arg1*/, int32_t /*arg2*/) override {}
  void onBusinessDataResult(int32_t type, void* /*auxOut*/, void* /*valueOut*/) override { types.push_back(type); }
  std::vector<int32_t> types;
};

// Puts a recording target in the service table of a real view. The functors look their target up
// there, so they run unchanged while the test sees what they ask for. The view's own target is
// kept in m_viewTarget for the test that needs the real behaviour.
class BusinessDataFunctorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_base = maptest::MakeTestView(maptest::SameThreadViewInit(51, 4, 320, 240), &m_resources);
    m_target = vitrel::SmartPtr<BizFunctorTarget>::Adopt(new BizFunctorTarget());
    // In place of the view's own target.
    m_viewTarget = FindBusinessDataTarget(&view());
    // The view's own target has to be looked up before this removal, since afterwards the table no
    // longer offers it. The entry is then free for the recording target.
    vitrel::ServiceTable(view().GetMapEnv()).Remove(kBusinessDataTargetService);
    ASSERT_TRUE(vitrel::ServiceTable(view().GetMapEnv()).Add(kBusinessDataTargetService, m_target.Get()));
    // Mode 0 with state 8 is a pair that permits subway highlighting, so a test starts from the
    // permitted case and switches away when it wants a refusal.
    SetMode(0, 8);
  }
  void TearDown() override { vitrel::ServiceTable(view().GetMapEnv()).Remove(kBusinessDataTargetService); }

  CMapView& view() { return m_base->getMapView(); }
  // The third argument goes into bResignActive, the third value that SubwayHighlightAllowed takes
  // into account.
  void SetMode(int32_t mode, int32_t state, int32_t fourth = 0) {
    MapModeState modeState;
    modeState.mapMode = mode;
    modeState.mapState = state;
    modeState.bResignActive = fourth;
    view().parts().config.GetFrameworkEnv()->setMapModeState(modeState);
  }
  // Runs `functor` on a message of `type` carrying `value`.
  bool Run(MsgFunctor functor, int32_t type, void* value, bool word = false) {
    MapBusinessDataPayload payload;
    payload.type = type;
    payload.valueIn = value;
    // With this flag set, the pointer itself carries the number instead of pointing to it, as for
    // the layer ids below.
    payload.valueInWord = word;
    payload.view = &view();
    // Functors take the address of an observer pointer, so a local slot is needed to hand over the
    // member.
    IMapBusinessDataObserver* slot = &m_observer;
    return functor(&payload, &slot);
  }

  MapViewResourceManager m_resources;
  vitrel::SmartPtr<MapBaseViewImpl> m_base;
  vitrel::SmartPtr<BizFunctorTarget> m_target;
  vitrel::SmartPtr<BusinessDataTarget> m_viewTarget;
  BizFunctorObserver m_observer;
};

TEST_F(BusinessDataFunctorsTest, SubwayBuffersSelectWholeIdsWhereTheModeAllows) {
  const int64_t ids[2] = {9000000001LL, 42};
  // Twelve bytes hold one whole 8-byte id and half of the next; 12 / 8 = 1, so just the first id
  // may be selected.
  ByteBufferRef twelve{reinterpret_cast<const uint8_t*>(ids), 12};
  // Cleared first, so that the true read below can only come from this message.
  view().getStateMachine()->SetBool(kBoolStateSubwaySelected, false);
  EXPECT_TRUE(Run(Highlight_Subways_Msg_Functor, kBusinessHighlightSubways, &twelve));
  EXPECT_EQ(m_target->selection, (std::vector<int64_t>{9000000001LL}));
  EXPECT_TRUE(view().getStateMachine()->GetBool(kBoolStateSubwaySelected));
  // The labels are marked dirty before the selection is replaced, and the recorded order fixes
  // that sequence.
  EXPECT_EQ(m_target->calls, (std::vector<std::string>{"dirty", "subways 1"}));

  // Map mode 1: the labels are marked dirty, the selection stays.
  m_target->calls.clear();
  SetMode(1, 8);
  ByteBufferRef sixteen{reinterpret_cast<const uint8_t*>(ids), 16};
  EXPECT_TRUE(Run(Highlight_Subways_Msg_Functor, kBusinessHighlightSubways, &sixteen));
  EXPECT_EQ(m_target->calls, (std::vector<std::string>{"dirty"}));
  // The buffer held two ids, so a size of 1 proves that the earlier selection survived.
  EXPECT_EQ(m_target->selection.size(), 1u);

  // A locked selection stays too; a buffer without a whole id does nothing.
  SetMode(3, 1500);
  // Mode 3 with state 1500 permits highlighting, which leaves the lock as the sole reason for the
  // selection to stay.
  m_target->locked = true;
  EXPECT_TRUE(Run(Highlight_Subways_Msg_Functor, kBusinessHighlightSubways, &sixteen));
  m_target->locked = false;
  // 7 / 8 = 0 whole ids: the message ends before the labels are touched, just as it does with no
  // buffer at all.
  ByteBufferRef seven{reinterpret_cast<const uint8_t*>(ids), 7};
  EXPECT_TRUE(Run(Highlight_Subways_Msg_Functor, kBusinessHighlightSubways, &seven));
  EXPECT_TRUE(Run(Highlight_Subways_Msg_Functor, kBusinessHighlightSubways, nullptr));
  // One "dirty" comes from the message in mode 1 and one from the locked message; the short and
  // the null buffer add none.
  EXPECT_EQ(m_target->calls, (std::vector<std::string>{"dirty", "dirty"}));
  EXPECT_TRUE(Run(Highlight_Subways_Msg_Functor, kBusinessHighlightSubways, &sixteen));
  EXPECT_EQ(m_target->selection, (std::vector<int64_t>{9000000001LL, 42}));

  // Every message ends with its completion notice.
  EXPECT_EQ(m_observer.types, std::vector<int32_t>(6, kBusinessHighlightSubways));
}

// The view's own target selects on its user parameters.
TEST_F(BusinessDataFunctorsTest, TheViewsTargetKeepsTheSelectionInTheUserParameters) {
  ASSERT_TRUE(m_viewTarget);
  // Puts the real target back in place of the recorder, so the effect can be read from the user
  // parameters.
  vitrel::ServiceTable(view().GetMapEnv()).Remove(kBusinessDataTargetService);
  ASSERT_TRUE(vitrel::ServiceTable(view().GetMapEnv()).Add(kBusinessDataTargetService, m_viewTarget.Get()));
  CZvMapUserParameter* parameters = view().parts().config.GetFrameworkEnv();
  // A known starting value: the refused message in mode 1 must leave it false, and the one in mode
  // 2 must turn it true.
  parameters->SetSubwaySelected(false);
  const int64_t ids[2] = {77, 78};
  ByteBufferRef buffer{reinterpret_cast<const uint8_t*>(ids), 12};
  SetMode(1, 8);
  EXPECT_TRUE(Run(Highlight_Subways_Msg_Functor, kBusinessHighlightSubways, &buffer));
  EXPECT_FALSE(parameters->IsSubwaySelected());
  SetMode(2, 10);
  EXPECT_TRUE(Run(Highlight_Subways_Msg_Functor, kBusinessHighlightSubways, &buffer));
  EXPECT_TRUE(parameters->IsSubwaySelected());
  // No custom style was added before, so this also covers clearing when there is nothing to clear.
  EXPECT_TRUE(Run(Clear_CustomStyle_Msg_Functor, kBusinessClearCustomStyle, nullptr));
}

TEST(BusinessDataFunctorRulesTest, SubwayHighlightingFollowsTheModeRecord) {
  struct Case {
    int32_t mode, state, fourth;
    bool allowed;
  };
  // With the fourth value 0, the states 8, 10 and 1001 to 1998 pass in modes 0, 2 and 3, while
  // modes 1 and 4 are refused and 1999 lies just past the range. With the fourth value 1, state 0
  // passes even in mode 5, but state 9 still fails.
  const Case cases[] = {{0, 8, 0, true},     {2, 10, 0, true}, {3, 1001, 0, true}, {3, 1998, 0, true},
                        {0, 1999, 0, false}, {1, 8, 0, false}, {4, 10, 0, false},  {0, 0, 1, true},
                        {5, 0, 1, true},     {0, 0, 0, false}, {0, 9, 1, false}};
  for (const Case& c : cases) {
    MapModeState mode;
    mode.mapMode = c.mode;
    mode.mapState = c.state;
    mode.bResignActive = c.fourth;
    EXPECT_EQ(SubwayHighlightAllowed(mode), c.allowed) << c.mode << "/" << c.state << "/" << c.fourth;
  }
}

// Append and insert share one functor and reach the target as the same call. Without a smart map
// controller the target gets nothing, yet the message still ends with its notice.
TEST_F(BusinessDataFunctorsTest, OpenLayersNeedTheSmartMapController) {
  const char bytes[] = "layer";
  ByteBufferRef buffer{reinterpret_cast<const uint8_t*>(bytes), 5};
  int32_t record = 0;
  EXPECT_TRUE(Run(Append_OpenLayer_Msg_Functor, kBusinessAppendOpenLayer, &buffer));
  EXPECT_TRUE(Run(Append_OpenLayer_Msg_Functor, kBusinessInsertOpenLayer, &buffer));
  // The layer id travels in the pointer's own bits, so Run is told that the value is a word and
  // nothing may dereference it.
  EXPECT_TRUE(Run(Delete_OpenLayer_Msg_Functor, kBusinessDeleteOpenLayer, reinterpret_cast<void*>(intptr_t{7}), true));
  // As a word, a null pointer is the number 0. Layer 0 is not deleted, so the list below holds
  // just "delete 7".
  EXPECT_TRUE(Run(Delete_OpenLayer_Msg_Functor, kBusinessDeleteOpenLayer, nullptr, true));  // layer 0
  EXPECT_TRUE(Run(Param_OpenLayer_Msg_Functor, kBusinessOpenLayerParam, &record));
  EXPECT_EQ(m_target->calls, (std::vector<std::string>{"append layer", "append layer", "delete 7", "param"}));

  m_target->calls.clear();
  m_target->smartMap = false;
  EXPECT_TRUE(Run(Append_OpenLayer_Msg_Functor, kBusinessAppendOpenLayer, &buffer));
  EXPECT_TRUE(Run(Delete_OpenLayer_Msg_Functor, kBusinessDeleteOpenLayer, reinterpret_cast<void*>(intptr_t{7}), true));
  EXPECT_TRUE(m_target->calls.empty());
  // Five messages with the controller and two without it.
  EXPECT_EQ(m_observer.types.size(), 7u);
}

// Follows the records from message to target. The recorded texts show which member lands in which
// argument, and a count is forwarded only if the list really holds that many entries.
TEST_F(BusinessDataFunctorsTest, CustomLabelsAndStylesGoToTheLabelController) {
  MsgDataCustomPoiAdd add;
  add.count = 2;
  add.records.resize(2);
  // The members stand in the opposite order to the target's arguments: {1, 90001} is recorded as
  // "remove 90001/1", id first and flag second.
  MsgDataCustomPoiRemove remove{1, 90001};
  MsgDataCustomPoiKeys keys;
  keys.count = 1;
  keys.entries.resize(1);
  MsgDataCustomPoiVisibility visibility;  // no entries: nothing
  MsgDataCustomStyle style;
  style.flag = 1;
  style.businessId = 90002;
  EXPECT_TRUE(Run(Add_CustomPoi_Msg_Functor, kBusinessAddCustomPoi, &add));
  EXPECT_TRUE(Run(Remove_CustomPoi_Msg_Functor, kBusinessRemoveCustomPoi, &remove));
  EXPECT_TRUE(Run(Clear_CustomPoiData_Msg_Functor, kBusinessClearCustomPoiData, &keys));
  EXPECT_TRUE(Run(Update_CustomPoiData_Msg_Functor, kBusinessUpdateCustomPoiData, &visibility));
  EXPECT_TRUE(Run(Add_CustomStyle_Msg_Functor, kBusinessAddCustomStyle, &style));
  EXPECT_TRUE(Run(Clear_CustomStyle_Msg_Functor, kBusinessClearCustomStyle, nullptr));
  // A count past the records (a record the set did not make) is left alone.
  add.count = 3;
  // The count is now 3 with 2 records; forwarding it would let the target read past the list. The
  // expected calls therefore contain just one "add".
  EXPECT_TRUE(Run(Add_CustomPoi_Msg_Functor, kBusinessAddCustomPoi, &add));
  EXPECT_EQ(m_target->calls,
            (std::vector<std::string>{"add 2", "remove 90001/1", "entries 1", "style 90002/1", "clear"}));
  // Seven messages led to five target calls: the empty visibility list and the oversized count
  // were dropped but still notified.
  EXPECT_EQ(m_observer.types.size(), 7u);
}

TEST_F(BusinessDataFunctorsTest, WithoutATargetOnlyTheNoticeIsGiven) {
  // From here the lookup finds no target, which the functors have to accept before they touch the
  // buffer's contents.
  vitrel::ServiceTable(view().GetMapEnv()).Remove(kBusinessDataTargetService);
  const int64_t id = 5;
  ByteBufferRef buffer{reinterpret_cast<const uint8_t*>(&id), 8};
  EXPECT_TRUE(Run(Highlight_Subways_Msg_Functor, kBusinessHighlightSubways, &buffer));
  EXPECT_TRUE(Run(Clear_CustomStyle_Msg_Functor, kBusinessClearCustomStyle, nullptr));
  // The recorder still exists but is no longer registered, so a call here would mean that a
  // functor kept an old target.
  EXPECT_TRUE(m_target->calls.empty());
  EXPECT_EQ(m_observer.types, (std::vector<int32_t>{kBusinessHighlightSubways, kBusinessClearCustomStyle}));
}

}  // namespace
}  // namespace veld
