#pragma once
// Texts that more than one handler shows: the Connect button's two captions and the
// disconnect banner.

inline constexpr char kCaptionConnect[] = "Connect";
inline constexpr char kCaptionDisconnect[] = "Disconnect";
inline constexpr char kBannerDisconnected[] = "== Disconnected ==\r\n\r\n";
