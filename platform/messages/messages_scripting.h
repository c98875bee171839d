#pragma once

#include <QString>

#include <memory>

namespace brevane {

// Runs an automation script in the messaging application: the one way a reply
// to a text leaves Brevane. On Linux no such application exists, so the
// system's layer reports it as not available and the reply's failure path
// runs. run() blocks its caller until the script ends, so it is called on a
// serial queue, never on the main thread. Thread-safe.
class MessagesScripting
{
public:
    struct Result
    {
        enum class Kind {
            notAvailable, // the scripting tool could not be started
            finished, // the tool ran and ended (successfully or not)
        };
        Kind kind = Kind::notAvailable;
        // notAvailable: why the tool could not start.
        QString launchError;
        // finished: whether it ended normally with status 0, its status (a
        // signal's number when killed) and its error output, decoded as UTF-8
        // (empty when not UTF-8), trimmed.
        bool succeeded = false;
        int status = 0;
        QString errorText;
    };

    virtual ~MessagesScripting();
    [[nodiscard]] virtual Result run(const QString &script) = 0;
};

// The system's layer: the scripting tool at /usr/bin/osascript, started with
// the helper environment. Linux has none, so every run is notAvailable there.
[[nodiscard]] std::shared_ptr<MessagesScripting> makeSystemMessagesScripting();

} // namespace brevane
