#include "platform/system/string_table.h"

#include <map>
#include <mutex>

namespace {

struct StringTable {
    std::mutex mutex;
    std::map<UINT, CString> texts;
};

StringTable& Table()
{
    static StringTable table;
    return table;
}

}  // namespace

void RegisterStringResource(UINT id, const CString& text)
{
    std::lock_guard lock(Table().mutex);
    Table().texts[id] = text;
}

BOOL LoadStringResource(UINT id, CString& text)
{
    std::lock_guard lock(Table().mutex);
    const auto it = Table().texts.find(id);
    text = it != Table().texts.end() ? it->second : CString();
    return it != Table().texts.end() ? TRUE : FALSE;
}
