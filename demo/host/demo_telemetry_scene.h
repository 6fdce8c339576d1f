// The demo's telemetry scene (--scene telemetry): the run logs through the
// log-collection service, whose uploads go through the engine's network
// path to a loopback server of their own; the server deciphers what it
// receives and writes it to <out>/telemetry/, and the run ends with a
// summary of what was logged, sent and received. Beside the log lines the
// scene records typed streams and operation records through the stream
// recorder (and the operation-record module over it), as the engine's log
// group starts them; their uploads reach the same server, which writes each
// decoded (file header, unscrambled frames) to <out>/telemetry/.
#pragma once

#include <stddef.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace host_network {
class LoopbackTileServer;
struct LoopbackRequest;
}  // namespace host_network

namespace orvo_app {
class FastMessageThread;
}  // namespace orvo_app

namespace orvo_stream {
class OrvoStreamManager;
}  // namespace orvo_stream

namespace opt {
class OptRecordManagerImpl;
}  // namespace opt

namespace demo_host {

class StreamAnswerWatch;

class DemoTelemetryScene {
 public:
  DemoTelemetryScene();
  ~DemoTelemetryScene();
  DemoTelemetryScene(const DemoTelemetryScene&) = delete;
  DemoTelemetryScene& operator=(const DemoTelemetryScene&) = delete;

  // Starts the upload server, the log-collection service and the stream
  // recorder with the operation-record module (record directories below
  // `dataFolder`); false when one could not start.
  bool Start(const std::string& outDir, const std::string& dataFolder);
  // One line of the demo's own log group, recorded for upload.
  void Log(const char* text);
  // Records the scene's streams and operation records, uploads what was
  // recorded, waits (at most `timeoutS` seconds) for the server's
  // confirmations and until the recorder has taken the answer of every
  // stream upload (so that no accepted file is left to be sent again),
  // stops the services and prints the summary. False when no log upload or
  // not every stream upload arrived.
  bool Finish(int timeoutS);

 private:
  bool StartStreams(const std::string& dataFolder);
  // Records the streams and operation records and asks for their upload.
  void RecordStreams();
  // Stops the operation-record module and the recorder (their threads end).
  void StopStreams();
  // The server's side of a stream upload: decoded to a file; false when the
  // body is not a stream upload.
  bool DecodeStreamUpload(const host_network::LoopbackRequest& request, size_t index);
  // The recorder's thread has run the result of an upload answer.
  void NoteStreamAnswer();

  std::unique_ptr<host_network::LoopbackTileServer> server_;
  // The recorder's network service: the relay, watched for the answers.
  std::unique_ptr<StreamAnswerWatch> streamNetwork_;
  std::unique_ptr<orvo_app::FastMessageThread> streamThread_;
  std::unique_ptr<orvo_app::FastMessageThread> optThread_;
  std::unique_ptr<orvo_stream::OrvoStreamManager> recorder_;
  std::unique_ptr<opt::OptRecordManagerImpl> optRecords_;
  std::string telemetryDir_;
  std::mutex mutex_;
  std::condition_variable received_;
  size_t uploads_ = 0;
  size_t linesReceived_ = 0;
  size_t linesLogged_ = 0;
  size_t streamUploads_ = 0;
  size_t streamUploadsDecoded_ = 0;
  size_t framesReceived_ = 0;
  size_t streamAnswers_ = 0;    // answers whose result the recorder has run
  size_t streamsRecorded_ = 0;  // uploads the recorded streams make
  bool started_ = false;
};

}  // namespace demo_host
