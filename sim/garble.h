#pragma once
// What a UART set to another speed makes of a received chunk's reply.

#include <string>
#include <string_view>

// A few bytes, all with the high bit set (so never CR, LF or readable text), derived
// deterministically from the received chunk.
std::string GarbledReply(std::string_view received);
