#pragma once

#include "core/surface/surface_style.h"
#include "platform/defaults/user_defaults.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace brevane {

struct Screen;

// The surface style the user chose per display, remembered across launches
// and reconnections under the user-defaults key "displaySurfaceStyles" (display
// key → raw style). Only displays the user set have an entry, and entries are
// never removed; a display without one gets the default for its kind: the
// notch shape where there is a notch, quiet elsewhere.
//
// One instance, made by the application shell and shared with Preferences,
// which both observe stylesChanged; main thread only.
class DisplayPrefs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one display preferences store")
    Q_PROPERTY(QVariantMap styles READ stylesValue NOTIFY stylesChanged FINAL)

public:
    // Loads the stored styles: none when the stored value is missing, not a
    // dictionary, or holds any value that is not a string.
    explicit DisplayPrefs(UserDefaults &defaults, QObject *parent = nullptr);
    ~DisplayPrefs() override;
    Q_DISABLE_COPY_MOVE(DisplayPrefs)

    [[nodiscard]] const QMap<QString, QString> &styles() const { return m_styles; }

    // The key the screen's display is stored under.
    [[nodiscard]] static QString key(const Screen &screen);
    // The stored style when it is a raw value, else the screen's default.
    [[nodiscard]] SurfaceStyle style(const Screen &screen) const;
    // Stores the style under the screen's key and writes the whole dictionary.
    void setStyle(SurfaceStyle style, const Screen &screen);

    [[nodiscard]] QVariantMap stylesValue() const;

Q_SIGNALS:
    void stylesChanged();

private:
    UserDefaults &m_defaults;
    QMap<QString, QString> m_styles;
};

} // namespace brevane
