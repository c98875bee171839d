#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace brevane {

class ActivityModel;
class AIStore;
class CardActionsObject;
class CardDesktop;

// Hands a QML host the card actions its cards act through: the standard set
// over the card model and the AI store, rebuilt whenever the AI settings change
// (so a card gains or loses its suggestion action at once), or, when `inert`,
// closures that do nothing (the notch preview).
//
// Made by the notch view's (or preview's) QML on the main thread; the models
// it is given must outlive it or be cleared first.
class NotchViewActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // An ActivityModel; anything else counts as none.
    Q_PROPERTY(QObject *model READ model WRITE setModel NOTIFY modelChanged FINAL)
    // An AIStore; anything else counts as none.
    Q_PROPERTY(QObject *aiStore READ aiStore WRITE setAiStore NOTIFY aiStoreChanged FINAL)
    // A CardDesktop, which links and codes go to; anything else counts as
    // none, and they then do nothing.
    Q_PROPERTY(QObject *desktop READ desktop WRITE setDesktop NOTIFY desktopChanged FINAL)
    Q_PROPERTY(bool inert READ inert WRITE setInert NOTIFY inertChanged FINAL)
    // Never null: without both models the actions do nothing.
    Q_PROPERTY(brevane::CardActionsObject *actions READ actions NOTIFY actionsChanged FINAL)

public:
    explicit NotchViewActions(QObject *parent = nullptr);
    ~NotchViewActions() override;
    Q_DISABLE_COPY_MOVE(NotchViewActions)

    [[nodiscard]] QObject *model() const;
    void setModel(QObject *model);
    [[nodiscard]] QObject *aiStore() const;
    void setAiStore(QObject *store);
    [[nodiscard]] QObject *desktop() const;
    void setDesktop(QObject *desktop);
    [[nodiscard]] bool inert() const { return m_inert; }
    void setInert(bool inert);
    [[nodiscard]] CardActionsObject *actions() const { return m_actions; }

Q_SIGNALS:
    void modelChanged();
    void aiStoreChanged();
    void desktopChanged();
    void inertChanged();
    void actionsChanged();

private:
    void rebuild();

    QPointer<ActivityModel> m_model;
    QPointer<AIStore> m_aiStore;
    QPointer<CardDesktop> m_desktop;
    QList<QMetaObject::Connection> m_connections;
    bool m_inert = false;
    CardActionsObject *m_actions = nullptr;
};

} // namespace brevane
