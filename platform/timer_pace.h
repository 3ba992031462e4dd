#pragma once
// The pace of short window timers. A timer with a period shorter than the quiet pace
// (50 ms) keeps its period while serial input is flowing, and ticks at the quiet pace
// while nothing arrives: a 1 ms poll then moves every byte as it comes, and costs next
// to nothing while the line is quiet. Input starting to flow on a quiet line, or a
// device hanging up, brings the short period back at once, so the first bytes wait no
// longer than one period.

class QTimer;

namespace platform {

// A window timer of `periodMs`; the pace applies when that is shorter than the quiet pace.
void PaceTimer(QTimer* timer, int periodMs);
void ForgetTimer(QTimer* timer);

// Open serial devices, whose input sets the pace. Without a GUI application on this
// thread these do nothing.
void WatchSerialInput(int fd);
void UnwatchSerialInput(int fd);
// Bytes were read from a serial device: input is still flowing.
void NoteSerialInput();

}  // namespace platform
