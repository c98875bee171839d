#pragma once

#include "platform/desktop/url_opener.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace brevane {

// Keeps every URL that got past the refusal rule instead of opening it, and
// answers `result` for it.
class RecordingUrlOpener : public UrlOpener
{
public:
    [[nodiscard]] const QList<QUrl> &opened() const { return m_opened; }
    void clear() { m_opened.clear(); }
    void setResult(bool result) { m_result = result; }
    // Schemes the desktop has no program for; every other one can be opened.
    void setUnopenableSchemes(QStringList schemes) { m_unopenable = std::move(schemes); }
    [[nodiscard]] bool canOpen(const QUrl &url) const override
    {
        return !m_unopenable.contains(url.scheme());
    }

protected:
    bool openAllowed(const QUrl &url) override;

private:
    QList<QUrl> m_opened;
    bool m_result = true;
    QStringList m_unopenable;
};

} // namespace brevane
