#pragma once

#include "platform/desktop/url_opener.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace brevane {

// Keeps every URL that got past the refusal rule instead of opening it, and
// answers `result` for it. install() makes a new one the process-wide instance
// until the returned guard goes.
class RecordingUrlOpener : public UrlOpener
{
public:
    [[nodiscard]] const QList<QUrl> &opened() const { return m_opened; }
    void clear() { m_opened.clear(); }
    void setResult(bool result) { m_result = result; }

    // Installs a fresh recorder for the lifetime of the returned guard.
    class Installed
    {
    public:
        Installed();
        ~Installed();
        Installed(const Installed &) = delete;
        Installed &operator=(const Installed &) = delete;
        RecordingUrlOpener *operator->() const { return m_opener.get(); }
        RecordingUrlOpener &operator*() const { return *m_opener; }

    private:
        std::shared_ptr<RecordingUrlOpener> m_opener;
    };

protected:
    bool openAllowed(const QUrl &url) override;

private:
    QList<QUrl> m_opened;
    bool m_result = true;
};

} // namespace brevane
