// The style framework of a map view: every piece of style data reaches the
// map core through it. It parses style buffers, installs them in the style
// managers of the view's style controller, keeps parsed style files in the
// controller's parse cache for fast mode switches, builds the light style,
// and tells the scenes, the typed style consumers and the registered style
// listeners that the style changed.
//
// Threads: everything runs on the view's logic thread, except
// SetCustomStyleData, which style-load tasks also call: it decodes on the
// caller's thread and, off the logic thread, posts the installation to the
// logic thread, so the managers the logic thread reads are only written
// there.
#pragma once

#include <stdint.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/style/style_provider.h"
#include "render/base/ref_counted.h"
#include "style/framework/style_framework_constants.h"
#include "style/framework/zv_style_framework_host.h"

namespace vitrel {
class Framework;
}

class CMapStylePBParser;
class CZvCardStyleTable;
class CZvStyleMaterialTable;

namespace maco {
class StyleRecordComponent;
}

namespace veld {

// Results of the style entry points.
enum MapStypeParseErrorCode : int32_t {
  MapStyleParseOk = 0,
  MapStyleParseNoData = 1,
  MapStyleParseNoStaticManager = 2,
  MapStyleParseNoSceneConsumer = 6,
  MapStyleParseFailed = 7,
  MapStyleParseTotalFailed = 9,
  MapStyleParseLightFailed = 10,
};

}  // namespace veld

// A listener of the view's static style (label collector, overlay scene,
// smart map); shared ownership.
class IStyleListener {
 public:
  virtual ~IStyleListener() {}
  // The current static style manager changed.
  virtual void OnStaticStyleChanged(maco::StyleManager* manager) = 0;
  // The framework's style state text.
  virtual void OnStyleStateText(const std::string* text) = 0;
  // True when the listener may be updated at once.
  virtual bool IsStyleListenerReady() = 0;
};

// Tells the smart map that a style rule group changed, with the id of the
// current static style manager.
class StyleRuleChangeNotifier {
 public:
  explicit StyleRuleChangeNotifier(IStyleFrameworkHost* host) : m_host(host) {}
  void SetStaticManagerId(uint64_t id) { m_staticManagerId = id; }
  uint64_t GetStaticManagerId() const { return m_staticManagerId; }
  void NotifyStyleRuleChanged(int32_t key, bool enable);

 private:
  IStyleFrameworkHost* m_host;
  uint64_t m_staticManagerId = 0;
};

// A style key record {64-bit style manager key, text}.
struct StyleKeyRecord {
  uint64_t key = 0;
  std::string text;
};

class CZvStyleFramework : public maco::StyleProvider {
 public:
  using RecordList = std::vector<vitrel::SmartPtr<maco::StyleRecord>>;

  // Creates the style controller (published in the user parameters with the
  // light style controller) and the change notifier.
  CZvStyleFramework(vitrel::Framework* framework, IStyleFrameworkHost* host);
  ~CZvStyleFramework() override;
  CZvStyleFramework(const CZvStyleFramework&) = delete;
  CZvStyleFramework& operator=(const CZvStyleFramework&) = delete;

  // The dispatcher of the set-style-data message.
  int32_t SetStyleData(const uint8_t* buffer, int32_t length, int32_t sceneId, int32_t type, uint64_t version,
                       uint32_t nameHash, uint64_t cacheKey);
  // The same from the parse cache.
  int32_t SetStyleCacheData(int32_t sceneId, int32_t type, uint64_t cacheKey);

  int32_t SetStaticTotalStyleData(const uint8_t* buffer, int32_t length);
  int32_t SetStaticBaseStyleData(const uint8_t* buffer, int32_t length, uint64_t version, uint32_t nameHash,
                                 int32_t type, bool base);
  int32_t SetLightStyleStaticData(const uint8_t* buffer, int32_t length);
  int32_t SetStyleMaterialData(const uint8_t* buffer, int32_t length, uint32_t flag, uint16_t customKey);
  int32_t SetStyleGroupData(const uint8_t* buffer, int32_t length, uint64_t version, uint16_t customKey);
  int32_t SetSceneStyleData(const uint8_t* buffer, int32_t length, int32_t sceneId, int32_t type, uint64_t version,
                            uint32_t nameHash, uint64_t cacheKey);
  int32_t SetStaticBaseStyleCacheData(uint32_t type, uint64_t cacheKey);
  int32_t SetSceneStyleCacheData(int32_t sceneId, uint32_t type, uint64_t cacheKey);
  void UpdateMapStateAndStyle(CMapStylePBParser& parser, maco::StyleManager* manager, uint64_t version,
                              uint32_t nameHash, int32_t type, bool base);
  // Any thread (see the header comment): true when the buffer decoded and
  // built (or the type needs nothing).
  bool SetCustomStyleData(const uint8_t* buffer, int32_t length, int32_t styleType, uint16_t customKey,
                          uint64_t version, uint32_t nameHash, int8_t runtimeCustomFlag);
  // Hands the buffer to the style controller's rule manager.
  void SetStyleRuleData(const uint8_t* buffer, int32_t length);

  void ChangeMode(bool forceClear, bool secondFlag);
  void AddStyleListener(const std::shared_ptr<IStyleListener>& listener);
  void RemoveStyleListener(const std::shared_ptr<IStyleListener>& listener);
  void ApplyStyleRuleGroup(int32_t key, bool enable);
  void NotifyStyleChanged();
  uint64_t GetStyleVersion(int32_t type) const;
  void SetStyleVersion(int32_t type, uint64_t version);
  void SetStaticRuntimeCustomFlag(int32_t type, int8_t flag);
  void PurgeStyleManagers();
  // Sets the record's key to the static style manager's key and its text
  // to a copy of the style state text.
  void GetStaticStyleKey(StyleKeyRecord* record) const;
  // Unpublishes and releases everything; a second call finds nothing.
  void Destroy();

  CMapStyleControlerImpl* GetStyleControler() const { return m_styleControler.Get(); }
  maco::LightStyleControler* GetLightStyleControler() const { return m_lightStyleControler.get(); }
  maco::StyleManager* GetCurrentStaticStyleManager() const { return m_currentStaticManager; }
  // The view's current style: the static style manager last installed.
  maco::StyleManager* GetCurrentStyle() const override { return m_currentStaticManager; }
  // The card styles of the view's current style (card_style_loader.h):
  // read when a static style is installed (the first and every later one),
  // null when the style has none. Under the view's style framework lock, as
  // the current style.
  std::shared_ptr<const CZvCardStyleTable> GetCardStyleTable() const { return m_cardStyles; }
  const RecordList& GetStaticSpecialRecords() const { return m_staticSpecialRecords; }
  const RecordList& GetLandSpecialRecords() const { return m_landSpecialRecords; }

  // Merges `incoming` into `stored`: `stored` is sorted by record id (stable)
  // and each incoming record replaces the stored one of its id or is
  // appended.
  static void MergeSpecialRecords(RecordList* stored, const RecordList& incoming);

 private:
  // Decides whether the group file has to be requested and requests it.
  void SetStyleGroupFile(const std::string& name, CZvStyleMaterialTable* material, int32_t styleType, int32_t key,
                         bool custom);
  void RefreshLabelStyleMode(int32_t kind);
  // Reads the card styles of the manager's style table, unless its card
  // contents equal those read last.
  void RefreshCardStyles(maco::StyleManager* manager);
  uint64_t StyleCacheKey(int32_t type) const;
  void NotifyScene(int32_t target, int32_t op, void* argument);
  maco::StyleRecordComponent* RecordSource() const;
  // The material data of a custom style key (0: the default one).
  CZvStyleMaterialTable* MaterialFor(uint16_t customKey);
  // Runs `work` at once on the logic thread, else posts it there; posted
  // work is dropped once the framework is destroyed.
  void RunOnLogicThread(std::function<void()> work);

  vitrel::Framework* m_framework;
  IStyleFrameworkHost* m_host;
  std::unique_ptr<StyleRuleChangeNotifier> m_changeNotifier;
  std::map<int32_t, uint64_t> m_styleVersions;
  std::unique_ptr<maco::LightStyleControler> m_lightStyleControler;
  vitrel::SmartPtr<CMapStyleControlerImpl> m_styleControler;
  std::string m_styleStateText;
  maco::StyleManager* m_currentStaticManager = nullptr;
  std::list<std::shared_ptr<IStyleListener>> m_listeners;
  RecordList m_staticSpecialRecords;
  RecordList m_landSpecialRecords;
  std::shared_ptr<const CZvCardStyleTable> m_cardStyles;
  // The card kind's contents the card styles were read from.
  std::shared_ptr<const std::string> m_cardStyleSource;
  // Posted installations check it: they do nothing once the framework is
  // destroyed.
  std::shared_ptr<bool> m_alive;
};
