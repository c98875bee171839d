/*
 * Runs MoveOffer on real files in temporary folders, with the questions, the launch and the quit
 * replaced by recorders. An accepted offer goes from the question through copying and launching
 * the successor to claiming the termination and quitting; the tests stop it at each stage and
 * check that the later ones did not happen. Two tests also call placements(), which lists what to
 * copy where, and place(), which carries that list out. TerminationClaim is state shared by the
 * whole process, so the rig resets it on both sides of each test.
 */
#include "app/shell/move_offer.h"
#include "app/shell/termination_claim.h"
#include "tests/fakes/fake_questions.h"
#include "tests/fakes/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// A copy of Brevane on a "removable disk" (a folder standing in for /media/...), the destination
// folder and what was launched.
struct MoveRig
{
    // Creates the source folder because QFile does not create missing parents. The destination
    // folder is left out on purpose: tests that need an earlier copy create it themselves, and the
    // others begin with nothing installed.
    MoveRig()
    {
        TerminationClaim::resetForTesting();
        QDir().mkpath(disk.filePath(u"media/ana/USB"_s));
        write(source(), "new brevane");
    }
    ~MoveRig() { TerminationClaim::resetForTesting(); }

    [[nodiscard]] QString source() const { return disk.filePath(u"media/ana/USB/brevane"_s); }
    [[nodiscard]] QString destination() const { return home.filePath(u".local/bin/brevane"_s); }
    // Opening for writing truncates, so an existing file is replaced whole. ASSERT_TRUE leaves
    // only this helper, which therefore returns void, and the calling test goes on. The files get
    // no execute permission here, so a later isExecutable() check proves that the move set it.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A missing file reads as empty, so comparing with a non-empty text also checks that the file
    // exists.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The callbacks capture this rig, so an offer must not outlive it. An empty appImage stands
    // for a program that was not started from an AppImage.
    MoveOffer make(const QString &executable, const QString &appImage = {})
    {
        return MoveOffer(
            questions, executable, appImage, destination(),
            [this](const QString &path, QString *error) {
                // Recorded before the result is decided, so a failed launch is listed too; the
                // error text is filled in only on failure.
                launched << path;
                if (!launchWorks)
                    *error = u"No such file or directory"_s;
                return launchWorks;
            },
            [this] { ++terminations; });
    }

    QTemporaryDir disk;
    QTemporaryDir home;
    // Unless a test sets another answer, the first button is chosen, which accepts the move.
    FakeQuestions questions;
    QStringList launched;
    bool launchWorks = true;
    int terminations = 0;
};

TEST(MoveOfferTest, AcceptedItReplacesTheOldCopyStartsTheNewOneAndQuitsClaimed)
{
    MoveRig rig;
    QDir().mkpath(QFileInfo(rig.destination()).absolutePath());
    MoveRig::write(rig.destination(), "old brevane");
    // An AppImage's copy comes from the file $APPIMAGE names, which the rig keeps in a temporary folder.
    MoveOffer appImage = rig.make(u"/tmp/.mount_x/usr/bin/brevane"_s, rig.source());
    EXPECT_TRUE(appImage.offerMove());
    ASSERT_EQ(rig.questions.asked.size(), 1);
    EXPECT_EQ(rig.questions.asked[0].message, u"Move Brevane to ~/.local/bin?"_s);
    EXPECT_EQ(rig.questions.asked[0].buttons, (QStringList {u"Move to ~/.local/bin"_s, u"Not Now"_s}));
    EXPECT_EQ(MoveRig::read(rig.destination()), "new brevane");
    EXPECT_TRUE(QFileInfo(rig.destination()).isExecutable());
    // Hidden files are listed as well, so a leftover temporary copy with a leading dot would fail
    // this too.
    EXPECT_EQ(QDir(QFileInfo(rig.destination()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList {u"brevane"_s})
        << "no temporary copy is left behind";
    EXPECT_EQ(rig.launched, QStringList {rig.destination()});
    EXPECT_EQ(rig.terminations, 1);
    // The claim tells the rest of the process that this quit has a successor; it is checked
    // together with its reason because the launch has to have worked first.
    EXPECT_TRUE(TerminationClaim::isClaimed());
    EXPECT_EQ(TerminationClaim::reason(), u"moved to ~/.local/bin, successor launched"_s);
}

TEST(MoveOfferTest, DeclinedOrSettledNothingHappens)
{
    MoveRig rig;
    // A program already in /usr/bin is settled: the offer returns false without asking anything.
    EXPECT_FALSE(rig.make(u"/usr/bin/brevane"_s).offerMove());
    EXPECT_TRUE(rig.questions.asked.isEmpty());
    rig.questions.answer = 1; // Not Now
    EXPECT_FALSE(rig.make(u"/tmp/.mount_x/usr/bin/brevane"_s, rig.source()).offerMove());
    rig.questions.answer = -1; // closed
    EXPECT_FALSE(rig.make(u"/run/media/ana/USB/brevane"_s).offerMove());
    // The two questions come from the two refusals, so "Not Now" and closing the question both end
    // the offer after asking, with no alert following.
    EXPECT_EQ(rig.questions.asked.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(rig.destination()));
    EXPECT_TRUE(rig.launched.isEmpty());
    EXPECT_FALSE(TerminationClaim::isClaimed());
}

TEST(MoveOfferTest, TheCommandAndTheModuleBesideTheProgramMoveWithIt)
{
    // As a build or the package lays them out: the command started the program beside it.
    MoveRig rig;
    const QString usb = rig.disk.filePath(u"media/ana/USB/"_s);
    const QString bin = QFileInfo(rig.destination()).absolutePath() + u'/';
    MoveRig::write(usb + u"brevane-app"_s, "new program");
    MoveRig::write(usb + u"libbrevane-eds.so"_s, "new module");
    // Only the program's path is passed in; the command and the module are found because they lie
    // beside it. The command takes the destination path itself, while the other two keep their
    // names in the same folder.
    const QList<MoveOffer::Placement> placements =
        MoveOffer::placements(usb + u"brevane-app"_s, {}, rig.destination());
    // The command goes last: it never starts a program that is not in place yet.
    EXPECT_EQ(placements,
        (QList<MoveOffer::Placement> {{usb + u"libbrevane-eds.so"_s, bin + u"libbrevane-eds.so"_s},
            {usb + u"brevane-app"_s, bin + u"brevane-app"_s}, {rig.source(), rig.destination()}}));

    QDir().mkpath(bin);
    MoveRig::write(rig.destination(), "old brevane");
    EXPECT_EQ(MoveOffer::place(placements), std::nullopt);
    EXPECT_EQ(MoveRig::read(rig.destination()), "new brevane") << "the command takes the destination";
    EXPECT_EQ(MoveRig::read(bin + u"brevane-app"_s), "new program");
    EXPECT_EQ(MoveRig::read(bin + u"libbrevane-eds.so"_s), "new module");
    // The command has to be able to start this file, so the execute permission matters here as
    // much as on the destination.
    EXPECT_TRUE(QFileInfo(bin + u"brevane-app"_s).isExecutable());
    // entryList() sorts by name, so the expected list is alphabetical and not in the order of the
    // placements.
    EXPECT_EQ(QDir(bin).entryList(QDir::Files | QDir::Hidden),
        (QStringList {u"brevane"_s, u"brevane-app"_s, u"libbrevane-eds.so"_s}));
}

TEST(MoveOfferTest, AFailedCopyKeepsTheOldCopyAndAFailedStartKeepsThisOneRunning)
{
    {
        SCOPED_TRACE("the source cannot be read: the installed copy stays");
        MoveRig rig;
        LogCapture log;
        QDir().mkpath(QFileInfo(rig.destination()).absolutePath());
        MoveRig::write(rig.destination(), "old brevane");
        // The AppImage path names a file that was never written, so the move is accepted but the
        // copy fails at reading.
        EXPECT_FALSE(
            rig.make(u"/tmp/.mount_x/usr/bin/brevane"_s, rig.disk.filePath(u"gone.AppImage"_s)).offerMove());
        EXPECT_EQ(MoveRig::read(rig.destination()), "old brevane");
        // The first question is the offer and the second the alert, which has a single button
        // because there is nothing left to choose.
        ASSERT_EQ(rig.questions.asked.size(), 2);
        EXPECT_EQ(rig.questions.asked[1].message, u"Couldn't move Brevane automatically"_s);
        EXPECT_EQ(rig.questions.asked[1].buttons, QStringList {u"OK"_s});
        EXPECT_EQ(log.count(u"Brevane: move to ~/.local/bin failed: could not read "_s
                      + rig.disk.filePath(u"gone.AppImage"_s) + u": No such file or directory"_s),
            1)
            << log.lines().join(u"\n"_s).toStdString();
        EXPECT_TRUE(rig.launched.isEmpty());
    }
    {
        SCOPED_TRACE("the successor cannot be started: an alert, no claim, no quit");
        MoveRig rig;
        // The copy itself succeeds here, even with no destination folder beforehand; only the
        // launch callback reports failure.
        rig.launchWorks = false;
        EXPECT_FALSE(rig.make(u"/tmp/.mount_x/usr/bin/brevane"_s, rig.source()).offerMove());
        ASSERT_EQ(rig.questions.asked.size(), 2);
        EXPECT_EQ(rig.questions.asked[1].message, u"Couldn't relaunch Brevane"_s);
        // Quitting or claiming now would leave the user with no running copy, so both wait for a
        // successful launch.
        EXPECT_EQ(rig.terminations, 0);
        EXPECT_FALSE(TerminationClaim::isClaimed());
    }
}

TEST(MoveOfferTest, TheModuleBesideTheProgramMovesWithItOrNothingIsReplaced)
{
    MoveRig rig;
    const QString module = rig.disk.filePath(u"media/ana/USB/libbrevane-eds.so"_s);
    const QString movedModule = rig.home.filePath(u".local/bin/libbrevane-eds.so"_s);
    // Asked before and after the module is written: placements() looks at what is on the disk at
    // the time of the call.
    EXPECT_EQ(MoveOffer::placements(rig.source(), {}, rig.destination()),
        (QList<MoveOffer::Placement> {{rig.source(), rig.destination()}}))
        << "a program without its module beside it moves alone";
    MoveRig::write(module, "new module");
    const QList<MoveOffer::Placement> both {{module, movedModule}, {rig.source(), rig.destination()}};
    EXPECT_EQ(MoveOffer::placements(rig.source(), {}, rig.destination()), both);
    // The module does lie beside the file named as the AppImage, and is still left out.
    EXPECT_EQ(MoveOffer::placements(u"/tmp/.mount_x/usr/bin/brevane"_s, rig.source(), rig.destination()),
        (QList<MoveOffer::Placement> {{rig.source(), rig.destination()}}))
        << "an AppImage carries its module inside";

    QDir().mkpath(QFileInfo(rig.destination()).absolutePath());
    const auto installed = [&] {
        return QDir(QFileInfo(rig.destination()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    };
    {
        SCOPED_TRACE("the module cannot be read: neither file of the earlier copy is replaced");
        MoveRig::write(rig.destination(), "old brevane");
        MoveRig::write(movedModule, "old module");
        // A folder stands in for an unreadable module: it cannot be read as a file even by root,
        // whom file permissions would not stop. The program's own source is readable, so finding
        // the old program afterwards shows that one failure holds back the whole list.
        const QList<MoveOffer::Placement> unreadable {
            {rig.disk.filePath(u"media/ana/USB"_s), movedModule}, {rig.source(), rig.destination()}};
        const std::optional<QString> error = MoveOffer::place(unreadable);
        // Stops the test here if there is no error, since the next line dereferences it.
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->startsWith(u"could not read "_s)) << error->toStdString();
        EXPECT_EQ(MoveRig::read(rig.destination()), "old brevane");
        EXPECT_EQ(MoveRig::read(movedModule), "old module");
        EXPECT_EQ(installed(), (QStringList {u"brevane"_s, u"libbrevane-eds.so"_s}))
            << "no copy is left behind";
    }
    {
        SCOPED_TRACE("both complete: both replaced, and nothing else is left");
        // The old files from the block above are still in place, so this replaces an existing pair
        // and does not just fill an empty folder.
        EXPECT_EQ(MoveOffer::place(both), std::nullopt);
        EXPECT_EQ(MoveRig::read(rig.destination()), "new brevane");
        EXPECT_EQ(MoveRig::read(movedModule), "new module");
        EXPECT_TRUE(QFileInfo(rig.destination()).isExecutable());
        EXPECT_EQ(installed(), (QStringList {u"brevane"_s, u"libbrevane-eds.so"_s}));
    }
}

} // namespace
} // namespace brevane
