/*
 * Checks which start locations lead to an offer to move the program, which file would be moved,
 * and what the messages say. The origin comes from the executable's path, the AppImage path and
 * the destination together, and the same Origin value then selects the offer and failure texts.
 */
#include "core/shell/move_into_place.h"

#include <gtest/gtest.h>

namespace brevane::MoveIntoPlace {
namespace {

using namespace Qt::StringLiterals;

TEST(MoveIntoPlaceTest, OnlyRemovableMediaAndAnAppImageOutOfPlaceAreOffered)
{
    const QString destination = u"/home/ana/.local/bin/brevane"_s;
    struct Case
    {
        QString executable;
        QString appImage;
        Origin origin;
    };
    // Whole path components count, so /mediaplayer is not /media, and the path is normalised
    // first, so /media/../usr/bin is /usr/bin. With an AppImage, its own path decides: the same
    // mount under /tmp is temporary when the image is in Downloads and settled when the image
    // already is the destination.
    const Case cases[] = {
        {u"/usr/bin/brevane"_s, {}, Origin::settled},
        {destination, {}, Origin::settled},
        {u"/media/ana/USB/brevane"_s, {}, Origin::removableMedia},
        {u"/run/media/ana/USB/brevane"_s, {}, Origin::removableMedia},
        {u"/mediaplayer/brevane"_s, {}, Origin::settled},
        {u"/media/../usr/bin/brevane"_s, {}, Origin::settled},
        {u"/tmp/.mount_BrevaX1/usr/bin/brevane"_s, u"/home/ana/Downloads/Brevane.AppImage"_s,
            Origin::temporaryMount},
        {u"/tmp/.mount_BrevaX1/usr/bin/brevane"_s, destination, Origin::settled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.executable.toStdString() + " / " + c.appImage.toStdString());
        EXPECT_EQ(origin(c.executable, c.appImage, destination), c.origin);
    }
    // The mounted executable goes away with the mount, so the AppImage file is the source whenever
    // there is one.
    EXPECT_EQ(source(u"/tmp/.mount_x/usr/bin/brevane"_s, u"/d/Brevane.AppImage"_s), u"/d/Brevane.AppImage"_s);
    EXPECT_EQ(source(u"/media/u/brevane"_s, {}), u"/media/u/brevane"_s);
    EXPECT_TRUE(
        offerInformative(Origin::removableMedia).startsWith(u"Brevane is running from a removable disk."_s));
    EXPECT_TRUE(offerInformative(Origin::temporaryMount)
                    .startsWith(u"Brevane is running from a temporary location."_s));
    // Copied by hand, the command needs the program beside it and the program its module; an AppImage
    // carries both.
    EXPECT_TRUE(failureInformative(Origin::removableMedia)
                    .contains(u"brevane and the two files beside it, brevane-app and libbrevane-eds.so,"_s));
    EXPECT_FALSE(failureInformative(Origin::temporaryMount).contains(u"libbrevane-eds.so"_s));
}

} // namespace
} // namespace brevane::MoveIntoPlace
