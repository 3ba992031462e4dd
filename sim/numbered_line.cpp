#include "sim/numbered_line.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::size_t kHeaderLength = 12; // "L" + 10 digits + " "
constexpr std::size_t kHeaderCapacity = 32;
constexpr std::size_t kFillerLength = kNumberedLineLength - kHeaderLength - 2;
constexpr char kFirstFiller = '!';
constexpr long kFillerAlphabet = '~' - '!' + 1;

} // namespace

void AppendNumberedLine(long sequence, std::string& out)
{
    std::array<char, kHeaderCapacity> header{};
    std::snprintf(header.data(), header.size(), "L%010ld ", sequence);
    out.append(header.data(), kHeaderLength);
    // The filler shifts with the sequence number, so a line pasted in the wrong place shows.
    for (std::size_t i = 0; i < kFillerLength; ++i)
        out.push_back(static_cast<char>(kFirstFiller + (sequence + static_cast<long>(i)) % kFillerAlphabet));
    out.append("\r\n");
}
