#include "app/surface/symbol_catalogue.h"

#include <QFontDatabase>
#include <QHash>

namespace brevane {

namespace {

// Symbol name → Material Icons ligature. Full names first; the single words
// below them serve names that only share a first word with one of ours.
const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> entries {
        {QStringLiteral("airplane"), QStringLiteral("flight")},
        {QStringLiteral("app.badge.fill"), QStringLiteral("apps")},
        {QStringLiteral("archivebox.fill"), QStringLiteral("archive")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("replay")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("arrow_circle_down")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow_upward")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("arrow_circle_up")},
        {QStringLiteral("arrow.up.left"), QStringLiteral("north_west")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("north_east")},
        {QStringLiteral("arrowshape.turn.up.left.fill"), QStringLiteral("reply")},
        {QStringLiteral("backward.fill"), QStringLiteral("fast_rewind")},
        {QStringLiteral("battery.0"), QStringLiteral("battery_alert")},
        {QStringLiteral("battery.25"), QStringLiteral("battery_2_bar")},
        {QStringLiteral("battery.50"), QStringLiteral("battery_4_bar")},
        {QStringLiteral("battery.75"), QStringLiteral("battery_6_bar")},
        {QStringLiteral("battery.100"), QStringLiteral("battery_full")},
        {QStringLiteral("battery.100.bolt"), QStringLiteral("battery_charging_full")},
        {QStringLiteral("bed.double.fill"), QStringLiteral("hotel")},
        {QStringLiteral("bell.badge.fill"), QStringLiteral("notifications_active")},
        {QStringLiteral("bell.fill"), QStringLiteral("notifications")},
        {QStringLiteral("bolt.circle.fill"), QStringLiteral("offline_bolt")},
        {QStringLiteral("bolt.fill"), QStringLiteral("bolt")},
        {QStringLiteral("bolt.heart"), QStringLiteral("monitor_heart")},
        {QStringLiteral("book.fill"), QStringLiteral("menu_book")},
        {QStringLiteral("bounds.size.height"), QStringLiteral("height")},
        {QStringLiteral("brain.head.profile"), QStringLiteral("psychology")},
        {QStringLiteral("briefcase.fill"), QStringLiteral("work")},
        {QStringLiteral("bubble.left.and.bubble.right.fill"), QStringLiteral("forum")},
        {QStringLiteral("building.columns.fill"), QStringLiteral("account_balance")},
        {QStringLiteral("capsule.fill"), QStringLiteral("crop_16_9")},
        {QStringLiteral("car.fill"), QStringLiteral("directions_car")},
        {QStringLiteral("checkmark.circle.badge.questionmark"), QStringLiteral("help")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check_circle")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("verified")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron_left")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron_right")},
        {QStringLiteral("circle.fill"), QStringLiteral("circle")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("cup.and.saucer.fill"), QStringLiteral("local_cafe")},
        {QStringLiteral("cursorarrow.rays"), QStringLiteral("ads_click")},
        {QStringLiteral("doc.on.doc.fill"), QStringLiteral("content_copy")},
        {QStringLiteral("dot.radiowaves.up.forward"), QStringLiteral("wifi_tethering")},
        {QStringLiteral("envelope.fill"), QStringLiteral("email")},
        {QStringLiteral("envelope.open.fill"), QStringLiteral("drafts")},
        {QStringLiteral("exclamationmark.bubble.fill"), QStringLiteral("feedback")},
        {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("error")},
        {QStringLiteral("exclamationmark.shield.fill"), QStringLiteral("gpp_maybe")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning")},
        {QStringLiteral("eye.fill"), QStringLiteral("visibility")},
        {QStringLiteral("figure.run"), QStringLiteral("directions_run")},
        {QStringLiteral("figure.walk"), QStringLiteral("directions_walk")},
        {QStringLiteral("flag.fill"), QStringLiteral("flag")},
        {QStringLiteral("fork.knife"), QStringLiteral("restaurant")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("skip_next")},
        {QStringLiteral("forward.fill"), QStringLiteral("fast_forward")},
        {QStringLiteral("gamecontroller.fill"), QStringLiteral("sports_esports")},
        {QStringLiteral("gauge.with.dots.needle.67percent"), QStringLiteral("speed")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("settings")},
        {QStringLiteral("graduationcap.fill"), QStringLiteral("school")},
        {QStringLiteral("hammer.fill"), QStringLiteral("construction")},
        {QStringLiteral("hand.raised.fill"), QStringLiteral("pan_tool")},
        {QStringLiteral("headphones"), QStringLiteral("headphones")},
        {QStringLiteral("heart.fill"), QStringLiteral("favorite")},
        {QStringLiteral("house.fill"), QStringLiteral("home")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("info")},
        {QStringLiteral("key.fill"), QStringLiteral("vpn_key")},
        {QStringLiteral("lanyardcard.fill"), QStringLiteral("badge")},
        {QStringLiteral("laptopcomputer"), QStringLiteral("laptop")},
        {QStringLiteral("leaf.fill"), QStringLiteral("eco")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("filter_list")},
        {QStringLiteral("lock.fill"), QStringLiteral("lock")},
        {QStringLiteral("menubar.rectangle"), QStringLiteral("web_asset")},
        {QStringLiteral("message.fill"), QStringLiteral("chat_bubble")},
        {QStringLiteral("minus.circle.fill"), QStringLiteral("remove_circle")},
        {QStringLiteral("moon.fill"), QStringLiteral("bedtime")},
        {QStringLiteral("music.note"), QStringLiteral("music_note")},
        {QStringLiteral("paintbrush.fill"), QStringLiteral("brush")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("send")},
        {QStringLiteral("pause.fill"), QStringLiteral("pause")},
        {QStringLiteral("pawprint.fill"), QStringLiteral("pets")},
        {QStringLiteral("pencil"), QStringLiteral("edit")},
        {QStringLiteral("person.badge.key.fill"), QStringLiteral("how_to_reg")},
        {QStringLiteral("person.crop.circle.badge.plus"), QStringLiteral("person_add")},
        {QStringLiteral("person.crop.circle.badge.xmark"), QStringLiteral("person_remove")},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("account_circle")},
        {QStringLiteral("person.fill"), QStringLiteral("person")},
        {QStringLiteral("phone.fill"), QStringLiteral("phone")},
        {QStringLiteral("play.fill"), QStringLiteral("play_arrow")},
        {QStringLiteral("plus"), QStringLiteral("add")},
        {QStringLiteral("plus.circle"), QStringLiteral("add_circle_outline")},
        {QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("hub")},
        {QStringLiteral("powerplug.fill"), QStringLiteral("power")},
        {QStringLiteral("rectangle.center.inset.filled"), QStringLiteral("picture_in_picture_alt")},
        {QStringLiteral("rectangle.stack.fill"), QStringLiteral("layers")},
        {QStringLiteral("rectangle.topthird.inset.filled"), QStringLiteral("web_asset")},
        {QStringLiteral("sparkles"), QStringLiteral("auto_awesome")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("volume_off")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("volume_up")},
        {QStringLiteral("square.grid.2x2.fill"), QStringLiteral("grid_view")},
        {QStringLiteral("star.fill"), QStringLiteral("star")},
        {QStringLiteral("stethoscope"), QStringLiteral("medical_services")},
        {QStringLiteral("stop.fill"), QStringLiteral("stop")},
        {QStringLiteral("stopwatch.fill"), QStringLiteral("timer")},
        {QStringLiteral("terminal.fill"), QStringLiteral("terminal")},
        {QStringLiteral("thermometer.high"), QStringLiteral("thermostat")},
        {QStringLiteral("thermometer.medium"), QStringLiteral("device_thermostat")},
        {QStringLiteral("timer"), QStringLiteral("timer")},
        {QStringLiteral("trash"), QStringLiteral("delete")},
        {QStringLiteral("tray.fill"), QStringLiteral("inbox")},
        {QStringLiteral("tray.full.fill"), QStringLiteral("all_inbox")},
        {QStringLiteral("video.fill"), QStringLiteral("videocam")},
        {QStringLiteral("waveform"), QStringLiteral("graphic_eq")},
        {QStringLiteral("wave.3.right.circle.fill"), QStringLiteral("contactless")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("cancel")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("report")},
        // The tomato is drawn, not a glyph; its entry serves places that can only show a glyph.
        {QStringLiteral("brevane.tomato"), QStringLiteral("timer")},
    };
    return entries;
}

// First words of symbol names a script may send, for names without their own entry.
const QHash<QString, QString> &families()
{
    static const QHash<QString, QString> entries {
        {QStringLiteral("arrow"), QStringLiteral("arrow_forward")},
        {QStringLiteral("bell"), QStringLiteral("notifications")},
        {QStringLiteral("bolt"), QStringLiteral("bolt")},
        {QStringLiteral("book"), QStringLiteral("menu_book")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmark")},
        {QStringLiteral("bubble"), QStringLiteral("chat_bubble")},
        {QStringLiteral("calendar"), QStringLiteral("event")},
        {QStringLiteral("camera"), QStringLiteral("photo_camera")},
        {QStringLiteral("car"), QStringLiteral("directions_car")},
        {QStringLiteral("cart"), QStringLiteral("shopping_cart")},
        {QStringLiteral("checkmark"), QStringLiteral("check_circle")},
        {QStringLiteral("clock"), QStringLiteral("schedule")},
        {QStringLiteral("cloud"), QStringLiteral("cloud")},
        {QStringLiteral("doc"), QStringLiteral("description")},
        {QStringLiteral("envelope"), QStringLiteral("email")},
        {QStringLiteral("exclamationmark"), QStringLiteral("error")},
        {QStringLiteral("flag"), QStringLiteral("flag")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("gear"), QStringLiteral("settings")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("gift"), QStringLiteral("card_giftcard")},
        {QStringLiteral("globe"), QStringLiteral("public")},
        {QStringLiteral("heart"), QStringLiteral("favorite")},
        {QStringLiteral("house"), QStringLiteral("home")},
        {QStringLiteral("info"), QStringLiteral("info")},
        {QStringLiteral("key"), QStringLiteral("vpn_key")},
        {QStringLiteral("link"), QStringLiteral("link")},
        {QStringLiteral("lock"), QStringLiteral("lock")},
        {QStringLiteral("map"), QStringLiteral("map")},
        {QStringLiteral("message"), QStringLiteral("chat_bubble")},
        {QStringLiteral("mic"), QStringLiteral("mic")},
        {QStringLiteral("moon"), QStringLiteral("bedtime")},
        {QStringLiteral("music"), QStringLiteral("music_note")},
        {QStringLiteral("paperplane"), QStringLiteral("send")},
        {QStringLiteral("person"), QStringLiteral("person")},
        {QStringLiteral("phone"), QStringLiteral("phone")},
        {QStringLiteral("photo"), QStringLiteral("photo")},
        {QStringLiteral("play"), QStringLiteral("play_arrow")},
        {QStringLiteral("questionmark"), QStringLiteral("help")},
        {QStringLiteral("server"), QStringLiteral("dns")},
        {QStringLiteral("shield"), QStringLiteral("shield")},
        {QStringLiteral("star"), QStringLiteral("star")},
        {QStringLiteral("sun"), QStringLiteral("wb_sunny")},
        {QStringLiteral("tag"), QStringLiteral("sell")},
        {QStringLiteral("terminal"), QStringLiteral("terminal")},
        {QStringLiteral("trash"), QStringLiteral("delete")},
        {QStringLiteral("tray"), QStringLiteral("inbox")},
        {QStringLiteral("video"), QStringLiteral("videocam")},
        {QStringLiteral("wifi"), QStringLiteral("wifi")},
        {QStringLiteral("xmark"), QStringLiteral("cancel")},
    };
    return entries;
}

} // namespace

SymbolCatalogue::SymbolCatalogue(QObject *parent)
    : QObject(parent)
    , m_fontFamily(loadFont())
{ }

QString SymbolCatalogue::glyph(const QString &symbol)
{
    const auto &entries = table();
    if (const auto it = entries.constFind(symbol); it != entries.constEnd()) {
        return *it;
    }
    const QString first = symbol.trimmed().section(QLatin1Char('.'), 0, 0).toLower();
    if (const auto it = families().constFind(first); it != families().constEnd()) {
        return *it;
    }
    return fallbackGlyph();
}

bool SymbolCatalogue::isKnown(const QString &symbol)
{
    return table().contains(symbol);
}

QStringList SymbolCatalogue::knownSymbols()
{
    QStringList names = table().keys();
    names += families().keys();
    names.sort();
    return names;
}

QString SymbolCatalogue::fallbackGlyph()
{
    return QStringLiteral("notifications");
}

QString SymbolCatalogue::fontPath()
{
    return QStringLiteral(
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

QString SymbolCatalogue::loadFont()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(fontPath());
        if (id < 0) {
            return QString();
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

} // namespace brevane
