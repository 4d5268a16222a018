#include "Tavro/UI/Theme.hpp"
#include "Tavro/UI/Window.Theme.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/ThemeManager.hpp"
#include "Platform/UI/VisualEffectView.hpp"
#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QFile>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include <any>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::ui::Appearance;
using platform::ui::Gradient;
using platform::ui::ThemeManager;
using platform::ui::styleMask::fullScreen;
using platform::ui::styleMask::titled;

// A window that draws its own title-bar strip inside its client area, as a window
// without a manager's decoration does.
class StripWindow : public ThemeWindow {
    Q_OBJECT

public:
    QWidget* titlebarContainerView() const override { return m_container; }
    QWidget* titlebarView() const override { return m_titlebar; }
    QLabel* title() const { return m_title; }

protected:
    friend class platform::ui::Window;
    StripWindow()
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_container = new QWidget(content);
        m_container->setFixedHeight(platform::ui::Window::titleBarHeight);
        m_titlebar = new platform::ui::VisualEffectView(m_container);
        m_titlebar->resize(400, platform::ui::Window::titleBarHeight);
        m_title = new QLabel("Strip", m_titlebar);
        column->addWidget(m_container);
        column->addStretch(1);
        setContentView(content);
    }

private:
    QWidget* m_container;
    QWidget* m_titlebar;
    QLabel* m_title;
};

// A theme with whatever assets a case needs.
class FakeTheme : public platform::ui::Theme {
public:
    std::any active, inactive;
    QString identifier() const override { return "fake"; }
    QString displayName() const override { return "Fake"; }
    QString shortDisplayName() const override { return "Fake"; }
    bool isDarkTheme() const override { return true; }
    std::any asset(const QString& name) const override
    {
        if (name == "windowTitleBarActiveColor")
            return active;
        if (name == "windowTitleBarInactiveColor")
            return inactive;
        return {};
    }
};

class ThemeTest : public support::WidgetTest {
protected:
    ThemeTest() { ThemeManager::shared().setTheme(DefaultTheme::make()); }
    ~ThemeTest() override { ThemeManager::shared().setTheme(nullptr); }

    static QImage paint(const TitlebarBackgroundView& view)
    {
        QImage image(100, 22, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.draw(painter, image.rect());
        return image;
    }

    static void expectRow(const QImage& image, int y, QRgb expected, int tolerance = 2)
    {
        for (int x : { 0, 50, 99 }) {
            QRgb got = image.pixel(x, y);
            EXPECT_LE(std::abs(qRed(got) - qRed(expected)), tolerance) << "row " << y << " x " << x;
            EXPECT_LE(std::abs(qGreen(got) - qGreen(expected)), tolerance) << "row " << y << " x " << x;
            EXPECT_LE(std::abs(qBlue(got) - qBlue(expected)), tolerance) << "row " << y << " x " << x;
            EXPECT_EQ(qAlpha(got), 255) << "row " << y << " x " << x;
        }
    }

    std::shared_ptr<StripWindow> keyStripWindow(QRect rect = QRect(40, 40, 400, 200), unsigned style = titled)
    {
        auto window = ThemeWindow::make<StripWindow>(rect, style);
        window->makeKeyAndOrderFront(nullptr);
        EXPECT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));
        return window;
    }
};

TEST_F(ThemeTest, DefaultThemeCarriesItsNamesFlagAndTitleBarColours)
{
    auto theme = DefaultTheme::make();
    EXPECT_EQ(DefaultTheme::classIdentifier(), "com.tavro.studio.DefaultTheme");
    EXPECT_EQ(theme->identifier(), DefaultTheme::classIdentifier());
    EXPECT_EQ(theme->displayName(), "Default Theme");
    EXPECT_EQ(theme->shortDisplayName(), "Default");
    EXPECT_FALSE(theme->isDarkTheme());

    auto active = theme->asset("windowTitleBarActiveColor");
    ASSERT_NE(std::any_cast<Gradient>(&active), nullptr);
    EXPECT_EQ(std::any_cast<Gradient>(active).start, QColor(0x3C, 0x3C, 0x3C));
    EXPECT_EQ(std::any_cast<Gradient>(active).end, QColor(0x2C, 0x2C, 0x2C));
    auto inactive = theme->asset("windowTitleBarInactiveColor");
    ASSERT_NE(std::any_cast<QColor>(&inactive), nullptr);
    EXPECT_EQ(std::any_cast<QColor>(inactive), QColor(0x2C, 0x2C, 0x2C));
    EXPECT_EQ(std::any_cast<QColor>(inactive).alpha(), 255);
    EXPECT_FALSE(theme->asset("windowBackgroundColor").has_value());

    // The class's identifier is read at creation; a later change leaves made themes alone.
    DefaultTheme::setClassIdentifier("com.example.Other");
    EXPECT_EQ(DefaultTheme::make()->identifier(), "com.example.Other");
    EXPECT_EQ(theme->identifier(), "com.tavro.studio.DefaultTheme");
    DefaultTheme::setClassIdentifier("com.tavro.studio.DefaultTheme");
}

TEST_F(ThemeTest, ThemeManagerThemesWindowsByPolicy)
{
    auto& manager = ThemeManager::shared();
    auto strip = ThemeWindow::make<StripWindow>(QRect(0, 0, 100, 50), titled);
    auto plain = platform::ui::Window::make(QRect(0, 0, 100, 50), titled);
    manager.setWindowThemePolicy(platform::ui::WindowThemePolicy::specifiedClasses({ "ThemeWindow" }));
    EXPECT_TRUE(manager.isThemed(*strip)); // a subclass counts
    EXPECT_FALSE(manager.isThemed(*plain));
    manager.setWindowThemePolicy(platform::ui::WindowThemePolicy::allWindows());
    EXPECT_TRUE(manager.isThemed(*plain));
    manager.setWindowThemePolicy(platform::ui::WindowThemePolicy::none());
    EXPECT_FALSE(manager.isThemed(*strip));

    manager.setTheme(nullptr);
    EXPECT_FALSE(manager.themeAsset("windowTitleBarActiveColor").has_value());
}

TEST_F(ThemeTest, TheStripIsAGradientWhenKeyOrFullScreenAndFlatOtherwise)
{
    TitlebarBackgroundView detached;
    auto flat = paint(detached);
    expectRow(flat, 0, 0x2C2C2C);
    expectRow(flat, 21, 0x2C2C2C);

    auto key = keyStripWindow();
    auto* view = key->titlebarBackgroundView();
    ASSERT_NE(view, nullptr);
    auto active = paint(*view);
    expectRow(active, 0, 0x3C3C3C);
    expectRow(active, 21, 0x2C2C2C);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*key, "key")));

    auto other = platform::ui::Window::make(QRect(500, 40, 100, 100), titled);
    other->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return !key->isKeyWindow(); }, 60s));
    auto inactive = paint(*view);
    expectRow(inactive, 0, 0x2C2C2C);
    expectRow(inactive, 21, 0x2C2C2C);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*key, "inactive")));

    auto full = ThemeWindow::make<StripWindow>(QRect(40, 300, 400, 100), titled | fullScreen);
    ASSERT_FALSE(full->isKeyWindow());
    auto fullImage = paint(*full->titlebarBackgroundView());
    expectRow(fullImage, 0, 0x3C3C3C);
    expectRow(fullImage, 21, 0x2C2C2C);
}

TEST_F(ThemeTest, AThemeOfOtherAssetsFillsWithAColourOrLeavesTheStripTransparent)
{
    auto theme = std::make_shared<FakeTheme>();
    ThemeManager::shared().setTheme(theme);
    auto window = keyStripWindow();
    theme->active = QColor(0x10, 0x80, 0xF0);
    expectRow(paint(*window->titlebarBackgroundView()), 11, 0x1080F0, 0);

    theme->active = std::any();
    theme->inactive = std::any();
    auto empty = paint(*window->titlebarBackgroundView());
    for (int y : { 0, 11, 21 })
        EXPECT_EQ(qAlpha(empty.pixel(50, y)), 0) << "row " << y;
    theme->active = QString("not a colour");
    EXPECT_EQ(qAlpha(paint(*window->titlebarBackgroundView()).pixel(50, 11)), 0);
}

// Paints now whatever the window was asked to repaint: the work queued for the main
// thread and the posted events run, then a synchronous repaint of one pixel away from
// the title-bar strip paints every region of the window still marked dirty with it.
void flushRepaints(StripWindow& window)
{
    ASSERT_TRUE(support::drainMainQueue());
    QCoreApplication::sendPostedEvents();
    auto* content = window.contentView();
    ASSERT_GT(content->height(), window.titlebarContainerView()->height());
    content->repaint(QRect(0, content->height() - 1, 1, 1));
}

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(ThemeTest, TheBackgroundSitsBelowTheTitleBarsViewsAndRepaintsOnKeyChanges)
{
    auto window = keyStripWindow();
    auto* view = window->titlebarBackgroundView();
    ASSERT_NE(view, nullptr);
    auto* titlebar = window->titlebarView();
    EXPECT_EQ(view->parentWidget(), titlebar);
    EXPECT_EQ(titlebar->children().indexOf(view), 0) << "first child, drawn below the rest";
    EXPECT_EQ(view->geometry(), QRect(QPoint(), window->titlebarContainerView()->size()));
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
    flushRepaints(*window);

    PaintCounter counter;
    view->installEventFilter(&counter);
    auto other = platform::ui::Window::make(QRect(500, 40, 100, 100), titled);
    other->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return counter.paints == 1; }, 60s));
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return counter.paints == 2; }, 60s));
    flushRepaints(*window);
    EXPECT_EQ(counter.paints, 2);

    window->titlebarContainerView()->setFixedHeight(30);
    window->titlebarContainerView()->resize(300, 30);
    EXPECT_EQ(view->size(), QSize(300, 30)) << "the strip follows its container";
}

TEST_F(ThemeTest, TheTitleBarTurnsVibrantDarkAgainAfterAnyOtherAppearance)
{
    auto window = ThemeWindow::make<StripWindow>(QRect(40, 40, 400, 200), titled);
    auto* titlebar = window->titlebarView();
    EXPECT_EQ(platform::ui::appearance(titlebar), Appearance::vibrantDark());
    int sets = 0;
    QObject::connect(platform::ui::appearanceNotifier(titlebar), &platform::ui::AppearanceNotifier::appearanceChanged, [&] { ++sets; });

    for (auto other : { std::optional<Appearance>(Appearance::aqua()), std::optional<Appearance>() }) {
        sets = 0;
        platform::ui::setAppearance(titlebar, other);
        EXPECT_EQ(platform::ui::appearance(titlebar), other) << "restored later, not inside the change";
        ASSERT_TRUE(support::pumpUntil([&] { return platform::ui::appearance(titlebar) == Appearance::vibrantDark(); }, 60s));
        EXPECT_EQ(sets, 2);
    }
    sets = 0;
    platform::ui::setAppearance(titlebar, Appearance::vibrantDark());
    // A restore would be queued for the main thread: what is queued has run.
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_EQ(sets, 1) << "vibrant dark is left alone";
}

TEST_F(ThemeTest, ADecoratedWindowKeepsTheManagersTitleBarAndAnOpaqueBackground)
{
    auto window = ThemeWindow::make(QRect(40, 40, 300, 200), titled);
    EXPECT_EQ(window->titlebarBackgroundView(), nullptr);
    EXPECT_TRUE(window->backgroundColor().isValid());
    EXPECT_EQ(window->backgroundColor().alpha(), 255);
    EXPECT_TRUE(window->autoFillBackground());
}

}}
}

#include "ThemeTest.moc"
