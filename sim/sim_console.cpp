#include "sim/sim_console.h"

#include "sim/text_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace {

constexpr long kDefaultReplugMilliseconds = 1000;
constexpr long kMaxReplugMilliseconds = 3'600'000;
constexpr long kMaxStreamLines = 1'000'000'000;
constexpr long kMaxStreamRate = 100'000'000;
constexpr std::string_view kPrefix = "halvex-sim: ";
constexpr std::string_view kWhitespace = " \t\r";

} // namespace

CSimConsole::CSimConsole(CSimulator& simulator, std::ostream& out, std::ostream& err)
    : m_simulator(simulator),
      m_out(out),
      m_err(err),
      m_portName(simulator.LinkPath().filename().string())
{
}

bool CSimConsole::Feed(std::string_view bytes)
{
    m_pending.append(bytes);
    for (auto newline = m_pending.find('\n'); newline != std::string::npos; newline = m_pending.find('\n'))
    {
        const std::string line = m_pending.substr(0, newline);
        m_pending.erase(0, newline + 1);
        if (!Execute(line))
            return false;
    }
    return true;
}

bool CSimConsole::EndOfInput()
{
    const std::string line = std::exchange(m_pending, {});
    return Execute(line);
}

int CSimConsole::MillisecondsToPlug() const
{
    if (!m_plugDue)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_plugDue - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long>(left.count(), 0));
}

void CSimConsole::OnTimer()
{
    if (m_plugDue && std::chrono::steady_clock::now() >= *m_plugDue)
        Plug();
}

void CSimConsole::Unplug()
{
    m_plugDue.reset();
    m_simulator.Unplug();
    m_out << kPrefix << m_portName << " unplugged" << std::endl;
}

void CSimConsole::Plug()
{
    m_plugDue.reset();
    std::string error;
    if (m_simulator.Plug(&error))
        AnnouncePlugged();
    else
        m_err << kPrefix << "cannot plug " << m_portName << " in: " << error << std::endl;
}

void CSimConsole::AnnouncePlugged()
{
    m_out << kPrefix << m_portName << " -> " << m_simulator.DevicePath() << " (link " << m_simulator.LinkPath().string()
          << ")" << std::endl;
}

bool CSimConsole::Execute(std::string_view line)
{
    line = Trim(line, kWhitespace);
    const auto split = line.find_first_of(kWhitespace);
    const std::string_view command = line.substr(0, split);
    const std::string_view rest = split == std::string_view::npos ? std::string_view() : line.substr(split + 1);
    const std::string_view argument = Trim(rest, kWhitespace);

    if (command.empty())
        return true;
    if (command == "quit" || command == "exit")
        return false;
    if (command == "unplug")
        Unplug();
    else if (command == "plug")
        Plug();
    else if (command == "replug")
        Replug(argument);
    else if (command == "stream")
        Stream(argument);
    else if (command == "chatter")
        Chatter(argument);
    else if (command == "send")
        Send(rest);
    else if (command == "status")
        Status();
    else
        m_err << kPrefix << "unknown command '" << command
              << "'; try unplug, plug, replug [MS], stream N [RATE], chatter on|off, send TEXT, status, quit"
              << std::endl;
    return true;
}

void CSimConsole::Stream(std::string_view argument)
{
    // "N" sends at full speed; "N RATE" paces the lines at RATE bytes a second, as an
    // instrument reporting at a fixed rate does.
    const auto split = argument.find_first_of(kWhitespace);
    const auto lines = ParseInteger(argument.substr(0, split), 1, kMaxStreamLines);
    const std::string_view rateText =
        split == std::string_view::npos ? std::string_view() : Trim(argument.substr(split), kWhitespace);
    const auto rate = rateText.empty() ? std::optional<long>(0) : ParseInteger(rateText, 1, kMaxStreamRate);
    if (!lines || !rate)
    {
        m_err << kPrefix << "stream needs a number of lines, and may take a rate in bytes per second" << std::endl;
        return;
    }
    if (*rate == 0)
        m_simulator.Stream(*lines);
    else
        m_simulator.StreamPaced(*lines, static_cast<double>(*rate));
}

void CSimConsole::Chatter(std::string_view argument)
{
    if (argument != "on" && argument != "off")
    {
        m_err << kPrefix << "chatter takes on or off" << std::endl;
        return;
    }
    m_simulator.SetChatter(argument == "on");
}

void CSimConsole::Send(std::string_view argument)
{
    const auto bytes = UnescapeText(argument);
    if (!bytes)
    {
        m_err << kPrefix << "bad escape in '" << argument << "'; use \\r \\n \\t \\\\ \\xHH" << std::endl;
        return;
    }
    m_simulator.Send(*bytes);
}

void CSimConsole::Replug(std::string_view argument)
{
    const auto wait = argument.empty() ? std::optional<long>(kDefaultReplugMilliseconds)
                                       : ParseInteger(argument, 0, kMaxReplugMilliseconds);
    if (!wait)
    {
        m_err << kPrefix << "replug takes a wait in milliseconds" << std::endl;
        return;
    }
    Unplug();
    m_plugDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(*wait);
}

void CSimConsole::Status()
{
    std::array<char, 128> settings{};
    std::snprintf(settings.data(), settings.size(), "laser %s at %.2f mA, TEC reads %.3f C",
                  m_simulator.IsLaserOn() ? "on" : "off", m_simulator.LaserCurrentMilliamps(),
                  m_simulator.ActualCelsius());
    const std::string device = m_simulator.IsPlugged() ? m_simulator.DevicePath() : "unplugged";
    const int speed = m_simulator.LineSpeed();
    m_out << kPrefix << m_portName << ": " << device << ", line speed "
          << (speed > 0 ? std::to_string(speed) + " baud" : "unknown") << ", "
          << (m_simulator.IsRemote() ? "remote" : "local") << ", " << settings.data() << ", "
          << m_simulator.Received().size() << " bytes received, " << m_simulator.StreamedLines() << " lines streamed"
          << std::endl;
}
