#include "app/shell/status_menu.h"

#include "app/cards/settings_model.h"
#include "app/surface/symbol_catalogue.h"
#include "core/shell/status_texts.h"
#include "platform/defaults/user_defaults.h"
#include "platform/tray/status_tray.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

StatusTexts::ModeState modeState(const SettingsModel &settings)
{
    return {settings.mode(), settings.modeSource() == TriageSource::focusFilter, settings.focusLabel()};
}

} // namespace

StatusMenu::StatusMenu(
    StatusTray &tray, SettingsModel &settings, UserDefaults &defaults, Actions actions, QString version)
    : m_tray(tray)
    , m_settings(settings)
    , m_defaults(defaults)
    , m_actions(std::move(actions))
    , m_version(std::move(version))
{ }

StatusMenu::~StatusMenu() = default;

void StatusMenu::rebuild()
{
    m_item.reset();
    if (m_settings.menuBarIcon() == StatusTexts::iconHidden)
        return;
    setUp();
}

void StatusMenu::setUp()
{
    m_item = m_tray.makeItem();
    const auto line = [](const QString &title, const QString &shortcut, const std::function<void()> &run) {
        StatusMenuEntry entry;
        entry.title = title;
        entry.shortcut = shortcut;
        entry.triggered = run;
        return entry;
    };
    const auto informs = [](const QString &title) {
        StatusMenuEntry entry;
        entry.title = title;
        entry.enabled = false;
        return entry;
    };
    StatusMenuEntry separator;
    separator.separator = true;
    m_item->setMenu({
        informs(StatusTexts::focusStatusTitle(modeState(m_settings))),
        line(u"Set up a Focus…"_s, {}, m_actions.openFocusSettings),
        separator,
        line(u"Recent Notifications…"_s, u"Ctrl+R"_s, m_actions.openHistory),
        line(u"Brevane Preferences…"_s, u"Ctrl+,"_s, m_actions.openPreferences),
        line(u"Setup Guide…"_s, {}, m_actions.showOnboarding),
        line(u"Focus Settings…"_s, {}, m_actions.openFocusSettings),
        line(u"Check for Updates…"_s, {}, m_actions.checkForUpdates),
        separator,
        informs(StatusTexts::versionTitle(m_version)),
        line(u"Quit Brevane"_s, u"Ctrl+Q"_s, m_actions.quit),
    });
    m_item->setActivated(m_actions.openPreferences);
    // The image is drawn once, here: its first drawing reads the icon theme and the symbol font.
    apply(/*fresh=*/true);
}

void StatusMenu::refresh()
{
    apply(/*fresh=*/false);
}

void StatusMenu::apply(bool fresh)
{
    if (!m_item)
        return;
    const StatusTexts::ModeState state = modeState(m_settings);
    m_item->setEntryTitle(focusLine, StatusTexts::focusStatusTitle(state));
    // One way to the Focus steps at a time: "Set up a Focus…" until a Focus first drove Brevane, then
    // "Focus Settings…".
    const bool focusUsed = m_defaults.boolValue(QString::fromLatin1(kHasUsedFocusFilterKey));
    m_item->setEntryVisible(focusSetupLine, !focusUsed);
    m_item->setEntryVisible(focusSettingsLine, focusUsed);
    const auto [icon, description] = statusImage();
    // A new item without an image shows the name; an item that had one keeps it.
    if (!icon.isNull())
        m_item->setIcon(icon, description);
    else if (fresh)
        m_item->setTitle(u"Brevane"_s);
    m_item->setToolTip(StatusTexts::toolTip(state));
}

std::pair<QIcon, QString> StatusMenu::statusImage() const
{
    const StatusTexts::Image image =
        StatusTexts::image(modeState(m_settings), m_settings.focusIcons(), m_settings.menuBarIcon());
    QIcon icon = image.symbol == StatusTexts::ownIconSymbol ? applicationIcon() : drawSymbol(image.symbol);
    if (icon.isNull() && !image.fallbackSymbol.isEmpty())
        icon = drawSymbol(image.fallbackSymbol);
    return {icon, image.description};
}

QIcon StatusMenu::drawSymbol(const QString &symbol)
{
    if (!SymbolCatalogue::isKnown(symbol))
        return {};
    const QString family = SymbolCatalogue::loadFont();
    if (family.isEmpty())
        return {};
    // Trays scale icons to their panel's height; one large drawing scales down cleanly.
    constexpr int kSide = 64;
    // Thick enough to stay a visible edge once a tray scales the icon to 16 pixels.
    constexpr double kOutline = 6;
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QFont font(family);
    font.setPixelSize(kSide - 16);
    QPainterPath glyph;
    glyph.addText(0, 0, font, SymbolCatalogue::glyph(symbol));
    const QRectF bounds = glyph.boundingRect();
    glyph.translate(QRectF(pixmap.rect()).center() - bounds.center());
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is stroked opaque and made translucent afterwards, which draws the same pixels:
    // Qt strokes a translucent pen on the threads of its pool, which then linger half a minute.
    painter.strokePath(glyph, QPen(Qt::black, kOutline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(pixmap.rect(), QColor(0, 0, 0, 220));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillPath(glyph, Qt::white);
    painter.end();
    return QIcon(pixmap);
}

QIcon StatusMenu::applicationIcon()
{
    // Looked up first: an icon from a theme that lacks the name is not null, only empty.
    return QIcon::hasThemeIcon(u"brevane"_s) ? QIcon::fromTheme(u"brevane"_s) : QIcon();
}

} // namespace brevane
