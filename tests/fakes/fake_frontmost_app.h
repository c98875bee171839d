#pragma once

#include "platform/desktop/frontmost_app.h"

#include <QHash>

namespace brevane {

// A desktop a test describes: the application in front and the application of each window.
class FakeFrontmostApp final : public FrontmostApp
{
public:
    [[nodiscard]] std::optional<QString> frontmostApplication() override
    {
        ++frontmostReads;
        return frontmost;
    }
    [[nodiscard]] std::optional<QString> applicationOfWindow(quint32 window) override
    {
        const auto found = windows.constFind(window);
        return found == windows.constEnd() ? std::nullopt : std::optional(*found);
    }

    std::optional<QString> frontmost;
    QHash<quint32, QString> windows;
    int frontmostReads = 0;
};

} // namespace brevane
