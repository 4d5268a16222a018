#include "Tavro/UI/View/Library/View.Library.hpp"

#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/UI/View/Library/View.Library.Panel.hpp"
#include "Tavro/UI/View/Library/View.Library.SideBar.hpp"

#include "Platform/UI/Accessibility.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/TableCellView.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"

#include <QAccessible>
#include <QImage>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::ui::Appearance;
using platform::ui::SystemColor;
using tavro::FlatButtonCell;
using tavro::LibraryFooterShadowView;
using tavro::LibraryHeaderShadowView;
using tavro::LibrarySideBarShadowView;

constexpr int rowHeight = 20;

struct Rows : platform::ui::TableViewDataSource, platform::ui::TableViewDelegate {
    int count = 40;
    std::optional<int> numberOfRows(platform::ui::TableView&) override { return count; }
    std::optional<platform::ui::ObjectValue> objectValue(platform::ui::TableView&, const platform::ui::TableColumn*, int row) override
    {
        return platform::ui::ObjectValue::make(row);
    }
    QWidget* viewFor(platform::ui::TableView&, const platform::ui::TableColumn&, int) override { return new platform::ui::TableCellView; }
};

bool near(QColor actual, QColor expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

std::string describe(QColor color)
{
    return color.name(QColor::HexArgb).toStdString();
}

QColor over(QColor top, QColor bottom)
{
    auto a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a), top.blueF() * a + bottom.blueF() * (1 - a));
}

// A library view in a window of its own: a 40-pixel header, a 30-pixel footer, and a
// table of 40 rows of 20 in the scroll slot.
class LibraryView : public support::WidgetTest {
public:
    LibraryView()
    {
        window.resize(300, 300);
        view = new tavro::LibraryView(&window);
        header = new QWidget(view);
        header->setFixedHeight(40);
        footer = new QWidget(view);
        footer->setFixedHeight(30);
        view->setHeaderContainerView(header);
        view->setFooterContainerView(footer);
        view->setGeometry(0, 0, 300, 300);
    }

    platform::ui::TableView* makeTable()
    {
        auto* table = new platform::ui::TableView;
        table->setFrameShape(QFrame::NoFrame);
        table->addTableColumn({ "item", 300, 20 });
        table->setRowHeight(rowHeight);
        table->setRowAnimationDuration(0);
        table->setDataSource(rows);
        table->setDelegate(rows);
        return table;
    }

    QWidget window;
    tavro::LibraryView* view = nullptr;
    QWidget* header = nullptr;
    QWidget* footer = nullptr;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

TEST_F(LibraryView, InsetsCoverTheHeaderAndTheFooterAndKeepTheDocumentInPlace)
{
    struct Case {
        QRect header;
        QRect footer;
        int width;
        QMargins old;
        QPoint origin;
        QMargins insets;
        QPoint moved;
    };
    // QMargins are left, top, right, bottom.
    for (auto const& test : {
             Case { QRect(0, 0, 300, 40), QRect(0, 270, 300, 30), 300, QMargins(), QPoint(0, 0), QMargins(0, 41, 0, 30), QPoint(0, -41) },
             Case { QRect(0, 0, 300, 50), QRect(0, 270, 300, 30), 300, QMargins(0, 41, 0, 30), QPoint(0, 20), QMargins(0, 51, 0, 30), QPoint(0, 10) },
             Case { QRect(5, 0, 290, 40), QRect(5, 270, 290, 30), 300, QMargins(0, 41, 0, 30), QPoint(0, -41), QMargins(-5, 41, -5, 30), QPoint(5, -41) },
             Case { QRect(0, 0, 300, 40), QRect(0, 270, 300, 30), 300, QMargins(0, 41, 0, 30), QPoint(0, 7), QMargins(0, 41, 0, 30), QPoint(0, 7) },
         }) {
        auto [insets, moved] = tavro::LibraryView::insets(test.header, test.footer, test.width, test.old, test.origin);
        EXPECT_EQ(insets, test.insets) << test.header.height();
        EXPECT_EQ(moved, test.moved) << test.header.height();
    }
}

TEST_F(LibraryView, MarginsFollowTheContentViewInsideTheWindowFrame)
{
    using Margins = tavro::LibraryView::Margins;
    // Equal sizes leave the margins as they are.
    EXPECT_EQ(tavro::LibraryView::margins(QRect(0, 0, 300, 300), QRect(0, 0, 300, 300)), std::nullopt);
    // A window 13 pixels taller than its content view, which sits at its lower edge.
    EXPECT_EQ(tavro::LibraryView::margins(QRect(0, 0, 300, 313), QRect(0, 13, 300, 300)), (Margins { 0, 0, 13, 0 }));
    EXPECT_EQ(tavro::LibraryView::margins(QRect(0, 0, 310, 320), QRect(4, 6, 300, 300)), (Margins { 4, 6, 6, 14 }));
    // A content view not laid out inside its window yet (Qt's default 640 by 480 in a
    // smaller window) gives none rather than negative margins.
    EXPECT_EQ(tavro::LibraryView::margins(QRect(0, 0, 380, 520), QRect(0, 0, 640, 480)), std::nullopt);
    EXPECT_EQ(tavro::LibraryView::margins(QRect(0, 0, 380, 520), QRect(-4, 0, 300, 300)), std::nullopt);
}

TEST_F(LibraryView, TheTableRunsUnderHeaderAndFooterWithTheFirstRowReachable)
{
    auto* table = makeTable();
    view->setScrollView(table);
    window.show();
    EXPECT_EQ(table->parentWidget(), view);
    EXPECT_EQ(table->geometry(), QRect(0, 0, 300, 300));
    EXPECT_EQ(table->contentInsets(), QMargins(0, 41, 0, 30));
    // Under the containers in the stacking order.
    auto order = view->children();
    EXPECT_LT(order.indexOf(table), order.indexOf(header));
    EXPECT_LT(order.indexOf(table), order.indexOf(footer));
    // At the top, row 0 starts just below the header and its hairline.
    table->scroll(QPoint(0, -41));
    EXPECT_EQ(table->rowView(0, true)->mapTo(view, QPoint(0, 0)).y(), 41);

    // Row 3 touching the header's lower edge stays there while the header grows by 10.
    table->scroll(QPoint(0, 3 * rowHeight - 41));
    ASSERT_EQ(table->rowView(3, true)->mapTo(view, QPoint(0, 0)).y(), 41);
    auto before = table->clipOrigin();
    header->setFixedHeight(50);
    ASSERT_TRUE(support::pumpUntil([&] { return table->contentInsets().top() == 51; }, 60s));
    EXPECT_EQ(table->contentInsets(), QMargins(0, 51, 0, 30));
    EXPECT_EQ(table->clipOrigin(), before + QPoint(0, -10));
    EXPECT_NEAR(table->rowView(3, true)->mapTo(view, QPoint(0, 0)).y(), 51, 1);
}

TEST_F(LibraryView, ASlotReplacedRemovesItsViewUnlessItMovedElsewhere)
{
    std::unique_ptr<platform::ui::TableView> first(makeTable());
    std::unique_ptr<platform::ui::TableView> second(makeTable());
    view->setScrollView(first.get());
    view->setScrollView(second.get());
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(second->parentWidget(), view);
    EXPECT_EQ(view->scrollView(), second.get());

    QWidget elsewhere;
    second->setParent(&elsewhere);
    view->setScrollView(first.get());
    EXPECT_EQ(second->parentWidget(), &elsewhere);
    EXPECT_EQ(first->parentWidget(), view);

    // The instruction slot works alike, beside the table; the instruction does not
    // scroll, so it keeps between the header and the footer rather than beneath them.
    std::unique_ptr<QWidget> instruction(new QWidget);
    view->setInstructionView(instruction.get());
    EXPECT_EQ(instruction->parentWidget(), view);
    EXPECT_EQ(instruction->geometry(), QRect(0, 40, 300, 230));
    header->setFixedHeight(90);
    view->layoutSubtreeIfNeeded();
    EXPECT_EQ(instruction->geometry(), QRect(0, 90, 300, 180)) << "a header grown by an opened panel moves it down";
    header->setFixedHeight(40);
    view->setInstructionView(nullptr);
    EXPECT_EQ(instruction->parentWidget(), nullptr);
    EXPECT_EQ(first->parentWidget(), view);
    second->setParent(nullptr);
}

TEST_F(LibraryView, TheBackgroundFollowsTheWindowsAppearance)
{
    window.show();
    auto centre = [&] { return window.grab().toImage().pixelColor(150, 150); };
    struct Case {
        Appearance appearance;
    };
    for (auto appearance : { Appearance::darkAqua(), Appearance::aqua(), Appearance::darkAqua() }) {
        platform::ui::setAppearance(&window, appearance);
        EXPECT_EQ(platform::ui::appearance(view), appearance);
        auto background = platform::ui::systemColor(SystemColor::controlBackground, appearance);
        background.setAlphaF(0.5);
        auto expected = over(background, appearance.palette().color(QPalette::Window));
        EXPECT_TRUE(near(centre(), expected, 3)) << describe(centre()) << " " << describe(expected);
    }
}

class FlatButton : public support::WidgetTest { };

TEST_F(FlatButton, TheIntrinsicSizeIsTheTitleRoundedUpWithRoomAround)
{
    struct Case {
        QSizeF title;
        QSize size;
    };
    for (auto const& test : { Case { QSizeF(14, 17), QSize(34, 19) }, Case { QSizeF(14.2, 16.5), QSize(35, 19) }, Case { QSizeF(0, 0), QSize(20, 2) } })
        EXPECT_EQ(tavro::FlatButton::intrinsicSize(test.title), test.size) << test.title.width();
}

TEST_F(FlatButton, TheBodyDarkensUnderThePointerAndAgainWhilePressed)
{
    tavro::FlatButton button;
    button.setTitle("Import");
    button.resize(button.sizeHint());
    button.show();
    EXPECT_EQ(button.sizeHint(), tavro::FlatButton::intrinsicSize(button.cell().attributedTitleSize()));
    auto body = [&] { return button.grab().toImage().pixelColor(4, button.height() / 2); };

    // One tracking area, made once: a later resize keeps it.
    auto areas = platform::ui::trackingAreas(&button);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0]->options(), platform::ui::trackingOptions::activeAlways | platform::ui::trackingOptions::mouseEnteredAndExited);
    auto firstRect = areas[0]->rect();
    button.resize(button.width() + 30, button.height());
    ASSERT_EQ(platform::ui::trackingAreas(&button).size(), 1u);
    EXPECT_EQ(platform::ui::trackingAreas(&button)[0], areas[0]);
    EXPECT_EQ(areas[0]->rect(), firstRect);

    EXPECT_TRUE(near(body(), QColor(255, 102, 0), 2)) << describe(body());
    button.mouseEntered(platform::ui::TrackingEvent {});
    EXPECT_TRUE(button.flatCell().isHovered());
    EXPECT_TRUE(near(body(), FlatButtonCell::bodyColor(true, false), 2)) << describe(body());
    EXPECT_TRUE(near(body(), QColor::fromHsvF(QColor(255, 102, 0).hsvHueF(), 1, 0.95f), 2)) << describe(body());
    button.setDown(true);
    EXPECT_TRUE(near(body(), QColor::fromHsvF(QColor(255, 102, 0).hsvHueF(), 1, 0.875f), 2)) << describe(body());
    button.setDown(false);
    button.mouseExited(platform::ui::TrackingEvent {});
    EXPECT_FALSE(button.flatCell().isHovered());
    EXPECT_TRUE(near(body(), QColor(255, 102, 0), 2)) << describe(body());
    button.setDown(true);
    EXPECT_TRUE(near(body(), QColor::fromHsvF(QColor(255, 102, 0).hsvHueF(), 1, 0.925f), 2)) << describe(body());
}

TEST_F(FlatButton, TheTitleGetsMoreOpaqueInTheSameSteps)
{
    struct Case {
        bool hovered;
        bool pressed;
        double alpha;
    };
    for (auto const& test : { Case { false, false, 0.75 }, Case { true, false, 0.95 }, Case { false, true, 1.0 }, Case { true, true, 1.0 } }) {
        auto color = FlatButtonCell::titleColor(test.hovered, test.pressed);
        EXPECT_EQ(color.rgb(), QColor(Qt::white).rgb());
        EXPECT_NEAR(color.alphaF(), test.alpha, 0.005) << test.hovered << test.pressed;
    }
}

class LibrarySideBar : public support::WidgetTest { };

TEST_F(LibrarySideBar, TheSideBarIsAToolbarToAccessibility)
{
    EXPECT_EQ(platform::ui::accessibleRole("AXToolbar"), QAccessible::ToolBar);
    platform::ui::installAccessibilityFactory();
    QWidget window;
    auto* sideBar = new tavro::LibrarySideBarView(&window);
    window.show();
    auto* element = QAccessible::queryAccessibleInterface(sideBar);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::ToolBar);
}

class LibraryShadow : public support::WidgetTest {
public:
    // The strip painted alone into a transparent 100 × 10 picture.
    static QImage paint(QWidget& strip)
    {
        strip.resize(100, 10);
        QImage picture(100, 10, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        strip.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        return picture;
    }
};

TEST_F(LibraryShadow, AHairlineAndAShadowFadingAwayFromIt)
{
    struct Case {
        Appearance appearance;
        double start;
    };
    for (auto const& test : { Case { Appearance::aqua(), 0.05 }, Case { Appearance::darkAqua(), 0.2 } }) {
        LibraryHeaderShadowView header;
        LibraryFooterShadowView footer;
        platform::ui::setAppearance(&header, test.appearance);
        platform::ui::setAppearance(&footer, test.appearance);
        auto border = LibrarySideBarShadowView::mainBorderColor();
        // Header: hairline on row 0, shadow from row 1 down to nothing on row 9.
        auto top = paint(header);
        auto bottom = paint(footer);
        for (auto const& [picture, hairline, first, last] : { std::tuple { top, 0, 1, 9 }, std::tuple { bottom, 9, 8, 0 } }) {
            auto line = picture.pixelColor(50, hairline);
            EXPECT_NEAR(line.alphaF(), border.alphaF(), 0.01) << test.start;
            EXPECT_TRUE(near(line, border, 2)) << describe(line);
            auto shadow = picture.pixelColor(50, first);
            EXPECT_NEAR(shadow.alphaF(), test.start, 0.02) << test.start << " row " << first;
            EXPECT_TRUE(near(shadow, Qt::black, 2)) << describe(shadow);
            EXPECT_NEAR(picture.pixelColor(50, last).alphaF(), 0, 0.02) << test.start << " row " << last;
            // Across the whole width alike.
            EXPECT_EQ(picture.pixelColor(0, first), picture.pixelColor(99, first));
        }
    }
}

TEST_F(LibraryShadow, OverTheLibraryTableTheHairlineTakesItsGridColour)
{
    QWidget window;
    window.resize(100, 100);
    auto* view = new tavro::LibraryView(&window);
    view->resize(100, 100);
    auto* strip = new LibraryHeaderShadowView(view);
    EXPECT_EQ(strip->borderColor(), LibrarySideBarShadowView::mainBorderColor());
    auto* header = new QWidget(view);
    auto* footer = new QWidget(view);
    view->setHeaderContainerView(header);
    view->setFooterContainerView(footer);
    auto* table = new platform::ui::TableView;
    table->setGridColor(QColor(200, 0, 0));
    view->setScrollView(table);
    EXPECT_EQ(strip->borderColor(), QColor(200, 0, 0));
    auto picture = paint(*strip);
    EXPECT_TRUE(near(picture.pixelColor(50, 0), QColor(200, 0, 0), 2)) << describe(picture.pixelColor(50, 0));
    // Outside a library view, the fallback.
    LibraryFooterShadowView loose;
    EXPECT_EQ(loose.borderColor(), LibrarySideBarShadowView::mainBorderColor());
}

TEST_F(LibraryView, AClickOnAShadowStripReachesTheTableBeneath)
{
    auto* table = makeTable();
    table->setAllowsEmptySelection(true);
    auto* strip = new LibraryHeaderShadowView(view);
    auto* bottomStrip = new LibraryFooterShadowView(view);
    view->setScrollView(table);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->layoutSubtreeIfNeeded();
    EXPECT_EQ(strip->geometry(), QRect(0, 40, 300, 10));
    EXPECT_EQ(bottomStrip->geometry(), QRect(0, 260, 300, 10));
    table->scroll(QPoint(0, -41));
    // Inside the strip, over row 0.
    QPoint inStrip(150, 45);
    EXPECT_NE(window.childAt(inStrip), strip);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, inStrip);
    EXPECT_EQ(table->selectedRowIndexes(), std::set<int> { 0 });
}

// A panel view whose show and hide end when the test says: the callbacks wait for it.
class TestPanel : public QWidget, public tavro::LibraryPanelSubview {
public:
    TestPanel() { setFixedHeight(20); }
    void show(Callback willStart, Callback didFinish) override
    {
        log.push_back("show");
        if (willStart)
            willStart(this);
        setHidden(false);
        showing = true;
        pending = std::move(didFinish);
    }
    void hide(Callback willStart, Callback didFinish) override
    {
        log.push_back("hide");
        if (willStart)
            willStart(this);
        showing = false;
        pending = std::move(didFinish);
    }
    // Ends the running animation: a hide leaves the view hidden unless a show took over.
    void finish()
    {
        if (!showing)
            setHidden(true);
        if (auto done = std::exchange(pending, nullptr))
            done(this);
    }
    std::vector<std::string> log;
    bool showing = false;
    Callback pending;
};

class LibraryPanelView : public support::WidgetTest {
public:
    LibraryPanelView() { host.resize(200, 100); }

    std::shared_ptr<platform::ui::ViewController> controller(QWidget* view)
    {
        auto made = platform::ui::ViewController::make();
        made->setView(view);
        return made;
    }

    std::vector<QWidget*> arranged() const { return host.stackView()->arrangedSubviews(); }

    // A panel shown in the shown host, then removed: its hide runs until it finishes.
    TestPanel* removedWhileHiding(std::shared_ptr<platform::ui::ViewController>& made)
    {
        auto* view = new TestPanel;
        made = controller(view);
        host.show();
        host.add(made);
        view->finish();
        host.remove(made);
        return view;
    }

    tavro::LibraryPanelView host;
};

TEST_F(LibraryPanelView, PanelsStackInTheOrderAddedAndOnlyOnce)
{
    EXPECT_TRUE(host.controllers().empty());
    EXPECT_FALSE(host.isOpen());
    auto* viewA = new TestPanel;
    auto* viewB = new TestPanel;
    auto a = controller(viewA);
    auto b = controller(viewB);
    host.add(a);
    host.add(b);
    EXPECT_EQ(host.controllers(), (std::vector { a, b }));
    EXPECT_TRUE(host.isOpen());
    EXPECT_EQ(arranged(), (std::vector<QWidget*> { viewA, viewB }));
    host.add(a);
    EXPECT_EQ(arranged(), (std::vector<QWidget*> { viewA, viewB }));
    EXPECT_EQ(viewA->log, std::vector<std::string> { "show" });
    EXPECT_TRUE(host.contains(a));
    EXPECT_EQ(host.stackView()->spacing(), 0);
    EXPECT_EQ(host.stackView()->orientation(), platform::ui::StackOrientation::vertical);
}

TEST_F(LibraryPanelView, ARemovedPanelStaysArrangedUntilItsHideEnds)
{
    std::shared_ptr<platform::ui::ViewController> a;
    auto* view = removedWhileHiding(a);
    EXPECT_FALSE(host.contains(a));
    EXPECT_TRUE(host.controllers().empty());
    EXPECT_EQ(arranged(), std::vector<QWidget*> { view });
    view->finish();
    EXPECT_TRUE(arranged().empty());
    EXPECT_TRUE(view->isHidden());
    // Removing it again changes nothing.
    host.remove(a);
    EXPECT_EQ(view->log, (std::vector<std::string> { "show", "hide" }));
}

TEST_F(LibraryPanelView, AddingAgainDuringTheHideKeepsThePanelOnceAndVisible)
{
    std::shared_ptr<platform::ui::ViewController> a;
    auto* view = removedWhileHiding(a);
    host.add(a);
    EXPECT_EQ(arranged(), std::vector<QWidget*> { view });
    ASSERT_TRUE(support::pumpUntil([&] { return view->height() > 0; }, 60s));
    view->finish();
    EXPECT_EQ(arranged(), std::vector<QWidget*> { view });
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(host.controllers(), std::vector { a });
}

TEST_F(LibraryPanelView, AControllerDismissingItselfIsRemovedOnce)
{
    auto* view = new TestPanel;
    auto a = controller(view);
    std::weak_ptr<platform::ui::ViewController> weak = a;
    host.add(a);
    view->finish();
    a->dismissController(nullptr);
    EXPECT_FALSE(host.contains(a));
    EXPECT_EQ(view->log, (std::vector<std::string> { "show", "hide" }));
    a->dismissController(nullptr);
    EXPECT_EQ(view->log, (std::vector<std::string> { "show", "hide" }));
    // While registered the host held the controller; now only the test does.
    a.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(LibraryPanelView, TheHostKeepsItsControllersAlive)
{
    auto* plain = new QWidget;
    auto a = controller(plain);
    std::weak_ptr<platform::ui::ViewController> weak = a;
    host.add(a);
    a.reset();
    ASSERT_FALSE(weak.expired());
    host.remove(weak.lock());
    EXPECT_TRUE(weak.expired());
}

TEST_F(LibraryPanelView, APlainViewShowsAndHidesAtOnceWithItsCallbacksInOrder)
{
    QWidget plain;
    std::vector<std::string> log;
    auto note = [&](const char* what) { return [&log, what](QWidget* view) { log.push_back(std::string(what) + (view->isHidden() ? " hidden" : " shown")); }; };
    plain.setHidden(true);
    host.show(&plain, note("start"), note("finish"));
    EXPECT_EQ(log, (std::vector<std::string> { "start hidden", "finish shown" }));
    EXPECT_FALSE(plain.isHidden());
    log.clear();
    host.hide(&plain, note("start"), note("finish"));
    EXPECT_EQ(log, (std::vector<std::string> { "start shown", "finish hidden" }));
    EXPECT_TRUE(plain.isHidden());

    // Through add and remove: arranged at the start, taken out at the end.
    auto* view = new QWidget;
    auto a = controller(view);
    host.add(a);
    EXPECT_EQ(arranged(), std::vector<QWidget*> { view });
    EXPECT_FALSE(view->isHidden());
    host.remove(a);
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(arranged().empty());
}

TEST_F(LibraryPanelView, OnlyAViewInAShownWindowAnimates)
{
    QWidget window;
    auto* parent = new QWidget(&window);
    auto* view = new QWidget(parent);
    EXPECT_FALSE(tavro::isAnimatable(view));
    window.show();
    EXPECT_TRUE(tavro::isAnimatable(view));
    parent->hide();
    EXPECT_FALSE(tavro::isAnimatable(view));
    parent->show();
    view->hide();
    EXPECT_FALSE(tavro::isAnimatable(view));
    EXPECT_FALSE(tavro::isAnimatable(&window));
}

TEST_F(LibraryPanelView, AnAnimationRunsUntilItsGroupEndsOrAnotherTakesItOver)
{
    QWidget target;
    target.setWindowOpacity(1);
    bool firstEnded = false;
    bool firstSawTakeover = false;
    tavro::AnimationContext::group(
        0.25, "easeOut", true, [&](tavro::AnimationContext& context) { context.animate(&target, "windowOpacity", 0.5); },
        [&] {
            firstEnded = true;
            firstSawTakeover = tavro::AnimationContext::isAnimating(&target, "windowOpacity");
        });
    EXPECT_TRUE(tavro::AnimationContext::isAnimating(&target, "windowOpacity"));
    EXPECT_FALSE(tavro::AnimationContext::isAnimating(&target, "geometry"));
    bool secondEnded = false;
    bool secondSawItself = true;
    tavro::AnimationContext::group(
        0.25, "easeOut", true, [&](tavro::AnimationContext& context) { context.animate(&target, "windowOpacity", 0.2); },
        [&] {
            secondEnded = true;
            secondSawItself = tavro::AnimationContext::isAnimating(&target, "windowOpacity");
        });
    EXPECT_TRUE(firstEnded);
    EXPECT_TRUE(firstSawTakeover);
    ASSERT_TRUE(support::pumpUntil([&] { return secondEnded; }, 60s));
    EXPECT_FALSE(secondSawItself);
    EXPECT_FALSE(tavro::AnimationContext::isAnimating(&target, "windowOpacity"));
    // A group of no duration animates nothing.
    tavro::AnimationContext::group(0.0, "easeOut", true, [&](tavro::AnimationContext& context) { context.animate(&target, "windowOpacity", 1.0); }, [&] {
        EXPECT_FALSE(tavro::AnimationContext::isAnimating(&target, "windowOpacity"));
    });
}


TEST_F(LibraryPanelView, TheAnnouncementHostDrawsAHairlineAlongItsTopOnly)
{
    for (auto appearance : { Appearance::aqua(), Appearance::darkAqua() }) {
        tavro::LibraryAnnouncementPanelView announcements;
        platform::ui::setAppearance(&announcements, appearance);
        announcements.resize(100, 10);
        QImage picture(100, 10, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        announcements.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        auto line = picture.pixelColor(50, 0);
        EXPECT_NEAR(line.alphaF(), 0.1, 0.01);
        EXPECT_TRUE(near(line, platform::ui::systemColor(SystemColor::text, appearance), 3)) << describe(line);
        EXPECT_EQ(picture.pixelColor(50, 1).alpha(), 0);
        EXPECT_EQ(picture.pixelColor(50, 9).alpha(), 0);
    }
}

}}
