/*
 * Loads the calendar and contacts client from a shared library at run time and calls it through
 * function pointers. open() resolves the entry points and accepts the library only when its
 * interface number matches and none is missing. The connecting and vCard methods call those
 * pointers unchecked, so they need an object that came from open(). shared() keeps one such object
 * for the process.
 */
#include "platform/eds/eds_module.h"

#include "platform/logging/logging.h"

#include <QFileInfo>
#include <QLibrary>

namespace brevane {

namespace {

constexpr auto kModuleFile = "libbrevane-eds.so";

} // namespace

QString EdsModule::defaultPath()
{
    // Resolving the link gives the real executable's folder, whatever the working directory and
    // even when started through a symbolic link.
    const QString beside = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QLatin1Char('/')
        + QLatin1String(kModuleFile);
#ifdef BREVANE_EDS_MODULE_DIR
    // Test and tool executables sit in folders of their own below the build.
    if (!QFileInfo::exists(beside))
        return QStringLiteral(BREVANE_EDS_MODULE_DIR "/") + QLatin1String(kModuleFile);
#endif
    return beside;
}

std::optional<EdsModule> EdsModule::open(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Brevane: the calendar and contacts service client is missing (%1)").arg(path);
        return std::nullopt;
    }
    // Never unloaded: the library stays open for the life of the process.
    QLibrary library(path);
    // Every symbol bound now: a module that cannot be bound fails here, not at a later call.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Brevane: the calendar and contacts service client did not load: %1")
                   .arg(library.errorString());
        return std::nullopt;
    }
    // resolve() gives null for a missing symbol; all four results are tested together below.
    const auto interface = reinterpret_cast<BrevaneEdsInterfaceFn>(library.resolve("brevane_eds_interface"));
    EdsModule module;
    module.m_connectCalendar =
        reinterpret_cast<BrevaneEdsConnectCalendarFn>(library.resolve("brevane_eds_connect_calendar"));
    module.m_connectContacts =
        reinterpret_cast<BrevaneEdsConnectContactsFn>(library.resolve("brevane_eds_connect_contacts"));
    module.m_contactFromVCard =
        reinterpret_cast<BrevaneEdsContactFromVCardFn>(library.resolve("brevane_eds_contact_from_vcard"));
    // Order matters: the null test guards the call, and the number is compared before any other
    // entry point is used. A library answering 1 is refused while kEdsModuleInterface is 2.
    if (!interface || interface() != kEdsModuleInterface || !module.m_connectCalendar
        || !module.m_connectContacts || !module.m_contactFromVCard) {
        qCWarning(lcPlatform).noquote() << QStringLiteral(
            "Brevane: the calendar and contacts service client at %1 belongs to another build")
                                               .arg(path);
        return std::nullopt;
    }
    // Only plain pointers are handed out; they stay valid because destroying the QLibrary object
    // does not unload the library.
    return module;
}

const EdsModule *EdsModule::shared()
{
    // Initialised once, even with several threads calling. A failure is kept too: a library
    // missing at the first call stays null until the process restarts.
    static const std::optional<EdsModule> module = open(defaultPath());
    return module ? &*module : nullptr;
}

std::unique_ptr<CalendarStore> EdsModule::connectCalendar(Scheduler &scheduler) const
{
    // Takes ownership of the raw pointer. It is null when the service does not answer, so callers
    // must test the result.
    return std::unique_ptr<CalendarStore>(m_connectCalendar(&scheduler));
}

std::unique_ptr<ContactsStore> EdsModule::connectContacts() const
{
    return std::unique_ptr<ContactsStore>(m_connectContacts());
}

std::optional<StoreContact> EdsModule::contactFromVCard(const QByteArray &text, const QString &id) const
{
    StoreContact out;
    // On failure `out` is discarded, so a partly filled contact never reaches the caller.
    if (!m_contactFromVCard(&text, &id, &out))
        return std::nullopt;
    return out;
}

} // namespace brevane
