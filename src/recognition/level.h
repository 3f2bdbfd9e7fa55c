// The audio callback and the loudness level of one block. Qt-free and free of
// the audio library's headers, so it builds and is tested in both lanes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PaStreamCallbackTimeInfo;

namespace murvela {

// Status flags of a block, with the audio library's values (checked against
// its header where the capture stream is built).
namespace stream_status {
inline constexpr unsigned long input_underflow = 0x01;
inline constexpr unsigned long input_overflow = 0x02;
inline constexpr unsigned long output_underflow = 0x04;
inline constexpr unsigned long output_overflow = 0x08;
inline constexpr unsigned long priming_output = 0x10;
} // namespace stream_status

// The names of the set flags joined by ", " in the fixed order input overflow,
// input underflow, output overflow, output underflow, priming output; empty
// when none is set.
std::string status_line(unsigned long status);

// Root mean square of 16-bit samples, in 32-bit floating point (full scale
// 32768). Pairwise summation, so a constant block of a power-of-two length
// gives its value exactly. 0 for no samples.
float block_rms(const std::int16_t* samples, std::size_t count);

// 0 at or below ANIMATION_THRESHOLD, otherwise the distance above it mapped
// linearly so that MAX_RMS and louder give exactly 1.
double level_for_rms(float rms);

// The level of a block of little-endian 16-bit samples (size in bytes; an odd
// last byte is ignored).
double block_level(const char* bytes, std::size_t size);

// Runs on the audio thread once per block of 'frames' mono 16-bit frames:
// writes the status line (if any flag is set) to standard error, hands a copy
// of the block to q_vosk and, while vosk_active is set, puts the block's
// level on audio_level_queue. A failure of the level is dropped; a failure of
// the status report or the hand-over is thrown to the caller.
void audio_callback_vosk(const void* indata, unsigned long frames,
                         const PaStreamCallbackTimeInfo* time, unsigned long status);

} // namespace murvela
