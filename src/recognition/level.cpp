#include "recognition/level.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/constants.h"
#include "core/shared_objects.h"

namespace murvela {

std::string status_line(unsigned long status) {
    static constexpr struct {
        unsigned long flag;
        const char* name;
    } names[] = {
        {stream_status::input_overflow, "input overflow"},
        {stream_status::input_underflow, "input underflow"},
        {stream_status::output_overflow, "output overflow"},
        {stream_status::output_underflow, "output underflow"},
        {stream_status::priming_output, "priming output"},
    };
    std::string line;
    for (const auto& n : names) {
        if (status & n.flag) {
            if (!line.empty())
                line += ", ";
            line += n.name;
        }
    }
    return line;
}

namespace {

// Pairwise summation of the squares without a buffer beyond a few floats:
// runs of 16 squares are summed as a balanced tree (which vectorises), and
// partial[k] holds the sum of 2^k such runs, equal runs being merged like
// carries in a binary counter; a shorter tail is added the same way. A
// constant block of a power-of-two length is summed exactly.
template <typename Load> float rms_of(std::size_t count, Load sample) {
    if (count == 0)
        return 0.0f;
    constexpr std::size_t leaf = 16;
    float partial[64];
    int depth = 0;
    const auto push = [&](float sum, std::size_t runs_so_far) {
        for (std::size_t n = runs_so_far; (n & 1) == 0; n >>= 1)
            sum = partial[--depth] + sum;
        partial[depth++] = sum;
    };
    const std::size_t runs = count / leaf;
    for (std::size_t r = 0; r < runs; ++r) {
        float sq[leaf];
        for (std::size_t k = 0; k < leaf; ++k) {
            const float x = static_cast<float>(sample(r * leaf + k));
            sq[k] = x * x;
        }
        for (std::size_t width = leaf / 2; width > 0; width /= 2)
            for (std::size_t k = 0; k < width; ++k)
                sq[k] = sq[k] + sq[k + width];
        push(sq[0], r + 1);
    }
    float tail = 0.0f;
    for (std::size_t i = runs * leaf; i < count; ++i) {
        const float x = static_cast<float>(sample(i));
        tail += x * x;
    }
    float total = tail;
    while (depth > 0)
        total = partial[--depth] + total;
    return std::sqrt(total / static_cast<float>(count));
}

} // namespace

float block_rms(const std::int16_t* samples, std::size_t count) {
    return rms_of(count, [samples](std::size_t i) { return samples[i]; });
}

double level_for_rms(float rms) {
    if (!(rms > static_cast<float>(ANIMATION_THRESHOLD)))
        return 0.0;
    return std::min(1.0, (static_cast<double>(rms) - ANIMATION_THRESHOLD) /
                             (MAX_RMS - ANIMATION_THRESHOLD));
}

double block_level(const char* bytes, std::size_t size) {
    return level_for_rms(rms_of(size / 2, [bytes](std::size_t i) {
        std::int16_t s;
        std::memcpy(&s, bytes + 2 * i, sizeof s); // the platforms are little-endian
        return s;
    }));
}

void audio_callback_vosk(const void* indata, unsigned long frames, const PaStreamCallbackTimeInfo*,
                         unsigned long status) {
    if (status) {
        const std::string line = status_line(status) + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    const std::size_t size = static_cast<std::size_t>(frames) * sizeof(std::int16_t);
    if (!indata && size)
        throw std::invalid_argument("the audio block has no input buffer");
    const char* bytes = static_cast<const char*>(indata);
    AudioBlock data_bytes(bytes, bytes + size);
    q_vosk.put(std::move(data_bytes));
    if (vosk_active.is_set()) {
        try {
            audio_level_queue.put(block_level(bytes, size));
        } catch (...) {
            // A lost level only leaves the bars where they are.
        }
    }
}

} // namespace murvela
