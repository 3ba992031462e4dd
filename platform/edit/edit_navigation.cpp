/*
 * Works out caret targets and text ranges from the model without changing it. Each query first
 * splits a position into a line and an offset with PlaceOf, then works on that line's text, which
 * has no break in it, and adds the line's start back to get a position. Breaks are crossed only by
 * going from one line's end to the next line's start, so CR LF counts as one step just like a lone
 * CR or LF. CaretTarget takes Left and Right from CharBefore and CharAfter, so the caret steps
 * over just what those ranges cover.
 */
#include "platform/edit/edit_navigation.h"

#include "platform/edit/text_columns.h"

#include <algorithm>

namespace platform {
namespace {

bool IsBlank(char byte)
{
    return byte == ' ' || byte == '\t';
}

// A position split into its line and the offset on that line.
struct LinePlace {
    int line;
    int start;
    std::string_view text;
    // From 0 to text.size() for a position that is not negative; text.size() means the line's end,
    // in front of its break.
    int offset;
};

LinePlace PlaceOf(const CEditModel& model, int position)
{
    LinePlace place {};
    place.line = model.LineFromChar(position);
    place.start = model.LineIndex(place.line);
    place.text = model.LineText(place.line);
    // A position between CR and LF counts as the line's end.
    place.offset = std::min(position - place.start, static_cast<int>(place.text.size()));
    return place;
}

int LineEnd(const CEditModel& model, int line)
{
    return model.LineIndex(line) + static_cast<int>(model.LineText(line).size());
}

int OnOtherLine(const CEditModel& model, const LinePlace& from, int line)
{
    const int target = std::clamp(line, 0, model.GetLineCount() - 1);
    // Screen columns are matched, not offsets, since a Tab before the caret makes the two differ.
    const int column = ColumnOf(from.text, from.offset);
    return model.LineIndex(target) + OffsetNearColumn(model.LineText(target), column);
}

int WordRight(const CEditModel& model, const LinePlace& place)
{
    // At the line's end the step goes to the start of the next line, and on the last line the
    // caret stays put.
    if (place.offset == static_cast<int>(place.text.size()))
        return place.line + 1 < model.GetLineCount() ? model.LineIndex(place.line + 1) : place.start + place.offset;
    // Skips the rest of the word, then the blanks behind it: in "ab  cd", offset 0 goes to 2 and
    // then to 4. The scan stops at the line's end at the latest.
    std::size_t at = static_cast<std::size_t>(place.offset);
    while (at < place.text.size() && !IsBlank(place.text[at]))
        ++at;
    while (at < place.text.size() && IsBlank(place.text[at]))
        ++at;
    return place.start + static_cast<int>(at);
}

int WordLeft(const CEditModel& model, const LinePlace& place)
{
    // From a line's start the step goes to the end of the line above, in front of its break.
    if (place.offset == 0)
        return place.line > 0 ? LineEnd(model, place.line - 1) : 0;
    // The reverse order of WordRight, blanks first: in "ab  cd", offset 4 goes back to 2 and then
    // to 0, the start of the word.
    std::size_t at = static_cast<std::size_t>(place.offset);
    while (at > 0 && IsBlank(place.text[at - 1]))
        --at;
    while (at > 0 && !IsBlank(place.text[at - 1]))
        --at;
    return place.start + static_cast<int>(at);
}

}  // namespace

int CaretTarget(const CEditModel& model, CaretMove move)
{
    const LinePlace place = PlaceOf(model, model.GetCaret());
    const int here = place.start + place.offset;
    switch (move) {
    case CaretMove::Left: return CharBefore(model, here).first;
    case CaretMove::Right: return CharAfter(model, here).second;
    case CaretMove::WordLeft: return WordLeft(model, place);
    case CaretMove::WordRight: return WordRight(model, place);
    case CaretMove::Up: return place.line > 0 ? OnOtherLine(model, place, place.line - 1) : here;
    case CaretMove::Down:
        return place.line + 1 < model.GetLineCount() ? OnOtherLine(model, place, place.line + 1) : here;
    case CaretMove::PageUp: return OnOtherLine(model, place, place.line - model.GetPageLines());
    case CaretMove::PageDown: return OnOtherLine(model, place, place.line + model.GetPageLines());
    case CaretMove::LineStart: return place.start;
    case CaretMove::LineEnd: return place.start + static_cast<int>(place.text.size());
    case CaretMove::TextStart: return 0;
    case CaretMove::TextEnd: return model.GetWindowTextLength();
    }
    return here;
}

TextRange WordAround(const CEditModel& model, int position)
{
    const LinePlace place = PlaceOf(model, position);
    // This has to come before the probe, where size() - 1 would wrap round on an empty line.
    if (place.text.empty())
        return {place.start, place.start};
    // At the line's end there is no byte to look at, so the last one decides: in "ab  cd",
    // position 6 probes the "d" and gives [4, 6), while position 2 probes a blank and gives [2,
    // 4).
    const std::size_t probe = std::min(static_cast<std::size_t>(place.offset), place.text.size() - 1);
    const bool blank = IsBlank(place.text[probe]);
    std::size_t first = probe;
    std::size_t last = probe + 1;
    while (first > 0 && IsBlank(place.text[first - 1]) == blank)
        --first;
    while (last < place.text.size() && IsBlank(place.text[last]) == blank)
        ++last;
    return {place.start + static_cast<int>(first), place.start + static_cast<int>(last)};
}

TextRange CharAfter(const CEditModel& model, int position)
{
    const LinePlace place = PlaceOf(model, position);
    const int here = place.start + place.offset;
    if (place.offset < static_cast<int>(place.text.size()))
        return {here, here + 1};
    // The range runs to the next line's start and so takes the whole break: in "ab", CR LF, "cd",
    // position 2 gives [2, 4).
    if (place.line + 1 < model.GetLineCount())
        return {here, model.LineIndex(place.line + 1)};
    return {here, here};
}

TextRange CharBefore(const CEditModel& model, int position)
{
    const LinePlace place = PlaceOf(model, position);
    const int here = place.start + place.offset;
    if (place.offset > 0)
        return {here - 1, here};
    // The mirror of CharAfter: with the same text, position 4 also gives [2, 4).
    if (place.line > 0)
        return {LineEnd(model, place.line - 1), here};
    return {here, here};
}

}  // namespace platform
