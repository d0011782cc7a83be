// The data tests put into packages: DOS date-times and deterministic bytes. Header only, so that
// every test program and fixture library may use it without linking anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

// A DOS date-time: date in the high 16 bits, time in the low 16 bits, seconds in 2-second steps.
constexpr uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(month) << 21 |
         static_cast<uint32_t>(day) << 16 | static_cast<uint32_t>(hour) << 11 |
         static_cast<uint32_t>(minute) << 5 | static_cast<uint32_t>(second / 2);
}

// The date of a package entry whose test does not care which date it has.
constexpr uint32_t kSampleDate = DosDateTime(2021, 5, 4, 13, 25, 28);

// `size` bytes that differ from position to position, so that misplaced or repeated chunks show;
// the same size and seed give the same bytes on every platform. `nul_every` > 0 puts a NUL at
// every such position.
inline Bytes PatternBytes(size_t size, uint32_t seed, size_t nul_every = 0) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = (nul_every > 0 && i % nul_every == 0) ? 0 : static_cast<uint8_t>(random());
  }
  return bytes;
}

// The same bytes as text, for the fixtures that carry file contents as strings.
inline std::string PatternText(size_t size, uint32_t seed) {
  const Bytes bytes = PatternBytes(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace testing_support
