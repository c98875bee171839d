// Feeds arbitrary bytes through both ways other programs' notifications reach the mirror: as a record
// of the notification database (a property list, decoded by libplist) and as the body of a desktop
// Notify call (markup), each then through the mirror's rules and card text, checking what each answer
// promises. The first input byte chooses the way, so each gets the whole rest of the input.

#include "core/messages/mirrored_notification.h"
#include "core/messages/notification_mirror_policy.h"
#include "core/messages/stream_notification.h"
#include "fuzz/fuzz_check.h"
#include "platform/notifications/notification_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace brevane;

namespace {

const QStringList kVIPs {QStringLiteral("Mia Stone"), QStringLiteral("Tom"), QStringLiteral("Ada  Lovelace")};

void checkRules(const MirroredNotification &notification)
{
    FUZZ_CHECK(!notification.appID.isEmpty());
    FUZZ_CHECK(!(notification.title.isEmpty() && notification.body.isEmpty()));
    FUZZ_CHECK(!notification.subtitle || !notification.subtitle->isEmpty());
    using Kind = NotificationMirrorPolicy::Decision::Kind;
    const NotificationMirrorPolicy::Decision decision = NotificationMirrorPolicy::decide(notification, kVIPs);
    const QString app = notification.appID.toLower();
    if (NotificationMirrorPolicy::readDirectly().contains(app))
        FUZZ_CHECK(decision.kind == Kind::ignore);
    if (!NotificationMirrorPolicy::messagingApps().contains(app))
        FUZZ_CHECK(decision.kind == Kind::ignore || decision.kind == Kind::otp);
    if (decision.kind == Kind::vip) {
        FUZZ_CHECK(kVIPs.contains(decision.value));
        FUZZ_CHECK(NotificationMirrorPolicy::isFullName(decision.value));
        const NotificationMirrorPolicy::CardText text =
            NotificationMirrorPolicy::cardText(notification, decision.value);
        FUZZ_CHECK(text.message.size() <= notification.body.size());
        FUZZ_CHECK(!text.context || *text.context == notification.title);
    }
    if (decision.kind == Kind::otp)
        FUZZ_CHECK(!decision.value.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    if (data[0] & 1) {
        const std::optional<QVariant> record = NotificationRecords::decodePropertyList(rest);
        if (!record)
            return 0;
        for (const std::optional<QString> &identifier :
            {std::optional<QString>(), std::optional<QString>(QStringLiteral("com.tinyspeck.slackmacgap"))}) {
            if (const std::optional<MirroredNotification> notification =
                    NotificationRecordParser::parse(7, identifier, *record, 600000000.0)) {
                FUZZ_CHECK(notification->recordID == 7);
                checkRules(*notification);
            }
        }
        return 0;
    }

    const QString markup = QString::fromUtf8(rest);
    const QString plain = StreamNotification::plainText(markup);
    // Tags only go and entities only shrink.
    FUZZ_CHECK(plain.size() <= markup.size());
    if (!markup.contains(u'<') && !markup.contains(u'&'))
        FUZZ_CHECK(plain == markup);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    for (const QString &app : {QStringLiteral("slack"), QStringLiteral("org.gnome.Calendar")}) {
        if (const std::optional<MirroredNotification> notification =
                StreamNotification::make(3, app, {}, QStringLiteral("Mia Stone"), markup, now)) {
            FUZZ_CHECK(notification->body == plain);
            checkRules(*notification);
        }
    }
    // The whole input as the summary too, where no markup is read.
    if (const std::optional<MirroredNotification> notification =
            StreamNotification::make(4, QStringLiteral("signal"), {}, markup, {}, now))
        checkRules(*notification);
    return 0;
}
