// The level bars as plain arithmetic: target heights, the smoothing step with
// its repaint decision, the 30 ms level poll and the row layout of painting.
// Qt-free; built in both lanes.
//
// bar_model.cpp is compiled without floating-point contraction: every
// multiplication and addition is rounded on its own, so bars driven at level
// 0 settle on exactly BAR_MIN_HEIGHT. A fused multiply-add settles a hair
// above it, and an idle window would then repaint every 30 ms for ever.
#pragma once

#include <array>
#include <optional>

#include "core/constants.h"

namespace murvela::bars {

using BarHeights = std::array<double, NUM_BARS>;

// Every bar at BAR_MIN_HEIGHT.
BarHeights flat_bars();

// Height bar i aims at for a level in [0, 1] when the tallest bar may reach
// max_bar_h: tallest in the middle, falling off towards both ends.
double target_height(int i, double max_bar_h, double level);

// One smoothing step of every bar towards level in a window window_height
// pixels high. Returns whether a repaint is wanted: some bar moved by more than
// 0.1 px, or the level is 0. A window less than 1 px high changes nothing and
// wants no repaint.
bool step_bars(BarHeights& heights, int window_height, double level);

// True when some bar stands above BAR_MIN_HEIGHT.
bool any_bar_raised(const BarHeights& heights);

// What one tick of the level poll does.
struct PollOutcome {
    double current_level;          // the stored level after the tick
    std::optional<double> emitted; // the level handed to the bars, if any
};

// One tick: newest is the newest level taken from the queue in this tick (none
// when it was empty), recording whether recognition is on.
PollOutcome poll_tick(std::optional<double> newest, bool recording, double current_level,
                      const BarHeights& heights);

// Whether the bars are drawn at all in a window of this width.
bool bars_visible(double width);

// Whether a bar of this height is painted in the raised colour.
bool bar_is_raised(double height);

// Where painting puts the row of bars in a window of the given size.
struct BarRow {
    double spacing;   // distance between the left edges of two bars
    double bar_width; // width of one bar
    double start_x;   // left edge of bar 0
    double center_y;  // vertical centre of every bar
};
BarRow bar_row(double width, double height);

} // namespace murvela::bars
