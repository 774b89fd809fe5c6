#pragma once

#include <cstdint>

namespace tavix::media {

// Conversions of one decoded sample to signed 16-bit. Integer formats keep their upper bits
// (no rounding); floating point is limited to -1.0 ... 1.0, scaled by 32768 and truncated
// toward zero, and NaN becomes silence.
std::int16_t sample_from_u8(std::uint8_t value);
std::int16_t sample_from_s8(std::int8_t value);
std::int16_t sample_from_u16(std::uint16_t value);
std::int16_t sample_from_s24(std::int32_t value);
std::int16_t sample_from_u24(std::uint32_t value);
std::int16_t sample_from_s32(std::int32_t value);
std::int16_t sample_from_u32(std::uint32_t value);
std::int16_t sample_from_s64(std::int64_t value);
std::int16_t sample_from_float(double value);

}  // namespace tavix::media
