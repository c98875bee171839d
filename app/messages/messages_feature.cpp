#include "app/messages/messages_feature.h"

#include "app/base/app_context.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/messages/ai_store.h"
#include "app/messages/reply_sender.h"
#include "platform/dispatch/serial_queue.h"

namespace brevane {

MessagesFeature::MessagesFeature(AppContext &context, CardsFeature &cards)
    : m_cards(cards)
    , m_aiStore(std::make_unique<AIStore>(context.notifications, *context.keychain))
    , m_replies(std::make_unique<ReplySender>(
          context.messages, context.makeQueue(QStringLiteral("com.brevane.reply"))))
{
    Q_ASSERT(context.messages);
    cards.model().sendReply = [replies = m_replies.get()](const QString &handle, const QString &text,
                                  const std::optional<QString> &groupChatGUID,
                                  std::optional<qint64> messageRowID, ActivityModel::ReplyFailure onFailure) {
        replies->send(handle, text, groupChatGUID, messageRowID, std::move(onFailure));
    };
}

MessagesFeature::~MessagesFeature()
{
    m_cards.model().sendReply = {};
}

} // namespace brevane
