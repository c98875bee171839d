/*
 * Offers to install the running program at its destination and hands over to the installed copy.
 * offerMove asks the user, turns the running paths into a list of files with placements, and has
 * place put them there. Each file is first copied in full beside its target and then renamed over
 * it. This process asks to terminate only after the successor has been launched; a refusal or a
 * failure returns false and the launch goes on from where it is.
 */
#include "app/shell/move_offer.h"

#include "app/shell/termination_claim.h"
#include "core/shell/move_into_place.h"
#include "platform/dialogs/questions.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace brevane {

using namespace Qt::StringLiterals;

MoveOffer::MoveOffer(Questions &questions, QString executable, QString appImage, QString destination,
    Launch launch, std::function<void()> requestTermination)
    : m_questions(questions)
    , m_executable(std::move(executable))
    , m_appImage(std::move(appImage))
    , m_destination(std::move(destination))
    , m_launch(std::move(launch))
    , m_requestTermination(std::move(requestTermination))
{ }

QString MoveOffer::defaultDestination()
{
    return Paths::home() + u"/.local/bin/brevane"_s;
}

bool MoveOffer::offerMove()
{
    const MoveIntoPlace::Origin origin = MoveIntoPlace::origin(m_executable, m_appImage, m_destination);
    // A program that is already settled is never asked about, so the copy started from the
    // destination does not repeat the offer.
    if (origin == MoveIntoPlace::Origin::settled)
        return false;
    // The answer is a button's index: 0 accepts, and any other answer leaves everything as it is.
    if (m_questions.ask(MoveIntoPlace::offerMessage(), MoveIntoPlace::offerInformative(origin),
            MoveIntoPlace::offerButtons())
        != 0)
        return false;
    if (const std::optional<QString> error = place(placements(m_executable, m_appImage, m_destination))) {
        qCInfo(lcShell).noquote() << u"Brevane: move to ~/.local/bin failed: "_s + *error;
        (void)m_questions.ask(
            MoveIntoPlace::failureMessage(), MoveIntoPlace::failureInformative(origin), {u"OK"_s});
        return false;
    }
    qCInfo(lcShell).noquote() << u"Brevane: moved to ~/.local/bin, relaunching from the real path"_s;
    QString error;
    // The files are already in place here, so a failed start leaves the new copy installed while
    // this one keeps running.
    if (!m_launch(m_destination, &error)) {
        // Quitting now would leave nothing running: this copy stays and says so.
        qCInfo(lcShell).noquote() << u"Brevane: relaunch from ~/.local/bin failed: "_s + error;
        (void)m_questions.ask(
            MoveIntoPlace::relaunchFailureMessage(), MoveIntoPlace::relaunchFailureInformative(), {u"OK"_s});
        return false;
    }
    // The claim comes before the request, so that whatever reads the reason during termination
    // finds this one.
    TerminationClaim::claim(u"moved to ~/.local/bin, successor launched"_s);
    m_requestTermination();
    return true;
}

QList<MoveOffer::Placement> MoveOffer::placements(
    const QString &executable, const QString &appImage, const QString &destination)
{
    // The starting point is one file going to the destination, and for an AppImage it stays the
    // whole list.
    QList<Placement> files {{MoveIntoPlace::source(executable, appImage), destination}};
    if (appImage.isEmpty()) {
        const QFileInfo program(executable);
        const QString folder = program.absolutePath() + u'/';
        const QString destinationFolder = QFileInfo(destination).absolutePath() + u'/';
        // The command that finds the program beside itself takes the destination's name and the program
        // keeps its own; the command goes last, so it never starts a program that is not in place yet.
        const QString launcher = folder + QLatin1String(MoveIntoPlace::kLauncherFile);
        // For /mnt/app/prog with the launcher beside it, prog goes to prog in the destination's
        // folder and the launcher goes to the destination itself. A program that bears the
        // launcher's name keeps the single entry above, as it would otherwise be listed twice.
        if (program.fileName() != QLatin1String(MoveIntoPlace::kLauncherFile) && QFileInfo::exists(launcher))
            files = {{executable, destinationFolder + program.fileName()}, {launcher, destination}};
        const QString module = folder + QLatin1String(MoveIntoPlace::kModuleFile);
        // Prepended, because place renames in list order: with a launcher the order becomes
        // module, program, launcher.
        if (QFileInfo::exists(module))
            files.prepend({module, destinationFolder + QLatin1String(MoveIntoPlace::kModuleFile)});
    }
    return files;
}

namespace {

// A complete, flushed copy of `from` in a hidden sibling of `to`, kept until renamed.
std::optional<QString> stage(const QString &from, const QString &to, QTemporaryFile &copy)
{
    const QFileInfo target(to);
    // mkpath also succeeds when the folder already exists, so a first install and a replacement
    // take the same path.
    if (!QDir().mkpath(target.absolutePath()))
        return u"could not create "_s + target.absolutePath();
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return u"could not read "_s + from + u": "_s + source.errorString();
    // A sibling of the destination, so the rename is atomic and a failed copy leaves the old one.
    copy.setFileTemplate(target.absolutePath() + u"/.brevane-XXXXXX"_s);
    if (!copy.open())
        return u"could not create a file in "_s + target.absolutePath() + u": "_s + copy.errorString();
    while (!source.atEnd()) {
        // Reads at most 1 MiB at a time, so memory use does not grow with the file: 2.5 MiB takes
        // three reads. An empty chunk counts as a failure only when the source reports an error.
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return u"could not read "_s + from + u": "_s + source.errorString();
        if (copy.write(chunk) != chunk.size())
            return u"could not write "_s + copy.fileName() + u": "_s + copy.errorString();
    }
    // flush hands Qt's buffer to the system and fsync waits for the disk. Both come before the
    // rename, so that the final name does not come to stand for data still unwritten after a
    // crash.
    if (!copy.flush() || ::fsync(copy.handle()) != 0)
        return u"could not write "_s + copy.fileName() + u": "_s + copy.errorString();
    // A temporary file is created for its owner alone and not executable. This sets mode 0755, and
    // the rename carries it to the destination.
    if (!copy.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther))
        return u"could not make "_s + copy.fileName() + u" executable"_s;
    return std::nullopt;
}

} // namespace

std::optional<QString> MoveOffer::place(const QList<Placement> &placements)
{
    // The copies live until place returns. On an early return their destructors delete the
    // temporary files not yet renamed. Pointers are needed because a QTemporaryFile can be neither
    // copied nor moved into the vector.
    std::vector<std::unique_ptr<QTemporaryFile>> copies;
    for (const Placement &placement : placements) {
        copies.push_back(std::make_unique<QTemporaryFile>());
        if (std::optional<QString> error = stage(placement.from, placement.to, *copies.back()))
            return error;
    }
    for (qsizetype i = 0; i < placements.size(); ++i) {
        QTemporaryFile &copy = *copies[size_t(i)];
        // std::rename replaces an existing target, which QFile::rename refuses to do. If the
        // second of three renames fails, the first file stays in place and the remaining two
        // copies are deleted.
        if (std::rename(QFile::encodeName(copy.fileName()).constData(),
                QFile::encodeName(placements[i].to).constData())
            != 0)
            return u"could not replace "_s + placements[i].to + u": "_s
                + QString::fromLocal8Bit(std::strerror(errno));
        // The file now belongs to the destination, so its temporary object must no longer delete
        // it.
        copy.setAutoRemove(false);
    }
    return std::nullopt;
}

} // namespace brevane
