#pragma once

#include "platform/desktop/file_manager.h"

#include <QDBusConnection>
#include <QObject>

namespace brevane {

class UrlOpener;

// Shows files through org.freedesktop.FileManager1's ShowItems, which the
// common file managers serve (and the bus starts on demand). When nothing
// answers, or the answer is an error, the folders holding the files are
// opened through `opener` (which outlives this) instead, each once, so that the person still
// lands where the files are, only without the selection.
//
// Calls are asynchronous: a file manager being started never holds up the
// main thread, on which this object lives.
class FileManagerDBus final : public FileManager
{
public:
    FileManagerDBus(const QDBusConnection &bus, UrlOpener &opener);
    ~FileManagerDBus() override;
    Q_DISABLE_COPY_MOVE(FileManagerDBus)

    void showItems(const QList<QUrl> &files) override;

    // Calls answered so far (by the file manager or by the fallback).
    [[nodiscard]] int answeredForTesting() const { return m_answered; }

    static constexpr char kService[] = "org.freedesktop.FileManager1";
    static constexpr char kPath[] = "/org/freedesktop/FileManager1";
    static constexpr char kInterface[] = "org.freedesktop.FileManager1";

private:
    QDBusConnection m_bus;
    UrlOpener &m_opener;
    // Parent of the calls' watchers, so that none answers after this is gone.
    QObject m_calls;
    int m_answered = 0;
};

} // namespace brevane
