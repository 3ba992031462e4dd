#pragma once
// A pseudo-terminal to test the serial channel against: the test plays the far side on
// the master, and keeps a descriptor of its own on the device to see the line settings
// as a driver holds them.

#include <chrono>
#include <functional>
#include <string>
#include <termios.h>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& DevicePath() const { return m_devicePath; }

    // The far side writes to the device's input.
    void Send(const std::string& bytes);
    // Waits until the device's input holds at least `count` bytes.
    bool WaitForInput(int count, std::chrono::milliseconds timeout = std::chrono::seconds(2));
    // Collects what the device wrote, until `count` bytes came or the time ran out.
    std::string Receive(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(2));
    // The same, read as a slow line frees room: at most `chunk` bytes, then a `gap`.
    // With `done`, it also ends once done() holds and nothing waits: the writer said it
    // wrote its last.
    std::string ReceiveInChunks(std::size_t count, std::size_t chunk, std::chrono::milliseconds gap,
                                std::chrono::milliseconds timeout, const std::function<bool()>& done = {});

    // The device's settings as the driver holds them.
    termios LineSettings() const;
    int LineSpeed() const;

    // The far side vanishes, as a pulled adapter: the device hangs up.
    void Vanish();

private:
    int m_master = -1;
    int m_device = -1;
    std::string m_devicePath;
};

// The number of descriptors this process holds.
int OpenDescriptorCount();
