// A record source of the view's usage record registry: the registry asks
// each source whether it needs a flush and lets it write its records through
// a writer, as ordered maps of key text to value text under the source's
// name and key. The usage record base keeps the world position of what it
// records and turns it into a screen position for the view's camera.
//
// Threads: the registry calls its sources on the view's logic thread.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace veld {

// The fields of one usage record: key text -> value text.
using UsageRecordFieldMap = std::map<std::string, std::string>;

// Map mode, time and state of the view when the registry flushes.
struct UsageRecordOptions {
  int32_t mode = 0;
  int32_t time = 0;
  int32_t state = 0;
};

// A screen area in pixels (y down); a point on its edge is inside.
struct UsageRecordArea {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  bool Contains(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

class UsageRecordWriter {
 public:
  virtual ~UsageRecordWriter() = default;
  virtual void Write(const std::string& name, const std::string& key, const UsageRecordFieldMap& fields) = 0;
};

// What usage records read of the view.
class UsageRecordView {
 public:
  virtual ~UsageRecordView() = default;
  // The screen position of a world point (level 20) for the view's camera;
  // false when it cannot be projected.
  virtual bool ProjectToScreen(double worldX, double worldY, float* screenX, float* screenY) const = 0;
  // Integer engine parameter `id`.
  virtual int32_t GetInt(int32_t id) const = 0;
  // The text of tagged-value engine parameter `id` (empty when not a text).
  virtual std::string GetText(int32_t id) const = 0;
  // The geographic code service (query kind 4): the region, city and
  // administrative codes of a position in 1/1,000,000 degree; false when
  // there is no answer.
  virtual bool GetAdminCodes(int64_t lonMicro, int64_t latMicro, int32_t* region, int32_t* city,
                             int32_t* adCode) const = 0;
};

class UsageRecordSource {
 public:
  UsageRecordSource(int32_t kind, std::string name, std::string key)
      : m_kind(kind), m_name(std::move(name)), m_key(std::move(key)) {}
  virtual ~UsageRecordSource() = default;
  virtual bool needsFlush() const = 0;
  virtual void flush(UsageRecordWriter* writer, const UsageRecordOptions& options,
                     const std::vector<UsageRecordArea>& areas) = 0;
  int32_t GetKind() const { return m_kind; }
  const std::string& GetName() const { return m_name; }
  const std::string& GetKey() const { return m_key; }

 private:
  int32_t m_kind;
  std::string m_name;
  std::string m_key;
};

// The base of a usage record: the world position of what it records.
class UsageRecord {
 public:
  UsageRecord() = default;
  virtual ~UsageRecord() = default;
  // The screen position for the view's camera; false without a view or when
  // the position cannot be projected.
  bool ScreenPosition(const UsageRecordView* view, float* x, float* y) const {
    return view != nullptr && view->ProjectToScreen(worldX, worldY, x, y);
  }

  double worldX = 0.0;
  double worldY = 0.0;
};

}  // namespace veld
