#include "app/surface/center_card_controller.h"

#include "app/base/drawn_shape.h"
#include "app/cards/activity_model.h"
#include "app/messages/ai_store.h"
#include "app/surface/activity_card_actions.h"
#include "app/surface/card_actions_object.h"
#include "app/surface/card_desktop.h"
#include "app/surface/click_to_type.h"
#include "core/surface/panel_metrics.h"
#include "platform/logging/logging.h"
#include "platform/overlay/overlay_windows.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QUrl>

#include <cmath>
#include <cstdlib>
#include <xcb/xcb.h>

namespace brevane {

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name), nullptr);
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

// On X11 the card joins every workspace: _NET_WM_DESKTOP 0xFFFFFFFF and the
// sticky state, written on the window before it is first mapped (what the
// window manager reads at map time). Other platforms have no workspaces.
void joinAllWorkspaces(QWindow &window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return;
    }
    xcb_connection_t *connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t above = internAtom(connection, "_NET_WM_STATE_ABOVE");
    if (desktop != XCB_ATOM_NONE) {
        const uint32_t allDesktops = 0xFFFFFFFF;
        xcb_change_property(
            connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    }
    if (state != XCB_ATOM_NONE && sticky != XCB_ATOM_NONE && above != XCB_ATOM_NONE) {
        const xcb_atom_t states[] = {sticky, above};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 2, states);
    }
    xcb_flush(connection);
}

} // namespace

CenterCardController::CenterCardController(OverlayWindows *overlay, QObject *parent)
    : QObject(parent)
    , m_overlay(overlay)
{ }

CenterCardController::~CenterCardController()
{
    m_clickToType.reset();
    m_shape.reset();
}

QRegion CenterCardController::drawnCard() const
{
    const QQuickItem *root = m_panel ? m_panel->rootObject() : nullptr;
    const auto *card = root ? root->findChild<QQuickItem *>(QStringLiteral("centerCard")) : nullptr;
    if (!card || !card->isVisible())
        return {};
    // The card's own rectangle: its shadow would show black, and its rounded
    // corners are left square (a few dark pixels beside a dark card).
    const qreal scale = m_panel->devicePixelRatio();
    const QRectF bounds = card->mapRectToScene(card->boundingRect());
    return QRegion(QRectF(bounds.topLeft() * scale, bounds.size() * scale).toAlignedRect())
        & QRect(QPoint(0, 0), m_panel->size() * scale);
}

QScreen *CenterCardController::screen() const
{
    if (screenForTesting) {
        return screenForTesting();
    }
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        return primary;
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

double CenterCardController::cardWidth() const
{
    const QScreen *main = screen();
    return PanelMetrics::panelWidth(main ? main->geometry().width() : 0.0);
}

void CenterCardController::setUp(
    ActivityModel &model, AIStore &aiStore, CardDesktop *desktop, QQmlEngine &engine)
{
    if (m_panel) {
        return;
    }
    m_model = &model;
    m_aiStore = &aiStore;
    m_desktop = desktop;

    m_panel = std::make_unique<QQuickView>(&engine, nullptr);
    m_panel->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    m_panel->setColor(Qt::transparent);
    m_panel->setResizeMode(QQuickView::SizeViewToRootObject);
    m_panel->setTitle(QStringLiteral("Brevane card"));

    m_actions = CardActionsObject::standard(&model, &aiStore, desktop, this);
    m_panel->setInitialProperties({
        {QStringLiteral("model"), QVariant::fromValue(&model)},
        {QStringLiteral("actions"), QVariant::fromValue(m_actions)},
        {QStringLiteral("cardWidth"), cardWidth()},
    });
    m_panel->setSource(QUrl(QStringLiteral("qrc:/Brevane/CenterCardPanel.qml")));
    if (m_panel->status() == QQuickView::Error) {
        for (const QQmlError &error : m_panel->errors()) {
            qCWarning(lcSurface) << "Brevane centre card:" << error.toString();
        }
    }
    if (QQuickItem *root = m_panel->rootObject()) {
        connect(root, &QQuickItem::implicitHeightChanged, this, &CenterCardController::contentHeightChanged);
    }
    // The standard set is built again for every card: AI settings changed since show with the next card.
    connect(&model, &ActivityModel::currentChanged, this, &CenterCardController::refreshActions);
    m_panel->resize(int(cardWidth()), int(kInitialHeight));
    m_panel->create();
    joinAllWorkspaces(*m_panel);
    if (m_overlay)
        m_shape = std::make_unique<DrawnShape>(*m_panel, *m_overlay, [this] { return drawnCard(); });

    // A window that refuses focus is never activated by Qt on a click: a
    // click into the reply field lifts the refusal and asks for the keyboard.
    QQuickView &panel = *m_panel;
    m_clickToType = std::make_unique<ClickToType>(
        panel,
        [&panel] {
            panel.setFlag(Qt::WindowDoesNotAcceptFocus, false);
            panel.requestActivate();
        },
        [&panel] { panel.setFlag(Qt::WindowDoesNotAcceptFocus, true); });
}

void CenterCardController::refreshActions()
{
    if (m_actions && m_model && m_aiStore) {
        m_actions->setActions(ActivityCardActions::standard(*m_model, *m_aiStore, m_desktop));
    }
}

void CenterCardController::contentHeightChanged()
{
    QQuickItem *root = m_panel ? m_panel->rootObject() : nullptr;
    if (!root) {
        return;
    }
    const double height = root->implicitHeight();
    if (std::abs(height - m_lastReportedHeight) <= kHeightTolerance) {
        return;
    }
    m_lastReportedHeight = height;
    update();
}

void CenterCardController::update()
{
    if (!m_lastVisible || !m_panel) {
        return;
    }
    QQuickItem *root = m_panel->rootObject();
    const double width = cardWidth();
    if (root && root->property("cardWidth").toDouble() != width) {
        root->setProperty("cardWidth", width);
    }
    const double contentHeight = root ? root->implicitHeight() : 0.0;
    QScreen *main = screen();
    if (!main) {
        return;
    }
    const double height = std::max(kMinimumHeight, contentHeight);
    const QRectF area = main->availableGeometry();
    const QRect card(int(std::lround(area.center().x() - width / 2)),
        int(std::lround(area.center().y() - height / 2)), int(std::lround(width)), int(std::lround(height)));
    // The card stays centred; its shadow falls in the window's room around it.
    const auto room = [root](const char *side) {
        return root ? int(std::lround(root->property(side).toDouble())) : 0;
    };
    const QRect frame =
        card.adjusted(-room("shadowSide"), -room("shadowTop"), room("shadowSide"), room("shadowBottom"));
    if (root) {
        root->setSize(frame.size());
    }
    m_panel->setGeometry(frame);
}

void CenterCardController::currentCardChanged(bool hasCard, bool showCardsInCenter)
{
    m_lastVisible = hasCard && showCardsInCenter;
    if (!m_panel) {
        return;
    }
    if (!m_lastVisible) {
        m_panel->hide();
        return;
    }
    update();
    // Refusing focus keeps the window manager from focusing the window as it
    // maps: the keyboard stays with the application in front until a click
    // into the reply field asks for it.
    m_panel->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    m_panel->show();
    m_panel->raise();
}

void CenterCardController::setHiddenFromCapture(bool hidden)
{
    m_hiddenFromCapture = hidden;
    if (!m_panel) {
        return;
    }
    // No window system here can exclude one window from capture: the state
    // cannot be read back, which counts as taken, so the window stays.
}

} // namespace brevane
