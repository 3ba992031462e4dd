#pragma once
// The halvex-sim program's standard-input commands and its messages to the operator.

#include "sim/simulator.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

class CSimConsole
{
public:
    CSimConsole(CSimulator& simulator, std::ostream& out, std::ostream& err);

    // Takes input as it arrives and carries out each complete line; false once one asks
    // to quit.
    bool Feed(std::string_view bytes);
    // A last line without a newline still counts.
    bool EndOfInput();

    // Milliseconds until a replug's wait is over, -1 when none is pending (for poll).
    int MillisecondsToPlug() const;
    // Plugs back in once a replug's wait is over.
    void OnTimer();

    void Unplug();
    void Plug();
    void AnnouncePlugged();

private:
    bool Execute(std::string_view line);
    void Stream(std::string_view argument);
    void Chatter(std::string_view argument);
    void Send(std::string_view argument);
    void Replug(std::string_view argument);
    void Status();

    CSimulator& m_simulator;
    std::ostream& m_out;
    std::ostream& m_err;
    std::string m_portName;
    std::string m_pending;
    std::optional<std::chrono::steady_clock::time_point> m_plugDue;
};
