#pragma once
// The traffic log a person can follow with tail -f: one flushed line per received chunk
// and per plug or speed event, each with a local timestamp to the microsecond.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

class CSimLog
{
public:
    // Appends to the file; an empty path leaves the log off.
    bool Open(const std::filesystem::path& path, std::string* error);

    void Received(int lineSpeed, std::string_view bytes);
    void Event(std::string_view text);

private:
    std::ofstream m_file;
};
