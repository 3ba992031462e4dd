// The edit control's model under the transcript's load: a 127-byte append at the end,
// with a 1000-byte trim from the start whenever the text nears the limit, at several
// transcript sizes. The time per append should not grow with the size.

#include "platform/edit/edit_model.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr int kChunk = 127;
constexpr int kTrim = 1000;

void AppendAndTrim(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    CEditModel model;
    model.SetLimitText(size + kTrim);
    std::string chunk(kChunk - 2, 'x');
    chunk += "\r\n";
    while (model.GetWindowTextLength() + kChunk + kTrim <= size + kTrim)
        model.ReplaceSel(chunk);
    for (auto _ : state) {
        const int length = model.GetWindowTextLength();
        if (length + kChunk + kTrim > model.GetLimitText()) {
            model.SetRedraw(false);
            model.SetSel(0, kTrim, true);
            model.ReplaceSel("");
            model.LineScroll(model.GetLineCount(), 0);
            model.SetRedraw(true);
            model.ValidateRect();
        }
        model.SetSel(length, length, true);
        model.ReplaceSel(chunk);
        model.LineScroll(model.GetLineCount(), 0);
    }
    state.SetBytesProcessed(state.iterations() * kChunk);
}

BENCHMARK(AppendAndTrim)->Arg(2000)->Arg(20000)->Arg(60000)->Arg(600000);

}  // namespace

BENCHMARK_MAIN();
