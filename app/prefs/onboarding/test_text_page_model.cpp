/*
 * Decides when the live test has succeeded. A timer polls the message database, the phone can hand
 * in a sent text, and the person can ask for a sample card. Each route leaves the waiting state,
 * drops the timer, posts a card, signals the change and then runs the success callback. The row id
 * noted at the start separates new messages from old ones.
 */
#include "app/prefs/onboarding/test_text_page_model.h"

#include "app/base/permissions_model.h"
#include "core/base/graphemes.h"
#include "core/cards/typed_stream.h"
#include "platform/dispatch/scheduler.h"
#include "platform/notifications/notification_center.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

const QString kMaxRowIdSql = u"SELECT MAX(ROWID) FROM message;"_s;
const QString kOwnMessagesSql = u"SELECT m.ROWID, m.text, m.attributedBody\n"
                                "FROM message m\n"
                                "WHERE m.ROWID > ? AND m.is_from_me = 1\n"
                                "ORDER BY m.ROWID ASC LIMIT 5;"_s;

} // namespace

TestTextPageModel::TestTextPageModel(PermissionsModel &perms, Scheduler &scheduler,
    NotificationCenter *notifications, QString database, std::function<void()> succeeded, QObject *parent)
    : QObject(parent)
    , m_perms(perms)
    , m_scheduler(scheduler)
    , m_notifications(notifications)
    , m_database(std::move(database))
    , m_succeeded(std::move(succeeded))
{
    // Read before the first tick is armed, so a message sent while the page is up gets a row id
    // above it.
    m_baseline = maxRowId(m_database);
    m_shownAtMs = m_scheduler.now().toMSecsSinceEpoch();
    connect(&m_perms, &PermissionsModel::fullDiskAccessChanged, this, &TestTextPageModel::stateChanged);
    scheduleTick();
}

TestTextPageModel::~TestTextPageModel() = default;

bool TestTextPageModel::showSpinner() const
{
    return m_state == u"waiting"_s && m_perms.fullDiskAccess();
}

bool TestTextPageModel::showFallback() const
{
    // The comparison is strict and m_elapsed grows by 2 a tick: with access, 44 still hides the
    // offer and 46, the 23rd tick, shows it. Without access it shows at once.
    return m_state == u"waiting"_s && (m_elapsed > kFallbackAfter || !m_perms.fullDiskAccess());
}

std::optional<qint64> TestTextPageModel::maxRowId(const QString &database)
{
    SqliteDatabase db = SqliteDatabase::openReadOnly(database);
    SqliteStatement statement = db.prepare(kMaxRowIdSql);
    if (statement.step() != SqliteStatement::Step::row)
        return std::nullopt;
    // MAX yields one row even for an empty table, holding NULL. That becomes 0, so the first
    // message ever stored still counts as new.
    return statement.columnInt64(0).value_or(0);
}

std::optional<TestTextPageModel::Message> TestTextPageModel::ownMessagesAfter(
    const QString &database, qint64 baseline)
{
    SqliteDatabase db = SqliteDatabase::openReadOnly(database);
    SqliteStatement statement = db.prepare(kOwnMessagesSql);
    if (!statement.bindInt64(1, baseline))
        return std::nullopt;
    while (statement.step() == SqliteStatement::Step::row) {
        QString text = statement.columnText(1).value_or(QString());
        // An empty text column is tried again through attributedBody. A row where neither gives a
        // text is passed over for the next of the five.
        if (text.isEmpty()) {
            const std::optional<QByteArray> body = statement.columnBlob(2);
            if (body && !body->isEmpty())
                text = TypedStream::decodeText(*body).value_or(QString());
        }
        if (text.isEmpty())
            continue;
        return Message {statement.columnInt64(0).value_or(0), cut(text)};
    }
    return std::nullopt;
}

void TestTextPageModel::useFallback()
{
    if (m_state != u"waiting"_s)
        return;
    // Set first, so that a second call or a later phone text stops at its own check and the
    // callback runs once.
    m_state = u"fallbackUsed"_s;
    m_tick.reset();
    post(u"Brevane"_s, u"This is your notch now. The messages that matter will pin here."_s);
    Q_EMIT stateChanged();
    if (m_succeeded)
        m_succeeded();
}

void TestTextPageModel::stop()
{
    m_tick.reset();
}

void TestTextPageModel::scheduleTick()
{
    m_tick = m_scheduler.schedule(kTickInterval, [this] { tick(); });
}

void TestTextPageModel::tick()
{
    m_elapsed += static_cast<int>(kTickInterval);
    // Armed before the database is read: arrive resets m_tick, and arming after that would keep
    // the polling going.
    scheduleTick();
    if (m_perms.fullDiskAccess()) {
        if (!m_baseline) {
            // The database could not be read when the page first looked: what is there now was
            // there before the person could have texted, so it becomes the baseline, not the answer.
            m_baseline = maxRowId(m_database);
        } else if (const std::optional<Message> found = ownMessagesAfter(m_database, *m_baseline)) {
            m_baseline = found->rowId;
            arrive(found->text);
            return;
        }
    }
    Q_EMIT stateChanged();
}

void TestTextPageModel::phoneTextSent(const QString &text, qint64 dateMs)
{
    // With the page shown at 1,000,000 ms, a text dated 940,000 is accepted and one dated 939,999
    // is ignored.
    constexpr qint64 kClockSlackMs = 60 * 1000;
    if (m_state != u"waiting"_s || text.isEmpty() || dateMs < m_shownAtMs - kClockSlackMs)
        return;
    arrive(cut(text));
}

QString TestTextPageModel::cut(const QString &text)
{
    return Graphemes::prefix(text, kMaxTextLength);
}

void TestTextPageModel::arrive(const QString &text)
{
    m_state = u"arrived"_s;
    m_tick.reset();
    post(u"You"_s, text);
    Q_EMIT stateChanged();
    if (m_succeeded)
        m_succeeded();
}

void TestTextPageModel::post(const QString &title, const QString &message)
{
    // Without a notification center no card is posted, yet the callers still finish and the guide
    // moves on.
    if (m_notifications)
        m_notifications->post(u"BrevanePostTestCard"_s, {{u"title"_s, title}, {u"message"_s, message}});
}

} // namespace brevane
