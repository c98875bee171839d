#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brevane {

class LiveActivityModel;

// The finished values of the live-activity wings for LiveActivityPill.qml: the
// pill's measures and groups from the core layout, the held count text and the
// spoken label. The view only lays these out.
//
// Made by the pill's QML on the main thread; it follows the live-activity model
// (and its focus timer) it is given, which must outlive it or be cleared first.
class NotchViewPill : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A LiveActivityModel; anything else counts as none.
    Q_PROPERTY(QObject *live READ live WRITE setLive NOTIFY liveChanged FINAL)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged FINAL)
    Q_PROPERTY(double centerGap READ centerGap WRITE setCenterGap NOTIFY centerGapChanged FINAL)
    // The moment the timer's clock and the spoken label are worked out for.
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY nowChanged FINAL)

    Q_PROPERTY(double iconSize READ iconSize NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double wingWidth READ wingWidth NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double frameWidth READ frameWidth NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double shapeWidth READ shapeWidth NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double reportedWidth READ reportedWidth NOTIFY layoutChanged FINAL)
    // Each side: a list of groups, each a list of parts {"lead": bool, "kind": raw value, "width": points}.
    Q_PROPERTY(QVariantList leadingGroups READ leadingGroups NOTIFY layoutChanged FINAL)
    Q_PROPERTY(QVariantList trailingGroups READ trailingGroups NOTIFY layoutChanged FINAL)
    Q_PROPERTY(QString heldCount READ heldCount NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString timerClock READ timerClock NOTIFY textsChanged FINAL)
    // "stopwatch", "break" or "tomato": which glyph the timer's lead part shows.
    Q_PROPERTY(QString timerGlyph READ timerGlyph NOTIFY textsChanged FINAL)
    Q_PROPERTY(bool timerPaused READ timerPaused NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY textsChanged FINAL)

public:
    explicit NotchViewPill(QObject *parent = nullptr);
    ~NotchViewPill() override;
    Q_DISABLE_COPY_MOVE(NotchViewPill)

    [[nodiscard]] QObject *live() const;
    void setLive(QObject *live);
    [[nodiscard]] double height() const { return m_height; }
    void setHeight(double height);
    [[nodiscard]] double centerGap() const { return m_centerGap; }
    void setCenterGap(double gap);
    [[nodiscard]] QDateTime now() const { return m_now; }
    void setNow(const QDateTime &now);

    [[nodiscard]] double iconSize() const { return m_iconSize; }
    [[nodiscard]] double wingWidth() const { return m_wingWidth; }
    [[nodiscard]] double frameWidth() const { return m_frameWidth; }
    [[nodiscard]] double shapeWidth() const { return m_shapeWidth; }
    [[nodiscard]] double reportedWidth() const { return m_reportedWidth; }
    [[nodiscard]] QVariantList leadingGroups() const { return m_leading; }
    [[nodiscard]] QVariantList trailingGroups() const { return m_trailing; }
    [[nodiscard]] QString heldCount() const { return m_heldCount; }
    [[nodiscard]] QString timerClock() const { return m_timerClock; }
    [[nodiscard]] QString timerGlyph() const { return m_timerGlyph; }
    [[nodiscard]] bool timerPaused() const { return m_timerPaused; }
    [[nodiscard]] QString accessibilityLabel() const { return m_accessibilityLabel; }

Q_SIGNALS:
    void liveChanged();
    void heightChanged();
    void centerGapChanged();
    void nowChanged();
    void layoutChanged();
    void textsChanged();

private:
    void relayout();
    void retext();

    QPointer<LiveActivityModel> m_live;
    QList<QMetaObject::Connection> m_connections;
    double m_height = 0;
    double m_centerGap = 0;
    QDateTime m_now;

    double m_iconSize = 0;
    double m_wingWidth = 0;
    double m_frameWidth = 0;
    double m_shapeWidth = 0;
    double m_reportedWidth = 0;
    QVariantList m_leading;
    QVariantList m_trailing;
    QString m_heldCount;
    QString m_timerClock;
    QString m_timerGlyph;
    bool m_timerPaused = false;
    QString m_accessibilityLabel;
};

} // namespace brevane
