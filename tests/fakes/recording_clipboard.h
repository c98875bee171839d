#pragma once

#include "platform/desktop/clipboard.h"

#include <QStringList>

#include <memory>

namespace brevane {

// Keeps every text put on the clipboard instead of touching the desktop's.
// install() makes a new one the process-wide instance until the returned guard
// goes.
class RecordingClipboard : public Clipboard
{
public:
    void setText(const QString &text) override { m_texts.append(text); }

    // Every text set, oldest first; the last one is what the clipboard holds.
    [[nodiscard]] const QStringList &texts() const { return m_texts; }

    class Installed
    {
    public:
        Installed();
        ~Installed();
        Installed(const Installed &) = delete;
        Installed &operator=(const Installed &) = delete;
        RecordingClipboard *operator->() const { return m_clipboard.get(); }
        RecordingClipboard &operator*() const { return *m_clipboard; }

    private:
        std::shared_ptr<RecordingClipboard> m_clipboard;
    };

private:
    QStringList m_texts;
};

} // namespace brevane
