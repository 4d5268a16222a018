#include "Platform/UI/StatusItem.hpp"

#include "Platform/Display/Modifiers.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/DraggingDestination.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Menu.hpp"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace platform::ui {

namespace {

constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
constexpr const char* trayWidgetName = "QSystemTrayIconSys";
// The sizes trays ask for, from panel icons up to large panels.
constexpr int iconSizes[] = { 16, 22, 24, 32, 48 };
// A StatusNotifierItem host tells no place: the item stands for a square of this side.
constexpr int notifierSide = 24;

// Qt's own test, made once per process as Qt makes it: a StatusNotifierWatcher with a
// registered host on the session bus when the first tray icon is made.
bool processUsesStatusNotifier()
{
    static const bool uses = [] {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return false;
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        QDBusInterface host(watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService, bus);
        return host.isValid() && host.property("IsStatusNotifierHostRegistered").toBool();
    }();
    return uses;
}

xcb_connection_t* xConnection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t trayAtom(xcb_connection_t* connection, const QByteArray& name)
{
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()), nullptr);
    xcb_atom_t found = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// The foreground colour the XEmbed tray of `root`'s screen asks its icons to use
// (_NET_SYSTEM_TRAY_COLORS: foreground, error, warning and success, 16 bits a channel),
// when it sets one.
std::optional<QColor> trayForeground(xcb_connection_t* connection, xcb_window_t root)
{
    int screen = 0;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots), ++screen) {
        if (roots.data->root == root)
            break;
    }
    auto selection = trayAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
    auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    xcb_window_t tray = owner ? owner->owner : XCB_NONE;
    std::free(owner);
    if (tray == XCB_NONE)
        return std::nullopt;
    auto colors = trayAtom(connection, "_NET_SYSTEM_TRAY_COLORS");
    auto* property = xcb_get_property_reply(connection, xcb_get_property(connection, 0, tray, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr);
    std::optional<QColor> foreground;
    if (property && property->format == 32 && xcb_get_property_value_length(property) >= 3 * 4) {
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property));
        foreground = QColor::fromRgba64(static_cast<quint16>(std::min<std::uint32_t>(values[0], 0xffff)),
                                        static_cast<quint16>(std::min<std::uint32_t>(values[1], 0xffff)),
                                        static_cast<quint16>(std::min<std::uint32_t>(values[2], 0xffff)));
    }
    std::free(property);
    return foreground;
}

// The colour that covers most of the tray's panel `topLevel` around the icon `icon`, as
// the server shows it; none when it cannot be read (an unusual depth, nothing around
// the icon).
std::optional<QColor> panelBackground(xcb_connection_t* connection, xcb_window_t topLevel, xcb_window_t icon)
{
    auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, topLevel), nullptr);
    if (!geometry)
        return std::nullopt;
    const int width = geometry->width;
    const int height = geometry->height;
    std::free(geometry);
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > 4096 * 256)
        return std::nullopt;
    auto* translated = xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, icon, topLevel, 0, 0), nullptr);
    auto* iconGeometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, icon), nullptr);
    QRect iconRect;
    if (translated && iconGeometry)
        iconRect = QRect(translated->dst_x, translated->dst_y, iconGeometry->width, iconGeometry->height);
    std::free(translated);
    std::free(iconGeometry);
    auto* image = xcb_get_image_reply(connection,
                                      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, topLevel, 0, 0, static_cast<std::uint16_t>(width),
                                                    static_cast<std::uint16_t>(height), ~0u),
                                      nullptr);
    if (!image)
        return std::nullopt;
    std::optional<QColor> found;
    const int length = xcb_get_image_data_length(image);
    if ((image->depth == 24 || image->depth == 32) && length >= width * height * 4) {
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
        const int stride = length / height / 4;
        QHash<std::uint32_t, int> counts;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!iconRect.contains(x, y))
                    ++counts[pixels[y * stride + x] & 0xffffff];
            }
        }
        int best = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > best) {
                best = it.value();
                found = QColor::fromRgb(it.key());
            }
        }
    }
    std::free(image);
    return found;
}

}

// Qt's XEmbed tray watcher announces a tray coming or going only as a signal of the
// platform's native interface, whose type is private: a string-based connection
// reaches it, as Qt's own watcher connects.
class TrayWindowWatcher : public QObject {
    Q_OBJECT

public:
    explicit TrayWindowWatcher(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
    }

public Q_SLOTS:
    void systemTrayWindowChanged(QScreen*) { m_changed(); }

private:
    std::function<void()> m_changed;
};

class StatusItem::NativeFilter : public QAbstractNativeEventFilter {
public:
    explicit NativeFilter(StatusItem& item)
        : m_item(item)
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (m_item.m_topLevel && configure->window == m_item.m_topLevel)
                m_item.scheduleFrameUpdate();
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            // Docked (or let go), or a window manager framed the tray's panel after the
            // icon docked in it: the top-level whose moves move the icon is another now.
            bool ours = m_item.m_trayWidget && reparent->window == m_item.m_trayWidget->internalWinId();
            if (ours || (m_item.m_topLevel && reparent->window == m_item.m_topLevel)) {
                QTimer::singleShot(0, m_item.m_context.get(), [item = &m_item] {
                    item->trackTopLevel();
                    item->updateFrame();
                });
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* destroy = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (m_item.m_topLevel && destroy->window == m_item.m_topLevel)
                m_item.m_topLevel = 0;
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    StatusItem& m_item;
};

class StatusItem::WidgetFilter : public QObject {
public:
    explicit WidgetFilter(StatusItem& item)
        : m_item(item)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_item.m_trayWidget.data()) {
            switch (event->type()) {
            case QEvent::MouseButtonPress:
                m_item.notePress(*event);
                break;
            case QEvent::MouseButtonRelease:
                m_item.m_pressUnreleased = false;
                break;
            case QEvent::MouseButtonDblClick:
                m_item.notePressDoubleClick(*event);
                break;
            case QEvent::ToolTip:
                m_item.showToolTip(static_cast<QHelpEvent*>(event)->globalPos());
                return true;
            case QEvent::Leave:
                m_item.hideToolTip();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                m_item.scheduleFrameUpdate();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    StatusItem& m_item;
};

StatusItemButton::StatusItemButton(QObject* parent)
    : QObject(parent)
{
}

void StatusItemButton::setImage(std::optional<Image> image)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (image == m_image)
        return;
    m_image = std::move(image);
    Q_EMIT lookChanged();
}

void StatusItemButton::setTitle(const QString& title)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void StatusItemButton::setAppearsDisabled(bool disabled)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (disabled == m_appearsDisabled)
        return;
    m_appearsDisabled = disabled;
    Q_EMIT lookChanged();
}

void StatusItemButton::highlight(bool flag)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    bool changed = flag != m_highlighted;
    m_highlighted = flag;
    if (changed)
        Q_EMIT lookChanged();
    Q_EMIT didHighlight(flag);
}

QImage StatusItemButton::render(QSize size) const
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    if (size.isEmpty())
        return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    int side = std::min(size.width(), size.height());
    QRect square((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    if (m_highlighted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemColor(SystemColor::selectedContentBackground));
        double radius = side / 5.0;
        painter.drawRoundedRect(QRectF(picture.rect()), radius, radius);
    }
    if (m_image && !m_image->size().isEmpty()) {
        QSize fitted = m_image->size().scaled(QSizeF(square.size()), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
        QRect target(square.x() + (side - fitted.width()) / 2, square.y() + (side - fitted.height()) / 2, fitted.width(),
                     fitted.height());
        if (m_appearsDisabled)
            painter.setOpacity(0.5);
        if (!m_image->isTemplate()) {
            m_image->draw(painter, QRectF(target), QGuiApplication::palette());
        } else {
            QImage mask = m_image->toImage(target.size());
            auto colors = glyphColors();
            if (colors.outline) {
                // A pixel's width around the glyph in the dark colour, then the glyph.
                QImage outline = Image::tinted(mask, *colors.outline);
                for (int dx = -1; dx <= 1; ++dx) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        if (dx || dy)
                            painter.drawImage(target.topLeft() + QPoint(dx, dy), outline);
                    }
                }
            }
            painter.drawImage(target.topLeft(), Image::tinted(mask, colors.fill));
        }
    }
    return picture;
}

double StatusItemButton::luminance(QColor color)
{
    auto linear = [](double channel) { return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double StatusItemButton::contrast(QColor a, QColor b)
{
    double la = luminance(a);
    double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

StatusItemButton::GlyphColors StatusItemButton::glyphColors() const
{
    static const QColor light(0xf2, 0xf2, 0xf2);
    static const QColor dark(0x1a, 0x1a, 0x1a);
    std::optional<QColor> ground = m_highlighted ? std::optional<QColor>(systemColor(SystemColor::selectedContentBackground)) : m_panelBackground;
    if (m_accent) {
        if (!ground)
            return { *m_accent, dark };
        // Towards white on a dark ground, towards black on a light one, in tenths.
        QColor const towards = contrast(light, *ground) >= contrast(dark, *ground) ? Qt::white : Qt::black;
        QColor fill = *m_accent;
        for (int step = 1; step <= 10 && contrast(fill, *ground) < accentContrast; ++step) {
            double const share = step / 10.0;
            fill = QColor::fromRgbF(static_cast<float>(m_accent->redF() * (1 - share) + towards.redF() * share),
                                    static_cast<float>(m_accent->greenF() * (1 - share) + towards.greenF() * share),
                                    static_cast<float>(m_accent->blueF() * (1 - share) + towards.blueF() * share));
        }
        return { fill, std::nullopt };
    }
    if (m_trayForeground && !m_highlighted)
        return { *m_trayForeground, std::nullopt };
    if (!ground)
        return { light, dark };
    return { contrast(light, *ground) >= contrast(dark, *ground) ? light : dark, std::nullopt };
}

void StatusItemButton::setAccentColor(std::optional<QColor> color)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (color == m_accent)
        return;
    m_accent = color;
    Q_EMIT lookChanged();
}

void StatusItemButton::setTrayColors(std::optional<QColor> foreground, std::optional<QColor> background)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (foreground == m_trayForeground && background == m_panelBackground)
        return;
    auto before = glyphColors();
    m_trayForeground = foreground;
    m_panelBackground = background;
    if (glyphColors() != before)
        Q_EMIT lookChanged();
}

void StatusItemButton::sendAction(const display::Event& event)
{
    if ((m_actionMask & event.mask()) && m_action)
        m_action();
}

StatusItem::StatusItem(double length)
    : m_length(length)
    , m_button(new StatusItemButton())
{
}

StatusItem::~StatusItem()
{
    hide();
}

void StatusItem::hide()
{
    if (m_nativeFilter && qApp)
        qApp->removeNativeEventFilter(m_nativeFilter.get());
    m_nativeFilter.reset();
    m_widgetFilter.reset();
    m_serviceWatcher = nullptr;
    m_context.reset();
    if (m_icon) {
        m_icon->hide();
        // The icon may be removed from inside its own click: it goes once that returns.
        m_icon.release()->deleteLater();
    }
    m_trayWidget.clear();
    m_topLevel = 0;
}

void StatusItem::setUp()
{
    m_usesDBus = processUsesStatusNotifier();
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_context = std::make_unique<TrayWindowWatcher>([this] { trayChanged(); });
    m_widgetFilter = std::make_unique<WidgetFilter>(*this);
    applyLook();
    applyTitle();
    QObject::connect(m_button.get(), &StatusItemButton::lookChanged, m_context.get(), [this] { applyLook(); });
    QObject::connect(m_button.get(), &StatusItemButton::titleChanged, m_context.get(), [this] { applyTitle(); });
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_context.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
    m_icon->show();
    if (m_usesDBus) {
        auto bus = QDBusConnection::sessionBus();
        m_watcherPresent = bus.interface() && bus.interface()->isServiceRegistered(watcherService).value();
        m_serviceWatcher = new QDBusServiceWatcher(watcherService, bus,
                                                   QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
                                                   m_context.get());
        QObject::connect(m_serviceWatcher, &QDBusServiceWatcher::serviceRegistered, m_context.get(), [this] {
            m_watcherPresent = true;
            updateProtocol();
        });
        QObject::connect(m_serviceWatcher, &QDBusServiceWatcher::serviceUnregistered, m_context.get(), [this] {
            m_watcherPresent = false;
            updateProtocol();
        });
    } else if (auto* native = QGuiApplication::platformNativeInterface()) {
        // The native interface is a QObject of a private type (QObject its only base).
        auto* nativeObject = reinterpret_cast<QObject*>(native);
        QObject::connect(nativeObject, SIGNAL(systemTrayWindowChanged(QScreen*)), m_context.get(),
                         SLOT(systemTrayWindowChanged(QScreen*)));
        m_nativeFilter = std::make_unique<NativeFilter>(*this);
        qApp->installNativeEventFilter(m_nativeFilter.get());
    }
    updateProtocol();
    findTrayWidget();
    trackTopLevel();
    m_frame = frame();
}

void StatusItem::applyLook()
{
    QIcon icon;
    for (int side : iconSizes)
        icon.addPixmap(QPixmap::fromImage(m_button->render(QSize(side, side))));
    m_icon->setIcon(icon);
    ++m_iconUpdates;
}

void StatusItem::applyTitle()
{
    m_icon->setToolTip(m_button->title());
    ++m_toolTipUpdates;
    // Qt's own tooltip keeps the text it was shown with and goes after some seconds;
    // ours follows the title (the recording time) for as long as the pointer rests.
    if (m_toolTipAt && m_trayWidget && QToolTip::isVisible())
        showToolTip(*m_toolTipAt);
}

void StatusItem::showToolTip(QPoint at)
{
    if (!m_trayWidget || m_button->title().isEmpty()) {
        hideToolTip();
        return;
    }
    m_toolTipAt = at;
    // Shown until the pointer leaves: a day is as good as for ever.
    constexpr int shownFor = 24 * 3600 * 1000;
    QToolTip::showText(at, m_button->title(), m_trayWidget.data(), QRect(), shownFor);
}

void StatusItem::hideToolTip()
{
    if (!m_toolTipAt)
        return;
    m_toolTipAt.reset();
    QToolTip::hideText();
}

void StatusItem::trayChanged()
{
    if (!m_icon)
        return;
    updateProtocol();
    findTrayWidget();
    trackTopLevel();
    scheduleFrameUpdate();
}

void StatusItem::updateProtocol()
{
    Protocol protocol = Protocol::none;
    if (m_usesDBus)
        protocol = m_watcherPresent ? Protocol::statusNotifierItem : Protocol::none;
    else if (QSystemTrayIcon::isSystemTrayAvailable())
        protocol = Protocol::xembed;
    if (protocol == m_protocol)
        return;
    m_protocol = protocol;
    post(didChangeAvailabilityNotification);
    scheduleFrameUpdate();
}

void StatusItem::findTrayWidget()
{
    QWidget* found = nullptr;
    if (!m_usesDBus && m_icon) {
        std::vector<QWidget*> candidates;
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String(trayWidgetName))
                candidates.push_back(widget);
        }
        if (candidates.size() == 1) {
            found = candidates.front();
        } else if (candidates.size() > 1) {
            // Several icons in the process: Qt hands each icon's tooltip to its own
            // window, so a passing mark tells ours.
            auto mark = QStringLiteral("platform.ui.statusItem.%1").arg(reinterpret_cast<quintptr>(this));
            m_icon->setToolTip(mark);
            for (auto* widget : candidates) {
                if (widget->toolTip() == mark)
                    found = widget;
            }
            m_icon->setToolTip(m_button->title());
        }
    }
    if (found == m_trayWidget.data())
        return;
    if (m_trayWidget)
        m_trayWidget->removeEventFilter(m_widgetFilter.get());
    m_trayWidget = found;
    m_lastPress.reset();
    m_pressUnreleased = false;
    m_skipDoubleClick = false;
    if (!found)
        return;
    found->installEventFilter(m_widgetFilter.get());
    if (m_destination)
        registerForDraggedTypes(found, { QStringLiteral("public.file-url") }, m_destination);
}

void StatusItem::trackTopLevel()
{
    auto* connection = xConnection();
    xcb_window_t topLevel = 0;
    if (connection && m_trayWidget && m_trayWidget->internalWinId()) {
        xcb_window_t window = static_cast<xcb_window_t>(m_trayWidget->internalWinId());
        while (true) {
            auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
            if (!tree)
                break;
            xcb_window_t root = tree->root;
            xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root || parent == XCB_NONE) {
                topLevel = window;
                break;
            }
            window = parent;
        }
        // Not docked yet: our own window is its top-level, and Qt follows that.
        if (topLevel == m_trayWidget->internalWinId())
            topLevel = 0;
    }
    if (topLevel == m_topLevel)
        return;
    m_topLevel = topLevel;
    if (topLevel) {
        const std::uint32_t mask[] = { XCB_EVENT_MASK_STRUCTURE_NOTIFY };
        xcb_change_window_attributes(connection, topLevel, XCB_CW_EVENT_MASK, mask);
        xcb_flush(connection);
    }
}

std::optional<QRect> StatusItem::frame() const
{
    switch (m_protocol) {
    case Protocol::none:
        return std::nullopt;
    case Protocol::xembed: {
        // Until a tray has taken the widget in, nothing of it shows.
        if (!m_icon || !m_trayWidget || !m_trayWidget->isVisible() || !m_topLevel)
            return std::nullopt;
        auto* connection = xConnection();
        auto window = static_cast<xcb_window_t>(m_trayWidget->internalWinId());
        if (!connection || !window)
            return std::nullopt;
        // Asked of the server: Qt's idea of the place of a window that the tray took into
        // its own can be out of date (at the screen's origin, right after docking).
        auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        if (!geometry)
            return std::nullopt;
        auto* translated = xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr);
        std::optional<QRect> place;
        if (translated && geometry->width > 0 && geometry->height > 0)
            place = QRect(translated->dst_x, translated->dst_y, geometry->width, geometry->height);
        std::free(translated);
        std::free(geometry);
        return place;
    }
    case Protocol::statusNotifierItem: {
        QPoint centre = m_lastActivation.value_or(QCursor::pos());
        QRect square(centre.x() - notifierSide / 2, centre.y() - notifierSide / 2, notifierSide, notifierSide);
        auto* screen = QGuiApplication::screenAt(centre);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            QRect bounds = screen->geometry();
            square.moveLeft(std::clamp(square.left(), bounds.left(), std::max(bounds.left(), bounds.right() + 1 - notifierSide)));
            square.moveTop(std::clamp(square.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() + 1 - notifierSide)));
        }
        return square;
    }
    }
    return std::nullopt;
}

QScreen* StatusItem::screen() const
{
    auto rect = frame();
    if (!rect)
        return nullptr;
    if (auto* screen = QGuiApplication::screenAt(rect->center()))
        return screen;
    return QGuiApplication::primaryScreen();
}

void StatusItem::scheduleFrameUpdate()
{
    if (m_frameUpdateScheduled || !m_context)
        return;
    m_frameUpdateScheduled = true;
    QTimer::singleShot(0, m_context.get(), [this] {
        m_frameUpdateScheduled = false;
        updateFrame();
    });
}

void StatusItem::readTrayColors()
{
    auto* connection = xConnection();
    if (!connection || m_protocol != Protocol::xembed || !m_trayWidget || !m_topLevel)
        return;
    auto icon = static_cast<xcb_window_t>(m_trayWidget->internalWinId());
    auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, icon), nullptr);
    xcb_window_t root = tree ? tree->root : XCB_NONE;
    std::free(tree);
    if (root == XCB_NONE)
        return;
    m_button->setTrayColors(trayForeground(connection, root), panelBackground(connection, m_topLevel, icon));
}

void StatusItem::updateFrame()
{
    readTrayColors();
    auto now = frame();
    if (now == m_frame)
        return;
    m_frame = now;
    post(didMoveNotification);
}

void StatusItem::setDraggingDestination(DraggingDestination* destination)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_destination = destination;
    if (!m_trayWidget)
        return;
    if (destination)
        registerForDraggedTypes(m_trayWidget.data(), { QStringLiteral("public.file-url") }, destination);
    else
        unregisterDraggedTypes(m_trayWidget.data());
}

bool StatusItem::acceptsDrops() const
{
    return m_protocol == Protocol::xembed && m_trayWidget;
}

void StatusItem::popUpMenu(Menu& menu)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    QPoint at = QCursor::pos();
    if (auto rect = frame()) {
        auto* itemScreen = screen();
        bool lowerHalf = itemScreen && rect->center().y() > itemScreen->geometry().center().y();
        at = lowerHalf ? QPoint(rect->left(), rect->top() - menu.sizeHint().height()) : QPoint(rect->left(), rect->bottom() + 1);
    }
    menu.popUp(at, nullptr);
}

void StatusItem::notePress(const QEvent& event)
{
    display::Event press;
    if (!display::eventFromQEvent(event, press, m_trayWidget.data()))
        return;
    m_lastPress = press;
    m_pressUnreleased = true;
    m_skipDoubleClick = false;
}

void StatusItem::notePressDoubleClick(const QEvent& event)
{
    display::Event press;
    if (!display::eventFromQEvent(event, press, m_trayWidget.data()))
        return;
    // A double click that follows its own press, before the release, repeats a press
    // that has been an action already. Qt may also send the double click instead of the
    // second press, which it then stands for. The two presses may share a timestamp
    // (the server's clock counts milliseconds), so only the order tells them apart.
    m_skipDoubleClick = m_pressUnreleased && m_lastPress && m_lastPress->type == press.type;
    if (!m_skipDoubleClick)
        m_lastPress = press;
}

void StatusItem::activated(int reason)
{
    display::Event event;
    switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    case QSystemTrayIcon::Trigger:
        event.type = display::EventType::leftMouseDown;
        break;
    case QSystemTrayIcon::DoubleClick:
        if (std::exchange(m_skipDoubleClick, false))
            return;
        event.type = display::EventType::leftMouseDown;
        break;
    case QSystemTrayIcon::Context:
        event.type = display::EventType::rightMouseDown;
        event.buttonNumber = 1;
        break;
    case QSystemTrayIcon::MiddleClick:
        event.type = display::EventType::otherMouseDown;
        event.buttonNumber = 2;
        break;
    default:
        return;
    }
    if (m_protocol == Protocol::xembed && m_lastPress && m_lastPress->type == event.type) {
        event = *m_lastPress;
    } else {
        // A D-Bus activation carries no modifiers and, through Qt, no place.
        event.modifierFlags = display::modifierFlagsForQtModifiers(QGuiApplication::queryKeyboardModifiers());
        QPoint pointer = QCursor::pos();
        event.screenLocation = { static_cast<double>(pointer.x()), static_cast<double>(pointer.y()) };
        event.windowId = m_trayWidget ? static_cast<std::uint32_t>(m_trayWidget->internalWinId()) : 0;
    }
    if (m_protocol == Protocol::statusNotifierItem) {
        m_lastActivation = QPoint(static_cast<int>(event.screenLocation.x), static_cast<int>(event.screenLocation.y));
        scheduleFrameUpdate();
    }
    auto keepAlive = shared_from_this();
    Application::CurrentEventScope scope(event);
    m_button->sendAction(event);
}

void StatusItem::post(const char* name)
{
    std::shared_ptr<StatusItem> self = weak_from_this().lock();
    foundation::NotificationCenter::defaultCenter().post(name, self);
}

StatusBar& StatusBar::system()
{
    static StatusBar bar;
    return bar;
}

std::shared_ptr<StatusItem> StatusBar::statusItem(double length)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    std::shared_ptr<StatusItem> item(new StatusItem(length));
    item->setUp();
    return item;
}

void StatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (item)
        item->hide();
}

}

#include "StatusItem.moc"
