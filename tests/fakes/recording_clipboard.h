#pragma once

#include "platform/desktop/clipboard.h"

#include <QStringList>

namespace brevane {

// Keeps every text put on the clipboard instead of touching the desktop's.
class RecordingClipboard : public Clipboard
{
public:
    void setText(const QString &text) override { m_texts.append(text); }

    // Every text set, oldest first; the last one is what the clipboard holds.
    [[nodiscard]] const QStringList &texts() const { return m_texts; }

private:
    QStringList m_texts;
};

} // namespace brevane
