// The business-data message consumer of a per-view framework: turns the
// business-data commands of the view (a type and four signed 32-bit values)
// into changes of the view, mostly states of the view's state machine that
// the state machine controller and the map core react to, and answers the
// business-data queries of the same facet.
//
// It owns nothing: the framework makes it with its controllers and deletes
// it with them; it reaches the view's other controllers through the
// framework. ProcessBusiness runs on the view's logic thread while the
// message queues are drained; GetBusinessParameter on the calling thread
// (it only reads).
//
// The outside form of a command (as the host hands it over in bytes) is
// decoded by DecodeBusinessCommand, which checks every length.
// The body reads the framework that holds it: zv_orvo_framework_message_consumer.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

class CZvMapUserParameter;
class CZvOrvoFramework;

namespace vitrel {
class Framework;
class StateMachine;
}  // namespace vitrel

namespace veld {
struct MapParameter;
}  // namespace veld

// The view's smart-map layers (type 60); the smart-map subsystem installs
// one. Without it type 60 changes nothing.
class IZvSmartMapLayers {
 public:
  virtual ~IZvSmartMapLayers() {}
  virtual void SwitchOpenLayer(int32_t layer, bool on) = 0;
};

// The data engine's lite-database service (type 72). Without it type 72
// only reopens the glyph databases.
class IZvLiteDatabases {
 public:
  virtual ~IZvLiteDatabases() {}
  virtual void Open(int32_t dataType, int32_t a, int32_t b, int32_t c, int32_t d) = 0;
  virtual void Close(int32_t dataType, int32_t a, int32_t b) = 0;
};

// One business-data command.
struct ZvBusinessCommand {
  int32_t type = 0;
  int32_t values[4] = {0, 0, 0, 0};
};
// Bytes of a command in its outside form: five little-endian 32-bit words.
inline constexpr size_t kBusinessCommandBytes = 20;
// Decodes the command at `offset` of `size` bytes; false (nothing written)
// when it does not fit whole.
bool DecodeBusinessCommand(const uint8_t* bytes, size_t size, size_t offset, ZvBusinessCommand* out);

class CZvMessageConsumer {
 public:
  // `framework` (the owning view framework), `renderFramework` (its state
  // machine and scenes) and `userParam` may each be null: the commands that
  // need them do nothing.
  CZvMessageConsumer(CZvOrvoFramework* framework, vitrel::Framework* renderFramework, CZvMapUserParameter* userParam);
  ~CZvMessageConsumer();
  CZvMessageConsumer(const CZvMessageConsumer&) = delete;
  CZvMessageConsumer& operator=(const CZvMessageConsumer&) = delete;

  // Applies one command; other types are ignored.
  void ProcessBusiness(int32_t type, int32_t value1, int32_t value2, int32_t value3, int32_t value4);
  void ProcessBusiness(const ZvBusinessCommand& command) {
    ProcessBusiness(command.type, command.values[0], command.values[1], command.values[2], command.values[3]);
  }
  // Fills value1 (and value2) of `out` for the types it answers; true for
  // every type, also when nothing was written (false only for a null
  // `out`).
  bool GetBusinessParameter(int32_t type, veld::MapParameter* out);

  // Not owned; null removes them.
  void SetSmartMapLayers(IZvSmartMapLayers* layers) { m_smartLayers = layers; }
  void SetLiteDatabases(IZvLiteDatabases* databases) { m_liteDatabases = databases; }

 private:
  vitrel::StateMachine* States() const;
  bool LogEnabled() const;
  int32_t EngineId() const;
  void FrameRequest(int32_t count);
  void Notify(int32_t scene, int32_t code, void* argument);
  void SetBool(int32_t id, bool value);
  void SetInt(int32_t id, int32_t value);
  void SetFloat(int32_t id, float value);
  bool GetBool(int32_t id) const;
  int32_t GetInt(int32_t id) const;
  float GetFloat(int32_t id) const;

  void SelectedSubways(int32_t value1, int32_t value2, int32_t value3);
  void NaviLabels(int32_t value1, int32_t value2, int32_t value3);
  void ViewDpi(int32_t value1, int32_t value2, int32_t value3, int32_t value4);
  void TextScale(int32_t value1);
  void LiteDatabase(int32_t value1, int32_t value2, int32_t value3);
  void ShowContent(int32_t value1, int32_t value2);
  void ShowOption(int32_t value1);
  void ClipFactors(const int32_t values[4]);
  void FrameBufferCapture(int32_t value1, int32_t value2);
  void GestureMask(int32_t value1);
  void RoadFade(int32_t value1, int32_t value2);
  void InsightCollision(int32_t value1, int32_t value2);
  void DynamicLight(int32_t value1);
  void EnsureDebugPictures();
  uint32_t AllowedContentMask() const;

  CZvOrvoFramework* m_framework;
  vitrel::Framework* m_renderFramework;
  CZvMapUserParameter* m_userParam;
  IZvSmartMapLayers* m_smartLayers = nullptr;
  IZvLiteDatabases* m_liteDatabases = nullptr;
};
