#include "platform/serial/com_name.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {

int ComNumber(std::string_view name)
{
    constexpr std::size_t kPrefix = 3;
    if (name.size() <= kPrefix)
        return 0;
    for (std::size_t i = 0; i < kPrefix; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return 0;
    const std::string_view digits = name.substr(kPrefix);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    int port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return error == std::errc() && end == digits.data() + digits.size() && port >= 1 ? port : 0;
}

}  // namespace platform
