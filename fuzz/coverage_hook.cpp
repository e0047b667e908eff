// Coverage feedback for g++-built fuzz targets.
//
// g++ can instrument code with -fsanitize-coverage=trace-pc (a call per basic block) and
// trace-cmp, but libFuzzer only understands clang's counters. This hook turns each block call
// into a hit on an edge counter that libFuzzer reads from its "extra counters" section, so the
// fuzzer is guided by coverage all the same. This file itself must not be instrumented.
#include <cstddef>
#include <cstdint>

namespace {
constexpr std::size_t kCounters = 1u << 16;
thread_local std::uintptr_t previousBlock = 0;
}  // namespace

extern "C" {

__attribute__((section("__libfuzzer_extra_counters"), used)) std::uint8_t murmexEdgeCounters[kCounters];

// An edge is the pair (previous block, this block), hashed into the counter table.
__attribute__((no_sanitize_address, no_sanitize_undefined)) void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  std::uintptr_t block = (pc ^ (pc >> 17)) * 0x9E3779B97F4A7C15ull >> 32;
  std::size_t edge = static_cast<std::size_t>(block ^ previousBlock) & (kCounters - 1);
  ++murmexEdgeCounters[edge];
  previousBlock = block >> 1;
}

// g++ also reports floating-point comparisons, which libFuzzer has no use for.
__attribute__((weak)) void __sanitizer_cov_trace_cmpf(float, float) {}
__attribute__((weak)) void __sanitizer_cov_trace_cmpd(double, double) {}

}  // extern "C"
