/*
 * Works out the AI pane's status line and withheld-key note from the AI store each time they are
 * read, so there is no copy here to keep up to date. The store's signals are passed on as the
 * model's own, which is what makes bindings read the values again.
 */
#include "app/prefs/ai_pane_model.h"

#include "app/messages/ai_store.h"
#include "core/prefs/ai_endpoint_status.h"

namespace brevane {

const QString AIPaneModel::kWithheldNote = QStringLiteral(
    "The saved key was entered for a different endpoint than this one, or the keyring wouldn't "
    "read it, so Brevane won't send it here. Enter the key again to use it with this endpoint, "
    "then Save.");

AIPaneModel::AIPaneModel(AIStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&m_store, &AIStore::baseURLChanged, this, &AIPaneModel::statusChanged);
    // The note depends on two store values, so a change of either has to raise the one signal.
    connect(&m_store, &AIStore::keyWithheldChanged, this, &AIPaneModel::withheldNoteVisibleChanged);
    connect(&m_store, &AIStore::apiKeyChanged, this, &AIPaneModel::withheldNoteVisibleChanged);
}

bool AIPaneModel::statusVisible() const
{
    return AIEndpointStatus::of(m_store.baseURL(), m_store.endpointRejected(), m_store.endpointHost())
        .has_value();
}

bool AIPaneModel::statusGranted() const
{
    const auto status =
        AIEndpointStatus::of(m_store.baseURL(), m_store.endpointRejected(), m_store.endpointHost());
    // Having no status counts as not granted, and the kind is looked at only once there is one.
    return status && status->kind == AIEndpointStatus::Kind::granted;
}

QString AIPaneModel::statusText() const
{
    const auto status =
        AIEndpointStatus::of(m_store.baseURL(), m_store.endpointRejected(), m_store.endpointHost());
    return status ? status->text : QString();
}

bool AIPaneModel::withheldNoteVisible() const
{
    return m_store.keyWithheld() && m_store.apiKey().isEmpty();
}

bool AIPaneModel::save()
{
    return m_store.save();
}

} // namespace brevane
