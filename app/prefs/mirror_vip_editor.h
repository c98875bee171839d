#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace brevane {

class SettingsModel;

// The working copy of the full names the notification mirror lets through
// (`SettingsModel::mirrorVIPNames`), one row per person. Typing, adding and
// removing change only the rows; save() writes the list, and only when every
// non-blank row is a whole name (a first name alone never matches).
//
// Held by the Preferences state, so unsaved rows live as long as the window;
// the Triage pane reloads them from the settings each time it shows the editor.
// Main thread only.
class MirrorVipEditor : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Preferences state owns the editor")
    Q_PROPERTY(bool anyNeedsLastName READ anyNeedsLastName NOTIFY rowsChanged FINAL)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, NeedsLastNameRole, RemoveLabelRole };

    struct Row
    {
        QUuid id;
        QString name;
    };

    explicit MirrorVipEditor(SettingsModel &settings, QObject *parent = nullptr);
    ~MirrorVipEditor() override;
    Q_DISABLE_COPY_MOVE(MirrorVipEditor)

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<Row> &rows() const { return m_rows; }
    [[nodiscard]] bool anyNeedsLastName() const;

    // One row per stored name with fresh ids; a single blank row for none.
    Q_INVOKABLE void load();
    Q_INVOKABLE void add();
    Q_INVOKABLE void remove(const QString &id);
    Q_INVOKABLE void setName(const QString &id, const QString &name);
    // Writes the cleaned list and rebuilds the rows from it (none for an empty
    // list); false, writing nothing, while a row needs a last name.
    Q_INVOKABLE bool save();

Q_SIGNALS:
    void rowsChanged();

private:
    void reset(const QStringList &names);

    SettingsModel &m_settings;
    QList<Row> m_rows;
};

} // namespace brevane
