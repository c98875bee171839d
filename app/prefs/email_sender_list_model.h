#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevane {

class EmailStore;

// The Email VIPs pane's sender rows over the e-mail store's working rows; nothing is checked or written
// until the pane saves. Main thread.
class EmailSenderListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Email VIPs pane makes its sender list")

public:
    enum Role {
        AddressRole = Qt::UserRole + 1,
        RemoveLabelRole,
    };

    explicit EmailSenderListModel(EmailStore &store, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void setAddress(int row, const QString &address);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void add();

private:
    void storeChanged();

    EmailStore &m_store;
    bool m_editing = false;
};

} // namespace brevane
