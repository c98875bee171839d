#pragma once

#include "platform/messages/messages_scripting.h"

namespace brevane {

// Runs scripts with a scripting tool given by path (`osascript -e <script>`),
// in the small helper environment, with no standard input.
class MessagesScriptingOsascript final : public MessagesScripting
{
public:
    static constexpr char kDefaultTool[] = "/usr/bin/osascript";

    explicit MessagesScriptingOsascript(QString tool = QString::fromLatin1(kDefaultTool));

    [[nodiscard]] Result run(const QString &script) override;

private:
    const QString m_tool;
};

} // namespace brevane
