#include "platform/system/debug_output.h"

#include <cstdio>

void OutputDebugStringA(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
