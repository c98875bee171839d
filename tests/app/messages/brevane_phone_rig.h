#pragma once

#include "app/base/keychain.h"
#include "app/cards/history_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/paths/paths.h"
#include "platform/secrets/secret_store_libsecret.h"
#include "tests/fakes/accessibility_bus.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/real_run.h"
#include "tests/fakes/x11_session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <optional>
#include <utility>

namespace brevane {

// What the tests of the real application with a phone share: its settings with Mia Stone as a VIP,
// its start on the test's display, what its history and log say, and a person at its notch.

inline const QString kBrevaneBinary = QStringLiteral(BREVANE_BINARY_DIR "/brevane");

inline QString logOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every card the application's history holds, oldest first (what its own store opens over the same
// keyring).
inline QList<HistoryEntry> recordedCards()
{
    Keychain keychain {std::make_shared<LibsecretSecretStore>(QString::fromLatin1(Keychain::kService))};
    const HistoryStore history {systemScheduler(), keychain};
    if (!waitUntil([&] { return !history.keyPending(); }))
        return {};
    QList<HistoryEntry> cards = history.entries();
    std::reverse(cards.begin(), cards.end());
    return cards;
}

inline QStringList recordedTitles()
{
    QStringList titles;
    for (const HistoryEntry &card : recordedCards())
        titles.append(card.title);
    return titles;
}

// The person's settings, and Mia Stone as a VIP by her number as the person wrote it (the phone
// gives it in its own format).
[[nodiscard]] inline bool settleWithMiaAsVIP(const QVariantMap &settings)
{
    if (!UserDefaults(Paths::userDefaultsFile()).setValues(settings))
        return false;
    QDir().mkpath(Paths::configDirectory());
    QFile vips(Paths::configDirectory() + QStringLiteral("/vip_contacts.json"));
    if (!vips.open(QIODevice::WriteOnly))
        return false;
    const QJsonObject mia {{QStringLiteral("name"), QStringLiteral("Mia Stone")},
        {QStringLiteral("phone"), QStringLiteral("(555) 010-0100")}, {QStringLiteral("self"), false}};
    return vips.write(QJsonDocument(QJsonObject {{QStringLiteral("contacts"), QJsonArray {mia}}}).toJson())
        > 0;
}

// The application on the test's display, as the desktop starts it, its output kept in `log`.
inline void startApplication(QProcess &app, QProcessEnvironment environment, const QString &log)
{
    // The test draws offscreen; the application must meet the X server.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    app.setProcessEnvironment(environment);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.setStandardErrorFile(log, QIODevice::Append);
    app.start(kBrevaneBinary, {});
}

inline void killApplication(QProcess &app)
{
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished(5000);
    }
}

// The application on the test's display with a screen reader of the test's own on a private
// accessibility bus; killed when this goes.
struct ApplicationWithScreenReader
{
    BusConnection launcherBus {QDBusConnection::SessionBus, QStringLiteral("brevane-accessibility-launcher")};
    AccessibilityBus screenReader {*launcherBus};
    QProcess app;

    ApplicationWithScreenReader() = default;
    ~ApplicationWithScreenReader() { killApplication(app); }
    Q_DISABLE_COPY_MOVE(ApplicationWithScreenReader)

    // False when the screen reader's bus did not come up.
    [[nodiscard]] bool start(const RealRun &run)
    {
        if (!screenReader.start())
            return false;
        QProcessEnvironment environment = run.session.environment();
        AccessibilityBus::prepare(environment);
        startApplication(app, environment, run.log);
        return true;
    }
};

// A call the application's main thread answers after everything sent to it before.
inline bool roundTripTo(QDBusConnection &bus, const QString &appOnBus)
{
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(appOnBus, QStringLiteral("/com/brevane/FocusFilter"),
                     QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")),
            QDBus::Block, X11Session::kWaitMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// A person at the notch of the application `pid`, with the mouse and keyboard of the test's display;
// what the notch shows, as a screen reader finds it.
class NotchPerson
{
public:
    NotchPerson(RealRun &run, AccessibilityBus &screenReader, qint64 pid)
        : m_run(run)
        , m_screenReader(screenReader)
        , m_pid(pid)
    { }

    [[nodiscard]] std::optional<AccessibleControl> shown(const QString &role, const QString &name) const
    {
        for (const AccessibleControl &control :
            m_screenReader.controls(m_pid, QStringLiteral("Brevane notch"))) {
            if (control.showing && control.role == role && control.name.contains(name))
                return control;
        }
        return std::nullopt;
    }

    // Every control the notch shows, one a line: for a failure message.
    [[nodiscard]] std::string whatShows() const
    {
        QString lines;
        for (const AccessibleControl &control :
            m_screenReader.controls(m_pid, QStringLiteral("Brevane notch"))) {
            if (control.showing) {
                lines += QStringLiteral("%1 \"%2\" (%3) holding \"%4\"%5\n")
                             .arg(control.role, control.name, control.description, control.text,
                                 control.focused ? QStringLiteral(", focused") : QString());
            }
        }
        return lines.toStdString();
    }

    [[nodiscard]] bool xdotool(const QStringList &arguments)
    {
        return m_run.session.run(QStringLiteral("xdotool"), arguments).has_value();
    }

    // The pointer monitor hears raw motion, which the server makes only of relative moves, as of a
    // real mouse: next to the spot, then onto it by one pixel.
    [[nodiscard]] bool pointAt(QPoint at)
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x() - 1), QString::number(at.y())})
            && xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("1"), QStringLiteral("0")});
    }

    [[nodiscard]] std::optional<AccessibleControl> replyField() const
    {
        return shown(QStringLiteral("text"), QStringLiteral("Reply"));
    }

    // The reply field once the card showing `cardText` has grown to show it and holds still, with the
    // pointer on the card so that it stays open.
    [[nodiscard]] std::optional<AccessibleControl> openReplyField(const QString &cardText)
    {
        std::optional<AccessibleControl> card;
        if (!waitUntil([&] { return (card = shown(QStringLiteral("label"), cardText)).has_value(); },
                X11Session::kWaitMs))
            return std::nullopt;
        if (!pointAt(card->extents.center()))
            return std::nullopt;
        std::optional<AccessibleControl> field;
        QRect before;
        const bool still = waitUntil(
            [&] {
                field = replyField();
                const QRect at = field ? field->extents : QRect();
                return !at.isEmpty() && std::exchange(before, at) == at;
            },
            X11Session::kWaitMs);
        return still ? field : std::nullopt;
    }

    // Clicks the reply field until it and the notch's window have the keyboard; a field that moved
    // after the click (a card still settling on a slow machine) is clicked again where it is now, as
    // a person would.
    [[nodiscard]] bool giveReplyFieldTheKeyboard()
    {
        QRect clicked;
        return waitUntil(
            [&] {
                const std::optional<AccessibleControl> current = replyField();
                if (current && current->focused && focusedWindow() == notchWindow())
                    return true;
                if (current && current->extents != clicked) {
                    clicked = current->extents;
                    (void)(pointAt(clicked.center())
                        && xdotool({QStringLiteral("click"), QStringLiteral("1")}));
                }
                return false;
            },
            X11Session::kWaitMs);
    }

    // Types `text` into the field that has the keyboard; true once the reply field holds it.
    [[nodiscard]] bool typeIntoReplyField(
        const QString &text, std::optional<AccessibleControl> *holding = nullptr)
    {
        if (!xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}))
            return false;
        std::optional<AccessibleControl> field;
        const bool typed = waitUntil(
            [&] {
                field = replyField();
                return field && field->text == text;
            },
            X11Session::kWaitMs);
        if (holding)
            *holding = field;
        return typed;
    }

private:
    QByteArray windowOutput(const QStringList &arguments)
    {
        return m_run.session.run(QStringLiteral("xdotool"), arguments)
            .value_or(QByteArray())
            .trimmed()
            .split('\n')
            .first();
    }
    QByteArray focusedWindow() { return windowOutput({QStringLiteral("getwindowfocus")}); }
    QByteArray notchWindow()
    {
        return windowOutput(
            {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Brevane notch$")});
    }

    RealRun &m_run;
    AccessibilityBus &m_screenReader;
    qint64 m_pid;
};

} // namespace brevane
