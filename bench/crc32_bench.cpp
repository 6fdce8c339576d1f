// CRC-32 throughput: qtk::Crc32 against zlib's crc32 over the same buffers.
#include <stdint.h>

#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "qtk/checksum.h"

namespace {

std::vector<uint8_t> Crc32BenchData(size_t size) {
  std::vector<uint8_t> data(size);
  uint32_t x = 0x9E3779B9u;
  for (uint8_t& b : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return data;
}

void BM_QtkCrc32(benchmark::State& state) {
  const std::vector<uint8_t> data = Crc32BenchData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(qtk::Crc32(data.data(), static_cast<uint32_t>(data.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
  const std::vector<uint8_t> data = Crc32BenchData(static_cast<size_t>(state.range(0)));
  if (qtk::Crc32(data.data(), static_cast<uint32_t>(data.size())) !=
      crc32(0L, data.data(), static_cast<uInt>(data.size()))) {
    state.SkipWithError("CRC mismatch between qtk and zlib");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32(0L, data.data(), static_cast<uInt>(data.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_QtkCrc32)->Arg(4 << 10)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(4 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
