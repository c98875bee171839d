/*
 * Defines logging categories that start at QtInfoMsg, so their debug messages stay off until a
 * filter rule enables them. A rule for brevane.* misses the two under com.brevane.app, which need
 * their own.
 */
#include "platform/logging/logging.h"

Q_LOGGING_CATEGORY(lcCards, "brevane.cards", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSurface, "brevane.surface", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShell, "brevane.shell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMessages, "brevane.messages", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMail, "brevane.mail", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApi, "brevane.api", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCalendar, "brevane.calendar", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMedia, "brevane.media", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrefs, "brevane.prefs", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "brevane.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAgent, "com.brevane.app.agent", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrivacy, "com.brevane.app.privacy", QtInfoMsg)
