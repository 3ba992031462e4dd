#pragma once
// How a simulated instrument is set up.

#include <filesystem>
#include <string>
#include <vector>

struct SimOptions
{
    // Where COM<comNumber> is published as a link to the device.
    std::filesystem::path portsFolder;
    int comNumber = 1;
    std::string brand = "Halvex";
    // The *IDN? answer; empty means the default one for the brand.
    std::string identity;
    // Line speeds the instrument answers at; at any other the bytes are garbage to it.
    std::vector<int> speeds = {9600, 38400, 115200};
    // Answers whatever the speed; `speeds` is then ignored.
    bool answerAnySpeed = false;
    // At a wrong speed, reply with a few garbled bytes per chunk (else stay silent).
    bool garbleAtWrongSpeed = true;
    // Numbered lines sent after answering a session's first ERR?, the end of a terminal's
    // connection procedure.
    long streamAfterConnect = 0;
    // Keep sending status lines without pause.
    bool chatter = false;
    // Reads at most this many bytes a second, in 64-byte chunks, as a USB adapter at a
    // slow line speed frees room (960 at 9600 baud); 0 reads all that comes at once.
    int readBytesPerSecond = 0;
    // Traffic log; empty means none.
    std::filesystem::path logFile;
};
