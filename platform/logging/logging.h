#pragma once

#include <QLoggingCategory>

// One logging category per area. The message text carries the system's own
// prefix ("Brevane reply: ...", "Brevane keychain: ..."); the category only
// lets a person filter (QT_LOGGING_RULES="brevane.mail.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcCards)
Q_DECLARE_LOGGING_CATEGORY(lcSurface)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcMessages)
Q_DECLARE_LOGGING_CATEGORY(lcMail)
Q_DECLARE_LOGGING_CATEGORY(lcApi)
Q_DECLARE_LOGGING_CATEGORY(lcCalendar)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
// How long each launch step took: off unless QT_LOGGING_RULES="brevane.launch.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
// The unified-log style categories of agent hooks and privacy messages.
Q_DECLARE_LOGGING_CATEGORY(lcAgent)
Q_DECLARE_LOGGING_CATEGORY(lcPrivacy)
