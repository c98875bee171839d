#pragma once

#include "app/base/feature.h"

#include <memory>

namespace brevane {

class AIStore;
class AppContext;
class CardsFeature;
class ReplySender;

// The messages area: the AI reply settings and suggestions, and the sender of
// replies to texts, which it installs as the card model's way to reply. The
// Messages watcher joins it (at "startEngines") once it is built.
class MessagesFeature final : public Feature
{
public:
    MessagesFeature(AppContext &context, CardsFeature &cards);
    ~MessagesFeature() override;
    Q_DISABLE_COPY_MOVE(MessagesFeature)

    [[nodiscard]] AIStore &aiStore() { return *m_aiStore; }
    [[nodiscard]] ReplySender &replies() { return *m_replies; }

private:
    CardsFeature &m_cards;
    std::unique_ptr<AIStore> m_aiStore;
    std::unique_ptr<ReplySender> m_replies;
};

} // namespace brevane
