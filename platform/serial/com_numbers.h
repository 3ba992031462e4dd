#pragma once
// COM numbers that belong to USB serial adapters rather than to the kernel's names for
// them: the kernel numbers ttyUSB<k> and ttyACM<k> in plug order, so an adapter's
// number is kept by what the adapter is (vendor, product, serial number or place on the
// bus, interface), in a small file the user may edit:
//
//   # COM numbers of USB serial adapters. Delete a line to free its number.
//   COM3 usb 0403:6001 serial=A50285BI interface=00
//   COM4 usb 0403:6001 serial=0001 interface=00 path=1-2
//
// A line that cannot be read, or that gives a number or identity a line above it
// already gives, counts for nothing but stays in the file (but for one line that gives
// a clone's socket the number of its identity, below): new adapters' lines are
// appended to the text as it stands, under a lock beside the file, and the whole is
// renamed over the file (over a symbolic link's target, so the link stays).

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// An adapter's tty (USB of any driver, or a bound Bluetooth port) as one scan finds it.
struct NumberedTty {
    std::string key;       // this tty while it stays plugged in: its kernel name and sysfs folder
    std::string identity;  // its adapter's, as kept in the file; empty when it cannot be placed
    std::string place;     // its adapter's place on the bus, which tells clones apart
    int kernelPort = 0;    // its kernel-name number (COM<k+33>, COM<k+65>); 0 when it has none
};

// The numbers of one run of the program. A number given to a tty stays with it while it
// stays plugged in, whatever else comes or goes, and names nothing else meanwhile; a
// number given to an adapter that the file could not take yet is kept for the run.
//
// Adapters that claim one identity (clones) are told apart by plug order: the first
// seen holds the identity, a later one is known by its socket too ("path=" appended),
// and a clone whose socket already has a line of its own takes that first. When the
// second comes, the first one's socket is written down too, with the identity's number
// (once for each number), so that after a restart a clone never seen before cannot take
// it by being named first.
//
// A tty that cannot have its kept number (a ports-folder link or a UART holds it), or
// that has none, gets its kernel-name number when that is free and kept for no adapter,
// else the lowest such number from 3 up; either is held for as long as the tty stays.
class ComNumbers {
public:
    ComNumbers();
    ~ComNumbers();
    ComNumbers(const ComNumbers&) = delete;
    ComNumbers& operator=(const ComNumbers&) = delete;

    // The numbers of `ttys`, in their order: never one in `taken`, never one twice. Reads
    // `file` when it changed since the last call, and appends the lines of new adapters
    // when `mayWrite` and its lock can be had at once; otherwise they are written by a
    // later call.
    std::vector<int> Give(const std::filesystem::path& file, const std::vector<NumberedTty>& ttys,
                          const std::set<int>& taken, bool mayWrite = true);

private:
    struct File;
    struct Held {
        std::string adapter;   // the tty's identity as scanned, to tell a swap in one socket
        std::string identity;  // the one it holds: the adapter's, or with its place for a clone
        int port = 0;
    };

    std::map<std::string, Held> m_held;      // by key
    std::map<std::string, int> m_unwritten;  // identities given a number the file does not hold yet
    std::unique_ptr<File> m_file;
};

}  // namespace platform
