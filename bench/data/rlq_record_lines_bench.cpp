// Reading record files back: restoring 10 MB of obfuscated record lines
// (URL escapes, base64, XXTEA, padding check) against a plain base64 decode
// of the same lines (OpenSSL's EVP_DecodeBlock over their base64 text), and
// against the same decode followed by a plain XXTEA decipher of each line's
// block (the textbook loop). The decipher is most of a restore's time and
// no part of a base64 decode: the goal is against the second reference.
// After the table, one line per reference gives the time ratio, the second
// beside the goal.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "telemetry/rlq_record_obfuscation.h"
#include "telemetry/rlq_record_reader.h"

namespace {

// The size of the record files read, about a day's uploads of a busy group.
constexpr size_t kRecordBenchBytes = 10u << 20;
// Record lines of 60 to 400 characters, as the log calls make them.
constexpr size_t kRecordMinText = 60;
constexpr size_t kRecordTextSpread = 340;
// Deobfuscating is to take at most this multiple of the time of a plain
// decode and decipher.
constexpr double kRecordDecodeGoal = 2.0;
constexpr uint32_t kXxteaDelta = 0x9E3779B9u;

struct RecordBenchData {
  std::string content;              // "\n"-separated obfuscated lines
  std::vector<std::string> base64;  // the same lines' base64 text
  size_t lines = 0;
};

const RecordBenchData& Data() {
  static const RecordBenchData data = [] {
    RecordBenchData d;
    uint32_t x = 0x9E3779B9u;
    std::string line;
    while (d.content.size() < kRecordBenchBytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      std::string text = "[2026-03-05 07:08:09.000042][e][map][smart][1234][draw@42]";
      const size_t length = kRecordMinText + x % kRecordTextSpread;
      while (text.size() < length) text.push_back(static_cast<char>('a' + (x + text.size()) % 26));
      rlq::obfuscateRecord(text, &line);
      if (!d.content.empty()) d.content.push_back('\n');
      d.content += line;
      std::string b64;
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '%') {
          b64.push_back(line[i + 1] == '2' ? (line[i + 2] == 'B' ? '+' : '/') : '=');
          i += 2;
        } else {
          b64.push_back(line[i]);
        }
      }
      d.base64.push_back(std::move(b64));
      ++d.lines;
    }
    return d;
  }();
  return data;
}

void BM_RecordLinesRestore(benchmark::State& state) {
  const RecordBenchData& data = Data();
  for (auto _ : state) {
    rlq::RecordLines lines;
    rlq::parseRecordLines(data.content, &lines);
    if (lines.texts.size() != data.lines) {
      state.SkipWithError("a line did not restore");
      return;
    }
    benchmark::DoNotOptimize(lines.texts.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.content.size()));
}

void BM_Base64DecodeReference(benchmark::State& state) {
  const RecordBenchData& data = Data();
  std::vector<unsigned char> out(1 << 12);
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& b64 : data.base64) {
      if (out.size() < b64.size()) out.resize(b64.size());
      const int n =
          EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
      if (n < 0) {
        state.SkipWithError("base64 did not decode");
        return;
      }
      total += static_cast<size_t>(n);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.content.size()));
}

// XXTEA decipher as the algorithm's authors give it.
void PlainXxteaDecipher(uint32_t* v, uint32_t n, const uint32_t key[4]) {
  uint32_t rounds = 6 + 52 / n;
  uint32_t sum = rounds * kXxteaDelta;
  uint32_t y = v[0];
  uint32_t z;
  do {
    const uint32_t e = (sum >> 2) & 3;
    uint32_t p;
    for (p = n - 1; p > 0; --p) {
      z = v[p - 1];
      y = v[p] -= (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
    }
    z = v[n - 1];
    y = v[0] -= (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
    sum -= kXxteaDelta;
  } while (--rounds != 0);
}

void BM_Base64XxteaReference(benchmark::State& state) {
  const RecordBenchData& data = Data();
  uint32_t key[4];
  memcpy(key, rlq::kDefaultRecordObfuscationKey.bytes, sizeof(key));  // little-endian words
  std::vector<uint32_t> words(1 << 10);
  for (auto _ : state) {
    size_t padded = 0;
    for (const std::string& b64 : data.base64) {
      if (words.size() * 4 < b64.size()) words.resize(b64.size() / 4 + 1);
      auto* bytes = reinterpret_cast<unsigned char*>(words.data());
      const int n =
          EVP_DecodeBlock(bytes, reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
      if (n < 8) {
        state.SkipWithError("base64 did not decode");
        return;
      }
      const uint32_t count = static_cast<uint32_t>(n) / 4;
      PlainXxteaDecipher(words.data(), count, key);
      const unsigned char padding = bytes[count * 4 - 1];
      if (padding >= 1 && padding <= 4) ++padded;
    }
    if (padded != data.lines) {
      state.SkipWithError("a line did not decipher");
      return;
    }
    benchmark::DoNotOptimize(words.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.content.size()));
}

BENCHMARK(BM_RecordLinesRestore)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(3))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Base64DecodeReference)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(3))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Base64XxteaReference)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(3))
    ->ReportAggregatesOnly(true);

class RecordLinesReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find("BM_RecordLinesRestore");
    const benchsummary::RunFigures* plain = Find("BM_Base64DecodeReference");
    const benchsummary::RunFigures* fair = Find("BM_Base64XxteaReference");
    if (ours == nullptr) return;
    const size_t megabytes = Data().content.size() >> 20;
    char line[200];
    if (plain != nullptr && plain->cpu_time > 0) {
      snprintf(line, sizeof(line), "record lines: restoring %zu MB takes %.2fx the time of a plain base64 decode\n",
               megabytes, ours->cpu_time / plain->cpu_time);
      out << line;
    }
    if (fair == nullptr || fair->cpu_time <= 0) return;
    const double ratio = ours->cpu_time / fair->cpu_time;
    snprintf(line, sizeof(line),
             "record lines against base64 and XXTEA: restoring %zu MB takes %.2fx the time of a plain base64 decode "
             "and XXTEA decipher (goal <= %.1fx) %s\n",
             megabytes, ratio, kRecordDecodeGoal, ratio <= kRecordDecodeGoal ? "met" : "MISSED");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  RecordLinesReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
