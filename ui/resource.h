#pragma once
// Resource and control identifiers.

inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr unsigned IDR_MAINFRAME = 128;

inline constexpr int IDC_PORT = 1112;
inline constexpr int IDC_CLEAR = 1117;
inline constexpr int IDC_COMMAND = 1118;
inline constexpr int IDC_TERMINAL = 1119;
inline constexpr int IDC_CONNECT = 1120;
inline constexpr int IDC_BLIND_CONNECT = 1121;
inline constexpr int IDC_BAUD = 1122;
inline constexpr int IDC_BAUD_LABEL = 1123;
inline constexpr int IDC_QUIET_DISCONNECT = 1125;

inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
