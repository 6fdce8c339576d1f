// The fixture city's mall opened in a detailed indoor scene the way a view
// drives it: the plugin's source and cull visitor over an index leaf of the
// mall's tile, the tile parsed by the source's parser, one layout node per
// content kind, and the frame sequence (show state, cull, ready check,
// post-cull step, collision step, layout). Used by the scene tests and the
// steady-frame benchmark.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_indoor.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/indoor/indoor_interfaces.h"
#include "map_base/indoor/indoor_layers.h"
#include "map_base/indoor/indoor_plugins.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/parking/indoor_parking_cull_visitor.h"
#include "map_base/indoor/senior/senior_indoor_group.h"
#include "map_base/indoor/senior/senior_indoor_parser.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/indoor/tests/indoor_manager_test_support.h"
#include "qtk/grid_key.h"

namespace indoor_mall {

// The index leaf of the mall's tile.
inline uint64_t MallTileKey() { return qtk::MakeGridKey(15, 26975, 12400); }

// The floor areas' fill.
constexpr uint32_t kMallAreaFill = 0xFFE0D8C8u;

// Area, wall and shop styles of the mall.
inline vitrel::SmartPtr<maco::StyleManager> MallStyles() {
  auto made = vitrel::MakeSmart<maco::StyleManager>(nullptr);
  std::vector<vitrel::SmartPtr<maco::StyleRecordTable>> lists;
  auto add = [&lists](uint16_t main_key, uint16_t sub_key, int32_t type, vitrel::SmartPtr<maco::StyleItem> item) {
    auto list = vitrel::MakeSmart<maco::StyleRecordTable>();
    list->SetId((static_cast<uint64_t>(main_key) << 32) | sub_key);
    list->SetType(type);
    item->SetLevels(0, 22);
    list->MergeRecordForMode(item.Get(), 0, 0);
    lists.push_back(list);
  };
  auto area = vitrel::MakeSmart<maco::StyleLevelItem>();
  area->fillColor = kMallAreaFill;
  add(bmd::kFixtureMallAreaMain, bmd::kFixtureMallAreaSub, maco::kIndoorStyleTypeArea, area);
  add(bmd::kFixtureMallSideMain, bmd::kFixtureMallSideSub, maco::kIndoorStyleTypeBuilding,
      vitrel::MakeSmart<maco::IndoorPartStyle>());
  // Walls draw with the wall record of their main key while the holder's
  // mode switches are off.
  add(bmd::kFixtureMallSideMain, maco::kIndoorSideSubKey, maco::kIndoorStyleTypeBuilding,
      vitrel::MakeSmart<maco::IndoorPartStyle>());
  add(bmd::kFixtureMallShopMain, bmd::kFixtureMallShopSub, maco::kIndoorStyleTypeBuilding,
      vitrel::MakeSmart<maco::IndoorPartStyle>());
  add(bmd::kFixtureMallShopMain, bmd::kFixtureMallFlatShopSub, maco::kIndoorStyleTypeBuilding,
      vitrel::MakeSmart<maco::IndoorPartStyle>());
  std::vector<maco::StyleRecord*> records;
  for (const auto& list : lists) records.push_back(list.Get());
  for (int32_t slot = 0; slot < 2; ++slot)
    made->InstallRecords(slot, records.data(), static_cast<int32_t>(records.size()));
  return made;
}

class MallScene {
 public:
  // `node_framework`: the framework the layout nodes make their renderers
  // with (none: the nodes lay out only).
  explicit MallScene(const std::string& tile = bmd::MakeFixtureMallTile(), vitrel::Framework* node_framework = nullptr)
      : tile_(tile), styles_(MallStyles()), plugin_(vitrel::MakeSmart<maco::SeniorIndoorPlugin>(&view)) {
    view.styles = styles_.Get();
    view.zoom = 19.0f;
    view.states.SetBool(maco::kIndoorParamDisplayState, true);
    scene_ = vitrel::SmartPtr<maco::MapCoreScene>::Adopt(plugin_->CreateScene("senior_indoor"));
    source_ =
        vitrel::SmartPtr<maco::TileSource>::Adopt(plugin_->CreateSource("source", scene_.Get(), nullptr, nullptr));
    // As the configuration builder does: the source first, then the scene.
    Source()->Initialize(Scene());
    Scene()->Initialize(nullptr);
    cull_ = vitrel::SmartPtr<vitrel::Visitor>::Adopt(plugin_->CreateFilter("cull"));
    Cull()->SetIndexWalk([](std::vector<maco::IndoorIndexEntry>* entries) {
      maco::IndoorIndexEntry leaf;
      leaf.key = MallTileKey();
      entries->push_back(leaf);
      return true;
    });
    Cull()->SetViewTest([](const vitrel::AABBox3d&) { return true; });
    host_ = vitrel::SmartPtr<vitrel::ComponentHost>::Adopt(plugin_->CreateComponent("com", nullptr));
    host_->AttachScene(Scene());
    for (int32_t kind = maco::kIndoorContentAreas; kind <= maco::kIndoorContentRoofs; ++kind) {
      nodes[kind] = vitrel::MakeSmart<maco::IndoorLayoutNode>(node_framework);
      nodes[kind]->Bind(Scene()->GetManager(), Scene()->IndoorState(), kind, maco::kIndoorDetailSceneType);
    }
  }

  maco::SeniorIndoorScene* Scene() const { return static_cast<maco::SeniorIndoorScene*>(scene_.Get()); }
  maco::SeniorIndoorSource* Source() const { return static_cast<maco::SeniorIndoorSource*>(source_.Get()); }
  maco::SeniorIndoorCullVisitor* Cull() const { return static_cast<maco::SeniorIndoorCullVisitor*>(cull_.Get()); }
  maco::IndoorBuildingManager* Manager() const { return Scene()->GetManager(); }
  vitrel::ComponentHost* Host() const { return host_.Get(); }

  // Parses the tile into the mall's group (made by the first cull) and
  // centres the view on the building.
  bool Load() {
    vitrel::SmartPtr<maco::GridBase> base = Source()->GetCullResult()->groups->Count() != 0
                                                ? Source()->GetCullResult()->groups->GetAt(0)
                                                : vitrel::SmartPtr<maco::GridBase>();
    auto* group = dynamic_cast<maco::SeniorIndoorGroup*>(base.Get());
    if (group == nullptr) return false;
    group->Touch();
    maco::SeniorIndoorGridResource* resource = group->IndoorResource();
    vitrel::SmartPtr<vitrel::Parser> parser = Source()->CreateParser(maco::kIndoorDetailDataType);
    auto* indoor = dynamic_cast<maco::SeniorIndoorParser*>(parser.Get());
    if (resource == nullptr || indoor == nullptr) return false;
    indoor->SetOwner(Source());
    if (!indoor->ParseBytes(reinterpret_cast<const uint8_t*>(tile_.data()), tile_.size(), maco::kIndoorDetailDataType,
                            resource)) {
      return false;
    }
    resource->SetState(maco::kIndoorStateReadyLast);
    if (resource->Buildings().empty()) return false;
    building = resource->Buildings().begin()->second;
    const vitrel::AABBox3d& box = building->bounds;
    const double cx = (box.minimum.x + box.maximum.x) / 2.0;
    const double cy = (box.minimum.y + box.maximum.y) / 2.0;
    view.centre[0] = view.target[0] = cx;
    view.centre[1] = view.target[1] = cy;
    view.view[0] = box.minimum.x - 1000.0;
    view.view[1] = box.minimum.y - 1000.0;
    view.view[2] = box.maximum.x + 1000.0;
    view.view[3] = box.maximum.y + 1000.0;
    return true;
  }

  // One frame of the logic thread as the view runs it.
  void Frame() {
    bool shown = true;
    Scene()->UpdateState(maco::kIndoorOpShowState, &shown);
    Cull()->DoVisit(nullptr);
    Cull()->ReadyCheck(nullptr);
    Scene()->PostCullStep();
    auto collision =
        vitrel::QueryComponentAs<maco::CollisionKindInterface>(host_.Get(), maco::GetIndoorCollisionInterfaceKey());
    if (collision) collision->RunCollisionPass(nullptr);
    for (int32_t kind = maco::kIndoorContentAreas; kind <= maco::kIndoorContentRoofs; ++kind) {
      maco::IndoorLayoutContext context;
      nodes[kind]->LayoutIndoor(&context);
    }
  }

  indoor_test::FakeScene view;
  vitrel::SmartPtr<maco::IndoorOverallBuilding> building;
  vitrel::SmartPtr<maco::IndoorLayoutNode> nodes[maco::kIndoorContentRoofs + 1];

 private:
  std::string tile_;
  vitrel::SmartPtr<maco::StyleManager> styles_;
  vitrel::SmartPtr<maco::SeniorIndoorPlugin> plugin_;
  vitrel::SmartPtr<maco::MapCoreScene> scene_;
  vitrel::SmartPtr<maco::TileSource> source_;
  vitrel::SmartPtr<vitrel::Visitor> cull_;
  vitrel::SmartPtr<vitrel::ComponentHost> host_;
};

}  // namespace indoor_mall
