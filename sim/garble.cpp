#include "sim/garble.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr std::size_t kMaxGarbledBytes = 6;
constexpr unsigned kHighBit = 0x80;
constexpr unsigned kLowBits = 0x7f;
constexpr unsigned kScramble = 0x5a;
constexpr unsigned kStep = 29;

} // namespace

std::string GarbledReply(std::string_view received)
{
    std::string garbled;
    const std::size_t count = std::min(received.size(), kMaxGarbledBytes);
    for (std::size_t i = 0; i < count; ++i)
    {
        const unsigned byte = static_cast<unsigned char>(received[i]);
        const unsigned scrambled = (byte ^ kScramble) + static_cast<unsigned>(i) * kStep;
        garbled.push_back(static_cast<char>(kHighBit | (scrambled & kLowBits)));
    }
    return garbled;
}
