#include "sim/instrument_model.h"

#include "sim/text_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr double kMaxLaserCurrentMilliamps = 500.0;
constexpr double kMinSetPointCelsius = 5.0;
constexpr double kMaxSetPointCelsius = 60.0;
constexpr double kPowerUpSetPointCelsius = 25.0;
// The plate starts at room temperature and is pulled to the set point after power-up.
constexpr double kAmbientCelsius = 22.0;
constexpr double kThermalTimeConstantSeconds = 3.0;
constexpr int kCurrentDecimals = 2;
constexpr int kTemperatureDecimals = 3;
constexpr std::size_t kErrorQueueCapacity = 10;
// Longer input is dropped, as a small instrument's line buffer would.
constexpr std::size_t kMaxLineLength = 256;
constexpr long kMaxStreamLines = 1'000'000'000;

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kBackspace = '\b';
constexpr char kDelete = '\x7f';
constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';

constexpr int kUndefinedHeader = -113;
constexpr int kIllegalParameter = -224;
constexpr int kQueueOverflow = -350;
constexpr std::string_view kUndefinedHeaderText = "Undefined header";
constexpr std::string_view kIllegalParameterText = "Illegal parameter value";
constexpr std::string_view kQueueOverflowText = "Queue overflow";
constexpr std::string_view kNoError = "0,No error";
constexpr std::string_view kPrompt = "> ";
constexpr std::string_view kWhitespace = " \t";

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

std::optional<double> ParseNumber(std::string_view text, double low, double high)
{
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<bool> ParseSwitch(std::string_view text)
{
    if (text == "1" || EqualsIgnoringCase(text, "ON"))
        return true;
    if (text == "0" || EqualsIgnoringCase(text, "OFF"))
        return false;
    return std::nullopt;
}

std::string Fixed(double value, int decimals)
{
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    return buffer.data();
}

} // namespace

std::string DefaultIdentity(std::string_view brand)
{
    return std::string(brand) + " LDC-3908 Laser Diode Controller, SN 10472, v2.31";
}

CInstrumentModel::CInstrumentModel(std::string identity, Clock clock)
    : m_identity(std::move(identity)),
      m_clock(std::move(clock)),
      m_setPoint(kPowerUpSetPointCelsius),
      m_anchorCelsius(kAmbientCelsius),
      m_anchorTime(m_clock())
{
}

std::vector<CInstrumentModel::SOutput> CInstrumentModel::Receive(std::string_view bytes)
{
    m_output.clear();
    for (const char byte : bytes)
        ReceiveByte(byte);
    return std::move(m_output);
}

void CInstrumentModel::ArmConnectStream(long lines)
{
    m_connectStreamLines = lines;
}

double CInstrumentModel::ActualCelsius() const
{
    const double elapsed = std::chrono::duration<double>(m_clock() - m_anchorTime).count();
    const double decay = std::exp(-std::max(elapsed, 0.0) / kThermalTimeConstantSeconds);
    return m_setPoint + (m_anchorCelsius - m_setPoint) * decay;
}

std::string CInstrumentModel::StatusLine() const
{
    const double current = m_laserOn ? m_laserCurrent : 0.0;
    return "T=" + Fixed(ActualCelsius(), kTemperatureDecimals) + " I=" + Fixed(current, kCurrentDecimals) + "\r\n";
}

void CInstrumentModel::ReceiveByte(char byte)
{
    switch (byte)
    {
    case kLineFeed: return;
    case kCarriageReturn: {
        // A bare Enter is ignored, echo included, so a terminal's wake-up line brings
        // back nothing. The line end is echoed while terminal mode is on before and after
        // the line, and the prompt shown while it is on after: TERMINAL OFF answers with
        // nothing after the echo of its text.
        const std::string line = std::exchange(m_line, {});
        if (Trim(line, kWhitespace).empty())
            return;
        const bool echoing = m_terminalMode;
        std::vector<SOutput> before = std::exchange(m_output, {});
        ExecuteLine(line);
        std::vector<SOutput> reply = std::exchange(m_output, std::move(before));
        if (echoing && m_terminalMode)
            Emit("\r\n");
        for (auto& piece : reply)
        {
            if (!piece.bytes.empty())
                Emit(piece.bytes);
            if (piece.streamLines > 0)
                EmitStream(piece.streamLines);
        }
        if (m_terminalMode)
            Emit(kPrompt);
        return;
    }
    case kBackspace:
    case kDelete:
        if (!m_line.empty())
        {
            m_line.pop_back();
            if (m_terminalMode)
                Emit("\b \b");
        }
        return;
    default:
        if (byte < kFirstPrintable || byte > kLastPrintable || m_line.size() >= kMaxLineLength)
            return;
        m_line.push_back(byte);
        if (m_terminalMode)
            Emit(std::string_view(&byte, 1));
    }
}

void CInstrumentModel::ExecuteLine(std::string_view line)
{
    line = Trim(line, kWhitespace);
    if (line.empty())
        return;
    const auto split = line.find_first_of(kWhitespace);
    std::string header(line.substr(0, split));
    std::transform(header.begin(), header.end(), header.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string_view parameter =
        split == std::string_view::npos ? std::string_view() : Trim(line.substr(split), kWhitespace);
    // Any command takes the instrument into remote control; LOCAL hands it back.
    m_remote = true;
    Execute(header, parameter);
}

void CInstrumentModel::Execute(std::string_view header, std::string_view parameter)
{
    if (const auto reply = Query(header))
    {
        if (!parameter.empty())
            PushError(kIllegalParameter, kIllegalParameterText);
        else
            Reply(*reply);
        return;
    }
    using Action = void (CInstrumentModel::*)();
    struct SAction
    {
        std::string_view header;
        Action run;
    };
    // Commands without a parameter, including the one query that changes state.
    static const std::array kActions{
        SAction{"ERR?", &CInstrumentModel::AnswerErrorQuery},
        SAction{"*CLS", &CInstrumentModel::ClearErrors},
        SAction{"*RST", &CInstrumentModel::ResetSettings},
        SAction{"LOCAL", &CInstrumentModel::GoToLocal},
    };
    for (const auto& action : kActions)
    {
        if (action.header != header)
            continue;
        if (!parameter.empty())
            PushError(kIllegalParameter, kIllegalParameterText);
        else
            (this->*action.run)();
        return;
    }

    using Setter = bool (CInstrumentModel::*)(std::string_view);
    struct SSetter
    {
        std::string_view header;
        Setter set;
    };
    static const std::array kSetters{
        SSetter{"LAS:LDI", &CInstrumentModel::SetLaserCurrent}, SSetter{"LAS:OUT", &CInstrumentModel::SetLaserOutput},
        SSetter{"TEC:T", &CInstrumentModel::SetTemperature},    SSetter{"TERMINAL", &CInstrumentModel::SetTerminalMode},
        SSetter{"STREAM", &CInstrumentModel::RequestStream},
    };
    for (const auto& setter : kSetters)
    {
        if (setter.header != header)
            continue;
        if (!(this->*setter.set)(parameter))
            PushError(kIllegalParameter, kIllegalParameterText);
        return;
    }
    PushError(kUndefinedHeader, kUndefinedHeaderText);
}

std::optional<std::string> CInstrumentModel::Query(std::string_view header) const
{
    if (header == "*IDN?")
        return m_identity;
    if (header == "TERMINAL?")
        return m_terminalMode ? "1" : "0";
    if (header == "LAS:LDI?")
        return Fixed(m_laserCurrent, kCurrentDecimals);
    if (header == "LAS:OUT?")
        return m_laserOn ? "1" : "0";
    if (header == "TEC:T?")
        return Fixed(m_setPoint, kTemperatureDecimals);
    if (header == "TEC:T:ACT?")
        return Fixed(ActualCelsius(), kTemperatureDecimals);
    return std::nullopt;
}

void CInstrumentModel::ClearErrors()
{
    m_errors.clear();
}

void CInstrumentModel::GoToLocal()
{
    m_remote = false;
}

void CInstrumentModel::AnswerErrorQuery()
{
    if (m_errors.empty())
    {
        Reply(kNoError);
    }
    else
    {
        const SError error = std::move(m_errors.front());
        m_errors.pop_front();
        Reply(std::to_string(error.code) + "," + error.text);
    }
    if (m_connectStreamLines > 0)
        EmitStream(std::exchange(m_connectStreamLines, 0));
}

bool CInstrumentModel::SetLaserCurrent(std::string_view parameter)
{
    const auto value = ParseNumber(parameter, 0.0, kMaxLaserCurrentMilliamps);
    if (!value)
        return false;
    m_laserCurrent = *value;
    return true;
}

bool CInstrumentModel::SetLaserOutput(std::string_view parameter)
{
    const auto on = ParseSwitch(parameter);
    if (!on)
        return false;
    m_laserOn = *on;
    return true;
}

bool CInstrumentModel::SetTemperature(std::string_view parameter)
{
    const auto value = ParseNumber(parameter, kMinSetPointCelsius, kMaxSetPointCelsius);
    if (!value)
        return false;
    SetSetPoint(*value);
    return true;
}

bool CInstrumentModel::SetTerminalMode(std::string_view parameter)
{
    const auto on = ParseSwitch(parameter);
    if (!on)
        return false;
    m_terminalMode = *on;
    return true;
}

bool CInstrumentModel::RequestStream(std::string_view parameter)
{
    const auto lines = ParseInteger(parameter, 1, kMaxStreamLines);
    if (!lines)
        return false;
    EmitStream(*lines);
    return true;
}

void CInstrumentModel::Reply(std::string_view text)
{
    Emit(text);
    Emit("\r\n");
}

void CInstrumentModel::Emit(std::string_view bytes)
{
    if (m_output.empty() || m_output.back().streamLines > 0)
        m_output.emplace_back();
    m_output.back().bytes += bytes;
}

void CInstrumentModel::EmitStream(long lines)
{
    if (m_output.empty() || m_output.back().streamLines > 0)
        m_output.emplace_back();
    m_output.back().streamLines = lines;
}

void CInstrumentModel::PushError(int code, std::string_view text)
{
    if (m_errors.size() < kErrorQueueCapacity)
        m_errors.push_back({code, std::string(text)});
    else
        m_errors.back() = {kQueueOverflow, std::string(kQueueOverflowText)};
}

void CInstrumentModel::ResetSettings()
{
    m_laserOn = false;
    m_laserCurrent = 0.0;
    SetSetPoint(kPowerUpSetPointCelsius);
}

void CInstrumentModel::SetSetPoint(double celsius)
{
    m_anchorCelsius = ActualCelsius();
    m_anchorTime = m_clock();
    m_setPoint = celsius;
}
