#pragma once
// Notices a terminal opening and closing the device: the simulator's own descriptor keeps
// the pseudo-terminal alive, so the master alone cannot tell.

#include "sim/unique_fd.h"

#include <functional>
#include <string>

class COpenWatch
{
public:
    // Watches opens made from now on; the simulator's own earlier open does not count.
    bool Watch(const std::string& devicePath, std::string* error);
    void Close();

    // For poll: readable when there is news.
    int Fd() const { return m_inotify.Get(); }

    // Reports each open (true) and close (false) since the last call, in order.
    void Drain(const std::function<void(bool opened)>& report);

private:
    CUniqueFd m_inotify;
};
