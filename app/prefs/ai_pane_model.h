#pragma once

#include "app/messages/ai_store.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The AI pane's finished values over the AI store, which the pane's fields edit directly: the endpoint
// status line and whether the withheld-key note shows. Made by the Preferences window; the store
// outlives it. Main thread.
class AIPaneModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Preferences window makes the AI pane's model")
    Q_PROPERTY(AIStore *store READ store CONSTANT FINAL)
    Q_PROPERTY(bool statusVisible READ statusVisible NOTIFY statusChanged FINAL)
    Q_PROPERTY(bool statusGranted READ statusGranted NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged FINAL)
    Q_PROPERTY(bool withheldNoteVisible READ withheldNoteVisible NOTIFY withheldNoteVisibleChanged FINAL)
    Q_PROPERTY(QString withheldNote READ withheldNote CONSTANT FINAL)

public:
    static const QString kWithheldNote;

    explicit AIPaneModel(AIStore &store, QObject *parent = nullptr);

    [[nodiscard]] AIStore *store() const { return &m_store; }
    [[nodiscard]] static QString withheldNote() { return kWithheldNote; }
    [[nodiscard]] bool statusVisible() const;
    [[nodiscard]] bool statusGranted() const;
    [[nodiscard]] QString statusText() const;
    // While a key is withheld and the key field is empty.
    [[nodiscard]] bool withheldNoteVisible() const;

    // The save button's action.
    Q_INVOKABLE bool save();

Q_SIGNALS:
    void statusChanged();
    void withheldNoteVisibleChanged();

private:
    AIStore &m_store;
};

} // namespace brevane
