// The engine source: the data side of a scene. A source has an id, a demand
// flag that the scene sets for the frames in which the source must cull, and
// three counted parts: its attribute record, its filter (the visitor that
// culls) and its loader. The attribute record points back to the source
// that holds it.
#pragma once

#include <stdint.h>

#include <string>

#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/loader.h"

namespace vitrel {

class Source;

// Request parameters of a source: the host and the parameter text of its
// data requests, and the source that holds the record (null while none).
class SourceAttr : public RefCounted {
 public:
  SourceAttr() = default;
  ~SourceAttr() override {}
  SourceAttr(const SourceAttr&) = delete;
  SourceAttr& operator=(const SourceAttr&) = delete;

  // Null stores an empty text.
  void SetHost(const char* host) { host_ = host != nullptr ? host : ""; }
  void SetParam(const char* param) { param_ = param != nullptr ? param : ""; }
  // Copies of the texts.
  std::string GetHost() const { return host_; }
  std::string GetParam() const { return param_; }
  Source* GetSource() const { return source_; }

 private:
  friend class Source;

  Source* source_ = nullptr;
  std::string host_;
  std::string param_;
};

class Source : public RefCounted {
 public:
  Source() = default;
  // Releases the attribute record (clearing its back pointer), the filter
  // and the loader.
  ~Source() override;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Culls when demanded: the filter turns the view into the source's data.
  virtual bool Update(VisitorParameter* param) = 0;
  // Per-frame housekeeping (request time-outs, expiry).
  virtual bool OnFrame(VisitorParameter* param) = 0;

  // Counted assignment: a reference to the new object, the previous one
  // released; the object already held changes nothing. The attribute record
  // then points back to this source, and a record that is let go no longer
  // does.
  void SetAttribute(SourceAttr* attribute);
  void SetFilter(Visitor* filter) { filter_ = filter; }
  void SetLoader(Loader* loader) { loader_ = loader; }
  SourceAttr* GetAttribute() const { return attribute_.Get(); }
  Visitor* GetFilter() const { return filter_.Get(); }
  Loader* GetLoader() const { return loader_.Get(); }

  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  bool IsDemanded() const { return demanded_ != 0; }
  void SetDemanded(bool demanded) { demanded_ = demanded ? 1 : 0; }

 private:
  int32_t id_ = -1;
  uint8_t demanded_ = 1;
  SmartPtr<SourceAttr> attribute_;
  SmartPtr<Visitor> filter_;
  SmartPtr<Loader> loader_;
};

}  // namespace vitrel
