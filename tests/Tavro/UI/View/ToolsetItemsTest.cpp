#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.Aspect.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.Button.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.Stack.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.TextField.hpp"

#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Application/PreferencesTestSupport.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Font.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>

#include <chrono>
#include <cmath>
#include <limits>

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::ui::Image;
using Selection = tavro::Image::Icon::Selection;

// Answers "go:" and keeps every sender, with what the aspect preference held then.
struct Target : QObject, platform::ui::Responder {
    Target()
    {
        Responder::addAction(QStringLiteral("go:"), [this](QObject* sender) {
            senders.push_back(sender);
            storedAspectAtAction.push_back(Preferences::selector().aspect->get().has_value());
        });
    }
    std::vector<QObject*> senders;
    std::vector<bool> storedAspectAtAction;
};

// A 16-point picture: a black disc on transparent (a template mask), or a square of `color`.
Image disc(bool isTemplate = true, QColor color = Qt::black)
{
    QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (isTemplate)
        painter.drawEllipse(QRectF(1, 1, 14, 14));
    else
        painter.fillRect(picture.rect(), color);
    painter.end();
    auto image = *Image::fromImage(picture);
    image.setTemplate(isTemplate);
    return image;
}

QImage rendered(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

void expectColorNear(QRgb pixel, int red, int green, int blue, const char* what)
{
    EXPECT_NEAR(qRed(pixel), red, 1) << what;
    EXPECT_NEAR(qGreen(pixel), green, 1) << what;
    EXPECT_NEAR(qBlue(pixel), blue, 1) << what;
}

// The items in a focusable window of their own, with user defaults of the test's own.
struct WithWidgetApplication {
    WithWidgetApplication() { support::WidgetApplication::application(); }
};

class ToolsetItemTest : private WithWidgetApplication, public PreferencesTest {
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        registerResources();
        window.resize(240, 40);
        new QHBoxLayout(&window);
    }

    template<class Item>
    Item* add(int width = 60)
    {
        auto* item = Component::make<Item>(&window);
        item->setFixedSize(width, 24);
        window.layout()->addWidget(item);
        return item;
    }

    void showActive()
    {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return window.isActiveWindow(); }, 60s));
    }

    QWidget window;

    ScreenSelectorToolsetItemStackView stack;  // three 40-pixel items 4 apart over black
    std::vector<QWidget*> items;

    void build(int count, platform::ui::StackOrientation orientation)
    {
        stack.setOrientation(orientation);
        stack.setSpacing(4);
        for (int index = 0; index < count; ++index) {
            auto* item = new QWidget(&stack);
            item->setFixedSize(orientation == platform::ui::StackOrientation::horizontal ? QSize(40, 20) : QSize(20, 40));
            stack.addArrangedSubview(item);
            items.push_back(item);
        }
        bool const horizontal = orientation == platform::ui::StackOrientation::horizontal;
        stack.resize(horizontal ? QSize(count * 44 - 4, 20) : QSize(20, count * 44 - 4));
    }
    // At the size the shown items need, unless `fullSize` keeps the room of all three.
    QImage render(bool fullSize = false)
    {
        stack.show();
        if (!fullSize)
            stack.resize(stack.sizeHint());
        support::EventLoop::processPending();
        QImage image(stack.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        stack.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // The columns (or rows) with any light in them.
    static std::vector<int> litLines(const QImage& image, bool columns)
    {
        std::vector<int> lit;
        int const lines = columns ? image.width() : image.height();
        for (int line = 0; line < lines; ++line) {
            int const across = columns ? image.height() : image.width();
            for (int at = 0; at < across; ++at) {
                auto const pixel = columns ? image.pixel(line, at) : image.pixel(at, line);
                if (qRed(pixel) > 0) {
                    lit.push_back(line);
                    break;
                }
            }
        }
        return lit;
    }
};

using ScreenSelectorToolsetItems = ToolsetItemTest;

TEST_F(ScreenSelectorToolsetItems, ButtonTitleNoneIsAnEmptyInnerTitleAndEnablingReachesOnlyTheInnerButton)
{
    auto* item = add<ScreenSelectorToolsetButtonItem>();
    ASSERT_NE(item->button(), nullptr);
    EXPECT_EQ(item->button()->parentWidget(), item);
    EXPECT_EQ(item->button()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(item->button()->isFlat());
    EXPECT_EQ(item->button()->imagePosition(), platform::ui::ImagePosition::imageOnly);
    EXPECT_DOUBLE_EQ(item->button()->font().pointSizeF(), platform::ui::Font::smallSystemFontSize());

    item->setTitle(QStringLiteral("Go"));
    EXPECT_EQ(item->title(), QStringLiteral("Go"));
    item->setTitle(std::nullopt);
    EXPECT_EQ(item->button()->title(), QString());
    EXPECT_EQ(item->title(), std::nullopt);

    item->setEnabled(false);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(item->button()->isEnabled());
    EXPECT_TRUE(item->QWidget::isEnabled());
    item->setEnabled(true);
    EXPECT_TRUE(item->button()->isEnabled());
}

TEST_F(ScreenSelectorToolsetItems, AClickReachesOnlyTheItemsOwnTargetWithTheItemAsSender)
{
    struct Case {
        const char* name;
        bool withTarget;
        bool withAction;
        std::size_t performed;
    };
    for (auto const& row : { Case { "target and action", true, true, 1 }, Case { "no target", false, true, 0 },
             Case { "no action", true, false, 0 } }) {
        SCOPED_TRACE(row.name);
        Target target;
        auto* item = add<ScreenSelectorToolsetButtonItem>();
        if (row.withTarget)
            item->setTarget(&target);
        if (row.withAction)
            item->setAction(QStringLiteral("go:"));
        window.show();
        QTest::mouseClick(item->button(), Qt::LeftButton);
        ASSERT_EQ(target.senders.size(), row.performed);
        if (row.performed) {
            EXPECT_EQ(target.senders.front(), item);
        }
        delete item;
    }
}

TEST_F(ScreenSelectorToolsetItems, TheImagePropertyIsStoredAndShownByTheInnerButton)
{
    auto* item = add<ScreenSelectorToolsetButtonItem>();
    auto const colored = disc(false, QColor(20, 200, 40));
    EXPECT_TRUE(item->setProperty("image", QVariant::fromValue(std::optional<Image>(colored))));
    ASSERT_TRUE(item->image().has_value());
    EXPECT_TRUE(*item->image() == colored);
    expectColorNear(rendered(item->button()->image()).pixel(8, 8), 20, 200, 40, "shown as given");
    item->setProperty("image", QVariant());
    EXPECT_FALSE(item->image().has_value());
    EXPECT_TRUE(item->button()->image().isNull());
}

TEST_F(ScreenSelectorToolsetItems, TheRolesReachAccessibility)
{
    auto* button = add<ScreenSelectorToolsetButtonItem>();
    auto* record = add<ScreenSelectorRecordToolsetButtonItem>();
    auto* field = add<ScreenSelectorLocationToolsetTextFieldItem>();
    auto* name = add<ScreenSelectorNameToolsetTextFieldItem>();
    auto* aspect = add<tavro::ScreenSelectorToolsetAspectItem>();
    struct Case {
        QWidget* item;
        QAccessible::Role role;
    };
    for (auto const& row : { Case { button, QAccessible::Button }, Case { record, QAccessible::Button },
             Case { field, QAccessible::EditableText }, Case { name, QAccessible::EditableText }, Case { aspect, QAccessible::Button } }) {
        auto* interface = QAccessible::queryAccessibleInterface(row.item);
        ASSERT_NE(interface, nullptr);
        EXPECT_EQ(interface->role(), row.role) << row.item->metaObject()->className();
    }
}

TEST_F(ScreenSelectorToolsetItems, ARecordTemplateShowsRedAndDarkerRedWhilePressed)
{
    auto* item = add<ScreenSelectorRecordToolsetButtonItem>();
    item->setImage(disc());
    auto shown = rendered(item->button()->image());
    auto alternate = rendered(item->button()->alternateImage());
    int opaque = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            auto const pixel = shown.pixel(x, y);
            if (qAlpha(pixel) != 255)
                continue;
            ++opaque;
            expectColorNear(pixel, 255, 58, 48, "the image");
            expectColorNear(alternate.pixel(x, y), 191, 44, 36, "the alternate image");
        }
    }
    EXPECT_GT(opaque, 100);
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    ASSERT_TRUE(item->image().has_value());
    EXPECT_FALSE(item->image()->isTemplate());

    window.show();
    QTest::mousePress(item->button(), Qt::LeftButton);
    EXPECT_TRUE(item->button()->isDown());
    expectColorNear(rendered(item->button()->shownImage()).pixel(8, 8), 191, 44, 36, "pressed");
    support::writeScreenshot(window, "pressed");
    QTest::mouseRelease(item->button(), Qt::LeftButton);
    expectColorNear(rendered(item->button()->shownImage()).pixel(8, 8), 255, 58, 48, "released");
}

TEST_F(ScreenSelectorToolsetItems, ARecordNonTemplateShowsAsGivenAndNoneClearsBoth)
{
    auto* item = add<ScreenSelectorRecordToolsetButtonItem>();
    item->setImage(disc());
    auto const colored = disc(false, QColor(30, 90, 220));
    item->setImage(colored);
    expectColorNear(rendered(item->button()->image()).pixel(8, 8), 30, 90, 220, "unchanged");
    EXPECT_TRUE(item->button()->alternateImage().isNull());
    ASSERT_TRUE(item->image().has_value());
    EXPECT_TRUE(*item->image() == colored);

    item->setImage(disc());
    item->setImage(std::nullopt);
    EXPECT_TRUE(item->button()->image().isNull());
    EXPECT_TRUE(item->button()->alternateImage().isNull());
    EXPECT_FALSE(item->image().has_value());
}

TEST_F(ScreenSelectorToolsetItems, WritingTheSameTemplateAgainTintsNothing)
{
    auto* item = add<ScreenSelectorRecordToolsetButtonItem>();
    auto const record = disc();
    auto const sameAgain = disc();
    for (int write = 0; write < 100; ++write)
        item->setImage(record);
    EXPECT_EQ(item->tintings(), 1);
    // Another picture is tinted once, and going back to the first costs nothing.
    QImage square(16, 16, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::black);
    auto other = *Image::fromImage(square);
    other.setTemplate(true);
    item->setImage(other);
    item->setImage(record);
    item->setImage(sameAgain);
    EXPECT_EQ(item->tintings(), 2);
}


TEST_F(ScreenSelectorToolsetItems, AHiddenMiddleItemDrawsOneHairlineAfterTheFirst)
{
    build(3, platform::ui::StackOrientation::horizontal);
    items[1]->hide();
    auto const image = render();
    EXPECT_EQ(litLines(image, true), std::vector<int>({ 40 }));
    for (int y = 0; y < 20; ++y) {
        EXPECT_NEAR(qRed(image.pixel(40, y)), 6, 1) << y;
        EXPECT_EQ(qRed(image.pixel(39, y)), 0);
        EXPECT_EQ(qRed(image.pixel(41, y)), 0);
    }
}

TEST_F(ScreenSelectorToolsetItems, AHiddenLastItemStillLeavesTheLinesBeforeIt)
{
    build(3, platform::ui::StackOrientation::horizontal);
    items[2]->hide();
    auto const image = render(true);
    // Just past each shown item's frame, wherever the spare room put it.
    EXPECT_EQ(litLines(image, true), std::vector<int>({ items[0]->geometry().right() + 1, items[1]->geometry().right() + 1 }));
}

TEST_F(ScreenSelectorToolsetItems, ASingleItemDrawsNothing)
{
    build(1, platform::ui::StackOrientation::horizontal);
    EXPECT_TRUE(litLines(render(), true).empty());
}

TEST_F(ScreenSelectorToolsetItems, AVerticalStackDrawsRows)
{
    build(3, platform::ui::StackOrientation::vertical);
    auto const image = render();
    EXPECT_EQ(litLines(image, false), std::vector<int>({ 40, 84 }));
    EXPECT_NEAR(qRed(image.pixel(10, 40)), 6, 1);
}

// Stepping through the field's keys.
class ScreenSelectorToolsetTextFieldItem : public ToolsetItemTest {
protected:
    template<class Item>
    Item* focused()
    {
        auto* item = add<Item>(120);
        item->setSelectable(true);
        item->setTarget(&target);
        item->setAction(QStringLiteral("go:"));
        showActive();
        item->textField()->setFocus();
        EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return item->textField()->hasFocus(); }, 60s));
        return item;
    }

    Target target;
};

bool press(ScreenSelectorStepperToolsetTextFieldItem& item, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    return item.performKeyEquivalent(event);
}

TEST_F(ScreenSelectorToolsetTextFieldItem, TheArrowKeysStepTheNumberAtTheCaret)
{
    struct Case {
        const char* name;
        QPointF location;
        int caret;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool capsLock;
        const char* text;
        int caretAfter;
    };
    const Case cases[] = {
        { "up in x", { 120, 45 }, 2, Qt::Key_Up, Qt::NoModifier, false, "@121,45", 2 },
        { "shift steps by ten", { 120, 45 }, 2, Qt::Key_Up, Qt::ShiftModifier, false, "@130,45", 2 },
        { "caps lock steps by ten", { 120, 45 }, 2, Qt::Key_Up, Qt::NoModifier, true, "@130,45", 2 },
        { "other modifiers step by one", { 120, 45 }, 2, Qt::Key_Up, Qt::ControlModifier, false, "@121,45", 2 },
        { "down in y", { 120, 45 }, 6, Qt::Key_Down, Qt::NoModifier, false, "@120,44", 6 },
        { "x floors at zero", { 0, 45 }, 1, Qt::Key_Down, Qt::NoModifier, false, "@0,45", 1 },
        { "a shorter number moves the caret at its end", { 100, 5 }, 4, Qt::Key_Down, Qt::NoModifier, false, "@99,5", 3 },
        { "a caret inside keeps its place", { 100, 5 }, 2, Qt::Key_Down, Qt::NoModifier, false, "@99,5", 2 },
        { "after @ is x", { 120, 45 }, 1, Qt::Key_Up, Qt::NoModifier, false, "@121,45", 1 },
        { "before , is x", { 120, 45 }, 4, Qt::Key_Up, Qt::NoModifier, false, "@121,45", 4 },
        { "after , is y", { 120, 45 }, 5, Qt::Key_Up, Qt::NoModifier, false, "@120,46", 5 },
        { "a longer number keeps the caret", { 99, 5 }, 3, Qt::Key_Up, Qt::NoModifier, false, "@100,5", 3 },
        { "a fraction steps from itself", { 10.4, 0 }, 2, Qt::Key_Up, Qt::NoModifier, false, "@11,0", 2 },
    };
    auto* item = focused<ScreenSelectorLocationToolsetTextFieldItem>();
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        item->setCapsLockSource([&] { return row.capsLock; });
        target.senders.clear();
        item->setLocation(row.location);
        item->textField()->setCursorPosition(row.caret);
        EXPECT_TRUE(press(*item, row.key, row.modifiers));
        EXPECT_EQ(item->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(item->textField()->cursorPosition(), row.caretAfter);
        ASSERT_EQ(target.senders.size(), 1u);
        EXPECT_EQ(target.senders.front(), item);
    }
}

TEST_F(ScreenSelectorToolsetTextFieldItem, RewritesFromTheSelectionKeepTheCaretInItsNumber)
{
    auto* item = focused<ScreenSelectorLocationToolsetTextFieldItem>();
    // As the toolset does: every step comes back from the selector as the location again.
    item->setLocation(QPointF(120, 45));
    item->textField()->setCursorPosition(2);
    for (auto [key, modifiers] : { std::pair { Qt::Key_Up, Qt::KeyboardModifiers(Qt::NoModifier) }, std::pair { Qt::Key_Up, Qt::KeyboardModifiers(Qt::NoModifier) },
             std::pair { Qt::Key_Up, Qt::KeyboardModifiers(Qt::NoModifier) }, std::pair { Qt::Key_Up, Qt::KeyboardModifiers(Qt::ShiftModifier) } }) {
        ASSERT_TRUE(press(*item, key, modifiers));
        item->setLocation(*item->location());
    }
    EXPECT_EQ(item->text(), QStringLiteral("@133,45")) << "x grew by 13, y stayed";

    struct Case {
        const char* name;
        QPointF from;
        int caret;
        QPointF to;
        int caretAfter;
    };
    const Case cases[] = {
        { "same length", { 120, 45 }, 2, { 121, 45 }, 2 },
        { "x grows a digit, caret at its end", { 99, 5 }, 3, { 100, 5 }, 4 },
        { "x shrinks a digit, caret at its end", { 100, 5 }, 4, { 99, 5 }, 3 },
        { "y changes under a caret in y", { 120, 9 }, 6, { 120, 10 }, 7 },
        { "x changes under a caret in y", { 99, 45 }, 4, { 100, 45 }, 5 },
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        item->setLocation(row.from);
        item->textField()->setCursorPosition(row.caret);
        item->setLocation(row.to);
        EXPECT_EQ(item->textField()->cursorPosition(), row.caretAfter);
    }
}

TEST_F(ScreenSelectorToolsetTextFieldItem, ASelectionInsideANumberIsKept)
{
    auto* item = focused<ScreenSelectorLocationToolsetTextFieldItem>();
    item->setLocation(QPointF(120, 45));
    item->textField()->setSelection(2, 2);
    EXPECT_TRUE(press(*item, Qt::Key_Up));
    EXPECT_EQ(item->text(), QStringLiteral("@121,45"));
    EXPECT_EQ(item->textField()->selectionStart(), 2);
    EXPECT_EQ(item->textField()->selectionLength(), 2);

    // Across the comma no number encloses it.
    item->textField()->setSelection(3, 3);
    EXPECT_FALSE(press(*item, Qt::Key_Up));
    EXPECT_EQ(item->text(), QStringLiteral("@121,45"));
}

TEST_F(ScreenSelectorToolsetTextFieldItem, TheSizeCountsTheTimesSignAsOneCharacter)
{
    auto* item = focused<ScreenSelectorSizeToolsetTextFieldItem>();
    item->setSize(QSizeF(640, 480));
    EXPECT_EQ(item->text(), QStringLiteral("640") + QChar(0x00D7) + QStringLiteral("480"));
    item->textField()->setCursorPosition(4);
    EXPECT_TRUE(press(*item, Qt::Key_Up));
    EXPECT_EQ(item->text(), QStringLiteral("640") + QChar(0x00D7) + QStringLiteral("481"));
    EXPECT_EQ(target.senders.size(), 1u);
}

TEST_F(ScreenSelectorToolsetTextFieldItem, KeysItCannotApplyChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void(ScreenSelectorLocationToolsetTextFieldItem&)> arrange;
        Qt::Key key;
        QString text;
    };
    const Case cases[] = {
        { "caret before @", [](auto& item) { item.setLocation(QPointF(120, 45)); item.textField()->setCursorPosition(0); },
            Qt::Key_Up, QStringLiteral("@120,45") },
        { "the left key", [](auto& item) { item.setLocation(QPointF(120, 45)); item.textField()->setCursorPosition(2); },
            Qt::Key_Left, QStringLiteral("@120,45") },
        { "letters typed in", [](auto& item) { item.setLocation(QPointF(120, 45)); item.textField()->setText(QStringLiteral("@1a0,45")); item.textField()->setCursorPosition(2); },
            Qt::Key_Up, QStringLiteral("@1a0,45") },
        { "no value", [](auto& item) { item.setLocation(std::nullopt); item.textField()->setCursorPosition(1); },
            Qt::Key_Up, QStringLiteral("@0,0") },
        { "a negative coordinate", [](auto& item) { item.setLocation(QPointF(-5, 3)); item.textField()->setCursorPosition(2); },
            Qt::Key_Up, QStringLiteral("@-5,3") },
        { "no focus", [](auto& item) { item.setLocation(QPointF(120, 45)); item.textField()->setCursorPosition(2); item.textField()->clearFocus(); },
            Qt::Key_Up, QStringLiteral("@120,45") },
    };
    auto* item = focused<ScreenSelectorLocationToolsetTextFieldItem>();
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        target.senders.clear();
        item->textField()->setFocus();
        row.arrange(*item);
        EXPECT_FALSE(press(*item, row.key));
        EXPECT_EQ(item->text(), row.text);
        EXPECT_TRUE(target.senders.empty());
    }
}

TEST_F(ScreenSelectorToolsetTextFieldItem, TheFieldsKeysGoThroughTheItemAndRefusedOnesReachTheField)
{
    auto* item = focused<ScreenSelectorLocationToolsetTextFieldItem>();
    item->setLocation(QPointF(120, 45));
    item->textField()->setCursorPosition(3);
    QTest::keyClick(item->textField(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(item->text(), QStringLiteral("@110,45"));
    EXPECT_EQ(target.senders.size(), 1u);
    // The left key is the field's own: it moves the caret.
    QTest::keyClick(item->textField(), Qt::Key_Left);
    EXPECT_EQ(item->textField()->cursorPosition(), 2);
    EXPECT_EQ(target.senders.size(), 1u);
}

TEST_F(ScreenSelectorToolsetTextFieldItem, TheTextsFollowTheValuesOnly)
{
    auto* location = add<ScreenSelectorLocationToolsetTextFieldItem>();
    auto* size = add<ScreenSelectorSizeToolsetTextFieldItem>();
    EXPECT_EQ(location->text(), QString());
    location->setLocation(std::nullopt);
    EXPECT_EQ(location->text(), QStringLiteral("@0,0"));
    size->setSize(std::nullopt);
    EXPECT_EQ(size->text(), QStringLiteral("0") + QChar(0x00D7) + QStringLiteral("0"));
    location->setLocation(QPointF(-3, 7));
    EXPECT_EQ(location->text(), QStringLiteral("@-3,7"));

    location->setText(QStringLiteral("@9,9"));
    location->setProperty("text", QStringLiteral("@9,9"));
    size->setText(QStringLiteral("1×1"));
    EXPECT_EQ(location->text(), QStringLiteral("@-3,7"));
    EXPECT_EQ(size->text(), QStringLiteral("0") + QChar(0x00D7) + QStringLiteral("0"));

    // Only two values make a location.
    location->setValues({ 1, 2, 3 });
    EXPECT_EQ(location->text(), QStringLiteral("@-3,7"));
}

TEST_F(ScreenSelectorToolsetTextFieldItem, ANumberIsWrittenWholeAndAnyValueGivesText)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        { 10.4, "10" }, { 10.5, "11" }, { -10.5, "-11" }, { 0, "0" }, { -0.4, "0" }, { 1234567, "1234567" },
        { std::numeric_limits<double>::quiet_NaN(), "0" }, { std::numeric_limits<double>::infinity(), "0" },
        { -std::numeric_limits<double>::infinity(), "0" }, { 1e300, "9223372036854775807" },
        { -1e300, "-9223372036854775808" },
    };
    for (auto const& row : cases)
        EXPECT_EQ(ScreenSelectorStepperToolsetTextFieldItem::format(row.value), QString::fromUtf8(row.text)) << row.value;
}

TEST_F(ScreenSelectorToolsetTextFieldItem, TheFieldLooksLikeALabelUntilTheSceneSaysOtherwise)
{
    auto* item = add<ScreenSelectorLocationToolsetTextFieldItem>();
    auto* field = item->textField();
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isBordered());
    EXPECT_FALSE(field->drawsBackground());
    EXPECT_FALSE(item->isEditable());
    EXPECT_FALSE(item->isSelectable());
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(field->alignment(), Qt::AlignCenter);
    EXPECT_EQ(field->textColor(), platform::ui::systemColor(platform::ui::SystemColor::secondaryLabel, platform::ui::effectiveAppearance(item)));
    EXPECT_DOUBLE_EQ(field->font().pointSizeF(), platform::ui::Font::smallSystemFontSize());
    item->setProperty("isSelectable", true);
    EXPECT_TRUE(item->isSelectable());
    EXPECT_NE(field->focusPolicy(), Qt::NoFocus);
    item->setProperty("isEditable", true);
    EXPECT_TRUE(field->isEditable());

    auto* name = add<ScreenSelectorNameToolsetTextFieldItem>(100);
    name->setText(QStringLiteral("Files"));
    EXPECT_EQ(name->text(), QStringLiteral("Files"));
    window.show();
    support::EventLoop::processPending();
    EXPECT_EQ(name->textField()->geometry().left(), 5);
    EXPECT_EQ(name->textField()->geometry().right(), 100 - 5 - 1);
    auto const system = platform::ui::Font::systemFontSize();
    EXPECT_DOUBLE_EQ(name->textField()->font().pointSizeF(), system + system - platform::ui::Font::smallSystemFontSize());
    EXPECT_DOUBLE_EQ(platform::ui::Font::smallSystemFontSize(), system * 11 / 13);
}

// The lock: "Fixed" or "Open" from the stored "Selection.Aspect".
class ScreenSelectorToolsetAspectItem : public ToolsetItemTest {
protected:
    tavro::ScreenSelectorToolsetAspectItem* makeLoose()
    {
        loose.reset(Component::make<tavro::ScreenSelectorToolsetAspectItem>());
        return loose.get();
    }
    QImage lock(Selection which, QWidget* item)
    {
        auto image = construct(which);
        if (image.isTemplate())
            image = image.tinted(platform::ui::systemColor(platform::ui::SystemColor::label, platform::ui::effectiveAppearance(item)));
        return rendered(image.icon());
    }
    void expectShows(tavro::ScreenSelectorToolsetAspectItem& item, bool fixed)
    {
        EXPECT_EQ(item.button()->title(), fixed ? QStringLiteral("Fixed") : QStringLiteral("Open"));
        EXPECT_EQ(rendered(item.button()->image()), lock(fixed ? Selection::lockClosed : Selection::lockOpen, &item));
    }
    std::optional<std::string> stored() const
    {
        auto value = defaults->object("Selection.Aspect");
        if (!value)
            return std::nullopt;
        if (auto* text = value->string())
            return *text;
        return std::string("(not text)");
    }

    std::unique_ptr<tavro::ScreenSelectorToolsetAspectItem> loose;
};

TEST_F(ScreenSelectorToolsetAspectItem, TheItemTakesTheStoredAspectWhenItComesIntoAWindow)
{
    struct Case {
        const char* name;
        std::optional<platform::foundation::PropertyList> stored;
        bool fixedInWindow;
    };
    const Case cases[] = {
        { "nothing stored", std::nullopt, false },
        { "fixed", platform::foundation::PropertyList("fixed"), true },
        { "another word", platform::foundation::PropertyList("free"), false },
        { "a number", platform::foundation::PropertyList(std::int64_t(3)), false },
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        defaults->set("Selection.Aspect", row.stored);
        auto* item = makeLoose();
        expectShows(*item, false);
        item->setParent(&window);
        expectShows(*item, row.fixedInWindow);
        item->setParent(nullptr);
    }
}

TEST_F(ScreenSelectorToolsetAspectItem, AnAncestorMovingIntoAnotherWindowReadsTheStoreAgain)
{
    auto* item = makeLoose();
    QWidget holder;
    item->setParent(&holder);
    expectShows(*item, false);
    defaults->set("Selection.Aspect", platform::foundation::PropertyList("fixed"));
    holder.setParent(&window);
    expectShows(*item, true);
    item->setParent(nullptr);
}

TEST_F(ScreenSelectorToolsetAspectItem, ClicksToggleStoreAndThenSendTheAction)
{
    struct Case {
        const char* name;
        std::optional<platform::foundation::PropertyList> stored;
    };
    for (auto const& row : { Case { "nothing stored", std::nullopt }, Case { "another word", platform::foundation::PropertyList("free") },
             Case { "a number", platform::foundation::PropertyList(std::int64_t(3)) } }) {
        SCOPED_TRACE(row.name);
        defaults->set("Selection.Aspect", row.stored);
        Target target;
        auto* item = add<tavro::ScreenSelectorToolsetAspectItem>(80);
        item->setTarget(&target);
        item->setAction(QStringLiteral("go:"));
        window.show();
        expectShows(*item, false);

        QTest::mouseClick(item->button(), Qt::LeftButton);
        expectShows(*item, true);
        EXPECT_EQ(stored(), "fixed");
        ASSERT_EQ(target.senders.size(), 1u);
        EXPECT_EQ(target.senders[0], item);
        EXPECT_TRUE(target.storedAspectAtAction[0]);

        QTest::mouseClick(item->button(), Qt::LeftButton);
        expectShows(*item, false);
        EXPECT_EQ(stored(), std::nullopt);
        ASSERT_EQ(target.senders.size(), 2u);
        EXPECT_FALSE(target.storedAspectAtAction[1]);
        delete item;
    }
}

TEST_F(ScreenSelectorToolsetAspectItem, AClickWithoutTargetStillTogglesAndStores)
{
    auto* item = add<tavro::ScreenSelectorToolsetAspectItem>(80);
    item->setAction(QStringLiteral("go:"));
    window.show();
    QTest::mouseClick(item->button(), Qt::LeftButton);
    expectShows(*item, true);
    EXPECT_EQ(stored(), "fixed");
}

TEST_F(ScreenSelectorToolsetAspectItem, WritingTheAspectShownRebuildsNothing)
{
    auto* item = makeLoose();
    int const before = item->updates();
    item->setAspect(std::nullopt);
    EXPECT_EQ(item->updates(), before);
    item->setAspect(vistrel::ScreenSelectionAspect::fixed);
    EXPECT_EQ(item->updates(), before + 1);
    item->setAspect(vistrel::ScreenSelectionAspect::fixed);
    EXPECT_EQ(item->updates(), before + 1);
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(ScreenSelectorToolsetAspectItem, TheCellPutsTheLockThreeFromTheWordAndOnePointHigher)
{
    auto* item = add<tavro::ScreenSelectorToolsetAspectItem>(80);
    window.show();
    support::EventLoop::processPending();
    auto* button = item->button();
    EXPECT_EQ(button->imagePosition(), platform::ui::ImagePosition::imageLeft);
    auto* cell = dynamic_cast<ScreenSelectorToolsetAspectButtonCell*>(&button->cell());
    ASSERT_NE(cell, nullptr);
    EXPECT_DOUBLE_EQ(cell->iconLabelGap(), 3);
    QRectF const bounds = button->rect();
    auto const base = cell->ButtonCell::imageRect(bounds);
    EXPECT_EQ(cell->imageRect(bounds), base.translated(0, -1));
    EXPECT_EQ(cell->titleRect(bounds), cell->ButtonCell::titleRect(bounds));
    EXPECT_DOUBLE_EQ(cell->titleRect(bounds).left() - base.right(), 3);
}

// Template glyphs standing in for the cancel, settings and help pictures.
Image glyph(const QString& text)
{
    QImage picture(32, 32, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    painter.end();
    auto image = *Image::fromImage(picture, 2);
    image.setTemplate(true);
    return image;
}

TEST_F(ScreenSelectorToolsetItems, TheRowOnADarkBackground)
{
    window.setAutoFillBackground(true);
    platform::ui::setAppearance(&window, platform::ui::Appearance::vibrantDark());
    auto palette = window.palette();
    palette.setColor(QPalette::Window, QColor(40, 40, 44));
    window.setPalette(palette);
    auto* stack = new ScreenSelectorToolsetItemStackView(&window);
    stack->setSpacing(0);
    window.layout()->addWidget(stack);
    auto* record = Component::make<ScreenSelectorRecordToolsetButtonItem>();
    record->setImage(construct(Selection::record, true));
    auto* cancel = Component::make<ScreenSelectorToolsetButtonItem>();
    cancel->setImage(glyph(QStringLiteral("✕")));
    auto* settings = Component::make<ScreenSelectorToolsetButtonItem>();
    settings->setImage(glyph(QStringLiteral("⚙")));
    auto* help = Component::make<ScreenSelectorToolsetButtonItem>();
    help->setImage(glyph(QStringLiteral("?")));
    auto* origin = Component::make<ScreenSelectorLocationToolsetTextFieldItem>();
    origin->setLocation(QPointF(120, 45));
    auto* size = Component::make<ScreenSelectorSizeToolsetTextFieldItem>();
    size->setSize(QSizeF(640, 480));
    auto* aspect = Component::make<tavro::ScreenSelectorToolsetAspectItem>();
    for (QWidget* item : std::initializer_list<QWidget*> { record, cancel, settings, help, origin, size, aspect }) {
        item->setFixedSize(item == aspect ? 64 : item == origin || item == size ? 70 : 32, 28);
        stack->addArrangedSubview(item);
    }
    window.resize(500, 40);
    window.show();
    support::EventLoop::processPending();
    EXPECT_EQ(origin->text(), QStringLiteral("@120,45"));
    support::writeScreenshot(window, "row");
    QTest::mousePress(record->button(), Qt::LeftButton);
    support::writeScreenshot(window, "record-pressed");
    QTest::mouseRelease(record->button(), Qt::LeftButton);
}

}}
}
