// Throughput of the digest itself, without file reading: DigestAdd over one 64 MiB buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "lib/md5/md5.h"

namespace {

constexpr std::uint32_t kBufferSize = 64u << 20;

const std::vector<std::uint8_t>& Input() {
  static const std::vector<std::uint8_t> input = [] {
    // One byte more, so that the buffer can also start at an odd address.
    std::vector<std::uint8_t> bytes(kBufferSize + 1);
    std::mt19937 random(1321);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  }();
  return input;
}

// Arg: the offset of the buffer's start (0 aligned, 1 odd).
void BM_DigestAdd(benchmark::State& state) {
  const std::uint8_t* bytes = Input().data() + state.range(0);
  for (auto _ : state) {
    Md5Context context;
    DigestStart(context);
    DigestAdd(context, bytes, kBufferSize);
    benchmark::DoNotOptimize(DigestFinish(context));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_DigestAdd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same bytes fed in file-sized steps, as DigestOfFile passes them on.
void BM_DigestAddInSteps(benchmark::State& state) {
  const std::uint8_t* bytes = Input().data();
  const auto step = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    Md5Context context;
    DigestStart(context);
    for (std::uint32_t done = 0; done < kBufferSize; done += step) DigestAdd(context, bytes + done, step);
    benchmark::DoNotOptimize(DigestFinish(context));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferSize);
}
BENCHMARK(BM_DigestAddInSteps)->Arg(8192)->Arg(32768)->Unit(benchmark::kMillisecond);

}  // namespace
