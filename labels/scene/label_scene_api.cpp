/*
 * Exposes a label scene to other code as named operations that take and fill lists of variant
 * values. RegisterOperations gives each name a handler and records the resulting id in one table
 * for the whole process, shared by the instances of all scenes. Handlers that work on labels fetch
 * the manager through the scene at the time of the call, and return a call status; a result, where
 * there is one, goes to the output list. A scene without a manager is not reported as an error:
 * the status can be ok although nothing was done. Publish puts an instance into a framework's
 * service table, where Find looks it up.
 */
#include "labels/scene/label_scene_api.h"

#include <string.h>

#include "glyph/label_base/base_label_item.h"
#include "glyph/label_base/label_log.h"
#include "labels/manager/filters/poi_filter_set.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/sources/type_label_3rd_set.h"
#include "labels/manager/sources/zv_highlight_label_mgr.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_host.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

// Made on first use and then kept; C++ guarantees that concurrent first calls construct it once.
LabelSceneApiIds& Ids() {
  static LabelSceneApiIds ids;
  return ids;
}

// The first registration writes the process-wide id; a later one that
// disagrees is logged and leaves it.
void KeepId(std::atomic<int32_t>* slot, int32_t id, const char* name) {
  // A failed registration leaves the slot free, so a later one can still fill it.
  if (id == SceneApi::kInvalidId) return;
  int32_t expected = SceneApi::kInvalidId;
  // On failure the exchange writes the stored id into `expected`, which is what the second test
  // compares. With 7 stored, registering 9 fails, `expected` becomes 7, the mismatch is logged and
  // 7 stays; registering 7 again fails silently.
  if (!slot->compare_exchange_strong(expected, id, std::memory_order_acq_rel) && expected != id) {
    LABEL_LOGI(kLabelLogTagLabel, "label scene operation %s registered as %d, kept %d", name, id, expected);
  }
}

// Argument count rules: `needed` elements.
int32_t CheckCount(const vitrel::Variants* in, int32_t needed) {
  // A null list counts as empty and gives kCallTooFew. Past that result `in` is therefore not
  // null, which the handlers rely on when they call Get. With `needed` 2, one element is too few
  // and three are too many; some handlers refuse only the first case and ignore surplus elements.
  const int32_t count = in != nullptr ? in->Count() : 0;
  if (count == 0) return SceneApi::kCallTooFew;
  if (count < needed) return SceneApi::kCallTooFew;
  if (count > needed) return SceneApi::kCallTooMany;
  return SceneApi::kCallOk;
}

void PutBool(vitrel::Variants* out, bool b) {
  // Without an output list the answer is dropped, but the operation has already taken effect.
  if (out == nullptr) return;
  vitrel::Value value;
  SetBoolValue(&value, b);
  out->Add(value);
}

LabelsManager* ManagerOf(LabelScene* scene) { return scene != nullptr ? scene->GetLabelsManager() : nullptr; }

// The refresh listener a function-object value carries, or null.
const LabelRefreshListener* ListenerOf(const vitrel::Value* value) {
  if (value == nullptr || value->GetTag() != vitrel::kValueCallableTag) return nullptr;
  const void* data = value->Data();
  if (data == nullptr) return nullptr;
  const LabelRefreshListener* listener = nullptr;
  // The value's bytes hold the address of a listener, not the listener itself. Copying them out
  // avoids any assumption about how the storage is aligned.
  memcpy(&listener, data, sizeof listener);
  return listener;
}

}  // namespace

const LabelSceneApiIds& GetLabelSceneApiIds() { return Ids(); }

// Stores exactly one byte, 0 or 1, which is the size that ReadBoolValue insists on.
void SetBoolValue(vitrel::Value* value, bool b) {
  const uint8_t byte = b ? 1 : 0;
  value->SetBytes(&byte, sizeof byte, vitrel::kValueBool);
}

// `*b` is written only on success, so a caller can set its default first and ignore the return
// value. Any nonzero byte reads as true.
bool ReadBoolValue(const vitrel::Value* value, bool* b) {
  // A boolean, or a one-byte plain value.
  if (value == nullptr || value->GetSize() != 1) return false;
  if (value->GetKind() != vitrel::kValueBool && value->GetKind() != vitrel::kValueBytes) return false;
  const void* data = value->Data();
  if (data == nullptr) return false;
  *b = *static_cast<const uint8_t*>(data) != 0;
  return true;
}

bool LabelSceneApi::RegisterOperations() {
  LabelSceneApiIds& ids = Ids();
  bool ok = true;
  auto keep = [&ok](std::atomic<int32_t>* slot, int32_t id, const char* name) {
    // One failure makes the whole result false, but the remaining operations are still registered.
    if (id == kInvalidId) ok = false;
    KeepId(slot, id, name);
  };

  keep(&ids.clearItems,
       Register(kNoArgument, "ClearItems",
                [this](const vitrel::Variants*, vitrel::Variants*) {
                  if (LabelsManager* labels = ManagerOf(m_scene)) labels->ClearLabelItems();
                  return kCallOk;
                }),
       "ClearItems");
  // The fade-out clear of the labels manager has nothing to clear.
  keep(&ids.clearFadeout,
       Register(kNoArgument, "ClearFadeout", [](const vitrel::Variants*, vitrel::Variants*) { return kCallOk; }),
       "ClearFadeout");
  keep(&ids.resetTextCache,
       Register(kNoArgument, "ResetTextCache", [](const vitrel::Variants*, vitrel::Variants*) { return kCallOk; }),
       "ResetTextCache");
  keep(&ids.loaderTypehead,
       Register(kNoArgument, "LoaderTypehead", [](const vitrel::Variants*, vitrel::Variants*) { return kCallOk; }),
       "LoaderTypehead");
  // Same effect as ClearItems, under a name and id of its own.
  keep(&ids.clear,
       Register(kNoArgument, "Clear",
                [this](const vitrel::Variants*, vitrel::Variants*) {
                  if (LabelsManager* labels = ManagerOf(m_scene)) labels->ClearLabelItems();
                  return kCallOk;
                }),
       "Clear");
  keep(&ids.clearAll,
       Register(kNoArgument, "ClearAll",
                [this](const vitrel::Variants*, vitrel::Variants*) {
                  if (LabelsManager* labels = ManagerOf(m_scene)) labels->ClearAll();
                  // The host's own point labels live in a separate set that the manager's ClearAll
                  // is not called on here, so their created items are dropped explicitly. Clear
                  // and ClearItems leave that set alone.
                  if (m_scene != nullptr && m_scene->GetLabel3rdSet() != nullptr)
                    m_scene->GetLabel3rdSet()->DropCreatedItems();
                  return kCallOk;
                }),
       "ClearAll");
  keep(&ids.getMvpMatrix,
       Register(kOutput, "GetMVPMatrix",
                [this](const vitrel::Variants*, vitrel::Variants* out) {
                  LabelsManager* labels = ManagerOf(m_scene);
                  // Without a manager nothing is added although the status is ok, so a caller has
                  // to look at the output count before reading the pointer.
                  if (out != nullptr && labels != nullptr) {
                    vitrel::Value value;
                    value.SetPointer(labels->GetCollectMatrix());
                    out->Add(value);
                  }
                  return kCallOk;
                }),
       "GetMVPMatrix");
  // AddFilter and RemoveFilter: one filter pointer handed to the manager.
  auto filterOperation = [this](void (LabelFilterChain::*operation)(LabelFilter*)) {
    // The returned handler copies `this` and the member pointer, so it does not depend on this
    // local factory, which is gone once registration returns.
    return [this, operation](const vitrel::Variants* in, vitrel::Variants*) {
      const int32_t check = CheckCount(in, 1);
      // Only a missing argument is refused; extra ones are ignored.
      if (check == kCallTooFew) return check;
      LabelsManager* labels = ManagerOf(m_scene);
      const vitrel::Value* arg = in->Get(0);
      if (labels != nullptr && arg->GetKind() == vitrel::kValuePointer) {
        (labels->Filters().*operation)(static_cast<LabelFilter*>(arg->AsPointer()));
      }
      return kCallOk;
    };
  };
  keep(&ids.addFilter, Register(kInput, "AddFilter", filterOperation(&LabelFilterChain::AddFilter)), "AddFilter");
  keep(&ids.removeFilter, Register(kInput, "RemoveFilter", filterOperation(&LabelFilterChain::RemoveFilter)),
       "RemoveFilter");
  keep(&ids.getFilter,
       Register(kInputOutput, "GetFilter",
                [](const vitrel::Variants* in, vitrel::Variants*) {
                  return in == nullptr || in->Count() == 0 ? kCallTooFew : kCallTooMany;
                }),
       "GetFilter");
  keep(&ids.labelExist,
       Register(kInputOutput, "LabelExist",
                [this](const vitrel::Variants* in, vitrel::Variants* out) {
                  const int32_t check = CheckCount(in, 1);
                  if (check == kCallTooFew) return check;
                  LabelsManager* labels = ManagerOf(m_scene);
                  const vitrel::Value* arg = in->Get(0);
                  // Stays false for a null pointer, for a value that is not a pointer and for a
                  // scene without a manager.
                  bool exists = false;
                  if (labels != nullptr && arg->GetKind() == vitrel::kValuePointer && arg->AsPointer() != nullptr) {
                    // Held for the query.
                    BaseLabelItemRef item(static_cast<BaseLabelItem*>(arg->AsPointer()));
                    exists = labels->HoldsLabel(item.Get());
                  }
                  PutBool(out, exists);
                  return kCallOk;
                }),
       "LabelExist");
  auto listenerOp = [this](bool add) {
    return [this, add](const vitrel::Variants* in, vitrel::Variants* out) {
      const int32_t check = CheckCount(in, 2);
      if (check != kCallOk) return check;
      LabelsManager* labels = ManagerOf(m_scene);
      // The listener is the second argument; the first is required by the count but is not read. A
      // value that carries no listener, or a listener without a callback, yields false in the
      // output with an ok status.
      const LabelRefreshListener* listener = ListenerOf(in->Get(1));
      bool done = false;
      if (labels != nullptr && listener != nullptr && listener->callback != nullptr) {
        done = add ? labels->AddRefreshListener(*listener) : labels->RemoveRefreshListener(*listener);
      }
      PutBool(out, done);
      return kCallOk;
    };
  };
  keep(&ids.registerCallback, Register(kInputOutput, "RegisterCallback", listenerOp(true)), "RegisterCallback");
  keep(&ids.unregisterCallback, Register(kInputOutput, "UnregisterCallback", listenerOp(false)), "UnregisterCallback");
  // The route-name groups of the route overlay go to the highlighted
  // route-name manager's queues (applied in its next frame).
  keep(&ids.addNaviRouteNameGroup,
       Register(kInputOutput, "AddNaviRouteNameGroup",
                [this](const vitrel::Variants* in, vitrel::Variants* out) {
                  const int32_t check = CheckCount(in, 1);
                  // Stricter than the removal below: a surplus argument is refused here too, and
                  // in that case the output list gets nothing.
                  if (check != kCallOk) return check;
                  CZvHighLightLabelMgr* highlight = m_scene != nullptr ? m_scene->GetHighLightLabelMgr() : nullptr;
                  const vitrel::Value* arg = in->Get(0);
                  bool added = false;
                  if (highlight != nullptr && arg->GetKind() == vitrel::kValuePointer) {
                    added = highlight->AddNaviRouteNameGroup(
                        static_cast<NaviRouteNameGroup*>(const_cast<void*>(arg->AsPointer())));
                  }
                  PutBool(out, added);
                  return kCallOk;
                }),
       "AddNaviRouteNameGroup");
  keep(&ids.removeNaviRouteNameGroup,
       Register(kInput, "RemoveNaviRouteNameGroup",
                [this](const vitrel::Variants* in, vitrel::Variants*) {
                  const int32_t check = CheckCount(in, 1);
                  // Extra arguments are tolerated, and there is no output to tell whether the
                  // group was known.
                  if (check == kCallTooFew) return check;
                  CZvHighLightLabelMgr* highlight = m_scene != nullptr ? m_scene->GetHighLightLabelMgr() : nullptr;
                  const vitrel::Value* arg = in->Get(0);
                  if (highlight != nullptr && arg->GetKind() == vitrel::kValuePointer) {
                    highlight->RemoveNaviRouteNameGroup(
                        static_cast<NaviRouteNameGroup*>(const_cast<void*>(arg->AsPointer())));
                  }
                  return kCallOk;
                }),
       "RemoveNaviRouteNameGroup");
  keep(&ids.doExternalRectFilterForLineLabel,
       Register(kInputOutput, "DoExternalRectFilterForLineLabel",
                [this](const vitrel::Variants* in, vitrel::Variants* out) {
                  return DoExternalRectFilterForLineLabel(in, out);
                }),
       "DoExternalRectFilterForLineLabel");
  return ok;
}

// Gives two answers that can differ. The output value reports the screen test alone, while
// `label->filtered` is also set by the world test. With the skip argument true and a world hit,
// `filtered` ends as 1 and the output is false, so a caller that wants the full verdict has to
// read the label.
int32_t LabelSceneApi::DoExternalRectFilterForLineLabel(const vitrel::Variants* in, vitrel::Variants* out) {
  const int32_t check = CheckCount(in, 2);
  if (check != kCallOk) return check;
  LabelsManager* labels = ManagerOf(m_scene);
  // The cast gives null when no filter of that type is in the chain or when it is of another
  // class; both end in the early answer below.
  auto* filters =
      labels != nullptr ? dynamic_cast<PoiFilterSet*>(labels->Filters().FindFilter(kLabelFilterTypePoiSet)) : nullptr;
  const vitrel::Value* item = in->Get(0);
  auto* label = item->GetKind() == vitrel::kValuePointer ? static_cast<BaseLabelItem*>(item->AsPointer()) : nullptr;
  // This exit leaves `filtered` as it was, so a mark from an earlier call survives while the
  // filter set is stale.
  if (filters == nullptr || label == nullptr || filters->GetState() == kPoiFilterStateStale) {
    PutBool(out, false);
    return kCallOk;
  }
  LabelSceneHost* host = m_scene != nullptr ? m_scene->GetHost() : nullptr;
  vitrel::Camera* camera = host != nullptr ? host->GetCamera() : nullptr;
  label->filtered = 0;
  // This default stands when the second argument is not a readable boolean, so the screen test
  // then runs.
  bool skipRect = false;
  ReadBoolValue(in->Get(1), &skipRect);
  // A screen hit settles the matter and returns before the world test is run.
  if (!skipRect && filters->TestLineGlyphsScreen(camera, label)) {
    label->filtered = 1;
    PutBool(out, true);
    return kCallOk;
  }
  // Reached when the screen test was skipped or found nothing; the world test alone then decides
  // the mark, for the road-name mask.
  label->filtered = filters->TestLineGlyphsWorld(camera, label, kPoiFilterMaskRoadName) ? 1 : 0;
  PutBool(out, false);
  return kCallOk;
}

bool LabelSceneApi::Publish(vitrel::Framework* framework, LabelScene* scene) {
  vitrel::ServiceTable services(framework);
  if (!services.IsOpen()) return false;
  vitrel::SmartPtr<LabelSceneApi> api = vitrel::MakeSmart<LabelSceneApi>(scene);
  // Comes before Add, so that whoever finds the object in the table meets one whose operations
  // have already been through registration.
  api->RegisterOperations();
  // When the table refuses the entry, Start is not run and the local reference is released on
  // return. Ids recorded by the registration stay in the process-wide table.
  if (!services.Add(kLabelSceneApiKey, api.Get())) return false;
  api->Start();
  return true;
}

vitrel::SmartPtr<LabelSceneApi> LabelSceneApi::Find(vitrel::Framework* framework) {
  // The table object is a temporary; the returned smart pointer holds its own reference and
  // outlives it.
  return vitrel::ServiceTable(framework).Find(kLabelSceneApiKey);
}

}  // namespace veld
