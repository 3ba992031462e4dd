#pragma once
// What assistive technology hears of an edit view's changes.

#include <chrono>
#include <cstdint>
#include <string>

class CEditModel;
class QObject;

namespace platform {

// What assistive technology has been told of a view's text, caret and selection. Once
// a frame the view has it told what changed since: the text removed and inserted (a
// trim of the front and an append at the end, as the transcript grows, apart; any other
// change as the one stretch that differs), then the selection and the caret if they
// moved. So a screen reader hears a reply that arrives, or a key that is typed, once a
// frame however many bytes came. It keeps a copy of the text only while someone listens.
//
// A terminal is told less: a screen reader speaks all that is inserted into one, so
// within a second of the last text told, changes wait; then what came is told, whole when
// it is a few lines, else the newest line alone, as inserted where it stands (a stream
// is heard as a line a second, a reply that comes alone at once and whole).
class EditAnnouncer {
public:
    // Takes what the model holds now as told, telling nothing: listening starts.
    void Reset(const CEditModel& model);
    // Drops the copy: nobody listens.
    void Forget();
    // Tells what changed since the last call as events of `view`. Returns how many ms
    // later to call again for a terminal's changes that wait; 0 when none do.
    int Announce(QObject* view, const CEditModel& model, bool terminal = false);

private:
    void AnnounceText(QObject* view, const CEditModel& model, bool terminal);

    bool m_known = false;
    std::string m_text;
    std::int64_t m_start = 0;  // where the text starts, as the model's key of its first line
    std::uint64_t m_revision = 0;
    int m_caret = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    std::chrono::steady_clock::time_point m_textToldAt;  // a terminal's last text told
};

}  // namespace platform
