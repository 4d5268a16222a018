#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/Command/Command.ImportMedia.hpp"
#include "Tavro/UI/View/View.UnsupportedFileType.hpp"
#include "Tavro/UI/View/LibraryFixture.hpp"

#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Graphics/MultiImage.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Media/ErrorText.hpp"
#include "Support/EventLoop.hpp"
#include "Support/LogCollector.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/WidgetApplication.hpp"
#include "Sturdel/Stored.hpp"

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMimeData>
#include <QDrag>
#include <QPainter>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using tavro::CellLayout;
using tavro::LibraryTableCellImageView;
using tavro::LibraryTableCellView;
using tavro::LibraryTableCellViewModel;
using Cell = LibraryTableCellViewModel;
using State = Cell::State;
using Part = CellLayout::Part;

// A base cell view model whose values the test sets; counts its dismissals.
class HeldCell final : public LibraryTableCellViewModel {
public:
    static std::shared_ptr<HeldCell> make(State state, ImagePtr image = nullptr, std::optional<URL> exportURL = std::nullopt)
    {
        return std::shared_ptr<HeldCell>(new HeldCell(Values {
            sturdel::Stored<State>::make(std::move(state)),
            sturdel::Stored<ImagePtr>::make(std::move(image)),
            sturdel::Stored<std::optional<std::string>>::make("clip.gif"),
            sturdel::Stored<std::optional<double>>::make(std::nullopt),
            sturdel::Stored<Date>::make(std::chrono::system_clock::now()),
            sturdel::Stored<std::optional<double>>::make(std::nullopt),
            sturdel::Stored<std::optional<std::int64_t>>::make(std::nullopt),
            sturdel::Stored<std::optional<URL>>::make(std::move(exportURL)),
            sturdel::Stored<std::optional<URL>>::make(std::nullopt),
            sturdel::Stored<Sharings>::make(Sharings()),
        }));
    }
    void dismiss() override { ++dismissals; }
    void setImage(ImagePtr image) { values().image->set(std::move(image)); }
    int dismissals = 0;

private:
    using LibraryTableCellViewModel::LibraryTableCellViewModel;
};

using tavrotest::pictureOf;

std::exception_ptr unreadableImport()
{
    using Error = tavro::MediaCenter::Item::Error;
    return std::make_exception_ptr(Error::cannotImport(std::make_exception_ptr(tavro::ImportMediaCommand::Error::cannotReadFile())));
}

std::exception_ptr missingImage()
{
    using Error = tavro::MediaCenter::Item::Error;
    return std::make_exception_ptr(Error::make(Error::Kind::missingImage));
}

class LibraryTableCellViewTest : public tavrotest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        tavro::registerStoryboards();
    }
    void TearDown() override
    {
        if (host)
            tavro::AnimationContext::setRecorder(*host, {});
        host.reset();
        support::deleteReleasedWidgetsNow();
        LibraryTest::TearDown();
    }

    // A 320 × 64 cell; shown in a window when asked, so its changes may animate.
    LibraryTableCellView& makeCell(bool shown = false)
    {
        host = std::make_unique<QWidget>();
        host->resize(320, 64);
        cell = new LibraryTableCellView(host.get());
        cell->resize(320, 64);
        if (shown) {
            host->show();
            support::pumpUntil([&] { return host->isVisible(); }, std::chrono::seconds(60));
        }
        return *cell;
    }

    double opacity(QWidget* view) const
    {
        auto* effect = view ? qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
        return effect ? effect->opacity() : -1;
    }

    std::unique_ptr<QWidget> host;
    LibraryTableCellView* cell = nullptr;
};

TEST_F(LibraryTableCellViewTest, TheIndicatorsFollowTheStatusAndTheErrorsBehaviour)
{
    struct Shown {
        bool warning, error, report, show;
        bool operator==(const Shown&) const = default;
    };
    const struct {
        const char* name;
        std::optional<State> state;
        Shown expected;
    } cases[] = {
        { "no model", std::nullopt, { true, false, false, false } },
        { "unknown", State::unknown(), { true, false, false, false } },
        { "processing", State::processing(), { false, false, false, false } },
        { "ready", State::ready(), { false, false, false, false } },
        { "transcoding", State::transcoding(), { false, false, false, false } },
        { "errored, to be reported", State::errored({ missingImage() }), { true, true, true, false } },
        { "errored, with an explanation", State::errored({ unreadableImport() }), { true, true, false, true } },
        { "errored with both reasons", State::errored({ unreadableImport(), missingImage() }), { true, true, true, false } },
    };
    auto& view = makeCell();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.setModel(c.state ? HeldCell::make(*c.state) : nullptr);
        Shown shown { !view.warningView->isHidden(), !view.errorView->isHidden(), !view.reportErrorButton->isHidden(),
            !view.showErrorButton->isHidden() };
        EXPECT_EQ(shown, c.expected);
    }
    // A state change of the bound model reaches the indicators as well.
    auto model = HeldCell::make(State::ready());
    view.setModel(model);
    model->setState(State::errored({ unreadableImport() }));
    support::pumpUntil([&] { return !view.showErrorButton->isHidden(); }, std::chrono::seconds(60));
    EXPECT_FALSE(view.errorView->isHidden());
}

TEST_F(LibraryTableCellViewTest, TheThumbnailIsEnabledOnlyWithAnImageWhileProcessingReadyOrTranscoding)
{
    const struct {
        const char* name;
        State state;
        bool image;
        bool enabled;
    } cases[] = {
        { "unknown with an image", State::unknown(), true, false },
        { "processing with an image", State::processing(), true, true },
        { "processing without", State::processing(), false, false },
        { "ready with an image", State::ready(), true, true },
        { "ready without", State::ready(), false, false },
        { "transcoding with an image", State::transcoding(), true, true },
        { "errored with an image", State::errored({ missingImage() }), true, false },
    };
    auto& view = makeCell();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.setModel(HeldCell::make(c.state, c.image ? pictureOf(Qt::red) : nullptr));
        EXPECT_EQ(view.thumbnailView->isEnabled(), c.enabled);
        ASSERT_TRUE(view.thumbnailView->image());
        auto centre = view.thumbnailView->image()->pixelColor(view.thumbnailView->image()->width() / 2, view.thumbnailView->image()->height() / 2);
        EXPECT_EQ(centre, c.image ? QColor(Qt::red) : QColor(Qt::gray));
    }
    EXPECT_EQ(view.thumbnailView->size(), LibraryTableCellView::designedThumbnailSize + QSize(2, 2));

    // An image arriving later enables it without a new model.
    auto model = HeldCell::make(State::ready());
    view.setModel(model);
    EXPECT_FALSE(view.thumbnailView->isEnabled());
    model->setImage(pictureOf(Qt::blue));
    support::pumpUntil([&] { return view.thumbnailView->isEnabled(); }, std::chrono::seconds(60));
    EXPECT_TRUE(view.thumbnailView->isEnabled());
}

// The unsupported-file windows the application has.
int unsupportedFileWindows()
{
    int windows = 0;
    for (const auto& window : platform::ui::Application::shared().windows())
        windows += std::dynamic_pointer_cast<tavro::UnsupportedFileTypeWindowController>(window->windowController()) != nullptr;
    return windows;
}

TEST_F(LibraryTableCellViewTest, ShowingErrorsLogsTheReasonsAndOpensOneWindowOnlyForAnExplainedError)
{
    support::DefaultLogScope log;
    auto& view = makeCell();
    for (auto state : { State::ready(), State::errored({ missingImage() }) }) {
        view.setModel(HeldCell::make(state));
        view.showErrors(nullptr);
    }
    view.setModel(nullptr);
    view.showErrors(nullptr);
    EXPECT_TRUE(log.collector->lines().empty());
    EXPECT_EQ(unsupportedFileWindows(), 0);

    auto reason = unreadableImport();
    view.setModel(HeldCell::make(State::errored({ reason })));
    view.showErrors(nullptr);
    view.showErrors(nullptr);
    auto expected = "Showing library item \"clip.gif\" errors: [" + media::describeError(reason) + "]";
    auto lines = log.collector->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
    EXPECT_EQ(unsupportedFileWindows(), 1);
    for (const auto& window : platform::ui::Application::shared().windows())
        window->close();
}

TEST_F(LibraryTableCellViewTest, IgnoringErrorsDismissesTheModelAndWithoutOneDoesNothing)
{
    auto& view = makeCell();
    view.ignoreErrors(nullptr);
    auto model = HeldCell::make(State::errored({ missingImage() }));
    view.setModel(model);
    view.ignoreErrors(nullptr);
    EXPECT_EQ(model->dismissals, 1);
}

TEST_F(LibraryTableCellViewTest, ThePointerInTheLowerHalfOfAReadyItemBringsTheToolPartAndOnlyItsHeightCounts)
{
    auto& view = makeCell(true);
    view.setModel(HeldCell::make(State::ready(), pictureOf(Qt::red)));
    EXPECT_EQ(view.currentPart(), Part::info);
    EXPECT_FALSE(view.toolViewController()) << "the tool part is made only when first wanted";

    auto updates = view.updateCount();
    view.setMouseLocation(QPointF(10, 5));
    EXPECT_EQ(view.updateCount(), updates + 1);
    EXPECT_EQ(view.currentPart(), Part::info);
    view.setMouseLocation(QPointF(200, 5));
    EXPECT_EQ(view.updateCount(), updates + 1) << "a move sideways lays nothing out";

    // 48 of 64 is 16 up from the bottom: the lower half.
    view.setMouseLocation(QPointF(200, 48));
    EXPECT_EQ(view.currentPart(), Part::tool);
    ASSERT_TRUE(view.toolViewController());
    auto* tool = view.toolViewController()->view();
    auto* info = view.infoViewController()->view();
    support::pumpUntil([&] { return opacity(tool) == 1 && opacity(info) == 0; }, std::chrono::seconds(60));
    EXPECT_EQ(opacity(tool), 1);
    EXPECT_EQ(opacity(info), 0);
    EXPECT_FALSE(view.infoViewController()->isEditable());

    // Up to the top quarter the tool part stays; in it the information part is back.
    view.setMouseLocation(QPointF(200, 20));
    EXPECT_EQ(view.currentPart(), Part::tool);
    view.setMouseLocation(QPointF(200, 16));
    EXPECT_EQ(view.currentPart(), Part::info);
    support::pumpUntil([&] { return opacity(info) == 1 && opacity(tool) == 0; }, std::chrono::seconds(60));
    EXPECT_TRUE(view.infoViewController()->isEditable());

    view.setMouseLocation(QPointF(200, 48));
    EXPECT_EQ(view.currentPart(), Part::tool);
    view.setMouseLocation(std::nullopt);
    EXPECT_EQ(view.currentPart(), Part::info);
    EXPECT_FALSE(view.infoViewController()->isEditable());
}

TEST_F(LibraryTableCellViewTest, ASwapAnimatesForAQuarterSecondAndADriftForHalfThatEasingOut)
{
    std::vector<tavro::AnimationContext::Record> records;
    auto& view = makeCell(true);
    tavro::AnimationContext::setRecorder(*host, [&](const auto& record) { records.push_back(record); });
    view.setModel(HeldCell::make(State::ready(), pictureOf(Qt::red)));
    EXPECT_TRUE(records.empty()) << "a new model is laid out at once";

    view.setMouseLocation(QPointF(10, 48));
    ASSERT_FALSE(records.empty());
    auto easeOut = tavro::easingCurve(*tavro::AnimationContext::timingFunctionNamed("easeOut"));
    for (const auto& record : records) {
        EXPECT_DOUBLE_EQ(record.duration, 0.25) << record.property.constData();
        EXPECT_EQ(record.curve, easeOut);
    }
    auto* toolEffect = view.toolViewController()->view()->graphicsEffect();
    auto animated = [&](QObject* target, const char* property) {
        return std::any_of(records.begin(), records.end(), [&](const auto& record) { return record.target == target && record.property == property; });
    };
    EXPECT_TRUE(animated(toolEffect, "opacity"));
    EXPECT_TRUE(animated(view.infoViewController()->view()->graphicsEffect(), "opacity"));
    EXPECT_TRUE(animated(&view, "stackConstant"));
    EXPECT_TRUE(animated(&view, "imageConstant"));
    EXPECT_TRUE(animated(&view, "stackSpacing"));

    // Rising from 16 to 40 of 64 above the bottom drifts the tool part by more than a pixel.
    support::pumpUntil([&] { return !tavro::AnimationContext::isAnimating(toolEffect, "opacity"); }, std::chrono::seconds(60));
    records.clear();
    view.setMouseLocation(QPointF(10, 24));
    EXPECT_EQ(view.currentPart(), Part::tool);
    ASSERT_TRUE(animated(&view, "stackConstant"));
    for (const auto& record : records)
        EXPECT_DOUBLE_EQ(record.duration, 0.125) << record.property.constData();
}

TEST_F(LibraryTableCellViewTest, AReusedCellShowsItsNewItemsPartAtOnceAndACellOutsideAWindowNeverAnimates)
{
    std::vector<tavro::AnimationContext::Record> records;
    auto& view = makeCell(true);
    tavro::AnimationContext::setRecorder(*host, [&](const auto& record) { records.push_back(record); });
    view.setModel(HeldCell::make(State::ready(), pictureOf(Qt::red)));
    view.setMouseLocation(QPointF(10, 48));
    ASSERT_EQ(view.currentPart(), Part::tool);
    support::pumpUntil([&] { return opacity(view.toolViewController()->view()) == 1; }, std::chrono::seconds(60));

    records.clear();
    auto* tool = view.toolViewController().get();
    auto next = HeldCell::make(State::processing());
    view.setModel(next);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(view.currentPart(), Part::info);
    EXPECT_EQ(opacity(view.infoViewController()->view()), 1);
    EXPECT_EQ(opacity(tool->view()), 0);
    EXPECT_EQ(view.toolViewController().get(), tool) << "the parts stay with the cell";
    EXPECT_EQ(tool->model(), next);
    EXPECT_EQ(view.infoViewController()->model(), next);

    host->hide();
    auto model = HeldCell::make(State::ready());
    view.setModel(model);
    view.setMouseLocation(QPointF(10, 48));
    EXPECT_EQ(view.currentPart(), Part::tool);
    view.setMouseLocation(std::nullopt);
    EXPECT_EQ(view.currentPart(), Part::info);
    EXPECT_TRUE(records.empty());
}

TEST_F(LibraryTableCellViewTest, WhileTheNameIsEditedTheInformationPartStaysWithoutDrift)
{
    auto& view = makeCell(true);
    view.setModel(HeldCell::make(State::ready(), pictureOf(Qt::red)));
    // 44 of 64 up from the bottom: the thumbnail drifts up from 9 to round(9 − 1.544).
    view.setMouseLocation(QPointF(10, 20));
    ASSERT_TRUE(support::pumpUntil([&] { return view.imageConstant() == 7; }, std::chrono::seconds(60)));
    host->activateWindow();
    support::pumpUntil([&] { return host->isActiveWindow(); }, std::chrono::seconds(60));
    view.infoViewController()->startEditing(nullptr);
    support::pumpUntil([&] { return view.infoViewController()->isEditing(); }, std::chrono::seconds(60));
    ASSERT_TRUE(view.infoViewController()->isEditing());
    // Without drift the thumbnail rests centred: (64 − 46) / 2.
    EXPECT_TRUE(support::pumpUntil([&] { return view.imageConstant() == 9; }, std::chrono::seconds(60)));
    view.setMouseLocation(QPointF(10, 60));
    EXPECT_EQ(view.currentPart(), Part::info);
    EXPECT_EQ(view.imageConstant(), 9);
    view.infoViewController()->endEditing(nullptr);
}

// ---- Thumbnail ----

class LibraryTableCellImageViewTest : public support::WidgetTest {
protected:
    // A cell makes its information part from the storyboards.
    void SetUp() override { tavro::registerStoryboards(); }
};

TEST_F(LibraryTableCellImageViewTest, ItDrawsItsImageInARoundedFrameWithAFaintBorder)
{
    LibraryTableCellImageView view;
    view.resize(64, 48);
    auto render = [&] {
        QImage target(64, 48, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        view.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        return target;
    };
    auto text = platform::ui::systemColor(platform::ui::SystemColor::text, platform::ui::effectiveAppearance(&view));
    auto over = [&](QColor below) {
        auto alpha = 0.1;
        return QColor::fromRgbF(text.redF() * alpha + below.redF() * (1 - alpha), text.greenF() * alpha + below.greenF() * (1 - alpha),
            text.blueF() * alpha + below.blueF() * (1 - alpha));
    };
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
    };

    QImage red(32, 24, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    view.setImage(red);
    auto drawn = render();
    support::writeScreenshot(drawn, "thumbnail-red");
    EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0) << "outside the frame";
    EXPECT_EQ(drawn.pixelColor(32, 24), QColor(Qt::red));
    // The border runs through the middle of the frame's outermost pixels (x 1 and y 1).
    for (QPoint point : { QPoint(1, 24), QPoint(62, 24), QPoint(32, 1), QPoint(32, 46) }) {
        auto pixel = drawn.pixelColor(point);
        EXPECT_TRUE(near(pixel, over(Qt::red))) << point.x() << "," << point.y() << " " << pixel.name().toStdString();
    }

    view.setImage(std::nullopt);
    drawn = render();
    EXPECT_EQ(drawn.pixelColor(32, 24).alpha(), 0) << "no picture, only the border";
    auto border = drawn.pixelColor(1, 24);
    EXPECT_GT(border.alpha(), 0);
    EXPECT_NEAR(border.alphaF(), 0.1, 0.02);
}

TEST_F(LibraryTableCellImageViewTest, OnlyAnEnabledThumbnailShowsTheOpenHandAndOffersItsExportAsOneFileURL)
{
    auto model = HeldCell::make(State::ready(), pictureOf(Qt::red), std::filesystem::path("/tmp/exports/clip.gif"));
    QWidget host;
    auto* cell = new LibraryTableCellView(&host);
    cell->resize(320, 64);
    cell->setModel(model);
    auto* view = cell->thumbnailView.data();
    ASSERT_TRUE(view->isEnabled());
    view->invalidateCursorRects();
    ASSERT_EQ(view->cursorRects().size(), 1u);
    EXPECT_EQ(view->cursorRects()[0].first, view->rect());
    EXPECT_EQ(view->cursorRects()[0].second, platform::ui::Cursor::openHand());

    std::unique_ptr<QDrag> drag(view->makeDrag());
    ASSERT_TRUE(drag);
    ASSERT_EQ(drag->mimeData()->urls().size(), 1);
    EXPECT_EQ(drag->mimeData()->urls()[0], QUrl("file:///tmp/exports/clip.gif"));
    EXPECT_EQ(drag->mimeData()->formats(), QStringList { "text/uri-list" });
    EXPECT_EQ(drag->supportedActions() & Qt::MoveAction, 0);
    EXPECT_EQ(drag->pixmap().size(), view->size() * view->devicePixelRatioF());

    // Disabling takes the cursor away at once, and with it the drag.
    model->setState(State::errored({ missingImage() }));
    support::pumpUntil([&] { return !view->isEnabled(); }, std::chrono::seconds(60));
    EXPECT_TRUE(view->cursorRects().empty());
    EXPECT_EQ(view->makeDrag(), nullptr);

    // No export, no drag.
    cell->setModel(HeldCell::make(State::ready(), pictureOf(Qt::red)));
    ASSERT_TRUE(view->isEnabled());
    EXPECT_EQ(view->makeDrag(), nullptr);
}

TEST_F(LibraryTableCellImageViewTest, OutsideACellItHasNoModelAndSaysSoEachTime)
{
    support::DefaultLogScope log;
    QWidget parent;
    auto* view = new LibraryTableCellImageView(&parent);
    EXPECT_EQ(view->model(), nullptr);
    EXPECT_EQ(view->makeDrag(), nullptr);
    auto lines = log.collector->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("<tavro::LibraryTableCellImageView: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" view is used in unexpected hierarchy."), std::string::npos) << lines[0];
}

}}
