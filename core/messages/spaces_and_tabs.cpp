/*
 * Strips spaces and tabs from both ends by narrowing a view, so text is copied just once, for the
 * result; wholly blank text ends up empty.
 */
#include "core/messages/spaces_and_tabs.h"

namespace brevane::SpacesAndTabs {

bool contains(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmed(QStringView text)
{
    while (!text.isEmpty() && contains(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && contains(text.back()))
        text.chop(1);
    return text.toString();
}

} // namespace brevane::SpacesAndTabs
