// What the windows can hold of the numbers the settings file gives them. The file is the
// operator's, so any value may be there; a window uses the value brought into its range,
// while the file keeps its own value until the window has really changed it.
#pragma once

#include <algorithm>
#include <cstddef>

namespace lecterna {

// A client width or height: no screen arrangement is wider or taller than this, and every
// sum of a place and a size stays far inside an int.
inline constexpr int kMaxWindowExtent = 16384;
// A window's top or left: far off every screen, where the reachable-place rule takes over.
inline constexpr int kMaxWindowOffset = 1 << 20;
// A grid column: no wider than a window can be, so that the sum of nine cannot overflow.
inline constexpr int kMaxGridColumnWidth = kMaxWindowExtent;
// Rows of the run order grid beyond its entries: each row costs the grid memory up front.
inline constexpr int kMaxSpareRunGridRows = 65536;

inline int UsableWindowExtent(int stored) { return std::clamp(stored, 0, kMaxWindowExtent); }
inline int UsableWindowOffset(int stored) { return std::clamp(stored, -kMaxWindowOffset, kMaxWindowOffset); }
inline int UsableGridColumnWidth(int stored) { return std::clamp(stored, 0, kMaxGridColumnWidth); }

// The stored row count as the grid can show it: at least the title row, and no more than
// the entries' rows or the spare allowance, whichever is more.
inline int UsableRunGridRowCount(int stored, std::size_t entries) {
    const std::size_t ceiling = std::max<std::size_t>(entries + 1, kMaxSpareRunGridRows);
    if (stored < 1) return 1;
    return static_cast<std::size_t>(stored) > ceiling ? static_cast<int>(std::min<std::size_t>(ceiling, 0x7fffffff))
                                                      : stored;
}

// The value to write back for one the window was given as `usable` in place of the file's
// `stored`: the file's own while the window still shows `usable`, else what it shows now.
inline int WrittenBack(int stored, int usable, int current) { return current == usable ? stored : current; }

}  // namespace lecterna
