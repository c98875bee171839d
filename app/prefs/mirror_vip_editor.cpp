/*
 * Keeps an editable list of names as rows keyed by a random id, apart from the settings they came
 * from. load() fills the rows from the settings, the view changes them through ids rather than
 * positions, and save() writes the cleaned names back. Both load() and save() replace the rows
 * through reset(). Each path that alters the rows emits rowsChanged, on which anyNeedsLastName is
 * read again.
 */
#include "app/prefs/mirror_vip_editor.h"

#include "app/cards/settings_model.h"
#include "core/messages/notification_mirror_policy.h"
#include "core/prefs/triage_texts.h"

#include <algorithm>

namespace brevane {

using namespace Qt::StringLiterals;

MirrorVipEditor::MirrorVipEditor(SettingsModel &settings, QObject *parent)
    : QAbstractListModel(parent)
    , m_settings(settings)
{ }

MirrorVipEditor::~MirrorVipEditor() = default;

int MirrorVipEditor::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MirrorVipEditor::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id.toString(QUuid::WithoutBraces);
    case NameRole:
        return row.name;
    case NeedsLastNameRole:
        return TriageTexts::needsLastName(row.name);
    case RemoveLabelRole:
        return u"Remove "_s + (row.name.isEmpty() ? u"this person"_s : row.name);
    default:
        return {};
    }
}

QHash<int, QByteArray> MirrorVipEditor::roleNames() const
{
    return {{IdRole, "rowId"}, {NameRole, "name"}, {NeedsLastNameRole, "needsLastName"},
        {RemoveLabelRole, "removeLabel"}};
}

bool MirrorVipEditor::anyNeedsLastName() const
{
    return std::any_of(
        m_rows.cbegin(), m_rows.cend(), [](const Row &row) { return TriageTexts::needsLastName(row.name); });
}

void MirrorVipEditor::load()
{
    const QStringList names = m_settings.mirrorVIPNames();
    // With nothing stored, one blank row gives the view a field to type in; save() adds no such
    // row when its cleaned list is empty.
    reset(names.isEmpty() ? QStringList {QString()} : names);
}

void MirrorVipEditor::add()
{
    // The new row's index equals the old size: with 2 rows, row 2 is inserted.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append({QUuid::createUuid(), QString()});
    endInsertRows();
    Q_EMIT rowsChanged();
}

void MirrorVipEditor::remove(const QString &id)
{
    const QUuid uuid(id);
    // Going backwards keeps the indexes still to be visited right after a removal shifts the later
    // rows down.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (m_rows.at(i).id != uuid)
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_rows.removeAt(i);
        endRemoveRows();
    }
    Q_EMIT rowsChanged();
}

void MirrorVipEditor::setName(const QString &id, const QString &name)
{
    const QUuid uuid(id);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // An unchanged name emits nothing.
        if (m_rows.at(i).id != uuid || m_rows.at(i).name == name)
            continue;
        m_rows[i].name = name;
        // Only the row's data changes, so a field being typed in keeps its focus.
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
        Q_EMIT rowsChanged();
    }
}

bool MirrorVipEditor::save()
{
    if (anyNeedsLastName())
        return false;
    QStringList names;
    for (const Row &row : std::as_const(m_rows))
        names.append(row.name);
    const QStringList cleaned = NotificationMirrorPolicy::cleanedNames(names);
    // The settings write the list under "mirrorVIPNames" on every assignment.
    m_settings.setMirrorVIPNames(cleaned);
    // The rows get new ids here, so an id handed out before the save no longer matches a row.
    reset(cleaned);
    return true;
}

void MirrorVipEditor::reset(const QStringList &names)
{
    beginResetModel();
    m_rows.clear();
    for (const QString &name : names)
        m_rows.append({QUuid::createUuid(), name});
    endResetModel();
    Q_EMIT rowsChanged();
}

} // namespace brevane
