#pragma once
// When a view shows its next frame. A change after a quiet spell is shown at the next
// screen frame; while changes come faster than a reader can follow (an instrument
// streaming lines), frames come at a steady, slower pace, each showing all that
// arrived since the one before. Nothing is held back longer than that pace.

#include <algorithm>
#include <cstdint>

namespace platform {

class FramePace {
public:
    // The least time between frames while changes keep coming, 20 frames a second:
    // smooth to follow, and on a 60 Hz screen a frame every third screen frame.
    static constexpr int kStreamFrameMs = 50;

    // How long a change made at `nowMs` waits for its frame, when the screen shows a
    // frame every `screenFrameMs`.
    int Delay(std::int64_t nowMs, int screenFrameMs) const
    {
        if (nowMs - m_lastShownMs >= kStreamFrameMs)
            return screenFrameMs;
        return std::max<int>(screenFrameMs, static_cast<int>(m_lastShownMs + kStreamFrameMs - nowMs));
    }

    void Shown(std::int64_t nowMs) { m_lastShownMs = nowMs; }

private:
    // The clock starts at 0: before any frame, a change finds a quiet spell behind it.
    std::int64_t m_lastShownMs = -kStreamFrameMs;
};

}  // namespace platform
