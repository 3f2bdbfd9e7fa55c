#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/shared_objects.h"
#include "recognition/level.h"

using namespace murvela;

namespace {

std::vector<std::int16_t> constant_block(std::int16_t value) {
    return std::vector<std::int16_t>(BLOCK_SIZE, value);
}

// The samples average to zero while their squares do not, so a level built on a plain mean would
// come out as 0.
std::vector<std::int16_t> alternating_block(std::int16_t value) {
    std::vector<std::int16_t> b(BLOCK_SIZE);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::int16_t>(i % 2 ? -value : value);
    return b;
}

double level_of(const std::vector<std::int16_t>& b) {
    return block_level(reinterpret_cast<const char*>(b.data()), b.size() * 2);
}

// The loop tests whether an element came out, not its value, so a queued level of 0.0 does not end
// it early.
template <typename T> void drain(BlockingQueue<T>& q) {
    while (q.try_take()) {
    }
}

} // namespace

TEST(Level, FollowsTheThresholdAndTheCap) {
    struct Case {
        const char* name;
        std::vector<std::int16_t> block;
        float rms;
        double level;
    };
    // The expected level is (rms - 150) / 2850, held between 0 and 1: 1575 gives 1425 / 2850 =
    // 0.5. At full scale the squares of 2048 samples add up to 2^41, more than a 32-bit sum can
    // hold.
    const Case cases[] = {
        {"digital silence", constant_block(0), 0.0f, 0.0},
        {"exactly the threshold", constant_block(150), 150.0f, 0.0},
        {"just above the threshold", constant_block(151), 151.0f, 1.0 / 2850.0},
        {"half way", constant_block(1575), 1575.0f, 0.5},
        {"constant 1000", constant_block(1000), 1000.0f, 850.0 / 2850.0},
        {"negative samples count like positive", alternating_block(1000), 1000.0f, 850.0 / 2850.0},
        {"exactly the maximum", constant_block(3000), 3000.0f, 1.0},
        {"louder than the maximum", constant_block(20000), 20000.0f, 1.0},
        {"full scale", constant_block(-32768), 32768.0f, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison is possible because the mean square of each of these blocks is a
        // perfect square.
        EXPECT_EQ(block_rms(c.block.data(), c.block.size()), c.rms);
        EXPECT_DOUBLE_EQ(level_of(c.block), c.level);
        EXPECT_LE(level_of(c.block), 1.0);
    }
}

TEST(Level, MixedBlockGivesTheRootMeanSquare) {
    // Half the block at 3000, half silent: rms = 3000 / sqrt(2).
    std::vector<std::int16_t> b(BLOCK_SIZE, 0);
    std::fill(b.begin(), b.begin() + BLOCK_SIZE / 2, 3000);
    const float rms = block_rms(b.data(), b.size());
    // The root, about 2121.32, has no exact float, and floats near it lie about 0.00024 apart,
    // hence the tolerance. The level is then about 0.6917.
    EXPECT_NEAR(rms, 3000.0 / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(level_of(b), (3000.0 / std::sqrt(2.0) - 150.0) / 2850.0, 1e-6);
}

TEST(Level, ReadsSamplesFromAnyByteOffset) {
    // A block copy that starts at an odd address and carries a stray last byte.
    const auto block = constant_block(1575);
    std::vector<char> bytes(block.size() * 2 + 2);
    std::memcpy(bytes.data() + 1, block.data(), block.size() * 2);
    // The odd length must round down to whole samples, so the stray byte changes nothing.
    EXPECT_DOUBLE_EQ(block_level(bytes.data() + 1, block.size() * 2 + 1), 0.5);
    // An empty block has no mean to divide out and must still give 0.
    EXPECT_EQ(block_level(bytes.data(), 0), 0.0);
}

TEST(StatusLine, NamesTheSetFlagsInTheFixedOrder) {
    using namespace stream_status;
    // Combining flags with | keeps no order, so the order of the names can come only from
    // status_line.
    const struct {
        unsigned long status;
        const char* line;
    } cases[] = {
        {0, ""},
        {input_overflow, "input overflow"},
        {input_underflow, "input underflow"},
        {input_underflow | input_overflow, "input overflow, input underflow"},
        {priming_output | output_underflow | output_overflow | input_underflow | input_overflow,
         "input overflow, input underflow, output overflow, output underflow, priming output"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(status_line(c.status), c.line) << c.status;
}

class AudioCallback : public ::testing::Test {
  protected:
    void SetUp() override {
        drain(q_vosk);
        drain(audio_level_queue);
        vosk_active.clear();
    }
    // Cleans up again so that a case stopped by an ASSERT leaves no blocks or flag to later tests.
    void TearDown() override { SetUp(); }
};

TEST_F(AudioCallback, HandsOverEveryBlockAndQueuesLevelsOnlyWhileActive) {
    const auto loud = constant_block(1575);
    const auto quiet = constant_block(7);

    vosk_active.set();
    audio_callback_vosk(loud.data(), BLOCK_SIZE, nullptr, 0);
    vosk_active.clear();
    audio_callback_vosk(quiet.data(), BLOCK_SIZE, nullptr, 0);

    ASSERT_EQ(q_vosk.size(), 2u);
    const AudioBlock first = *q_vosk.try_take();
    const AudioBlock second = *q_vosk.try_take();
    // The queue holds bytes: 2048 samples of two bytes each.
    ASSERT_EQ(first.size(), 4096u);
    EXPECT_EQ(std::memcmp(first.data(), loud.data(), 4096), 0);
    EXPECT_EQ(std::memcmp(second.data(), quiet.data(), 4096), 0);

    ASSERT_EQ(audio_level_queue.size(), 1u);
    EXPECT_DOUBLE_EQ(*audio_level_queue.try_take(), 0.5);
}

TEST_F(AudioCallback, ReportsTheStatusOnStandardErrorAndStillUsesTheBlock) {
    const auto block = constant_block(0);
    ::testing::internal::CaptureStderr();
    // A zero status must write nothing, so the captured text below is exactly the one line of the
    // second call.
    audio_callback_vosk(block.data(), BLOCK_SIZE, nullptr, 0);
    audio_callback_vosk(block.data(), BLOCK_SIZE, nullptr,
                        stream_status::input_overflow | stream_status::input_underflow);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "input overflow, input underflow\n");
    EXPECT_EQ(q_vosk.size(), 2u);
}

TEST_F(AudioCallback, FailsWithoutAnInputBufferAndQueuesNothing) {
    // With the flag set, an empty level queue shows that the call failed before queuing, not that
    // levels were switched off.
    vosk_active.set();
    EXPECT_THROW(audio_callback_vosk(nullptr, BLOCK_SIZE, nullptr, 0), std::exception);
    EXPECT_TRUE(q_vosk.empty());
    EXPECT_TRUE(audio_level_queue.empty());
}
