#pragma once

#include "platform/eds/eds_module_abi.h"

#include <QString>

#include <memory>
#include <optional>

namespace brevane {

// The module with the desktop calendar/contacts service's client, opened on
// first need and never closed (stores it made outlive any one caller).
class EdsModule
{
public:
    // The module that belongs to this executable: beside it, or, for the
    // executables of a build tree (tests, tools), in the build's own output
    // folder.
    [[nodiscard]] static QString defaultPath();

    // The module at `path`, opened (or found already open); none, with a log
    // line saying why, when it is missing, fails to open or comes from
    // another build.
    [[nodiscard]] static std::optional<EdsModule> open(const QString &path);
    // The module at defaultPath(), opened once for the process; null when it
    // cannot be.
    [[nodiscard]] static const EdsModule *shared();

    [[nodiscard]] std::unique_ptr<CalendarStore> connectCalendar(Scheduler &scheduler) const;
    [[nodiscard]] std::unique_ptr<ContactsStore> connectContacts() const;
    [[nodiscard]] std::optional<StoreContact> contactFromVCard(
        const QByteArray &text, const QString &id) const;

private:
    BrevaneEdsConnectCalendarFn m_connectCalendar = nullptr;
    BrevaneEdsConnectContactsFn m_connectContacts = nullptr;
    BrevaneEdsContactFromVCardFn m_contactFromVCard = nullptr;
};

} // namespace brevane
