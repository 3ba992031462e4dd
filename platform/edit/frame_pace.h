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
    // Frames a second at most while changes keep coming: smooth to follow, and a
    // stream of hundreds of lines a second costs a third of a frame per screen frame.
    static constexpr int kStreamFrameMs = 50;

    // How long a change made at `nowMs` waits for its frame, when the screen shows a
    // frame every `screenFrameMs`.
    int Delay(std::int64_t nowMs, int screenFrameMs) const
    {
        if (!m_shown || nowMs - m_lastShownMs >= kStreamFrameMs)
            return screenFrameMs;
        return std::max<int>(screenFrameMs, static_cast<int>(m_lastShownMs + kStreamFrameMs - nowMs));
    }

    void Shown(std::int64_t nowMs)
    {
        m_shown = true;
        m_lastShownMs = nowMs;
    }

private:
    bool m_shown = false;
    std::int64_t m_lastShownMs = 0;
};

}  // namespace platform
