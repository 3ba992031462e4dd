#pragma once
// The instrument's command language: a laser-diode driver with a temperature controller.
// Pure logic: bytes in, bytes out, time from an injected clock.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The *IDN? answer an instrument of this brand gives unless told otherwise.
std::string DefaultIdentity(std::string_view brand);

class CInstrumentModel
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Bytes to send, then that many numbered lines. The lines themselves are produced by
    // whoever drives the model, so they can be paced by the link.
    struct SOutput
    {
        std::string bytes;
        long streamLines = 0;
    };

    CInstrumentModel(std::string identity, Clock clock);

    std::vector<SOutput> Receive(std::string_view bytes);

    // The next answered ERR? is followed by a stream of this many lines (once): lets a test
    // load the link right after a terminal's connection procedure.
    void ArmConnectStream(long lines);

    bool IsRemote() const { return m_remote; }
    bool IsTerminalMode() const { return m_terminalMode; }
    bool IsLaserOn() const { return m_laserOn; }
    double LaserCurrentMilliamps() const { return m_laserCurrent; }
    double SetPointCelsius() const { return m_setPoint; }
    double ActualCelsius() const;

    // One unsolicited status line, as the instrument chatters it.
    std::string StatusLine() const;

private:
    struct SError
    {
        int code;
        std::string text;
    };

    void ReceiveByte(char byte);
    void ExecuteLine(std::string_view line);
    void Execute(std::string_view header, std::string_view parameter);
    std::optional<std::string> Query(std::string_view header) const;
    void Reply(std::string_view text);
    void Emit(std::string_view bytes);
    void EmitStream(long lines);
    void PushError(int code, std::string_view text);
    void ClearErrors();
    void ResetSettings();
    void GoToLocal();
    void SetSetPoint(double celsius);

    bool SetLaserCurrent(std::string_view parameter);
    bool SetLaserOutput(std::string_view parameter);
    bool SetTemperature(std::string_view parameter);
    bool SetTerminalMode(std::string_view parameter);
    bool RequestStream(std::string_view parameter);
    void AnswerErrorQuery();

    std::string m_identity;
    Clock m_clock;
    std::string m_line;
    std::vector<SOutput> m_output;
    std::deque<SError> m_errors;

    bool m_terminalMode = true;
    bool m_remote = false;
    bool m_laserOn = false;
    double m_laserCurrent = 0.0;
    double m_setPoint = 0.0;
    // The reading relaxes from this anchor toward the set point.
    double m_anchorCelsius = 0.0;
    std::chrono::steady_clock::time_point m_anchorTime;
    long m_connectStreamLines = 0;
};
