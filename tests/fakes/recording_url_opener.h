#pragma once

#include "platform/desktop/url_opener.h"

#include <QList>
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

protected:
    bool openAllowed(const QUrl &url) override;

private:
    QList<QUrl> m_opened;
    bool m_result = true;
};

} // namespace brevane
