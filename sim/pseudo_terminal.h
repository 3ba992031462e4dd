#pragma once
// The pseudo-terminal standing in for a serial adapter: the master is the instrument's
// end, the slave device is what a terminal opens.

#include "sim/unique_fd.h"

#include <string>

class CPseudoTerminal
{
public:
    // Creates the pair and opens our own slave descriptor, raw like a real serial device.
    bool Open(std::string* error);
    void Close();

    bool IsOpen() const { return m_master.IsValid(); }
    int MasterFd() const { return m_master.Get(); }
    // Kept open for the whole plugged-in life, so the master never sees hang-ups while no
    // terminal holds the device, and so the speed the terminal set can be read back.
    int SlaveFd() const { return m_slave.Get(); }
    const std::string& DevicePath() const { return m_devicePath; }

private:
    CUniqueFd m_master;
    CUniqueFd m_slave;
    std::string m_devicePath;
};
