#include "ui/string_table.h"

#include "platform/system/string_table.h"
#include "ui/resource.h"

void RegisterStringTable()
{
    static const bool registered = [] {
        RegisterStringResource(IDS_ABOUTBOX, "&About HalvexTerm...");
        return true;
    }();
    (void)registered;
}
