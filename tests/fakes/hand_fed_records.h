/*
 * Keeps the handler given to follow() and calls it straight from post(). Destroying the returned
 * stream clears that handler, so later posts do nothing.
 */
#pragma once

#include "platform/notifications/notification_records.h"

namespace brevane {

// A stream the test feeds by hand, on the calling thread.
class HandFedRecords final : public NotificationRecords
{
public:
    std::unique_ptr<NotificationStream> follow(Handler handler) override
    {
        m_handler = std::move(handler);
        return std::make_unique<Following>(m_handler);
    }
    void post(const MirroredNotification &notification)
    {
        if (m_handler)
            m_handler(notification);
    }

private:
    struct Following final : NotificationStream
    {
        explicit Following(Handler &handler)
            : handler(handler)
        { }
        ~Following() override { handler = {}; }
        // Refers to the owner's m_handler, so the owner must outlive the stream.
        Handler &handler;
    };
    Handler m_handler;
};

} // namespace brevane
