// Configuration constants fixed at build time.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace murvela {

using Rgba = std::array<int, 4>;

inline constexpr std::string_view VERSION = "1.0.2";

inline constexpr int SAMPLE_RATE = 16000;
inline constexpr int BLOCK_SIZE = 2048;

inline constexpr int IDLE_WIDTH = 35;
inline constexpr int IDLE_HEIGHT = 8;
inline constexpr Rgba IDLE_COLOR = {64, 64, 64, 255};
inline constexpr double ACTIVE_SCALE_FACTOR = 2.0;
inline constexpr Rgba ACTIVE_COLOR = {0, 0, 0, 255};
inline constexpr int ANIMATION_DURATION_MS = 150;

inline constexpr int NUM_BARS = 15;
inline constexpr int BAR_MIN_HEIGHT = 2;
inline constexpr double BAR_MAX_HEIGHT_FACTOR = 0.8;
inline constexpr double BAR_WIDTH_FACTOR = 0.6;
inline constexpr Rgba BAR_IDLE_COLOR = {160, 160, 160, 255};
inline constexpr Rgba BAR_ACTIVE_COLOR = {255, 40, 40, 255};

inline constexpr int ANIMATION_THRESHOLD = 150;
inline constexpr int MAX_RMS = 3000;
inline constexpr double BAR_HEIGHT_SMOOTHING = 0.6;
inline constexpr double CENTER_FOCUS_FACTOR = 2.5;

inline constexpr std::string_view APP_REGISTRY_KEY_NAME = "MurvelaApp";

// The audio input device: none selects the system default.
inline constexpr std::optional<int> DEVICE = std::nullopt;

} // namespace murvela
