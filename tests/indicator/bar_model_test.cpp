/*
 * Checks the arithmetic behind the indicator's level bars: how heights follow a level, when a
 * repaint is due, which level a poll stores and emits, and where the row is drawn. step_bars
 * changes the heights in place and returns the repaint decision, so the settling tests simply call
 * it repeatedly on one array. poll_tick looks at those heights to decide whether an idle window
 * still has bars to bring down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "indicator/bar_model.h"

using namespace murvela;
using namespace murvela::bars;

namespace {

BarHeights all_at(double h) {
    BarHeights heights;
    heights.fill(h);
    return heights;
}

// Compares without a tolerance, because a bar slightly above the value has not settled.
bool all_exactly(const BarHeights& heights, double h) {
    for (double v : heights)
        if (v != h)
            return false;
    return true;
}

// Steps at level 0 until every bar is exactly BAR_MIN_HEIGHT; -1 if that
// takes more than limit steps.
int steps_to_flat(BarHeights heights, int window_height, int limit = 1000) {
    // heights is a copy, so the caller's bars keep their values.
    for (int step = 1; step <= limit; ++step) {
        step_bars(heights, window_height, 0.0);
        if (all_exactly(heights, BAR_MIN_HEIGHT))
            return step;
    }
    return -1;
}

} // namespace

// The end of the idle emissions depends on reaching exactly 2.0: with
// contracted (fused) arithmetic the bars stay a hair above it for ever.
TEST(BarModel, LevelZeroSettlesOnExactlyTheMinimum) {
    // Each step at level 0 keeps 60% of the distance to 2.0: from 12.8 it is 10.8, then 6.48, then
    // 3.888, until rounding lands on 2.0 itself. The window height plays no part at that level, so
    // 12.8 takes 74 steps at both 16 and 8.
    struct Case {
        double from;
        int window_height;
        int steps;
    } cases[] = {{12.8, 16, 74}, {6.4, 8, 73}, {12.8, 8, 74}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(steps_to_flat(all_at(c.from), c.window_height), c.steps);
    }
    // The bars of a window raised at level 1 for a while settle as well.
    BarHeights raised = flat_bars();
    for (int i = 0; i < 50; ++i)
        step_bars(raised, 16, 1.0);
    EXPECT_GT(steps_to_flat(raised, 16), 0);
}

TEST(BarModel, TargetsFallOffFromTheCentre) {
    // The values fit 2.0 + 10.8 * exp(-2.5 * (d / 7)^2), with d the distance from bar 7. For bar
    // 4, d is 3, the exponential is about 0.632 and the target 8.82.
    struct Case {
        int bar;
        double target;
    } cases[] = {{7, 12.8}, {6, 12.26}, {8, 12.26}, {4, 8.82}, {10, 8.82}, {0, 2.89}, {14, 2.89}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bar);
        EXPECT_NEAR(target_height(c.bar, 16 * BAR_MAX_HEIGHT_FACTOR, 1.0), c.target, 0.005);
        EXPECT_EQ(target_height(c.bar, 12.8, 0.0), BAR_MIN_HEIGHT);
    }
}

TEST(BarModel, OuterBarsStayLowAndUnraisedAtFullLevel) {
    BarHeights heights = flat_bars();
    for (int i = 0; i < 200; ++i) {
        step_bars(heights, 16, 1.0);
        for (int outer : {0, NUM_BARS - 1}) {
            // The bound is about 2.887, below the 3.0 that a bar must exceed to count as raised.
            ASSERT_LE(heights[outer], 2.0 + 10.8 * std::exp(-2.5) + 1e-9);
            ASSERT_FALSE(bar_is_raised(heights[outer]));
        }
    }
    EXPECT_NEAR(heights[7], 12.8, 1e-9);
    EXPECT_TRUE(bar_is_raised(heights[7]));
}

TEST(BarModel, StepMovesFortyPercentAndDecidesTheRepaint) {
    struct Case {
        const char* name;
        BarHeights before;
        int window_height;
        double level;
        // Decided by how far the bars move, with level 0 as an exception. At level 0.02 the
        // centre's target is 2.216, so it moves by 0.0864 and no repaint is due, yet the new
        // height is kept.
        bool repaint;
        double centre_after;
    } cases[] = {
        {"rise from flat", flat_bars(), 16, 1.0, true, 2.0 * 0.6 + 12.8 * 0.4},
        {"flat at level 0 still repaints", flat_bars(), 16, 0.0, true, 2.0},
        {"moves of 0.1 px or less do not repaint", flat_bars(), 16, 0.02, false,
         2.0 * 0.6 + (2.0 + 10.8 * 0.02) * 0.4},
        {"height 0 changes nothing", all_at(5.0), 0, 0.0, false, 5.0},
        // max_bar_h below the minimum: a positive level lowers the model.
        {"2 px window", flat_bars(), 2, 1.0, true, 2.0 * 0.6 + 1.6 * 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BarHeights h = c.before;
        EXPECT_EQ(step_bars(h, c.window_height, c.level), c.repaint);
        EXPECT_DOUBLE_EQ(h[7], c.centre_after);
    }
}

TEST(BarModel, PollTick) {
    const BarHeights flat = flat_bars();
    const BarHeights raised = [] {
        BarHeights h = flat_bars();
        // Above the minimum, so the bars are not flat for poll_tick, though still too low for
        // bar_is_raised.
        h[3] = 2.5;
        return h;
    }();
    struct Case {
        const char* name;
        std::optional<double> newest;
        bool recording;
        double current;
        BarHeights heights;
        // Stored and emitted levels can differ: when idle with raised bars, a late 0.5 is stored
        // as 0.5 but emitted as 0.0, so the bars keep falling.
        double stored;
        std::optional<double> emitted;
    } cases[] = {
        {"recording, nothing new, skipped", std::nullopt, true, 0.4, raised, 0.4, std::nullopt},
        {"recording, within 0.01, dropped", 0.405, true, 0.4, raised, 0.4, std::nullopt},
        {"recording, new level", 0.42, true, 0.4, raised, 0.42, 0.42},
        {"recording, level 0", 0.0, true, 0.4, raised, 0.0, 0.0},
        {"recording, 0 kept, emitted again", std::nullopt, true, 0.0, flat, 0.0, 0.0},
        {"recording, tiny first level dropped", 0.005, true, 0.0, flat, 0.0, std::nullopt},
        {"idle, flat bars, silent", std::nullopt, false, 0.0, flat, 0.0, std::nullopt},
        {"idle, raised bars, driven down", std::nullopt, false, 0.0, raised, 0.0, 0.0},
        {"idle, late level stored, not shown", 0.5, false, 0.0, flat, 0.5, std::nullopt},
        {"idle, late level shown as 0", 0.5, false, 0.0, raised, 0.5, 0.0},
        {"idle, stored level reset to 0", std::nullopt, false, 0.5, flat, 0.0, std::nullopt},
        {"idle, change too small to store", 0.400005, false, 0.4, flat, 0.4, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PollOutcome out = poll_tick(c.newest, c.recording, c.current, c.heights);
        EXPECT_EQ(out.current_level, c.stored);
        EXPECT_EQ(out.emitted, c.emitted);
    }
}

TEST(BarModel, PaintingGeometry) {
    EXPECT_FALSE(bars_visible(45));
    EXPECT_TRUE(bars_visible(46));
    EXPECT_FALSE(bar_is_raised(3.0));
    EXPECT_TRUE(bar_is_raised(3.0001));

    // The numbers fit 15 slots across the middle 56 px of 70: each slot is 56 / 15 = 3.7333 wide,
    // a bar fills 60% of it, and the first starts at 7 + (3.7333 - 2.24) / 2 = 7.7467.
    const BarRow row = bar_row(70, 16);
    EXPECT_NEAR(row.spacing, 3.7333, 1e-4);
    EXPECT_NEAR(row.bar_width, 2.24, 1e-9);
    EXPECT_NEAR(row.start_x, 7.7467, 1e-4);
    EXPECT_EQ(row.center_y, 8.0);
    // The right end leaves 7.7467 px as well, so the row is symmetric.
    EXPECT_NEAR(row.start_x + (NUM_BARS - 1) * row.spacing + row.bar_width, 62.2533, 1e-4);
}
