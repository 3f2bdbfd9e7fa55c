#include "indicator/bar_model.h"

#include <cmath>

namespace murvela::bars {

namespace {

constexpr double SKIP_THRESHOLD = 0.01;
constexpr double STORE_THRESHOLD = 0.00001;
constexpr double REPAINT_THRESHOLD = 0.1;
// The row of bars spans this share of the window width.
constexpr double ROW_WIDTH_SHARE = 0.8;

} // namespace

BarHeights flat_bars() {
    BarHeights heights;
    heights.fill(BAR_MIN_HEIGHT);
    return heights;
}

// The fall-off is a Gaussian of the distance from the middle: scale is 1 at the centre and
// exp(-CENTER_FOCUS_FACTOR) at both ends. At level 0 every bar aims at BAR_MIN_HEIGHT.
double target_height(int i, double max_bar_h, double level) {
    const double center_index = (NUM_BARS - 1) / 2.0;
    // A single bar has center_index 0, which would divide zero by zero.
    const double dist_from_center =
        center_index > 0 ? std::abs(i - center_index) / center_index : 0.0;
    const double scale = std::exp(-(dist_from_center * dist_from_center) * CENTER_FOCUS_FACTOR);
    return BAR_MIN_HEIGHT + (max_bar_h - BAR_MIN_HEIGHT) * level * scale;
}

bool step_bars(BarHeights& heights, int window_height, double level) {
    if (window_height < 1)
        return false;
    const double max_bar_h = window_height * BAR_MAX_HEIGHT_FACTOR;
    bool needs_repaint = false;
    for (int i = 0; i < NUM_BARS; ++i) {
        const double target_h = target_height(i, max_bar_h, level);
        const double current_h = heights[i];
        const double new_h =
            current_h * BAR_HEIGHT_SMOOTHING + target_h * (1.0 - BAR_HEIGHT_SMOOTHING);
        if (std::abs(new_h - current_h) > REPAINT_THRESHOLD)
            needs_repaint = true;
        heights[i] = new_h;
    }
    // As the bars sink their moves shrink below 0.1; asking for a repaint at level 0 gets those
    // last steps painted too.
    return needs_repaint || level == 0.0;
}

bool any_bar_raised(const BarHeights& heights) {
    for (double h : heights)
        if (h > BAR_MIN_HEIGHT)
            return true;
    return false;
}

PollOutcome poll_tick(std::optional<double> newest, bool recording, double current_level,
                      const BarHeights& heights) {
    const double level_to_use = newest ? *newest : (recording ? current_level : 0.0);
    const double delta = std::abs(level_to_use - current_level);
    // While recording, a change from 0.500 to 0.505 is neither sent nor stored. Slow drift thus
    // adds up against 0.500, and 0.512 gets through. Level 0 is exempt, so that the bars go on
    // sinking in silence.
    if (recording && delta < SKIP_THRESHOLD && level_to_use != 0.0)
        return {current_level, std::nullopt};
    PollOutcome out{current_level, std::nullopt};
    if (delta > STORE_THRESHOLD)
        out.current_level = level_to_use;
    // When not recording, a queued level is only stored; the bars get 0 until all are flat, and
    // then nothing.
    if (recording)
        out.emitted = level_to_use;
    else if (any_bar_raised(heights))
        out.emitted = 0.0;
    return out;
}

bool bars_visible(double width) {
    return width > IDLE_WIDTH + 10;
}

bool bar_is_raised(double height) {
    return height > BAR_MIN_HEIGHT + 1;
}

BarRow bar_row(double width, double height) {
    const double total_bar_space = width * ROW_WIDTH_SHARE;
    const double spacing = total_bar_space / NUM_BARS;
    const double bar_width = spacing * BAR_WIDTH_FACTOR;
    // Half the unused width comes first, then half the gap between bars, which centres the row: at
    // width 70 the unused width is 14, so the first slot starts at 7.
    const double start_x = (width - total_bar_space) / 2 + (spacing - bar_width) / 2;
    return {spacing, bar_width, start_x, height / 2.0};
}

} // namespace murvela::bars
