/*
 * Maps decoded samples onto the signed 16-bit range: wider integers lose their low bits by a
 * shift, 8-bit ones are multiplied by 256, and unsigned ones are recentred so that their midpoint
 * becomes 0.
 */
#include "media/sample_conversion.h"

#include <algorithm>
#include <cmath>

namespace tavix::media {

namespace {

constexpr std::int32_t kS24Min = -(1 << 23);
constexpr std::int32_t kS24Max = (1 << 23) - 1;
constexpr std::uint32_t kU24Max = (1u << 24) - 1;

}  // namespace

std::int16_t sample_from_u8(std::uint8_t value) {
  return static_cast<std::int16_t>((static_cast<int>(value) - 128) * 256);
}

std::int16_t sample_from_s8(std::int8_t value) {
  return static_cast<std::int16_t>(static_cast<int>(value) * 256);
}

std::int16_t sample_from_u16(std::uint16_t value) {
  return static_cast<std::int16_t>(static_cast<int>(value) - 32768);
}

// The value arrives in 32 bits, so it is clamped before the shift: unclamped, 1 << 23 would give
// 32768 and wrap to -32768.
std::int16_t sample_from_s24(std::int32_t value) {
  return static_cast<std::int16_t>(std::clamp(value, kS24Min, kS24Max) >> 8);
}

std::int16_t sample_from_u24(std::uint32_t value) {
  return static_cast<std::int16_t>(static_cast<int>(std::min(value, kU24Max) >> 8) - 32768);
}

std::int16_t sample_from_s32(std::int32_t value) { return static_cast<std::int16_t>(value >> 16); }

std::int16_t sample_from_u32(std::uint32_t value) {
  return static_cast<std::int16_t>(static_cast<int>(value >> 16) - 32768);
}

std::int16_t sample_from_s64(std::int64_t value) { return static_cast<std::int16_t>(value >> 48); }

std::int16_t sample_from_float(double value) {
  // Casting NaN to an integer is undefined.
  if (std::isnan(value)) return 0;
  if (value < -1.0) return -32768;
  // 1.0 scales to 32768, one more than 16 bits hold, hence the upper limit of 32767; 0.5 gives
  // 16384.
  const double scaled = std::clamp(std::min(value, 1.0) * 32768.0, -32768.0, 32767.0);
  return static_cast<std::int16_t>(std::trunc(scaled));
}

}  // namespace tavix::media
