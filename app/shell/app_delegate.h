#pragma once

#include "app/base/launch_sequence.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

namespace brevane {

class ApiFeature;
class AppContext;
class CalendarFeature;
class CardsFeature;
class Feature;
class MediaFeature;
class MessagesFeature;
class PrefsFeature;
class ShellFeature;
class SurfaceFeature;

// The composition root: builds one feature per area from the application
// context, in an order where each finds the features it builds on, and runs
// their steps in the one launch order below when launching finishes. The
// features never find each other except through what is handed to them here.
// Main thread only; the context must outlive the delegate.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(AppContext &context, QObject *parent = nullptr);
    ~AppDelegate() override;
    Q_DISABLE_COPY_MOVE(AppDelegate)

    // The names of the launch steps, in the order they run.
    [[nodiscard]] static QStringList launchOrder();
    // The names of the termination steps, in the order they run.
    [[nodiscard]] static QStringList terminationOrder();

    // Brings the whole system to life, once, in the launch order.
    void applicationDidFinishLaunching();
    // Each URL in order (brevane: URLs from the desktop or a forwarding process).
    void applicationOpenURLs(const QList<QUrl> &urls);
    // The application is ending: runs the termination steps and answers the
    // exit status the process must end with (2 when nobody claimed the shutdown).
    [[nodiscard]] int applicationWillTerminate();

    // The steps the launch ran, in order.
    [[nodiscard]] const QStringList &launchTrace() const { return m_launch.trace(); }
    // The steps termination ran, in order.
    [[nodiscard]] const QStringList &terminationTrace() const { return m_termination.trace(); }
    // Steps a feature declared that the launch order lacks, and steps of the
    // order that no feature declared.
    [[nodiscard]] QStringList unknownSteps() const;
    [[nodiscard]] QStringList unclaimedSteps() const;

    [[nodiscard]] CardsFeature &cards() { return m_cards; }
    [[nodiscard]] MessagesFeature &messages() { return m_messages; }
    [[nodiscard]] MediaFeature &media() { return m_media; }
    [[nodiscard]] CalendarFeature &calendar() { return m_calendar; }
    [[nodiscard]] SurfaceFeature &surface() { return m_surface; }
    [[nodiscard]] ApiFeature &api() { return m_api; }
    [[nodiscard]] ShellFeature &shell() { return m_shell; }
    [[nodiscard]] PrefsFeature &prefs() { return *m_prefs; }

private:
    template<typename T, typename... Args>
    T &add(Args &&...args)
    {
        auto feature = std::make_unique<T>(std::forward<Args>(args)...);
        T &made = *feature;
        m_features.push_back(std::move(feature));
        return made;
    }

    // Creation order; destroyed in reverse.
    std::vector<std::unique_ptr<Feature>> m_features;
    CardsFeature &m_cards;
    // Before the messages area: at "startEngines" the local API starts before the watchers.
    ApiFeature &m_api;
    MessagesFeature &m_messages;
    MediaFeature &m_media;
    CalendarFeature &m_calendar;
    SurfaceFeature &m_surface;
    ShellFeature &m_shell;
    PrefsFeature *m_prefs = nullptr;
    LaunchSequence m_launch;
    LaunchSequence m_termination;
    bool m_launched = false;
};

} // namespace brevane
