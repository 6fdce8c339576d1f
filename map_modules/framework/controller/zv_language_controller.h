// The map language controller: the one language tag of every map of the
// process and its delivery to the map views. A change is posted to each
// device's logic thread, where every live view of the device gets it as a
// pending language in its message manager; the view's logic frame applies
// it (engine parameter 44, the label engine's language, a label refresh).
//
// Threads: the switch operations run on the host's calling thread and hold
// the controller's lock while they post; the posted tasks read the tag
// under the same lock on each device's logic thread. The tag and type live
// in a shared state the tasks keep, so a task that runs after the
// controller went still reads valid memory.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "qtk/lock.h"

namespace veld {

class CRenderDevicesManager;

// The tag every map starts with; the only tag of language type 0.
inline constexpr char kDefaultLanguageTag[] = "zh-Hans";
// Every tag containing this text becomes exactly this text.
inline constexpr char kTraditionalChineseTag[] = "zh-Hant";

// Language type of a tag (engine parameter 44).
enum MapLanguageType : int32_t {
  kLanguageTypeSimplifiedChinese = 0,
  kLanguageTypeOther = 1,
};

// The tag as the maps use it (case-sensitive).
std::string NormalizeLanguageTag(const std::string& tag);
int32_t LanguageTypeOfTag(const std::string& tag);

class CZvLanguageController {
 public:
  CZvLanguageController();
  ~CZvLanguageController();
  CZvLanguageController(const CZvLanguageController&) = delete;
  CZvLanguageController& operator=(const CZvLanguageController&) = delete;

  // Stores the registry (not owned) and the normalised tag, which counts as
  // dispatched; posts nothing. True.
  bool Initialize(CRenderDevicesManager* devices, const std::string& tag);
  // Re-reads the host's language (the service hook's answer when it has
  // one, else the current tag) and dispatches it.
  void ActiveSwitchLanguage();
  // Takes `tag` and dispatches it.
  void DynamicSwitchLanguage(const std::string& tag);
  std::string getLanguageTag() const;
  int32_t getLanguageType() const;
  // Forgets the registry and returns to the default tag (controller
  // shutdown); posted tasks already queued still run harmlessly.
  void clear();

 private:
  struct State;
  // Posts the tag to every device when it differs from the last dispatched
  // one; caller holds the state's lock.
  void dispatchLocked();

  std::shared_ptr<State> m_state;
};

}  // namespace veld
