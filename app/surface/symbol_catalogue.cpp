/*
 * Turns dotted symbol names, as scripts and the program's own cards send them, into Material Icons
 * ligature names, and registers the font that draws them. A lookup goes from the precise to the
 * general: the full name in one table, then its first word in a second, then one fixed glyph, so
 * it ends in a drawable name for whatever text comes in. Both tables are built on first use and
 * only read after that. The font is loaded once per process, when the first catalogue is
 * constructed, and lookups do not depend on whether that succeeded.
 */
#include "app/surface/symbol_catalogue.h"

#include <QFontDatabase>
#include <QHash>

namespace brevane {

namespace {

// Symbol name → Material Icons ligature: the names our own cards and views use,
// and those scripts commonly send (devices, files, people, weather, media,
// status). Full names first; the single words below them serve names that only
// share a first word with one of these.
const QHash<QString, QString> &table()
{
    // Built on the first call and kept for the life of the process; C++ makes the initialisation
    // of a local static thread-safe. Keys match exactly, case and dots included, and their order
    // here has no effect on a lookup. Each value must be a ligature the font file really has,
    // since an unknown one is drawn as plain letters. Removing an entry gives no error: without
    // "bell.slash.fill" the name would fall to its first word and show "notifications", and
    // without "airplane", which has no first-word entry, it would show the fallback.
    static const QHash<QString, QString> entries {
        {QStringLiteral("airplane"), QStringLiteral("flight")},
        {QStringLiteral("ant.fill"), QStringLiteral("bug_report")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("cell_tower")},
        {QStringLiteral("app.badge.fill"), QStringLiteral("apps")},
        {QStringLiteral("applewatch"), QStringLiteral("watch")},
        {QStringLiteral("archivebox.fill"), QStringLiteral("archive")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("replay")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("arrow_circle_down")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("sync")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow_upward")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("arrow_circle_up")},
        {QStringLiteral("arrow.up.left"), QStringLiteral("north_west")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("north_east")},
        {QStringLiteral("arrowshape.turn.up.left.fill"), QStringLiteral("reply")},
        {QStringLiteral("backward.end.fill"), QStringLiteral("skip_previous")},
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
        {QStringLiteral("bell.slash.fill"), QStringLiteral("notifications_off")},
        {QStringLiteral("bolt.circle.fill"), QStringLiteral("offline_bolt")},
        {QStringLiteral("bolt.fill"), QStringLiteral("bolt")},
        {QStringLiteral("bolt.heart"), QStringLiteral("monitor_heart")},
        {QStringLiteral("book.fill"), QStringLiteral("menu_book")},
        {QStringLiteral("bookmark.fill"), QStringLiteral("bookmark")},
        {QStringLiteral("bounds.size.height"), QStringLiteral("height")},
        {QStringLiteral("brain.head.profile"), QStringLiteral("psychology")},
        {QStringLiteral("briefcase.fill"), QStringLiteral("work")},
        {QStringLiteral("bubble.left.and.bubble.right.fill"), QStringLiteral("forum")},
        {QStringLiteral("building.columns.fill"), QStringLiteral("account_balance")},
        {QStringLiteral("cable.connector"), QStringLiteral("cable")},
        {QStringLiteral("camera.fill"), QStringLiteral("photo_camera")},
        {QStringLiteral("capsule.fill"), QStringLiteral("crop_16_9")},
        {QStringLiteral("car.fill"), QStringLiteral("directions_car")},
        {QStringLiteral("cart.fill"), QStringLiteral("shopping_cart")},
        {QStringLiteral("chart.bar.fill"), QStringLiteral("bar_chart")},
        {QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("trending_up")},
        {QStringLiteral("chart.pie.fill"), QStringLiteral("pie_chart")},
        {QStringLiteral("checklist"), QStringLiteral("checklist")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("check_circle")},
        {QStringLiteral("checkmark.circle.badge.questionmark"), QStringLiteral("help")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check_circle")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("verified")},
        {QStringLiteral("checkmark.shield.fill"), QStringLiteral("verified_user")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron_left")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron_right")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("unfold_more")},
        {QStringLiteral("circle.fill"), QStringLiteral("circle")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("clock.fill"), QStringLiteral("schedule")},
        {QStringLiteral("cloud.bolt.fill"), QStringLiteral("thunderstorm")},
        {QStringLiteral("cloud.bolt.rain.fill"), QStringLiteral("thunderstorm")},
        {QStringLiteral("cloud.fill"), QStringLiteral("cloud")},
        {QStringLiteral("cloud.fog.fill"), QStringLiteral("foggy")},
        {QStringLiteral("cloud.heavyrain.fill"), QStringLiteral("umbrella")},
        {QStringLiteral("cloud.rain.fill"), QStringLiteral("umbrella")},
        {QStringLiteral("cloud.snow.fill"), QStringLiteral("cloudy_snowing")},
        {QStringLiteral("cloud.sun.fill"), QStringLiteral("wb_cloudy")},
        {QStringLiteral("computermouse.fill"), QStringLiteral("mouse")},
        {QStringLiteral("cpu"), QStringLiteral("memory")},
        {QStringLiteral("creditcard.fill"), QStringLiteral("credit_card")},
        {QStringLiteral("cup.and.saucer.fill"), QStringLiteral("local_cafe")},
        {QStringLiteral("cursorarrow.rays"), QStringLiteral("ads_click")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("desktop_windows")},
        {QStringLiteral("display"), QStringLiteral("monitor")},
        {QStringLiteral("doc.fill"), QStringLiteral("description")},
        {QStringLiteral("doc.on.doc.fill"), QStringLiteral("content_copy")},
        {QStringLiteral("doc.text.fill"), QStringLiteral("article")},
        {QStringLiteral("dot.radiowaves.up.forward"), QStringLiteral("wifi_tethering")},
        {QStringLiteral("drop.fill"), QStringLiteral("water_drop")},
        {QStringLiteral("envelope.fill"), QStringLiteral("email")},
        {QStringLiteral("envelope.open.fill"), QStringLiteral("drafts")},
        {QStringLiteral("exclamationmark.bubble.fill"), QStringLiteral("feedback")},
        {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("error")},
        {QStringLiteral("exclamationmark.octagon.fill"), QStringLiteral("report")},
        {QStringLiteral("exclamationmark.shield.fill"), QStringLiteral("gpp_maybe")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("warning")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning")},
        {QStringLiteral("externaldrive"), QStringLiteral("save")},
        {QStringLiteral("externaldrive.fill"), QStringLiteral("save")},
        {QStringLiteral("eye.fill"), QStringLiteral("visibility")},
        {QStringLiteral("face.smiling"), QStringLiteral("sentiment_satisfied")},
        {QStringLiteral("figure.run"), QStringLiteral("directions_run")},
        {QStringLiteral("figure.walk"), QStringLiteral("directions_walk")},
        {QStringLiteral("figure.wave"), QStringLiteral("emoji_people")},
        {QStringLiteral("film.fill"), QStringLiteral("movie")},
        {QStringLiteral("flag.fill"), QStringLiteral("flag")},
        {QStringLiteral("flame.fill"), QStringLiteral("local_fire_department")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("create_new_folder")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("fork.knife"), QStringLiteral("restaurant")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("skip_next")},
        {QStringLiteral("forward.fill"), QStringLiteral("fast_forward")},
        {QStringLiteral("gamecontroller.fill"), QStringLiteral("sports_esports")},
        {QStringLiteral("gauge.with.dots.needle.67percent"), QStringLiteral("speed")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("settings")},
        {QStringLiteral("gift.fill"), QStringLiteral("card_giftcard")},
        {QStringLiteral("graduationcap.fill"), QStringLiteral("school")},
        {QStringLiteral("hammer.fill"), QStringLiteral("construction")},
        {QStringLiteral("hand.raised.fill"), QStringLiteral("pan_tool")},
        {QStringLiteral("hand.thumbsdown.fill"), QStringLiteral("thumb_down")},
        {QStringLiteral("hand.thumbsup.fill"), QStringLiteral("thumb_up")},
        {QStringLiteral("hand.wave.fill"), QStringLiteral("waving_hand")},
        {QStringLiteral("headphones"), QStringLiteral("headphones")},
        {QStringLiteral("heart.fill"), QStringLiteral("favorite")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass_empty")},
        {QStringLiteral("house.fill"), QStringLiteral("home")},
        {QStringLiteral("hurricane"), QStringLiteral("cyclone")},
        {QStringLiteral("icloud.and.arrow.down"), QStringLiteral("cloud_download")},
        {QStringLiteral("icloud.and.arrow.up"), QStringLiteral("cloud_upload")},
        {QStringLiteral("icloud.fill"), QStringLiteral("cloud")},
        {QStringLiteral("icloud.slash"), QStringLiteral("cloud_off")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("info")},
        {QStringLiteral("internaldrive"), QStringLiteral("storage")},
        {QStringLiteral("internaldrive.fill"), QStringLiteral("storage")},
        {QStringLiteral("ipad"), QStringLiteral("tablet")},
        {QStringLiteral("iphone"), QStringLiteral("smartphone")},
        {QStringLiteral("key.fill"), QStringLiteral("vpn_key")},
        {QStringLiteral("keyboard"), QStringLiteral("keyboard")},
        {QStringLiteral("ladybug.fill"), QStringLiteral("bug_report")},
        {QStringLiteral("lanyardcard.fill"), QStringLiteral("badge")},
        {QStringLiteral("laptopcomputer"), QStringLiteral("laptop")},
        {QStringLiteral("leaf.fill"), QStringLiteral("eco")},
        {QStringLiteral("lightbulb.fill"), QStringLiteral("lightbulb")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("filter_list")},
        {QStringLiteral("list.bullet"), QStringLiteral("format_list_bulleted")},
        {QStringLiteral("location.fill"), QStringLiteral("near_me")},
        {QStringLiteral("lock.fill"), QStringLiteral("lock")},
        {QStringLiteral("lock.open.fill"), QStringLiteral("lock_open")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("mappin"), QStringLiteral("place")},
        {QStringLiteral("memorychip"), QStringLiteral("memory")},
        {QStringLiteral("menubar.rectangle"), QStringLiteral("web_asset")},
        {QStringLiteral("message.fill"), QStringLiteral("chat_bubble")},
        {QStringLiteral("mic.circle.fill"), QStringLiteral("mic")},
        {QStringLiteral("mic.fill"), QStringLiteral("mic")},
        {QStringLiteral("mic.slash.fill"), QStringLiteral("mic_off")},
        {QStringLiteral("minus.circle.fill"), QStringLiteral("remove_circle")},
        {QStringLiteral("moon.fill"), QStringLiteral("bedtime")},
        {QStringLiteral("moon.stars.fill"), QStringLiteral("nights_stay")},
        {QStringLiteral("music.note"), QStringLiteral("music_note")},
        {QStringLiteral("music.note.list"), QStringLiteral("queue_music")},
        {QStringLiteral("network"), QStringLiteral("lan")},
        {QStringLiteral("note.text"), QStringLiteral("sticky_note_2")},
        {QStringLiteral("paintbrush.fill"), QStringLiteral("brush")},
        {QStringLiteral("paperclip"), QStringLiteral("attach_file")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("send")},
        {QStringLiteral("party.popper.fill"), QStringLiteral("celebration")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("pause_circle")},
        {QStringLiteral("pause.fill"), QStringLiteral("pause")},
        {QStringLiteral("pawprint.fill"), QStringLiteral("pets")},
        {QStringLiteral("pencil"), QStringLiteral("edit")},
        {QStringLiteral("person.2.fill"), QStringLiteral("group")},
        {QStringLiteral("person.3.fill"), QStringLiteral("groups")},
        {QStringLiteral("person.badge.key.fill"), QStringLiteral("how_to_reg")},
        {QStringLiteral("person.badge.plus"), QStringLiteral("person_add")},
        {QStringLiteral("person.circle.fill"), QStringLiteral("account_circle")},
        {QStringLiteral("person.crop.circle.badge.plus"), QStringLiteral("person_add")},
        {QStringLiteral("person.crop.circle.badge.xmark"), QStringLiteral("person_remove")},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("account_circle")},
        {QStringLiteral("person.fill"), QStringLiteral("person")},
        {QStringLiteral("phone.fill"), QStringLiteral("phone")},
        {QStringLiteral("photo.fill"), QStringLiteral("photo")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("photo_library")},
        {QStringLiteral("play.circle.fill"), QStringLiteral("play_circle")},
        {QStringLiteral("play.fill"), QStringLiteral("play_arrow")},
        {QStringLiteral("play.rectangle.fill"), QStringLiteral("smart_display")},
        {QStringLiteral("plus"), QStringLiteral("add")},
        {QStringLiteral("plus.circle"), QStringLiteral("add_circle_outline")},
        {QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("hub")},
        {QStringLiteral("power"), QStringLiteral("power_settings_new")},
        {QStringLiteral("powerplug.fill"), QStringLiteral("power")},
        {QStringLiteral("printer.fill"), QStringLiteral("print")},
        {QStringLiteral("questionmark.circle.fill"), QStringLiteral("help")},
        {QStringLiteral("radio"), QStringLiteral("radio")},
        {QStringLiteral("record.circle"), QStringLiteral("fiber_manual_record")},
        {QStringLiteral("rectangle.center.inset.filled"), QStringLiteral("picture_in_picture_alt")},
        {QStringLiteral("rectangle.stack.fill"), QStringLiteral("layers")},
        {QStringLiteral("rectangle.topthird.inset.filled"), QStringLiteral("web_asset")},
        {QStringLiteral("repeat"), QStringLiteral("repeat")},
        {QStringLiteral("sdcard.fill"), QStringLiteral("sd_card")},
        {QStringLiteral("server.rack"), QStringLiteral("dns")},
        {QStringLiteral("shield.fill"), QStringLiteral("shield")},
        {QStringLiteral("shippingbox.fill"), QStringLiteral("inventory_2")},
        {QStringLiteral("shuffle"), QStringLiteral("shuffle")},
        {QStringLiteral("snowflake"), QStringLiteral("ac_unit")},
        {QStringLiteral("sparkles"), QStringLiteral("auto_awesome")},
        {QStringLiteral("speaker.fill"), QStringLiteral("volume_mute")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("volume_off")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("volume_up")},
        {QStringLiteral("speaker.wave.3.fill"), QStringLiteral("volume_up")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("download")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("ios_share")},
        {QStringLiteral("square.grid.2x2.fill"), QStringLiteral("grid_view")},
        {QStringLiteral("star.fill"), QStringLiteral("star")},
        {QStringLiteral("stethoscope"), QStringLiteral("medical_services")},
        {QStringLiteral("stop.circle.fill"), QStringLiteral("stop_circle")},
        {QStringLiteral("stop.fill"), QStringLiteral("stop")},
        {QStringLiteral("stopwatch.fill"), QStringLiteral("timer")},
        {QStringLiteral("sun.max.fill"), QStringLiteral("wb_sunny")},
        {QStringLiteral("sunrise.fill"), QStringLiteral("wb_twilight")},
        {QStringLiteral("sunset.fill"), QStringLiteral("wb_twilight")},
        {QStringLiteral("tag.fill"), QStringLiteral("sell")},
        {QStringLiteral("terminal.fill"), QStringLiteral("terminal")},
        {QStringLiteral("thermometer"), QStringLiteral("thermostat")},
        {QStringLiteral("thermometer.high"), QStringLiteral("thermostat")},
        {QStringLiteral("thermometer.medium"), QStringLiteral("device_thermostat")},
        {QStringLiteral("timer"), QStringLiteral("timer")},
        {QStringLiteral("tornado"), QStringLiteral("tornado")},
        {QStringLiteral("trash"), QStringLiteral("delete")},
        {QStringLiteral("tray.and.arrow.down.fill"), QStringLiteral("move_to_inbox")},
        {QStringLiteral("tray.fill"), QStringLiteral("inbox")},
        {QStringLiteral("tray.full.fill"), QStringLiteral("all_inbox")},
        {QStringLiteral("trophy.fill"), QStringLiteral("emoji_events")},
        {QStringLiteral("tv.fill"), QStringLiteral("tv")},
        {QStringLiteral("umbrella.fill"), QStringLiteral("umbrella")},
        {QStringLiteral("video.fill"), QStringLiteral("videocam")},
        {QStringLiteral("video.slash.fill"), QStringLiteral("videocam_off")},
        {QStringLiteral("waveform"), QStringLiteral("graphic_eq")},
        {QStringLiteral("wave.3.right.circle.fill"), QStringLiteral("contactless")},
        {QStringLiteral("wifi.slash"), QStringLiteral("wifi_off")},
        {QStringLiteral("wind"), QStringLiteral("air")},
        {QStringLiteral("wrench.and.screwdriver.fill"), QStringLiteral("handyman")},
        {QStringLiteral("wrench.fill"), QStringLiteral("build")},
        {QStringLiteral("xmark"), QStringLiteral("close")},
        {QStringLiteral("xmark.circle"), QStringLiteral("cancel")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("cancel")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("report")},
        // The tomato is drawn, not a glyph; its entry serves places that can only show a glyph.
        {QStringLiteral("brevane.tomato"), QStringLiteral("timer")},
    };
    // Handing out a reference is sound because the hash is static and outlives each caller. It
    // also lets iterators and end markers from separate calls be compared, as they belong to the
    // same container. Several names may share a value, as "cloud.bolt.fill" and
    // "cloud.bolt.rain.fill" both give "thunderstorm", so a ligature can't be turned back into one
    // symbol name.
    return entries;
}

// First words of symbol names a script may send, for names without their own entry.
const QHash<QString, QString> &families()
{
    // Keys here must be lower case, with no dot and no surrounding spaces, because glyph() trims
    // the name, cuts it at the first dot and lowers it before looking here. A key such as "Bell"
    // or "bell.fill" would never be found by it. A word may also stand in the full-name table with
    // another value: "xmark" alone gives "close" there, while "xmark" as the first word of an
    // unlisted name gives "cancel" here.
    static const QHash<QString, QString> entries {
        {QStringLiteral("ant"), QStringLiteral("bug_report")},
        {QStringLiteral("antenna"), QStringLiteral("cell_tower")},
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
        {QStringLiteral("chart"), QStringLiteral("bar_chart")},
        {QStringLiteral("checkmark"), QStringLiteral("check_circle")},
        {QStringLiteral("clock"), QStringLiteral("schedule")},
        {QStringLiteral("cloud"), QStringLiteral("cloud")},
        {QStringLiteral("cpu"), QStringLiteral("memory")},
        {QStringLiteral("creditcard"), QStringLiteral("credit_card")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("desktop_windows")},
        {QStringLiteral("display"), QStringLiteral("monitor")},
        {QStringLiteral("doc"), QStringLiteral("description")},
        {QStringLiteral("drop"), QStringLiteral("water_drop")},
        {QStringLiteral("envelope"), QStringLiteral("email")},
        {QStringLiteral("exclamationmark"), QStringLiteral("error")},
        {QStringLiteral("externaldrive"), QStringLiteral("save")},
        {QStringLiteral("face"), QStringLiteral("sentiment_satisfied")},
        {QStringLiteral("figure"), QStringLiteral("emoji_people")},
        {QStringLiteral("film"), QStringLiteral("movie")},
        {QStringLiteral("flag"), QStringLiteral("flag")},
        {QStringLiteral("flame"), QStringLiteral("local_fire_department")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("gear"), QStringLiteral("settings")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("gift"), QStringLiteral("card_giftcard")},
        {QStringLiteral("globe"), QStringLiteral("public")},
        {QStringLiteral("hand"), QStringLiteral("pan_tool")},
        {QStringLiteral("heart"), QStringLiteral("favorite")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass_empty")},
        {QStringLiteral("house"), QStringLiteral("home")},
        {QStringLiteral("icloud"), QStringLiteral("cloud")},
        {QStringLiteral("info"), QStringLiteral("info")},
        {QStringLiteral("internaldrive"), QStringLiteral("storage")},
        {QStringLiteral("ipad"), QStringLiteral("tablet")},
        {QStringLiteral("iphone"), QStringLiteral("smartphone")},
        {QStringLiteral("key"), QStringLiteral("vpn_key")},
        {QStringLiteral("keyboard"), QStringLiteral("keyboard")},
        {QStringLiteral("ladybug"), QStringLiteral("bug_report")},
        {QStringLiteral("lightbulb"), QStringLiteral("lightbulb")},
        {QStringLiteral("link"), QStringLiteral("link")},
        {QStringLiteral("location"), QStringLiteral("near_me")},
        {QStringLiteral("lock"), QStringLiteral("lock")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("map"), QStringLiteral("map")},
        {QStringLiteral("mappin"), QStringLiteral("place")},
        {QStringLiteral("memorychip"), QStringLiteral("memory")},
        {QStringLiteral("message"), QStringLiteral("chat_bubble")},
        {QStringLiteral("mic"), QStringLiteral("mic")},
        {QStringLiteral("moon"), QStringLiteral("bedtime")},
        {QStringLiteral("music"), QStringLiteral("music_note")},
        {QStringLiteral("network"), QStringLiteral("lan")},
        {QStringLiteral("paperclip"), QStringLiteral("attach_file")},
        {QStringLiteral("paperplane"), QStringLiteral("send")},
        {QStringLiteral("pause"), QStringLiteral("pause")},
        {QStringLiteral("person"), QStringLiteral("person")},
        {QStringLiteral("phone"), QStringLiteral("phone")},
        {QStringLiteral("photo"), QStringLiteral("photo")},
        {QStringLiteral("play"), QStringLiteral("play_arrow")},
        {QStringLiteral("power"), QStringLiteral("power_settings_new")},
        {QStringLiteral("printer"), QStringLiteral("print")},
        {QStringLiteral("questionmark"), QStringLiteral("help")},
        {QStringLiteral("server"), QStringLiteral("dns")},
        {QStringLiteral("shield"), QStringLiteral("shield")},
        {QStringLiteral("shippingbox"), QStringLiteral("inventory_2")},
        {QStringLiteral("snowflake"), QStringLiteral("ac_unit")},
        {QStringLiteral("speaker"), QStringLiteral("volume_up")},
        {QStringLiteral("star"), QStringLiteral("star")},
        {QStringLiteral("stop"), QStringLiteral("stop")},
        {QStringLiteral("sun"), QStringLiteral("wb_sunny")},
        {QStringLiteral("tag"), QStringLiteral("sell")},
        {QStringLiteral("terminal"), QStringLiteral("terminal")},
        {QStringLiteral("thermometer"), QStringLiteral("thermostat")},
        {QStringLiteral("trash"), QStringLiteral("delete")},
        {QStringLiteral("tray"), QStringLiteral("inbox")},
        {QStringLiteral("trophy"), QStringLiteral("emoji_events")},
        {QStringLiteral("tv"), QStringLiteral("tv")},
        {QStringLiteral("umbrella"), QStringLiteral("umbrella")},
        {QStringLiteral("video"), QStringLiteral("videocam")},
        {QStringLiteral("wifi"), QStringLiteral("wifi")},
        {QStringLiteral("wind"), QStringLiteral("air")},
        {QStringLiteral("wrench"), QStringLiteral("build")},
        {QStringLiteral("xmark"), QStringLiteral("cancel")},
    };
    // The same static hash comes back on each call, which glyph() relies on when it calls this
    // function twice in one condition.
    return entries;
}

} // namespace

// Each catalogue stores the family name that loadFont() found, and the first one constructed pays
// for the loading. Qt's font database needs a QGuiApplication, so that must exist before the first
// catalogue is made. When the font can't be loaded the family is an empty string and construction
// still succeeds, so code that draws with it has to expect that.
SymbolCatalogue::SymbolCatalogue(QObject *parent)
    : QObject(parent)
    , m_fontFamily(loadFont())
{ }

// Finds the ligature for a symbol in three steps, each tried only when the one before it has no
// match. "bell.slash.fill" is a full name and gives "notifications_off"; "arrow.right" is not, so
// its first word "arrow" gives "arrow_forward"; "zebra.fill" matches neither table and gives
// "notifications". The result is never empty, even for an empty symbol. It is text to be drawn in
// the icon font's family: in an ordinary text font the word itself would appear.
QString SymbolCatalogue::glyph(const QString &symbol)
{
    // Kept as a reference so the large hash isn't copied, and so the search and the end check
    // below use one container.
    const auto &entries = table();
    // The name is tried as it came, without trimming or lowering. This has to come before the
    // first-word search, or the specific entries would be lost: "battery.100.bolt" would never
    // reach "battery_charging_full", and "xmark" would give "cancel" instead of "close". Searching
    // by iterator needs a single lookup and tells a missing key apart from a found value; the end
    // iterator must not be dereferenced.
    if (const auto it = entries.constFind(symbol); it != entries.constEnd()) {
        // The string returned shares its data with the entry, as Qt strings are implicitly shared,
        // so this is cheap, and a caller that changes its copy leaves the table as it was.
        return *it;
    }
    // Reduces the name to its first word: " Bell.Circle " is trimmed to "Bell.Circle", cut to
    // "Bell" and lowered to "bell". A name without a dot is kept whole, so "globe" stays "globe".
    // An empty name, or one that starts with a dot such as ".fill", leaves an empty word, which
    // has no entry. Because only this step ignores case, "BELL.SLASH.FILL" misses its full-name
    // entry and ends as the plain "notifications".
    const QString first = symbol.trimmed().section(QLatin1Char('.'), 0, 0).toLower();
    // This is also the only way to a glyph for words that have no entry of their own in the
    // full-name table, such as "calendar", "globe", "link" and "wifi". The modifiers after the
    // first dot play no part, so "sun.min" and "sun.dust" both give "wb_sunny".
    if (const auto it = families().constFind(first); it != families().constEnd()) {
        // The general glyph for the family stands in for the precise one, so a name with an
        // unlisted variant still shows a related picture.
        return *it;
    }
    // Reached for unknown first words and for empty names alike. The caller gets no sign of which
    // it was.
    return fallbackGlyph();
}

// Tells whether a symbol has an entry under its full name. It is stricter than glyph(): "calendar"
// and "bell.circle" give false here, though glyph() finds "event" and "notifications" for them
// through the first word. A false answer therefore doesn't mean that the fallback would be shown.
bool SymbolCatalogue::isKnown(const QString &symbol)
{
    // The match is exact, as in the first step of glyph(), so "Airplane" or "airplane " with a
    // trailing space counts as unknown while "airplane" is known.
    return table().contains(symbol);
}

// Lists the keys of both tables in sorted order, first words included, so the result is wider than
// the set of names isKnown() accepts: "calendar" is in this list but has no full-name entry. The
// list is built and sorted anew on each call, so a caller that needs it repeatedly does better to
// keep it.
QStringList SymbolCatalogue::knownSymbols()
{
    // keys() makes a new list, so appending and sorting below leave the shared table untouched.
    QStringList names = table().keys();
    // Nothing is filtered out here. A word that is a key in both tables, such as "cpu" or "trash",
    // is in the list twice, and a caller that needs distinct names has to allow for it.
    names += families().keys();
    // QHash gives its keys in no defined order, and that order may differ from run to run, so
    // sorting is what makes the result stable. The comparison is case-sensitive and by character
    // code, where a dot comes before digits and letters: "car" is followed by "car.fill" and then
    // "cart". Equal names end up side by side.
    names.sort();
    return names;
}

// The one place that names the glyph of last resort, so a change here reaches each lookup that
// finds nothing. The value must be a ligature of the loaded font, like the table values.
QString SymbolCatalogue::fallbackGlyph()
{
    // This is also what "bell.fill" and the first word "bell" map to, so a result of
    // "notifications" alone doesn't show that a symbol was unknown.
    return QStringLiteral("notifications");
}

// The font is read from the system's font directories and not from the program's own resources, so
// the icon-font package has to be installed for the icons to be drawn.
QString SymbolCatalogue::fontPath()
{
    // The path is absolute and fixed; no other directory is searched. If the file isn't there,
    // registration in loadFont() fails and the family stays empty.
    return QStringLiteral(
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

// Registers the icon font with Qt and returns the family name under which it can be drawn, or an
// empty string on failure. The name is read from the font itself and not written in the code, so
// it follows whatever the installed file declares.
QString SymbolCatalogue::loadFont()
{
    // The lambda runs once, on the first call, and its result is kept for the whole process. A
    // failure is kept too: if the font is installed while the program runs, a later catalogue
    // still gets the empty name until a restart. Running once also keeps the registration from
    // being repeated for each catalogue.
    static const QString family = [] {
        // The icon-font package also installs this family as WOFF and WOFF2, and of faces with one name
        // the last registered is the one drawn. Added before the system's fonts are listed, ours would
        // lose to the WOFF2, which FreeType decompresses every time the face is opened; the first text
        // laid out lists them anyway, so they are listed here, first.
        (void)QFontDatabase::families();
        // This must stay after the listing above, as the order decides which of the faces with one
        // name is drawn. The id is only needed to ask for the family names below; the font isn't
        // removed again here, so it stays registered for later text.
        const int id = QFontDatabase::addApplicationFont(fontPath());
        // Qt returns -1 when the file can't be read or isn't a usable font, while 0 is a valid id,
        // so the test has to be for a negative number and not for zero.
        if (id < 0) {
            return QString();
        }
        // Inside the lambda this name hides the families() function that returns the first-word
        // table. A font file can declare several families, which is why Qt answers with a list.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // first() must not be called on an empty list, so that case gives the same empty string as
        // a failed registration. Otherwise the first declared family is used and further ones are
        // ignored.
        return families.isEmpty() ? QString() : families.first();
    }();
    // A copy of the stored name, the same for each caller.
    return family;
}

} // namespace brevane
