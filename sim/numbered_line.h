#pragma once
// The fixed-length lines of a stream, numbered so a reader can check order and loss.

#include <cstddef>
#include <string>

// "L" + 10-digit sequence number + " " + printable filler + CR LF.
inline constexpr std::size_t kNumberedLineLength = 64;

// Appends line number `sequence` (counted from 1) to `out`.
void AppendNumberedLine(long sequence, std::string& out);
