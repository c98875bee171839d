#pragma once

#include "platform/contacts/contacts_store.h"

#include <memory>

namespace brevane {

// The desktop's own address books (Evolution Data Server): the local one and
// those it syncs from online accounts, enabled books in the service's order.
//
// Made and destroyed on the main thread; contacts() may run on a worker.
class EdsContactsStore final : public ContactsStore
{
public:
    // None when the service does not answer on the session bus.
    [[nodiscard]] static std::unique_ptr<EdsContactsStore> connect();
    ~EdsContactsStore() override;
    Q_DISABLE_COPY_MOVE(EdsContactsStore)

    [[nodiscard]] ContactsAccess access() const override;
    [[nodiscard]] Result contacts() override;

    struct Private;

private:
    explicit EdsContactsStore(std::unique_ptr<Private> d);

    std::unique_ptr<Private> d;
};

} // namespace brevane
