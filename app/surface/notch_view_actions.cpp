/*
 * Keeps one current set of card actions in step with the card model, AI store, desktop and inert
 * flag it is given. A setter returns early when the new value is the one it already holds;
 * otherwise it stores it, signals the change and calls rebuild(). The AI store's settings signals
 * lead to rebuild() as well, so the actions object is replaced as a whole and never edited here.
 */
#include "app/surface/notch_view_actions.h"

#include "app/cards/activity_model.h"
#include "app/messages/ai_store.h"
#include "app/surface/card_actions_object.h"
#include "app/surface/card_desktop.h"

namespace brevane {

NotchViewActions::NotchViewActions(QObject *parent)
    : QObject(parent)
{
    rebuild();
}

NotchViewActions::~NotchViewActions() = default;

QObject *NotchViewActions::model() const
{
    return m_model.data();
}

void NotchViewActions::setModel(QObject *model)
{
    // A wrong type casts to null, so passing one while no model is set changes nothing and signals
    // nothing.
    auto *activity = qobject_cast<ActivityModel *>(model);
    if (activity == m_model)
        return;
    m_model = activity;
    Q_EMIT modelChanged();
    rebuild();
}

QObject *NotchViewActions::aiStore() const
{
    return m_aiStore.data();
}

QObject *NotchViewActions::desktop() const
{
    return m_desktop.data();
}

void NotchViewActions::setDesktop(QObject *desktop)
{
    auto *layers = qobject_cast<CardDesktop *>(desktop);
    if (layers == m_desktop)
        return;
    m_desktop = layers;
    Q_EMIT desktopChanged();
    rebuild();
}

void NotchViewActions::setAiStore(QObject *store)
{
    auto *ai = qobject_cast<AIStore *>(store);
    if (ai == m_aiStore)
        return;
    // The old store's connections go first, or edits to a store no longer used would still trigger
    // rebuilds.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_aiStore = ai;
    if (ai) {
        // Whether a card offers suggestions follows the AI settings as they are edited.
        m_connections = {
            connect(ai, &AIStore::enabledChanged, this, &NotchViewActions::rebuild),
            connect(ai, &AIStore::baseURLChanged, this, &NotchViewActions::rebuild),
            connect(ai, &AIStore::apiKeyChanged, this, &NotchViewActions::rebuild),
            connect(ai, &AIStore::modelChanged, this, &NotchViewActions::rebuild),
            connect(ai, &AIStore::keyDestinationChanged, this, &NotchViewActions::rebuild),
            connect(ai, &AIStore::keyWithheldChanged, this, &NotchViewActions::rebuild),
        };
    }
    Q_EMIT aiStoreChanged();
    rebuild();
}

void NotchViewActions::setInert(bool inert)
{
    if (inert == m_inert)
        return;
    m_inert = inert;
    Q_EMIT inertChanged();
    rebuild();
}

void NotchViewActions::rebuild()
{
    CardActionsObject *old = m_actions;
    // The desktop is not part of the condition: the standard set is made even when it is null.
    if (!m_inert && m_model && m_aiStore)
        m_actions = CardActionsObject::standard(m_model, m_aiStore, m_desktop, this);
    else
        m_actions = CardActionsObject::inert(this);
    // m_actions already points at the new object here, so a binding that reads it again on this
    // signal does not get the one about to be deleted.
    Q_EMIT actionsChanged();
    // The card view may still hold the old object until its binding updates.
    if (old)
        old->deleteLater();
}

} // namespace brevane
