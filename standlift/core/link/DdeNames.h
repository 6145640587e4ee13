// The names both sides of the teleprompter link use: Standlift's own server item and the
// teleprompter's. Kept together so the program, the stand-in peer and the tests agree.
#pragma once

namespace lecterna::dde {

// Standlift as server. The service is the program file's name up to its first "."; the
// topic is the main window's title, matched without regard to case; the item exactly.
inline constexpr char kServerTopic[] = "Conference Stand Control";
inline constexpr char kServerItem[] = "DdeLecternaServerItem";

// The teleprompter as server, Standlift its client.
inline constexpr char kCuewiseService[] = "cuewise2k";
inline constexpr char kCuewiseTopic[] = "Quorvex Cuewise - Lecterna";
inline constexpr char kCuewiseItem[] = "DdeCuewiseServerItem";

}  // namespace lecterna::dde
