// Opening a map-service answer of a smart-map scene of about 1 MB (the
// envelope's CRC-32 check and base64 decode, then the decode of the scene
// records) against the libraries alone on the same bytes: zlib's crc32, a
// plain base64 decode and the same nanopb decode of the records (whose
// repeated fields only decode through the tree's field callback).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "devkit/fixture/scene_record_writer.h"
#include "qtk/checksum.h"
#include "smartmap/records/scene_record_decoder.h"
#include "smartmap/scene/smart_scene_envelope.h"

namespace {

// About 1 MB of scene records.
constexpr int kPlacemarks = 4000;
// With 4,000 placemarks this gives 32,000 coordinates, each a nested message of its own.
constexpr int kCoordinatesPerLine = 8;
constexpr double kOpenGoal = 1.5;

using fixture::SceneRecordWriter;

// Builds from the inside out: a nested protobuf message is stored with its length ahead of its
// bytes, so each child must be complete before its parent takes it in.
std::string Placemark(int i) {
  SceneRecordWriter coordinates;
  for (int c = 0; c < kCoordinatesPerLine; ++c) {
    SceneRecordWriter coordinate;
    // The values shift with both i and c, so neighbouring lines differ: i = 10 and c = 3 give
    // 116000013 and 39000007.
    coordinate.Int(1, 116000000 + i + c).Int(2, 39000000 + i - c).Double(3, 0.5);
    coordinates.Message(1, coordinate);
  }
  SceneRecordWriter list;
  list.Message(1, coordinates);
  SceneRecordWriter line;
  line.Message(1, list);
  SceneRecordWriter placemark;
  placemark.Bytes(1, "placemark-" + std::to_string(i)).Bytes(2, "Road " + std::to_string(i)).Bytes(4, "roads");
  placemark.Message(7, line).Int(10, 4000 + i % 1000).Float(12, static_cast<float>(i % 50));
  return placemark.bytes();
}

std::string SceneFile() {
  SceneRecordWriter document;
  // Bytes and nested messages have the same length-prefixed form in protobuf, so adding finished
  // placemarks as bytes makes field 1 a repeated message with 4,000 entries.
  for (int i = 0; i < kPlacemarks; ++i) document.Bytes(1, Placemark(i));
  SceneRecordWriter file;
  file.Message(1, document).Int(5, 1).Int(6, 3).Bytes(10, "").Bytes(11, "");
  return file.bytes();
}

// The three stages of one answer. The reference reads text, the measured path reads body, and both
// hold the same scene.
struct Answer {
  std::string scene;
  std::string text;  // base64 of the scene
  std::string body;  // CRC word, then the text
};

// Built once, at the first call; both benchmarks make that call before their timed loop.
const Answer& TheAnswer() {
  static const Answer answer = [] {
    Answer a;
    a.scene = SceneFile();
    // Base64 turns each started group of three bytes into four characters, and one more character
    // is reserved: 10 bytes need 16, so 17 are set aside. The resize below cuts the text to what
    // was written, or to nothing if encoding fails.
    a.text.assign(4 * ((a.scene.size() + 2) / 3) + 1, '\0');
    const int64_t written = qtk::Base64Encode(a.scene.data(), a.scene.size(), &a.text[0], a.text.size());
    a.text.resize(written > 0 ? static_cast<size_t>(written) : 0);
    const uint32_t crc = qtk::Crc32(a.text.data(), static_cast<uint32_t>(a.text.size()));
    a.body.assign(4, '\0');
    // The CRC word is taken over the base64 text, not over the scene, and goes in front of it with
    // the low byte first.
    for (int i = 0; i < 4; ++i) a.body[static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    a.body += a.text;
    return a;
  }();
  return answer;
}

// A plain RFC 4648 decode: a table, four characters to three bytes, "="
// padding at the end; false on any other character.
bool PlainBase64(const std::string& text, std::vector<uint8_t>& out) {
  static const std::vector<int> table = [] {
    std::vector<int> t(256, -1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Indexed through uint8_t because char may be signed, and a byte above 127 would otherwise
    // give a negative index. Entries left at -1 mark characters outside the alphabet.
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = i;
    return t;
  }();
  // Empty text passes this test and decodes to an empty result with true.
  if (text.size() % 4 != 0) return false;
  // clear keeps the capacity, so from the second iteration on the benchmark's payload is refilled
  // without a new allocation.
  out.clear();
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<size_t>(k)];
      // "=" counts as padding only in the last two places of the last group. Anywhere else it
      // falls through to the table, which has -1 for it, and the text is refused.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      v[k] = table[static_cast<uint8_t>(c)];
      // The second condition catches a character after padding, as in "QQ=A".
      if (v[k] < 0 || pad != 0) return false;
    }
    // Four 6-bit values join into 24 bits: "TWFu" is 19, 22, 5 and 46, which makes 0x4D616E, the
    // bytes of "Man".
    const uint32_t word = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                          (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
    out.push_back(static_cast<uint8_t>(word >> 16));
    // One "=" drops the last byte and two drop the last two, so "TQ==" yields the single byte "M".
    if (pad < 2) out.push_back(static_cast<uint8_t>(word >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(word));
  }
  return true;
}

void BM_LibrariesAlone(benchmark::State& state) {
  const Answer& answer = TheAnswer();
  std::vector<uint8_t> payload;
  for (auto _ : state) {
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(answer.text.data()), static_cast<uInt>(answer.text.size()));
    benchmark::DoNotOptimize(crc);
    if (!PlainBase64(answer.text, payload)) state.SkipWithError("the text does not decode");
    // The records' repeated fields decode through the tree's field
    // callback only: its decode is the nanopb decode of these bytes.
    smartmap::SceneRecordTree tree;
    const bool decoded = tree.Decode(payload.data(), payload.size(), nullptr);
    if (!decoded) state.SkipWithError("the payload does not decode");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(answer.body.size()));
}
BENCHMARK(BM_LibrariesAlone)->Unit(benchmark::kMillisecond);

// Starts from the body, so unlike the reference it also has the stored CRC word to read. The scene
// decode is the same call in both loops, which leaves the envelope's handling as the difference.
void BM_OpenAndDecode(benchmark::State& state) {
  const Answer& answer = TheAnswer();
  std::vector<uint8_t> payload;
  for (auto _ : state) {
    smartmap::EnvelopeCrc crc;
    const smartmap::EnvelopeResult opened =
        smartmap::OpenEnvelope(reinterpret_cast<const uint8_t*>(answer.body.data()), answer.body.size(), payload, crc);
    // An envelope that does not open would make the time worthless, so the run is marked as
    // failed.
    if (opened != smartmap::EnvelopeResult::kOk) state.SkipWithError("the envelope does not open");
    smartmap::SceneRecordTree tree;
    const bool decoded = tree.Decode(payload.data(), payload.size(), nullptr);
    if (!decoded) state.SkipWithError("the scene does not decode");
    benchmark::DoNotOptimize(decoded);
  }
  // Both benchmarks count the body's size, so their throughput figures compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(answer.body.size()));
}
BENCHMARK(BM_OpenAndDecode)->Unit(benchmark::kMillisecond);

class EnvelopeReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* alone = Find("BM_LibrariesAlone");
    const benchsummary::RunFigures* open = Find("BM_OpenAndDecode");
    // Without both figures, or with a reference time of zero, there is no ratio and no summary
    // line.
    if (alone == nullptr || open == nullptr || alone->cpu_time <= 0) return;
    const double ratio = open->cpu_time / alone->cpu_time;
    char line[200];
    // The verdict uses the unrounded ratio. The answer's size is in millions of bytes, not in MiB.
    snprintf(line, sizeof(line),
             "smartmap answer open and decode: %.2fx the libraries alone (goal <= %.1fx) %s, %.2f MB answer\n", ratio,
             kOpenGoal, ratio <= kOpenGoal ? "met" : "MISSED", static_cast<double>(TheAnswer().body.size()) / 1e6);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  EnvelopeReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
