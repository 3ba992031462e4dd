#include "sim/sim_log.h"

#include "sim/text_format.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr long kMicrosecondsPerSecond = 1'000'000;

std::string LocalTimestamp()
{
    const auto now = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(micros / kMicrosecondsPerSecond);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    std::array<char, 64> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
    std::array<char, 16> fraction{};
    std::snprintf(fraction.data(), fraction.size(), ".%06ld", static_cast<long>(micros % kMicrosecondsPerSecond));
    return std::string(text.data(), length) + fraction.data();
}

} // namespace

bool CSimLog::Open(const std::filesystem::path& path, std::string* error)
{
    if (path.empty())
        return true;
    if (m_file.is_open())
        m_file.close();
    m_file.open(path, std::ios::out | std::ios::app | std::ios::binary);
    if (!m_file)
    {
        if (error)
            *error = "cannot open the log file " + path.string();
        return false;
    }
    return true;
}

void CSimLog::Received(int lineSpeed, std::string_view bytes)
{
    const std::string speed = lineSpeed > 0 ? std::to_string(lineSpeed) : "?";
    Event(speed + " baud  rx " + HexBytes(bytes) + "  \"" + EscapeBytes(bytes) + "\"");
}

void CSimLog::Event(std::string_view text)
{
    if (!m_file.is_open())
        return;
    m_file << LocalTimestamp() << "  " << text << '\n' << std::flush;
}
