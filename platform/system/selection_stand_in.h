#pragma once
// A primary selection for tests on a platform that has none (Qt's offscreen one): while
// one lives, the layer's clipboard reads and writes the selection here, and the platform
// counts as one that has a selection. Layer code and tests only.

#include <QString>

#include <optional>

namespace platform {

class SelectionStandIn {
public:
    SelectionStandIn();
    ~SelectionStandIn();
    SelectionStandIn(const SelectionStandIn&) = delete;
    SelectionStandIn& operator=(const SelectionStandIn&) = delete;

    std::optional<QString> text;  // none: the selection holds no text
    int writes = 0;
};

}  // namespace platform
