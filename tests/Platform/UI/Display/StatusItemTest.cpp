#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/DraggingDestination.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/StatusItem.hpp"
#include "Platform/UI/ViewController.hpp"
#include "InputAtRest.hpp"
#include "Support/EventLoop.hpp"
#include "Support/PeerProcess.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/ShownAt.hpp"
#include "Support/TrayHostTest.hpp"
#include "Support/XvfbInput.hpp"

#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace statusitemtest {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Item = platform::ui::StatusItem;
using Button = platform::ui::StatusItemButton;
using platform::display::Event;
using platform::display::EventType;
namespace EventMasks = platform::display::EventMasks;
namespace ModifierFlag = platform::display::ModifierFlag;
using platform::ui::Application;

constexpr std::uint8_t controlKey = 37; // Control_L (evdev + 8)
constexpr std::uint8_t escapeKey = 9;

std::shared_ptr<Item> makeItem()
{
    return platform::ui::StatusBar::system().statusItem(Item::variableLength);
}

// A picture worth comparing: a ring and a bar in two colours on a clear ground.
platform::ui::Image testImage(QSize size = QSize(44, 44))
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(220, 40, 40), size.height() / 8.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(picture.rect()).adjusted(4, 4, -4, -4));
    painter.fillRect(QRectF(size.width() * 0.4, size.height() * 0.2, size.width() * 0.2, size.height() * 0.6), QColor(30, 90, 200));
    painter.end();
    return *platform::ui::Image::fromImage(picture, 2.0);
}

// Notifications of one name from one item, counted.
class Counter {
public:
    Counter(const char* name, const std::shared_ptr<Item>& item)
    {
        m_token = platform::foundation::NotificationCenter::defaultCenter().addObserver(
            name, item, nullptr, [this](const platform::foundation::Notification&) { ++count; });
    }
    ~Counter() { platform::foundation::NotificationCenter::defaultCenter().removeObserver(m_token); }
    int count = 0;

private:
    platform::foundation::NotificationCenter::Token m_token;
};

// The root window's pixels over `rect`, as the X server shows them.
QImage rootPixels(xcb_connection_t* connection, xcb_window_t root, QRect rect)
{
    auto* reply = xcb_get_image_reply(connection,
                                      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(rect.x()),
                                                    static_cast<std::int16_t>(rect.y()), static_cast<std::uint16_t>(rect.width()),
                                                    static_cast<std::uint16_t>(rect.height()), ~0u),
                                      nullptr);
    if (!reply)
        return {};
    QImage picture(rect.size(), QImage::Format_RGB32);
    const auto* data = xcb_get_image_data(reply);
    int stride = xcb_get_image_data_length(reply) / rect.height();
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(picture.scanLine(y), data + y * stride, static_cast<std::size_t>(rect.width()) * 4);
    std::free(reply);
    return picture;
}

QRgb rootPixel(xcb_connection_t* connection, xcb_window_t root, QPoint at)
{
    return rootPixels(connection, root, QRect(at, QSize(1, 1))).pixel(0, 0);
}

// `look` (premultiplied) drawn over an opaque `background`.
QImage composed(const QImage& look, QRgb background)
{
    QImage result(look.size(), QImage::Format_RGB32);
    result.fill(background);
    QPainter painter(&result);
    painter.drawImage(0, 0, look);
    return result;
}

// The share of pixels whose channels all lie within `tolerance`.
double matchingShare(const QImage& a, const QImage& b, int tolerance = 8)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    int matching = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y);
            QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance
                && std::abs(qBlue(p) - qBlue(q)) <= tolerance)
                ++matching;
        }
    }
    return static_cast<double>(matching) / (a.width() * a.height());
}

std::string wmClass(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_icccm_get_wm_class_reply_t names;
    if (!xcb_icccm_get_wm_class_reply(connection, xcb_icccm_get_wm_class(connection, window), &names, nullptr))
        return {};
    std::string result = names.class_name ? names.class_name : "";
    xcb_icccm_get_wm_class_reply_wipe(&names);
    return result;
}

// `window` and its ancestors below the root, innermost first.
std::vector<xcb_window_t> ancestry(xcb_connection_t* connection, xcb_window_t window)
{
    std::vector<xcb_window_t> chain;
    while (window != XCB_NONE) {
        auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            break;
        auto parent = tree->parent;
        auto root = tree->root;
        std::free(tree);
        if (window == root)
            break;
        chain.push_back(window);
        window = parent;
    }
    return chain;
}

// Where `window`'s origin lies on the root, and its size.
QRect translatedGeometry(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window)
{
    auto* translated = xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    QRect result;
    if (translated && geometry)
        result = QRect(translated->dst_x, translated->dst_y, geometry->width, geometry->height);
    std::free(translated);
    std::free(geometry);
    return result;
}

// What a destination saw of a drag, answering with `answer`.
class RecordingDestination : public platform::ui::DraggingDestination {
public:
    platform::ui::DragOperation draggingEntered(const platform::ui::DraggingInfo& info) override
    {
        log.push_back("entered");
        urls = info.urls();
        return answer;
    }
    platform::ui::DragOperation draggingUpdated(const platform::ui::DraggingInfo& info) override
    {
        if (log.empty() || log.back() != "updated")
            log.push_back("updated");
        ++updates;
        urls = info.urls();
        return answer;
    }
    void draggingExited() override { log.push_back("exited"); }
    bool performDragOperation(const platform::ui::DraggingInfo& info) override
    {
        log.push_back("perform");
        urls = info.urls();
        return answer != platform::ui::dragOperation::none;
    }

    platform::ui::DragOperation answer = platform::ui::dragOperation::copy;
    std::vector<std::string> log;
    std::vector<QUrl> urls;
    int updates = 0;
};

// The presses, double clicks and releases Qt delivers to one widget, with their
// buttons and server times, for a failure's message: which of Qt's two ways of
// pairing presses into a double click a lost action went through.
class MouseLog : public QObject {
public:
    explicit MouseLog(QWidget* widget) : m_widget(widget) { qApp->installEventFilter(this); }
    ~MouseLog() override { qApp->removeEventFilter(this); }
    std::string text() const { return m_text.empty() ? "no mouse events" : m_text; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const char* kind = event->type() == QEvent::MouseButtonPress ? "press"
            : event->type() == QEvent::MouseButtonDblClick           ? "double"
            : event->type() == QEvent::MouseButtonRelease            ? "release"
                                                                      : nullptr;
        if (kind && watched == m_widget.data()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            m_text += std::string(m_text.empty() ? "" : ", ") + kind + " " + std::to_string(int(mouse->button())) + "@"
                + std::to_string(mouse->timestamp());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_widget;
    std::string m_text;
};

using Peer = support::PeerProcess;

// Tests with trayer running from the start: the item docks in it under XEmbed.
class StatusItem : public support::TrayHostTest {
protected:
    void SetUp() override
    {
        support::TrayHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        input.emplace();
        ASSERT_TRUE(platform::ui::testing::letInputRest(*input)) << "another client keeps the pointer or the keyboard";
        item = makeItem();
        item->button()->setImage(testImage());
        ASSERT_TRUE(support::pumpUntil([&] { return docked(); }, 60s)) << "the item did not dock";
        // Qt pairs a press with the one before it into a double click, across tests too:
        // the item docks where the last test's did. A move off that spot ends the pairing.
        QPoint corner = item->frame()->topLeft();
        input->movePointer(static_cast<std::int16_t>(corner.x()), static_cast<std::int16_t>(corner.y()));
    }

    void TearDown() override
    {
        // A failure between a press and its release leaves the button down for the next test.
        if (input)
            platform::ui::testing::letInputRest(*input);
        if (item)
            platform::ui::StatusBar::system().removeStatusItem(item);
        item.reset();
        support::EventLoop::processPending();
        support::TrayHostTest::TearDown();
    }

    bool docked() const
    {
        if (item->protocol() != Item::Protocol::xembed || !item->trayWidget() || !item->frame())
            return false;
        // Docked: inside the tray, shown there, and where the item says it is.
        auto window = static_cast<xcb_window_t>(item->trayWidget()->internalWinId());
        if (ancestry(input->connection(), window).size() < 2)
            return false;
        if (!input->viewable(window) || *item->frame() != translatedGeometry(input->connection(), input->root(), window))
            return false;
        // trayer grows its panel to hold the icon and keeps it at the screen's right
        // edge: until then the icon moves on with it.
        QRect panel = translatedGeometry(input->connection(), input->root(), trayerTopLevel());
        return panel.contains(*item->frame()) && panel.right() == QGuiApplication::primaryScreen()->geometry().right();
    }

    xcb_window_t trayWindow() const { return static_cast<xcb_window_t>(item->trayWidget()->internalWinId()); }

    // trayer's panel window among the item's ancestors, none when it is not there.
    xcb_window_t trayerPanel() const
    {
        for (auto window : ancestry(input->connection(), trayWindow())) {
            if (QString::fromStdString(wmClass(input->connection(), window)).compare("trayer", Qt::CaseInsensitive) == 0)
                return window;
        }
        return XCB_NONE;
    }

    xcb_window_t trayerTopLevel() const
    {
        auto chain = ancestry(input->connection(), trayWindow());
        return chain.empty() ? XCB_NONE : chain.back();
    }

    QImage itemPixels() const { return rootPixels(input->connection(), input->root(), *item->frame()); }

    // The tray's own colour, read on the panel just beside the icon.
    QRgb trayBackground() const
    {
        QRect panel = translatedGeometry(input->connection(), input->root(), trayerTopLevel());
        QRect frame = *item->frame();
        QPoint beside = frame.left() - 1 >= panel.left() ? QPoint(frame.left() - 1, frame.center().y())
            : frame.top() - 1 >= panel.top()           ? QPoint(frame.center().x(), frame.top() - 1)
                                                        : QPoint(frame.center().x(), frame.bottom() + 1);
        return rootPixel(input->connection(), input->root(), beside);
    }

    // Waits until the screen shows the button's look over the tray; returns the share
    // of matching pixels last seen.
    double awaitLookOnScreen()
    {
        double share = 0;
        support::pumpUntil(
            [&] {
                QImage expected = composed(item->button()->render(item->frame()->size()), trayBackground());
                share = matchingShare(itemPixels(), expected);
                return share >= 0.99;
            }, 60s);
        return share;
    }

    // The windows the server shows at `at`, outermost first.
    std::vector<xcb_window_t> windowsAt(QPoint at) const
    {
        std::vector<xcb_window_t> chain;
        auto* connection = input->connection();
        xcb_window_t window = input->root();
        while (true) {
            auto* reply = xcb_translate_coordinates_reply(connection,
                xcb_translate_coordinates(connection, input->root(), window, static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y())),
                nullptr);
            window = reply ? reply->child : XCB_NONE;
            std::free(reply);
            if (window == XCB_NONE)
                return chain;
            chain.push_back(window);
        }
    }

    // The item's centre once the server shows the item there: trayer lays its icons out
    // again after one docks, and a pointer sent meanwhile lands on its panel.
    QPoint shownCentre() const
    {
        QPoint centre;
        EXPECT_TRUE(support::pumpUntil([&] {
            auto frame = item->frame();
            if (!frame)
                return false;
            centre = frame->center();
            auto chain = windowsAt(centre);
            return std::find(chain.begin(), chain.end(), trayWindow()) != chain.end();
        }, 60s)) << "the item never showed at its frame: " << pointerReport();
        return centre;
    }

    void clickItem(std::uint8_t button)
    {
        const QPoint centre = shownCentre();
        input->movePointer(static_cast<std::int16_t>(centre.x()), static_cast<std::int16_t>(centre.y()));
        input->buttonPress(button);
        input->buttonRelease(button);
    }

    // Where the pointer is and what lies under it, for a failure's message.
    std::string pointerReport() const
    {
        auto* pointer = xcb_query_pointer_reply(input->connection(), xcb_query_pointer(input->connection(), input->root()), nullptr);
        std::string report;
        if (pointer) {
            report = "pointer " + std::to_string(pointer->root_x) + "," + std::to_string(pointer->root_y) + " over";
            xcb_window_t window = pointer->child;
            std::free(pointer);
            while (window != XCB_NONE) {
                report += " " + std::to_string(window);
                auto* below = xcb_query_pointer_reply(input->connection(), xcb_query_pointer(input->connection(), window), nullptr);
                window = below ? below->child : XCB_NONE;
                std::free(below);
            }
        }
        QRect frame = item->frame().value_or(QRect());
        report += "; item " + std::to_string(trayWindow()) + " at " + std::to_string(frame.x()) + "," + std::to_string(frame.y());
        return mouseLog ? report + "; " + mouseLog->text() : report;
    }

    // Records every action with the current event it ran under.
    void recordActions()
    {
        item->button()->setAction([this] { actions.push_back(Application::currentEvent()); });
        mouseLog.emplace(item->trayWidget());
    }

    // A picture of the tray's panel and around it, for people to look at.
    void screenshot(const QString& state, QRect extra = {})
    {
        QRect area = translatedGeometry(input->connection(), input->root(), trayerTopLevel()).adjusted(-40, 0, 0, 16);
        if (extra.isValid())
            area = area.united(extra.adjusted(-4, -4, 4, 4));
        area = area.intersected(QGuiApplication::primaryScreen()->geometry());
        QLabel shot;
        shot.setPixmap(QPixmap::fromImage(rootPixels(input->connection(), input->root(), area)));
        shot.resize(area.size());
        support::writeScreenshot(shot, state);
    }

    std::optional<support::XvfbInput> input;
    std::optional<MouseLog> mouseLog;
    std::shared_ptr<Item> item;
    std::vector<std::optional<Event>> actions;
};

TEST_F(StatusItem, DocksInTheTraysPanelAtItsTranslatedPlace)
{
    EXPECT_EQ(item->protocol(), Item::Protocol::xembed);
    EXPECT_NE(trayerPanel(), XCB_NONE) << "trayer's panel is not among the item's ancestors";
    QRect translated = translatedGeometry(input->connection(), input->root(), trayWindow());
    EXPECT_TRUE(support::pumpUntil([&] { return item->frame() == translatedGeometry(input->connection(), input->root(), trayWindow()); }, 60s));
    ASSERT_TRUE(item->frame());
    EXPECT_EQ(*item->frame(), translatedGeometry(input->connection(), input->root(), trayWindow()));
    EXPECT_EQ(item->frame()->size(), QSize(22, 22)) << translated.x() << "," << translated.y();
    EXPECT_EQ(item->screen(), QGuiApplication::primaryScreen());
    EXPECT_TRUE(item->acceptsDrops());
    EXPECT_EQ(item->length(), Item::variableLength);
}

TEST_F(StatusItem, RemovingTheItemTakesItsIconOutOfTheTray)
{
    auto window = trayWindow();
    platform::ui::StatusBar::system().removeStatusItem(item);
    EXPECT_FALSE(item->trayWidget());
    EXPECT_TRUE(support::pumpUntil(
        [&] {
            for (auto* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == "QSystemTrayIconSys")
                    return false;
            }
            return true;
        }, 60s));
    EXPECT_TRUE(support::pumpUntil([&] { return ancestry(input->connection(), window).empty(); }, 60s)) << "the icon's window is gone";
}

TEST_F(StatusItem, ShowsItsLookOverTheTrayIdleHighlightedAndDisabled)
{
    struct Case {
        const char* name;
        bool highlighted;
        bool disabled;
    };
    const Case cases[] = { { "idle", false, false }, { "highlighted", true, false }, { "disabled", false, true } };
    std::vector<QImage> shown;
    for (const auto& look : cases) {
        SCOPED_TRACE(look.name);
        item->button()->highlight(look.highlighted);
        item->button()->setAppearsDisabled(look.disabled);
        EXPECT_GE(awaitLookOnScreen(), 0.99);
        shown.push_back(itemPixels());
        screenshot(QString::fromLatin1(look.name));
    }
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_NE(shown[0], shown[2]);
    EXPECT_NE(shown[1], shown[2]);
}

TEST_F(StatusItem, SetsTheIconOnlyWhenTheLookChanges)
{
    auto* button = item->button();
    std::vector<bool> highlights;
    QObject::connect(button, &Button::didHighlight, button, [&](bool flag) { highlights.push_back(flag); });
    struct Step {
        const char* name;
        std::function<void()> change;
        int iconSets;
    };
    auto image = testImage();
    const Step steps[] = {
        { "the same image", [&] { button->setImage(image); }, 0 },
        { "highlighted", [&] { button->highlight(true); }, 1 },
        { "highlighted again", [&] { button->highlight(true); }, 0 },
        { "disabled", [&] { button->setAppearsDisabled(true); }, 1 },
        { "disabled again", [&] { button->setAppearsDisabled(true); }, 0 },
        { "image left of the title", [&] { button->setImagePosition(Button::ImagePosition::imageLeft); }, 0 },
        { "another image", [&] { button->setImage(testImage(QSize(40, 20))); }, 1 },
        { "no image", [&] { button->setImage(std::nullopt); }, 1 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        int before = item->iconUpdates();
        step.change();
        EXPECT_EQ(item->iconUpdates() - before, step.iconSets);
    }
    EXPECT_EQ(highlights, (std::vector<bool> { true, true }));
    EXPECT_EQ(button->imagePosition(), Button::ImagePosition::imageLeft);
}

TEST_F(StatusItem, RendersTheImageInsideTheSquareKeepingItsAspect)
{
    auto* button = item->button();
    button->setImage(testImage(QSize(40, 20)));
    QImage wide = button->render(QSize(22, 22));
    ASSERT_EQ(wide.size(), QSize(22, 22));
    // A 2:1 picture fills the width and the middle half of the height.
    EXPECT_EQ(qAlpha(wide.pixel(11, 2)), 0);
    EXPECT_EQ(qAlpha(wide.pixel(11, 19)), 0);
    EXPECT_GT(qAlpha(wide.pixel(11, 11)), 0);
    button->highlight(true);
    QImage highlighted = button->render(QSize(22, 22));
    EXPECT_EQ(qAlpha(highlighted.pixel(11, 2)), 255) << "the highlight lies behind the whole square";
    EXPECT_EQ(qAlpha(highlighted.pixel(0, 0)), 0) << "its corners are rounded";
    button->highlight(false);
    button->setAppearsDisabled(true);
    QImage disabled = button->render(QSize(22, 22));
    EXPECT_NEAR(qAlpha(disabled.pixel(11, 11)), qAlpha(wide.pixel(11, 11)) / 2, 2);
}

// A template glyph stands out from whatever panel the tray has: in the tray's own
// foreground colour when it tells one, else light or dark against the panel, else light
// with a dark outline.
TEST_F(StatusItem, DrawsATemplateGlyphThatStandsOutFromThePanel)
{
    auto* button = item->button();
    auto mask = testImage();
    mask.setTemplate(true);
    button->setImage(mask);
    struct Case {
        const char* name;
        std::optional<QColor> foreground;
        std::optional<QColor> background;
        bool outlined;
    };
    const std::vector<Case> cases {
        { "the tray's own colour", QColor(0x20, 0xa0, 0x60), QColor(0x30, 0x30, 0x30), false },
        { "a dark panel", std::nullopt, QColor(0x30, 0x30, 0x30), false },
        { "a light panel", std::nullopt, QColor(0xf0, 0xf0, 0xf0), false },
        { "a mid-grey panel", std::nullopt, QColor(0x80, 0x80, 0x80), false },
        { "a panel nothing is known of", std::nullopt, std::nullopt, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        button->setTrayColors(test.foreground, test.background);
        QImage drawn = button->render(QSize(44, 44));
        // The bar down the middle of the picture is glyph.
        QColor glyph = QColor::fromRgba(drawn.pixel(22, 22));
        EXPECT_EQ(glyph.alpha(), 255);
        if (test.foreground)
            EXPECT_EQ(glyph.rgb(), test.foreground->rgb());
        else if (test.background)
            EXPECT_GE(Button::contrast(glyph, *test.background), 3.0);
        else
            EXPECT_GE(Button::luminance(glyph), 0.8);
        // Just beside the bar: the outline, when there is one.
        QColor beside = QColor::fromRgba(drawn.pixel(drawn.width() / 2 - 6, 22));
        EXPECT_EQ(beside.alpha() > 0 && Button::luminance(beside) < 0.1, test.outlined) << beside.name().toStdString();
    }
    // The highlight's colour is the ground while it shows.
    button->setTrayColors(std::nullopt, QColor(0xf0, 0xf0, 0xf0));
    button->highlight(true);
    EXPECT_GE(Button::contrast(button->glyphColors().fill, platform::ui::systemColor(platform::ui::SystemColor::selectedContentBackground)), 3.0);
    button->highlight(false);
}

// The recording mark's red stays red and stands out from dark, light and mid-grey
// panels alike, made lighter or darker as the panel needs.
TEST_F(StatusItem, DrawsATemplateInItsAccentColourStandingOutFromThePanel)
{
    auto* button = item->button();
    auto mask = testImage();
    mask.setTemplate(true);
    button->setImage(mask);
    button->setAccentColor(QColor(0xff, 0, 0));
    const std::optional<QColor> grounds[] = { QColor(0x30, 0x30, 0x30), QColor(0xf0, 0xf0, 0xf0), QColor(0x80, 0x80, 0x80), std::nullopt };
    for (const auto& ground : grounds) {
        SCOPED_TRACE(ground ? ground->name().toStdString() : "unknown");
        button->setTrayColors(QColor(0x20, 0xa0, 0x60), ground);
        QColor glyph = QColor::fromRgba(button->render(QSize(44, 44)).pixel(22, 22));
        EXPECT_EQ(glyph.alpha(), 255);
        EXPECT_GT(glyph.red(), glyph.green() + 40) << glyph.name().toStdString();
        EXPECT_EQ(glyph.green(), glyph.blue());
        if (ground)
            EXPECT_GE(Button::contrast(glyph, *ground), Button::accentContrast) << glyph.name().toStdString();
        else
            EXPECT_TRUE(button->glyphColors().outline) << "a dark outline where the panel is unknown";
    }
    button->setAccentColor(std::nullopt);
    button->setTrayColors(QColor(0x20, 0xa0, 0x60), QColor(0x30, 0x30, 0x30));
    EXPECT_EQ(button->glyphColors().fill, QColor(0x20, 0xa0, 0x60));
}

TEST_F(StatusItem, ShowsItsTitleAsTheTooltipSetOnlyWhenItChanges)
{
    auto* button = item->button();
    int before = item->toolTipUpdates();
    button->setTitle("00:12.3");
    EXPECT_EQ(item->toolTipUpdates() - before, 1);
    button->setTitle("00:12.3");
    EXPECT_EQ(item->toolTipUpdates() - before, 1);
    EXPECT_EQ(item->trayWidget()->toolTip(), "00:12.3");
    // Into the item, then within it: Qt wakes its tooltip on a move inside a widget.
    const QPoint centre = shownCentre();
    input->movePointer(static_cast<std::int16_t>(centre.x() - 4), static_cast<std::int16_t>(centre.y()));
    support::EventLoop::processPending();
    input->movePointer(static_cast<std::int16_t>(centre.x()), static_cast<std::int16_t>(centre.y()));
    ASSERT_TRUE(support::pumpUntil([] { return QToolTip::isVisible(); }, 60s));
    EXPECT_EQ(QToolTip::text(), "00:12.3");
    QWidget* tip = nullptr;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = widget;
    }
    ASSERT_TRUE(tip);
    // On screen once the server shows what the label draws.
    EXPECT_TRUE(support::pumpUntil(
        [&] {
            QImage drawn = tip->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return matchingShare(rootPixels(input->connection(), input->root(), tip->geometry()), drawn) > 0.9;
        }, 60s));
    screenshot("tooltip", tip->geometry());
    // A shown tooltip follows the title while the pointer rests on the item, as the
    // recording time runs on.
    button->setTitle("00:13.4");
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "00:13.4");
    // Leaving the item takes it away.
    input->movePointer(static_cast<std::int16_t>(centre.x() - 200), static_cast<std::int16_t>(centre.y() + 200));
    EXPECT_TRUE(support::pumpUntil([] { return !QToolTip::isVisible(); }, 60s));
}

TEST_F(StatusItem, ClicksBecomeActionsForTheButtonsItIsSentOn)
{
    recordActions();
    // Left alone by default: right and middle presses come first and give nothing.
    clickItem(3);
    clickItem(2);
    clickItem(1);
    ASSERT_TRUE(support::pumpUntil([&] { return !actions.empty(); }, 60s)) << pointerReport();
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0]);
    EXPECT_EQ(actions[0]->type, EventType::leftMouseDown);
    EXPECT_EQ(actions[0]->buttonNumber, 0);
    EXPECT_EQ(actions[0]->modifierFlags, 0u);
    EXPECT_EQ(actions[0]->windowId, trayWindow());
    QPoint centre = item->frame()->center();
    EXPECT_EQ(actions[0]->screenLocation, (platform::display::ScreenPoint { double(centre.x()), double(centre.y()) }));
    EXPECT_FALSE(Application::currentEvent()) << "outside the action there is no current event";

    struct Case {
        std::uint8_t button;
        EventType type;
        int buttonNumber;
    };
    const Case cases[] = { { 3, EventType::rightMouseDown, 1 }, { 2, EventType::otherMouseDown, 2 }, { 1, EventType::leftMouseDown, 0 } };
    item->button()->sendActionOn(EventMasks::leftMouseDown | EventMasks::rightMouseDown | EventMasks::otherMouseDown);
    for (const auto& click : cases) {
        SCOPED_TRACE(int(click.button));
        actions.clear();
        clickItem(click.button);
        ASSERT_TRUE(support::pumpUntil([&] { return !actions.empty(); }, 60s)) << pointerReport();
        ASSERT_TRUE(actions[0]);
        EXPECT_EQ(actions[0]->type, click.type);
        EXPECT_EQ(actions[0]->buttonNumber, click.buttonNumber);
        EXPECT_EQ(actions[0]->windowId, trayWindow());
    }
}

TEST_F(StatusItem, ModifiersOfThePressAndDoubleClicksAsTwoPresses)
{
    recordActions();
    item->button()->sendActionOn(EventMasks::leftMouseDown | EventMasks::otherMouseDown);
    input->press(controlKey);
    clickItem(1);
    input->release(controlKey);
    ASSERT_TRUE(support::pumpUntil([&] { return !actions.empty(); }, 60s)) << pointerReport();
    ASSERT_TRUE(actions[0]);
    EXPECT_EQ(actions[0]->modifierFlags, ModifierFlag::command);

    actions.clear();
    clickItem(1);
    clickItem(1);
    clickItem(2); // a marker: once it is seen, every action of the double click has been
    ASSERT_TRUE(support::pumpUntil([&] { return !actions.empty() && actions.back() && actions.back()->type == EventType::otherMouseDown; }, 60s))
        << pointerReport();
    ASSERT_EQ(actions.size(), 3u) << pointerReport();
    EXPECT_EQ(actions[0]->type, EventType::leftMouseDown);
    EXPECT_EQ(actions[1]->type, EventType::leftMouseDown);
}

TEST_F(StatusItem, PopsItsMenuUpUnderTheItemUntilEscape)
{
    platform::ui::Menu menu;
    menu.addAction("Open Library");
    menu.addAction("Quit");
    QRect shown;
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&] {
        QTimer::singleShot(0, &menu, [&] {
            support::pumpUntil([&] { return menu.isVisible() && menu.windowHandle() && menu.windowHandle()->isExposed(); }, 60s);
            shown = menu.geometry();
            input->chord({ escapeKey });
        });
    });
    QRect frame = *item->frame();
    item->popUpMenu(menu);
    EXPECT_FALSE(menu.isVisible());
    ASSERT_TRUE(shown.isValid());
    EXPECT_NEAR(shown.top(), frame.bottom() + 1, 2);
}

TEST_F(StatusItem, DragsOfFilesOverTheDockedItemReachTheDestination)
{
    QTemporaryDir folder;
    QString file = folder.filePath("clip.gif");
    QFile(file).open(QIODevice::WriteOnly);
    QUrl uri = QUrl::fromLocalFile(file);
    RecordingDestination destination;
    item->setDraggingDestination(&destination);
    ASSERT_TRUE(item->trayWidget()->acceptDrops());

    struct Case {
        const char* name;
        platform::ui::DragOperation answer;
        bool drop; // released over the item, else taken away first
        std::vector<std::string> log;
        const char* action;
    };
    const Case cases[] = {
        { "copy", platform::ui::dragOperation::copy, true, { "entered", "updated", "perform" }, "CopyAction" },
        { "none", platform::ui::dragOperation::none, true, { "entered", "updated", "exited" }, "IgnoreAction" },
        { "left", platform::ui::dragOperation::copy, false, { "entered", "updated", "exited" }, "IgnoreAction" },
    };
    for (const auto& drag : cases) {
        SCOPED_TRACE(drag.name);
        // The source finds the tray's panel, which passes the drag on to us and our
        // answers back; the source judges the release by the last answer it heard, and
        // the panel now and then loses one, the source then waiting for it for good.
        // Such a drag is cancelled with Escape and a fresh one made.
        std::optional<Peer> peer;
        auto* ours = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        for (int attempt = 1;; ++attempt) {
            ASSERT_LE(attempt, 8) << "every drag lost an answer";
            destination.log.clear();
            destination.urls.clear();
            destination.answer = drag.answer;
            peer.reset();
            peer.emplace(TAVRO_DND_PEER, QStringList { "source", "300", "300", uri.toString() });
            ASSERT_TRUE(peer->await("ready"));
            input->movePointer(340, 340);
            input->buttonPress(1);
            QPoint centre = item->frame()->center();
            // Moves in steps, as a hand does; the source starts its drag past a distance.
            for (int step = 1; step <= 10; ++step) {
                input->movePointer(static_cast<std::int16_t>(340 + (centre.x() - 340) * step / 10),
                                   static_cast<std::int16_t>(340 + (centre.y() - 340) * step / 10));
                support::EventLoop::processPending();
            }
            ASSERT_TRUE(support::pumpUntil([&] { return destination.log.size() >= 2; }, 60s)) << destination.log.size();
            xcb_flush(ours);
            if (!drag.drop || drag.answer != platform::ui::dragOperation::copy || peer->await("action CopyAction", 2s))
                break;
            input->chord({ escapeKey });
            input->buttonRelease(1);
            auto last = peer->await("", 10s);
            while (last && last->startsWith("action "))
                last = peer->await("", 10s);
            support::pumpUntil([&] { return destination.log.back() == "exited"; }, 60s);
        }
        if (!drag.drop) {
            input->movePointer(340, 340);
            ASSERT_TRUE(support::pumpUntil([&] { return destination.log.back() == "exited"; }, 60s));
        }
        input->buttonRelease(1);
        auto action = peer->await("", 10s);
        while (action && action->startsWith("action "))
            action = peer->await("", 10s);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->toStdString(), drag.action);
        // The source ends its drag as it sends the drop or the leave, which comes after.
        EXPECT_TRUE(support::pumpUntil([&] { return destination.log.back() == drag.log.back(); }, 60s));
        // The last visit of the item, from its entry.
        auto entry = std::find(destination.log.rbegin(), destination.log.rend(), "entered");
        EXPECT_EQ(std::vector<std::string>(std::prev(entry.base()), destination.log.end()), drag.log);
        EXPECT_EQ(destination.urls, std::vector<QUrl> { uri });
    }
}

// Tests that start without a tray and bring trayer up and down themselves.
class StatusItemTray : public StatusItem {
protected:
    bool trayAtStart() const override { return false; }
    void SetUp() override
    {
        support::TrayHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        input.emplace();
        ASSERT_TRUE(platform::ui::testing::letInputRest(*input)) << "another client keeps the pointer or the keyboard";
    }
};

TEST_F(StatusItemTray, DocksWhenATrayComesAndLetsGoWhenItGoes)
{
    item = makeItem();
    Counter availability(Item::didChangeAvailabilityNotification, item);
    item->button()->setImage(testImage());
    item->button()->setTitle("00:12.3");
    RecordingDestination destination;
    item->setDraggingDestination(&destination);
    support::EventLoop::processPending();
    EXPECT_EQ(item->protocol(), Item::Protocol::none);
    EXPECT_FALSE(item->frame());
    EXPECT_FALSE(item->acceptsDrops());
    for (auto* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(startTray());
        EXPECT_TRUE(support::pumpUntil([&] { return docked(); }, 60s));
        EXPECT_EQ(availability.count, 2 * round - 1);
        EXPECT_GE(awaitLookOnScreen(), 0.99);
        EXPECT_EQ(item->trayWidget()->toolTip(), "00:12.3");
        EXPECT_TRUE(item->acceptsDrops());
        EXPECT_TRUE(item->trayWidget()->acceptDrops()) << "drops reach the destination after every docking";
        stopTray();
        EXPECT_TRUE(support::pumpUntil([&] { return item->protocol() == Item::Protocol::none; }, 60s));
        EXPECT_EQ(availability.count, 2 * round);
        EXPECT_FALSE(item->frame());
    }
}

TEST_F(StatusItemTray, FollowsTheTrayWhenItsPanelMoves)
{
    ASSERT_TRUE(startTray());
    item = makeItem();
    item->button()->setImage(testImage());
    ASSERT_TRUE(support::pumpUntil([&] { return docked(); }, 60s));
    Counter moves(Item::didMoveNotification, item);
    QRect before = *item->frame();
    auto panel = trayerTopLevel();
    const std::uint32_t place[] = { 200, 300 };
    // A tray that is still placing itself after docking may put its panel back where
    // it wants it (the item moves then too): the panel is moved again after each such move.
    int movesWhenSent = 0;
    auto movePanel = [&] {
        movesWhenSent = moves.count;
        xcb_configure_window(input->connection(), panel, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        input->sync();
    };
    movePanel();
    ASSERT_TRUE(support::pumpUntil([&] {
        if (moves.count > movesWhenSent && translatedGeometry(input->connection(), input->root(), panel).topLeft() != QPoint(200, 300))
            movePanel();
        return moves.count > 0 && item->frame() && *item->frame() != before;
    }, 60s))
        << moves.count << " moves; the panel is at " << translatedGeometry(input->connection(), input->root(), panel).x() << ","
        << translatedGeometry(input->connection(), input->root(), panel).y() << ", the item at "
        << translatedGeometry(input->connection(), input->root(), trayWindow()).x();
    EXPECT_EQ(*item->frame(), translatedGeometry(input->connection(), input->root(), trayWindow()));
}

TEST_F(StatusItemTray, FollowsTheTrayWhenAManagerFramesItsPanelAfterTheIconDocked)
{
    ASSERT_TRUE(startTray());
    item = makeItem();
    item->button()->setImage(testImage());
    ASSERT_TRUE(support::pumpUntil([&] { return docked(); }, 60s));
    Counter moves(Item::didMoveNotification, item);
    auto* connection = input->connection();
    auto panel = trayerTopLevel();
    QRect panelPlace = translatedGeometry(connection, input->root(), panel);

    // A frame of our own, as a window manager puts round a window it takes on late.
    auto frame = xcb_generate_id(connection);
    const std::uint32_t unmanaged[] = { 1 };
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, frame, input->root(), 100, 400, static_cast<std::uint16_t>(panelPlace.width()),
        static_cast<std::uint16_t>(panelPlace.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, unmanaged);
    xcb_map_window(connection, frame);
    xcb_reparent_window(connection, panel, frame, 0, 0);
    input->sync();
    struct Step {
        const char* name;
        std::int16_t x, y;
    };
    for (const auto& [name, x, y] : { Step { "framed", 100, 400 }, Step { "the frame moved", 300, 500 } }) {
        SCOPED_TRACE(name);
        const std::uint32_t place[] = { std::uint32_t(x), std::uint32_t(y) };
        xcb_configure_window(connection, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        input->sync();
        const int before = moves.count;
        // The icon lies where it was in the panel, now inside the frame.
        EXPECT_TRUE(support::pumpUntil([&] { return moves.count > before && item->frame() && item->frame()->topLeft().y() >= y; }, 60s));
        EXPECT_EQ(item->frame(), translatedGeometry(connection, input->root(), trayWindow()));
    }
    // The panel goes back to the root before the frame, which would take it along.
    xcb_reparent_window(connection, panel, input->root(), static_cast<std::int16_t>(panelPlace.x()), static_cast<std::int16_t>(panelPlace.y()));
    xcb_destroy_window(connection, frame);
    input->sync();
}

// The item under a StatusNotifierWatcher on a private bus (sni-host), no XEmbed tray.
// Qt takes its tray protocol once per process, so the bus and the host come first.
class StatusItemNotifier : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        if (QCoreApplication::instance())
            GTEST_SKIP() << "The status notifier tests need a process of their own, before its application exists.";
        bus = std::make_unique<support::PrivateBus>();
        ASSERT_FALSE(bus->address.isEmpty());
        // Before the application: its accessibility bridge reaches for the bus at once.
        setenv("DBUS_SESSION_BUS_ADDRESS", bus->address.toUtf8().constData(), 1);
        support::WindowManagerTest::SetUp();
        host = std::make_unique<Peer>(TAVRO_SNI_HOST, QStringList {});
        ASSERT_TRUE(host->await("ready"));
        input.emplace();
        item = makeItem();
        item->button()->setImage(testImage());
        ASSERT_TRUE(host->await("registered "));
        item->button()->setAction([this] { actions.push_back(Application::currentEvent()); });
    }

    void TearDown() override
    {
        if (item)
            platform::ui::StatusBar::system().removeStatusItem(item);
        item.reset();
        host.reset();
        bus.reset();
    }

    // The event the item's action saw; none when the command runs no action, in which
    // case only what is already pending is run, not waited for.
    std::optional<Event> call(const QString& command, bool runsAction = true)
    {
        actions.clear();
        host->send(command);
        EXPECT_TRUE(host->await("called "));
        if (runsAction)
            support::pumpUntil([&] { return !actions.empty(); }, 60s);
        else
            support::EventLoop::processPending();
        return actions.empty() ? std::nullopt : actions.front();
    }

    std::unique_ptr<support::PrivateBus> bus;
    std::unique_ptr<Peer> host;
    std::optional<support::XvfbInput> input;
    std::shared_ptr<Item> item;
    std::vector<std::optional<Event>> actions;
};

TEST_F(StatusItemNotifier, RegistersShowsItsLookAndTitleAndTakesActivations)
{
    EXPECT_EQ(item->protocol(), Item::Protocol::statusNotifierItem);
    EXPECT_FALSE(item->acceptsDrops());
    EXPECT_FALSE(item->trayWidget());

    host->send("pixmaps");
    ASSERT_TRUE(host->await("pixmaps end"));
    QImage expected = item->button()->render(QSize(22, 22)).convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes;
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 22; ++x) {
            QRgb pixel = expected.pixel(x, y);
            bytes.append(char(qAlpha(pixel))).append(char(qRed(pixel))).append(char(qGreen(pixel))).append(char(qBlue(pixel)));
        }
    }
    QString entry = QStringLiteral("pixmap 22 22 ") + QString::fromLatin1(bytes.toHex());
    EXPECT_NE(std::find(host->lines.begin(), host->lines.end(), entry), host->lines.end()) << "no 22 × 22 entry equals the look";

    item->button()->setTitle("00:12.3");
    host->send("tooltip");
    auto tooltip = host->await("tooltip ");
    ASSERT_TRUE(tooltip);
    EXPECT_EQ(*tooltip, "tooltip 00:12.3");

    Counter moves(Item::didMoveNotification, item);
    Counter availability(Item::didChangeAvailabilityNotification, item);
    input->movePointer(300, 200);
    auto left = call("activate 100 5");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->type, EventType::leftMouseDown);
    EXPECT_EQ(left->modifierFlags, 0u);
    EXPECT_EQ(left->windowId, 0u);
    EXPECT_EQ(actions.size(), 1u);
    EXPECT_EQ(item->frame(), QRect(288, 188, 24, 24));
    EXPECT_TRUE(support::pumpUntil([&] { return moves.count == 1; }, 60s)) << "an activation elsewhere moves the item";

    input->press(controlKey);
    auto commanded = call("activate 100 5");
    input->release(controlKey);
    ASSERT_TRUE(commanded);
    EXPECT_EQ(commanded->modifierFlags, ModifierFlag::command);

    EXPECT_FALSE(call("context 100 5", false)) << "right clicks give nothing by default";
    item->button()->sendActionOn(EventMasks::leftMouseDown | EventMasks::rightMouseDown | EventMasks::otherMouseDown);
    auto right = call("context 100 5");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->type, EventType::rightMouseDown);
    auto middle = call("secondary 100 5");
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->type, EventType::otherMouseDown);
    EXPECT_EQ(middle->buttonNumber, 2);

    host->send("status");
    EXPECT_TRUE(host->await("status "));
    EXPECT_EQ(host->count("registered "), 1);

    // The watcher leaving the bus takes the tray away.
    host.reset();
    EXPECT_TRUE(support::pumpUntil([&] { return item->protocol() == Item::Protocol::none; }, 60s));
    EXPECT_EQ(availability.count, 1);
    EXPECT_FALSE(item->frame());
}

// The application's current event around a transient popover's closing.
class ApplicationCurrentEvent : public support::WindowManagerTest {
protected:
    struct Content : platform::ui::ViewController {
        void loadView() override
        {
            auto* label = new QLabel("Popover");
            label->setMinimumSize(120, 40);
            setView(label);
        }
    };
    struct Delegate : platform::ui::PopoverDelegate {
        bool popoverShouldClose(platform::ui::Popover&) override
        {
            seen.push_back(Application::currentEvent());
            return true;
        }
        std::vector<std::optional<Event>> seen;
    };

    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        input.emplace();
        anchor = std::make_unique<QWidget>();
        other = std::make_unique<QWidget>();
        anchor->setGeometry(100, 100, 300, 200);
        other->setGeometry(600, 100, 200, 200);
        anchor->show();
        other->show();
        ASSERT_TRUE(support::pumpUntil([&] { return anchor->windowHandle()->isExposed() && other->windowHandle()->isExposed(); }, 60s));
        popover = platform::ui::Popover::make();
        popover->setContentViewController(platform::ui::ViewController::make<Content>());
        popover->setBehavior(platform::ui::PopoverBehavior::transient);
        popover->setDelegate(delegate);
        popover->show(QRect(20, 20, 40, 20), anchor.get(), platform::ui::RectEdge::minY);
        ASSERT_TRUE(support::pumpUntil([&] { return popover->windowHandle() && popover->windowHandle()->isExposed(); }, 60s));
    }

    void TearDown() override
    {
        if (popover)
            popover->close();
        popover.reset();
        anchor.reset();
        other.reset();
    }

    std::optional<support::XvfbInput> input;
    std::unique_ptr<QWidget> anchor;
    std::unique_ptr<QWidget> other;
    std::shared_ptr<platform::ui::Popover> popover;
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(ApplicationCurrentEvent, IsThePressThatClosesATransientPopover)
{
    EXPECT_FALSE(Application::currentEvent());
    // Where the server shows the other window: Qt may not know yet where the manager put it.
    QPoint press;
    ASSERT_TRUE(support::waitUntilShownAt(*input, *other, QPoint(100, 100), press));
    input->movePointer(static_cast<std::int16_t>(press.x()), static_cast<std::int16_t>(press.y()));
    input->buttonPress(1);
    input->buttonRelease(1);
    ASSERT_TRUE(support::pumpUntil([&] { return !popover->isShown(); }, 60s));
    ASSERT_EQ(delegate->seen.size(), 1u);
    ASSERT_TRUE(delegate->seen[0]);
    EXPECT_EQ(delegate->seen[0]->type, EventType::leftMouseDown);
    EXPECT_EQ(delegate->seen[0]->windowId, other->winId());
    EXPECT_EQ(delegate->seen[0]->screenLocation, (platform::display::ScreenPoint { double(press.x()), double(press.y()) }));
    EXPECT_FALSE(Application::currentEvent());
}

TEST_F(ApplicationCurrentEvent, IsTheEscapeThatClosesATransientPopover)
{
    popover->activateWindow();
    ASSERT_TRUE(support::pumpUntil([&] { return QApplication::activeWindow() == popover.get(); }, 60s));
    input->chord({ escapeKey });
    ASSERT_TRUE(support::pumpUntil([&] { return !popover->isShown(); }, 60s));
    ASSERT_EQ(delegate->seen.size(), 1u);
    ASSERT_TRUE(delegate->seen[0]);
    EXPECT_EQ(delegate->seen[0]->type, EventType::keyDown);
    EXPECT_EQ(delegate->seen[0]->keyCode, 53);
    EXPECT_FALSE(Application::currentEvent());
}

TEST_F(ApplicationCurrentEvent, ScopesNestAndRestore)
{
    Event outer;
    outer.type = EventType::leftMouseDown;
    Event inner;
    inner.type = EventType::keyDown;
    {
        Application::CurrentEventScope first(outer);
        EXPECT_EQ(Application::currentEvent(), outer);
        {
            Application::CurrentEventScope second(inner);
            EXPECT_EQ(Application::currentEvent(), inner);
        }
        EXPECT_EQ(Application::currentEvent(), outer);
    }
    EXPECT_FALSE(Application::currentEvent());
}

}}
}
