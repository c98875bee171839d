#pragma once

#include "core/cards/triage_mode.h"
#include "core/cards/triage_mode_app_enum.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace brevane {

class NotificationCenter;

// The Focus filter: what the triage mode becomes while a Focus is on, and the Focus's name. The
// desktop (or a script) applies one through the Focus filter service on the session bus
// (platform/focus), whose perform hook runs perform() here; the shell then applies the announced
// mode and name to the settings. Because an announcement can be missed, the shell also polls
// readCurrent(), and the Focus self-check in Preferences uses it too.
struct BrevaneFocusFilter
{
    // A person-facing name and explanation of one parameter.
    struct ParameterInfo
    {
        QStringView title;
        QStringView description;
    };

    // The applied filter as readCurrent() answers it.
    struct Applied
    {
        TriageMode mode = TriageMode::everything;
        QString label;
        bool operator==(const Applied &) const = default;
    };

    static constexpr QStringView kTitle = u"Choose what Brevane lets through";
    static constexpr QStringView kDefaultLabel = u"Focus";
    static constexpr ParameterInfo kModeParameter = {
        u"Let through", u"What Brevane surfaces while this Focus is on."};
    static constexpr ParameterInfo kLabelParameter = {
        u"Focus name", u"Name this Focus so Brevane can tell your modes apart, for example Work or Sleep."};
    // How long readCurrent() waits for the service before it counts as a failed read.
    static constexpr int kReadTimeoutMs = 2000;

    TriageModeAppEnum mode = TriageModeAppEnum::everything;
    QString label = kDefaultLabel.toString();

    bool operator==(const BrevaneFocusFilter &) const = default;

    // How the filter is listed: the label, ": " and the mode's title ("Work: VIPs and codes only").
    [[nodiscard]] QString displayTitle() const;

    // Announces the filter in the process: posts "BrevaneFocusFilterChanged" on `notifications`
    // with the user info "mode" (the raw value) and "label" (as typed, untrimmed). Main thread.
    void perform(NotificationCenter &notifications) const;

    // The filter applied now, asked of the Focus filter service on the session bus (in the
    // application that is its own service, answered without leaving the process). None when no
    // filter is applied or the read fails; each distinct failure is logged once,
    // "Brevane: no applied Focus filter (" + description + ")", where no applied filter reads
    // "no filter is applied". A success forgets the last failure. A mode this version does not know
    // reads as `everything`.
    //
    // Blocks for at most kReadTimeoutMs. Callable from any thread; on the main thread, the service
    // must be registered on the session-bus connection (as the application does), since a blocking
    // call cannot be answered by an object waiting on the same thread.
    [[nodiscard]] static std::optional<Applied> readCurrent();
};

} // namespace brevane
