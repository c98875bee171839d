/*
 * Builds the system's FileManager as a FileManagerDBus on the session bus; the opener is only
 * borrowed.
 */
#include "platform/desktop/file_manager.h"

#include "platform/desktop/file_manager_dbus.h"

#include <QDBusConnection>

namespace brevane {

FileManager::~FileManager() = default;

std::unique_ptr<FileManager> makeSystemFileManager(UrlOpener &opener)
{
    return std::make_unique<FileManagerDBus>(QDBusConnection::sessionBus(), opener);
}

} // namespace brevane
