#pragma once
// The shell's sizes in logical pixels, in one place.

namespace sorvia::ui::shell_metrics {

inline constexpr int kEdge = 1;  // the sidebar's right edge
inline constexpr int kNavSpacing = 4;
inline constexpr int kTileGap = 24;         // after the project tile
inline constexpr int kAccountTitleGap = 16;  // after "Back"
inline constexpr int kNavRadius = 10;
inline constexpr int kNavPadding = 12;
inline constexpr int kNavIcon = 22;
inline constexpr int kNavIconCompact = 24;
inline constexpr int kNavLabelGap = 12;
inline constexpr int kNavSelectedWeight = 700;
inline constexpr int kNavWeight = 500;

inline constexpr int kTilePadding = 8;
inline constexpr int kTileRadius = 12;
inline constexpr int kTileTextGap = 12;
inline constexpr int kThumb = 56;
inline constexpr int kThumbCompact = 48;
inline constexpr int kThumbRadius = 8;
inline constexpr int kThumbDecodeWidth = 160;
inline constexpr double kTileTint = 0.06;         // primary behind the full tile
inline constexpr double kPlaceholderTint = 0.12;  // primary behind the placeholder icon

inline constexpr int kChevron = 18;
inline constexpr int kChevronGap = 4;
inline constexpr int kCrumbPaddingX = 4;
inline constexpr int kCrumbPaddingY = 6;
inline constexpr int kCrumbRadius = 6;

}  // namespace sorvia::ui::shell_metrics
