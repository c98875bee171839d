#include "platform/messages/messages_scripting_osascript.h"

#include "platform/process/helper_process.h"

#include <QProcess>
#include <QStringDecoder>

namespace brevane {
namespace {

// Undecodable output counts as no output at all, not as a text with replacement characters.
QString decodeUtf8OrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}

} // namespace

MessagesScriptingOsascript::MessagesScriptingOsascript(QString tool)
    : m_tool(std::move(tool))
{ }

MessagesScripting::Result MessagesScriptingOsascript::run(const QString &script)
{
    const std::unique_ptr<QProcess> process = HelperProcess::make(m_tool, {QStringLiteral("-e"), script});
    // Standard output and error are read separately; output is ignored. The
    // tool gets no input, as a desktop application has none to give it.
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    Result result;
    if (!process->waitForStarted(-1)) {
        result.kind = Result::Kind::notAvailable;
        result.launchError = process->errorString();
        return result;
    }
    process->waitForFinished(-1);
    result.kind = Result::Kind::finished;
    result.errorText = decodeUtf8OrEmpty(process->readAllStandardError()).trimmed();
    // A tool killed by a signal reports the signal's number, never 0: it did not succeed.
    result.status = process->exitCode();
    result.succeeded = process->exitStatus() == QProcess::NormalExit && result.status == 0;
    return result;
}

std::shared_ptr<MessagesScripting> makeSystemMessagesScripting()
{
    return std::make_shared<MessagesScriptingOsascript>();
}

} // namespace brevane
