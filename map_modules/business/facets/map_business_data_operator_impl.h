// The business-data facet of a map view (kFacetBusinessData): the host's setters and
// getters of miscellaneous map features, each named by a business type
// (map_business_data_types.h). A set is refused, handed to one of the
// message manager's business handlers on the calling thread, or packed into
// a business message: queued for the view's next logic frame when the
// caller is not on the view's logic thread, applied at once when it is. A
// get reads on the calling thread; asynchronous gets answer later through
// the observer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>

#include "map_modules/base_api/interface_base.h"
#include "map_modules/business/map_business_data_types.h"
#include "qtk/lock.h"

namespace veld {

class IMapView;
class IMapBusinessDataObserver;

class CMapBusinessDataOperatorImpl : public IInterfaceBase {
 public:
  explicit CMapBusinessDataOperatorImpl(IMapView* view);
  ~CMapBusinessDataOperatorImpl() override;
  CMapBusinessDataOperatorImpl(const CMapBusinessDataOperatorImpl&) = delete;
  CMapBusinessDataOperatorImpl& operator=(const CMapBusinessDataOperatorImpl&) = delete;

  int32_t getInterfaceId() const override { return kFacetBusinessData; }

  // Any thread: queued off the view's logic thread, applied at once on it.
  // The caller may free `valueIn` when set returns.
  virtual bool set(int32_t type, const void* valueIn, void* valueOut, IMapBusinessDataObserver* observer);
  // As set, the input handed as `valueInSize` bytes: a type whose record
  // is not plain numbers, or an input shorter than its type's record, is
  // refused (logged) before a byte is read.
  virtual bool setRecord(int32_t type, const void* valueIn, size_t valueInSize, void* valueOut,
                         IMapBusinessDataObserver* observer);
  // Always queued (unless the type is always applied at once).
  virtual bool setAsync(int32_t type, const void* valueIn, void* valueOut, IMapBusinessDataObserver* observer);
  // A synchronous read on the calling thread; false for a type without a
  // read, a null `valueOut` or a view whose resources are gone. Types 60,
  // 61, 62, 65, 66, 68, 76, 80, 85, 95 and 96 read the last MapParameter
  // the view's framework applied for them (zeros before any set); a view
  // without a framework writes nothing and answers false.
  virtual bool get(int32_t type, const void* valueIn, void* valueOut);
  // An asynchronous read (types 1033 and 1025), answered through `observer`.
  virtual bool getAsync(int32_t type, const void* valueIn, IMapBusinessDataObserver* observer);

  // The view's own requests that carry one 32-bit value (or, for type 27,
  // a SetMapModeState; type 77 takes none): 0 when taken, -1 when refused.
  int32_t sendBusinessMessage(int32_t type, const void* record);
  int32_t setBusinessData(int32_t type, const void* record) { return sendBusinessMessage(type, record); }
  // Requests seen per business type (set, setAsync and the view's own).
  int32_t getSentCount(int32_t type) const;

  IMapView* getView() const { return m_view; }

 private:
  bool setInner(int32_t type, const void* valueIn, void* valueOut, IMapBusinessDataObserver* observer, bool isAsync,
                size_t valueInSize = kBusinessSizeUnknown);
  bool logOn() const;
  void countRequest(int32_t type);

  IMapView* m_view;
  uint32_t m_engineId;
  mutable qtk::Mutex m_countMutex;
  std::map<int32_t, int32_t> m_sent;  // guarded by m_countMutex
};

// Runs business handler `handler` of the view's message manager with the
// caller's input (nothing when the manager has no such handler).
void RunBusinessHandler(IMapView* view, int32_t handler, const void* valueIn);

}  // namespace veld
