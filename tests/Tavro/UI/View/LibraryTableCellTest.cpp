#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Command/Command.ImportMedia.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/Media/Media.Center.Item.Actions.Filename.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.Menu.hpp"
#include "Tavro/UI/View/Tooltip/View.Tooltip.Tips.hpp"
#include "Tavro/UI/View/LibraryFixture.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/Pasteboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/LogCollector.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Sturdel/Stored.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using tavro::FilenameTextField;
using tavro::LibraryTableCellInfoViewController;
using tavro::LibraryTableCellViewModel;
using Cell = LibraryTableCellViewModel;
using State = Cell::State;

// A base cell view model whose values the test sets; counts the renames asked of it.
class CountingCell final : public LibraryTableCellViewModel {
public:
    static std::shared_ptr<CountingCell> make(State state, std::optional<std::string> filename = "clip.gif")
    {
        return std::shared_ptr<CountingCell>(new CountingCell(Values {
            sturdel::Stored<State>::make(std::move(state)),
            sturdel::Stored<ImagePtr>::make(ImagePtr()),
            sturdel::Stored<std::optional<std::string>>::make(std::move(filename)),
            sturdel::Stored<std::optional<double>>::make(std::nullopt),
            sturdel::Stored<Date>::make(std::chrono::system_clock::now()),
            sturdel::Stored<std::optional<double>>::make(std::nullopt),
            sturdel::Stored<std::optional<std::int64_t>>::make(std::nullopt),
            sturdel::Stored<std::optional<URL>>::make(std::nullopt),
            sturdel::Stored<std::optional<URL>>::make(std::nullopt),
            sturdel::Stored<Sharings>::make(Sharings()),
        }));
    }
    void rename(const std::string& name) override
    {
        renames.push_back(name);
        LibraryTableCellViewModel::rename(name);
    }
    std::vector<std::string> renames;

private:
    using LibraryTableCellViewModel::LibraryTableCellViewModel;
};

// ---- Snapshot ----

class SnapshotImage : public support::WidgetTest { };

TEST_F(SnapshotImage, AFilledWidgetGivesItsPictureAtItsSizeAndAnEmptyOneNothingWithOneLinePerCall)
{
    support::DefaultLogScope log;
    QWidget red;
    red.resize(40, 20);
    red.setAutoFillBackground(true);
    auto palette = red.palette();
    palette.setColor(QPalette::Window, Qt::red);
    red.setPalette(palette);
    auto image = tavro::cell::snapshotImage(red);
    ASSERT_TRUE(image);
    auto ratio = red.devicePixelRatioF();
    EXPECT_EQ(image->size(), QSize(std::lround(40 * ratio), std::lround(20 * ratio)));
    EXPECT_DOUBLE_EQ(image->devicePixelRatio(), ratio);
    EXPECT_EQ(image->pixelColor(image->width() / 2, image->height() / 2), QColor(Qt::red));
    support::writeScreenshot(*image, "red");
    EXPECT_TRUE(log.collector->lines().empty());

    QWidget empty;
    empty.resize(0, 0);
    for (int call = 1; call <= 2; ++call) {
        EXPECT_FALSE(tavro::cell::snapshotImage(empty));
        auto lines = log.collector->lines();
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(call));
        auto expected = "Failed to create bitmap image representation for caching display while rendering <QWidget: ";
        EXPECT_NE(lines.back().find(expected), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find("> into NSImage."), std::string::npos) << lines.back();
    }
}

// ---- Duration text ----

TEST(LibraryTableCellInfoViewController, DurationsReadAsWholeMinutesAndSeconds)
{
    const struct {
        double seconds;
        std::string text;
    } cases[] = {
        { 0, "00:00" }, { 59.9, "00:59" }, { 61, "01:01" }, { 125.9, "02:05" }, { 3725, "62:05" }, { 6000, "100:00" },
        { std::numeric_limits<double>::quiet_NaN(), "" }, { std::numeric_limits<double>::infinity(), "" }, { -1, "" },
        { 1e300, std::to_string(INT_MAX / 60) + ":07" }, // INT_MAX is 35791394 minutes and 7 seconds
    };
    for (const auto& test : cases)
        EXPECT_EQ(tavro::cell::digitFormat(test.seconds), test.text) << test.seconds;
}

// ---- Filename field ----

class FilenameTextFieldTest : public support::WidgetTest {
protected:
    FilenameTextFieldTest()
    {
        window.resize(400, 60);
        field = new FilenameTextField(&window);
        field->move(10, 10);
        field->setText("clip.gif");
    }
    QWidget window;
    FilenameTextField* field;
};

TEST_F(FilenameTextFieldTest, WhileEditableItIsAsLargeAsItsTextAndFollowsEveryEdit)
{
    field->setEditable(false);
    auto fixed = field->sizeHint();
    field->setEditable(true);
    auto width = [&] { return std::ceil(QFontMetricsF(field->font()).horizontalAdvance(field->text())); };
    auto padding = field->sizeHint().width() - width();
    EXPECT_GT(padding, 0);
    EXPECT_LT(padding, 12);
    EXPECT_EQ(field->sizeHint().height(), std::ceil(QFontMetricsF(field->font()).height()));
    window.show();
    window.activateWindow();
    field->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, std::chrono::seconds(60)));
    field->selectAll();
    auto before = field->sizeHint().width();
    QTest::keyClicks(field, "a much longer name.gif");
    EXPECT_GT(field->sizeHint().width(), before);
    EXPECT_EQ(field->sizeHint().width(), width() + padding);
    field->setEditable(false);
    EXPECT_EQ(field->sizeHint().height(), fixed.height());
}

TEST_F(FilenameTextFieldTest, WhileEditingAPaleRoundedRectangleLiesBehindTheTextWithoutFrameOrBackground)
{
    auto palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    field->setText("");
    field->setEditable(true);
    field->resize(80, 20);
    window.show();
    window.activateWindow();
    auto idle = window.grab().toImage();
    // Not editing: nothing of the field shows on an empty text.
    auto inside = QPoint(field->x() + 40, field->y() + 10);
    auto corner = QPoint(field->x(), field->y());
    auto ratio = idle.devicePixelRatio();
    auto at = [&](const QImage& image, QPoint point) { return image.pixelColor(std::lround(point.x() * ratio), std::lround(point.y() * ratio)); };
    EXPECT_EQ(at(idle, inside), QColor(Qt::white));
    EXPECT_EQ(at(idle, corner), QColor(Qt::white));

    field->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return field->isEditing(); }, std::chrono::seconds(60)));
    field->resize(80, 20);
    auto editing = window.grab().toImage();
    support::writeScreenshot(window, "editing");
    auto tint = at(editing, inside);
    EXPECT_NE(tint, QColor(Qt::white));
    // Text colour at 10 %: a light grey over white.
    EXPECT_GT(tint.lightness(), 200);
    EXPECT_EQ(tint.red(), tint.green());
    // The rounded corner leaves the very corner pixel (nearly) untouched.
    EXPECT_GT(at(editing, corner).lightness(), tint.lightness());
}

// ---- Information part ----

class InfoTest : public tavrotest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        tavro::registerStoryboards();
        platform::ui::Application::shared().setBeepHook([this] { ++beeps; });
    }

    void TearDown() override
    {
        platform::ui::Application::shared().setBeepHook({});
        controller.reset();
        host.reset();
        LibraryTest::TearDown();
    }

    std::shared_ptr<LibraryTableCellInfoViewController> make(std::shared_ptr<Cell> model)
    {
        controller = tavro::construct<LibraryTableCellInfoViewController>(std::move(model));
        return controller;
    }

    // The part in a shown top-level widget, so the field can take the focus.
    void show()
    {
        host = std::make_unique<QWidget>();
        host->resize(320, 60);
        auto* view = controller->view();
        view->setParent(host.get());
        view->resize(320, 60);
        host->show();
        host->activateWindow();
        support::pumpUntil([&] { return host->isActiveWindow(); }, std::chrono::seconds(60));
    }

    struct Shown {
        bool indicator, details, error, edit, check;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown shown() const
    {
        return { !controller->progressIndicator->isHidden(), !controller->detailsStackView->isHidden(), !controller->errorLabel->isHidden(),
            !controller->editButton->isHidden(), !controller->checkButton->isHidden() };
    }

    std::shared_ptr<LibraryTableCellInfoViewController> controller;
    std::unique_ptr<QWidget> host;
    int beeps = 0;
};

TEST_F(InfoTest, EachStateEditableFlagAndEditShowTheirParts)
{
    const struct {
        State state;
        bool editable;
        bool editing;
        Shown expected;
    } cases[] = {
        { State::unknown(), false, false, { false, false, true, false, false } },
        { State::errored({}), false, false, { false, false, true, false, false } },
        { State::processing(), false, false, { true, false, false, false, false } },
        { State::transcoding(), true, false, { true, false, false, true, false } },
        { State::ready(), false, false, { false, true, false, false, false } },
        { State::ready(), true, false, { false, true, false, true, false } },
        { State::ready(), true, true, { false, true, false, false, true } },
        { State::errored({}), true, true, { false, false, true, false, true } },
    };
    auto model = CountingCell::make(State::unknown());
    make(model);
    show();
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(test.state.status()) << " editable " << test.editable << " editing " << test.editing);
        controller->endEditing(nullptr);
        controller->setEditable(test.editable);
        model->setState(test.state);
        ASSERT_TRUE(support::pumpUntil([&] { return shown().indicator == test.expected.indicator && shown().details == test.expected.details; }, std::chrono::seconds(60)));
        if (test.editing) {
            controller->startEditing(controller->editButton);
            ASSERT_TRUE(controller->isEditing());
        }
        EXPECT_EQ(shown(), test.expected);
        EXPECT_TRUE(controller->warningButton->isHidden());
        EXPECT_FALSE(controller->filenameTextField->isHidden());
        auto name = std::string("state-") + std::to_string(static_cast<int>(test.state.status())) + (test.editable ? "-editable" : "")
            + (test.editing ? "-editing" : "");
        support::writeScreenshot(*host, QString::fromStdString(name));
    }
    controller->endEditing(nullptr);


    // Without a model: the failure note alone.
    controller = tavro::construct<LibraryTableCellInfoViewController>();
    EXPECT_EQ(shown(), (Shown { false, false, true, false, false }));
}

TEST_F(InfoTest, AFailedImportSaysSoWhereAFailedRecordingSpeaksOfProcessing)
{
    using Error = tavro::MediaCenter::Item::Error;
    using Import = tavro::ImportMediaCommand::Error;
    auto imported = [](Import error) { return std::make_exception_ptr(Error::cannotImport(std::make_exception_ptr(error))); };
    auto saving = std::make_exception_ptr(Error::cannotSaveMedia(nullptr));
    const struct {
        const char* name;
        State state;
        QString text;
    } cases[] = {
        { "an unreadable file", State::errored({ imported(Import::cannotReadFile()) }), "Could not import this file." },
        { "a file without a picture", State::errored({ imported(Import::cannotReadPreview()) }), "Could not import this file." },
        { "a recording that was not saved", State::errored({ saving }), "Failed to process the recording." },
        { "no item", State::unknown(), "Failed to process the recording." },
    };
    auto model = CountingCell::make(State::processing(), "dot.png");
    make(model);
    show();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        model->setState(test.state);
        ASSERT_TRUE(support::pumpUntil([&] { return controller->errorLabel->text() == test.text; }, std::chrono::seconds(60)))
            << controller->errorLabel->text().toStdString();
        EXPECT_FALSE(controller->errorLabel->isHidden());
        EXPECT_EQ(controller->filenameTextField->text(), "dot.png");
    }
}

TEST_F(InfoTest, ProgressFillsTheBarOnAHundredAndNoneMakesItIndeterminate)
{
    auto model = CountingCell::make(State::processing());
    model->setProgress(0.25);
    make(model);
    auto* indicator = controller->progressIndicator.data();
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_EQ(indicator->minimum(), 0);
    EXPECT_EQ(indicator->maximum(), 100);
    EXPECT_EQ(indicator->value(), 25);
    model->setProgress(std::nullopt);
    ASSERT_TRUE(support::pumpUntil([&] { return indicator->isAnimating(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(indicator->isAnimationRunning());
    EXPECT_EQ(indicator->value() <= 0, true);
}

TEST_F(InfoTest, DetailsFollowTheModelAndAZeroDurationShowsOnlyThroughTheBinding)
{
    auto model = CountingCell::make(State::ready(), "clip.gif");
    model->setDuration(0);
    model->setFileSize(1'234'567);
    make(model);
    EXPECT_EQ(controller->durationLabel->text(), "00:00");
    EXPECT_EQ(controller->fileSizeLabel->text().toStdString(), tavro::FilesizeFormatter::string(1'234'567));
    show();
    EXPECT_EQ(controller->filenameTextField->text(), "clip.gif");
    EXPECT_EQ(controller->durationLabel->text(), "");
    EXPECT_EQ(controller->timestampLabel->text().toStdString(), model->timestamp());
    model->setDuration(125.9);
    ASSERT_TRUE(support::pumpUntil([&] { return controller->durationLabel->text() == "02:05"; }, std::chrono::seconds(60)));
    model->setDuration(std::nullopt);
    ASSERT_TRUE(support::pumpUntil([&] { return controller->durationLabel->text().isEmpty(); }, std::chrono::seconds(60)));
    model->setFileSize(0);
    ASSERT_TRUE(support::pumpUntil([&] { return controller->fileSizeLabel->text().isEmpty(); }, std::chrono::seconds(60)));
    // The name is read when the part is about to appear, not bound.
    model->setFilename("other.gif");
    support::EventLoop::processPending();
    EXPECT_EQ(controller->filenameTextField->text(), "clip.gif");
}

TEST_F(InfoTest, TheEditButtonSelectsTheNameBeforeItsExtensionAndReturnRenamesTheExport)
{
    auto item = readyItem("2024-05-01 09.30.12.gif", 1000);
    auto model = tavro::BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    make(model);
    controller->setEditable(true);
    show();
    ASSERT_EQ(controller->filenameTextField->text(), "2024-05-01 09.30.12.gif");
    QTest::mouseClick(controller->editButton, Qt::LeftButton);
    ASSERT_TRUE(support::pumpUntil([&] { return controller->isEditing(); }, std::chrono::seconds(60)));
    EXPECT_EQ(controller->filenameTextField->selectionStart(), 0);
    EXPECT_EQ(controller->filenameTextField->selectedText(), "2024-05-01 09.30.12");
    EXPECT_FALSE(controller->checkButton->isHidden());
    EXPECT_TRUE(controller->editButton->isHidden());
    QTest::keyClicks(controller->filenameTextField, "clip");
    QTest::keyClick(controller->filenameTextField, Qt::Key_Return);
    EXPECT_FALSE(controller->isEditing());
    EXPECT_TRUE(std::filesystem::exists(output / "clip.gif"));
    EXPECT_FALSE(std::filesystem::exists(output / "2024-05-01 09.30.12.gif"));
    EXPECT_EQ(controller->filenameTextField->text(), "clip.gif");
    EXPECT_EQ(beeps, 0);
}

TEST_F(InfoTest, TheSelectionLeavesOnlyTheLastExtensionOut)
{
    const struct {
        const char* name;
        const char* selected;
    } cases[] = { { "clip.tar.gz", "clip.tar" }, { ".gif", ".gif" }, { "name.", "name." }, { "plain", "plain" } };
    auto model = CountingCell::make(State::ready());
    make(model);
    controller->setEditable(true);
    show();
    for (const auto& test : cases) {
        controller->endEditing(nullptr);
        controller->filenameTextField->setText(test.name);
        controller->startEditing(controller->editButton);
        EXPECT_EQ(controller->filenameTextField->selectedText(), test.selected) << test.name;
    }
}

TEST_F(InfoTest, AnUnchangedNameCallsNothing)
{
    auto model = CountingCell::make(State::ready(), "clip.gif");
    make(model);
    controller->setEditable(true);
    show();
    controller->startEditing(controller->editButton);
    ASSERT_TRUE(controller->isEditing());
    QTest::mouseClick(controller->checkButton, Qt::LeftButton);
    EXPECT_FALSE(controller->isEditing());
    EXPECT_TRUE(model->renames.empty());
    EXPECT_FALSE(controller->checkButton->isVisibleTo(host.get()));
}

TEST_F(InfoTest, ARefusedRenameBeepsLogsAndPutsTheOldNameBack)
{
    readyItem("taken.gif", 500);
    auto item = readyItem("clip.gif", 1000);
    auto model = tavro::BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    make(model);
    controller->setEditable(true);
    show();
    int expectedBeeps = 0;
    for (const char* refused : { "../x.gif", "taken.gif" }) {
        SCOPED_TRACE(refused);
        support::DefaultLogScope log;
        controller->startEditing(controller->editButton);
        ASSERT_TRUE(controller->isEditing());
        controller->filenameTextField->selectAll();
        QTest::keyClicks(controller->filenameTextField, refused);
        QTest::keyClick(controller->filenameTextField, Qt::Key_Return);
        EXPECT_EQ(beeps, ++expectedBeeps);
        EXPECT_EQ(controller->filenameTextField->text(), "clip.gif");
        // The item logs its own failure too; the part adds exactly one line.
        auto lines = log.collector->lines();
        auto ours = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("Failed to rename file with error: ") != std::string::npos;
        });
        EXPECT_EQ(ours, 1) << log.collector->text();
        EXPECT_TRUE(std::filesystem::exists(output / "clip.gif"));
        EXPECT_TRUE(std::filesystem::exists(output / "taken.gif"));
        EXPECT_FALSE(std::filesystem::exists(root() / "x.gif"));
        EXPECT_EQ(item->filename(), "clip.gif");
    }
}

// Each name as the field may hold it once an edit ends (typed, or given by an input
// method), against a real output folder: only a sound, changed name is renamed on disk;
// each refusal beeps, puts the old name back, notes why in the row and logs one line.
TEST_F(InfoTest, OnlyASoundChangedNameRenamesTheExportAndEachRefusalSaysSoOnce)
{
    using namespace std::string_literals;
    auto item = readyItem("clip.gif", 1000);
    auto model = tavro::BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    make(model);
    controller->setEditable(true);
    show();
    const struct {
        std::string typed;
        bool renamed;
    } cases[] = {
        { "", false },
        { " ", false },
        { "a\tb.gif", false },
        { "a\nb.gif", false },
        { "evil\u202Efig.exe", false },
        { "x/y", false },
        { "a\u2028b.gif", false },
        { std::string(296, 'n') + ".gif", false },
        { "ok name.gif", true },
    };
    int expectedBeeps = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(tavro::printableFilename(test.typed));
        support::DefaultLogScope log;
        auto before = item->filename().value_or("");
        controller->startEditing(controller->editButton);
        ASSERT_TRUE(controller->isEditing());
        controller->filenameTextField->setText(QString::fromStdString(test.typed));
        QTest::keyClick(controller->filenameTextField, Qt::Key_Return);
        EXPECT_FALSE(controller->isEditing());
        auto lines = log.collector->lines();
        auto logged = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("Failed to rename file with error: ") != std::string::npos;
        });
        std::set<std::string> onDisk;
        for (const auto& entry : std::filesystem::directory_iterator(output))
            onDisk.insert(entry.path().filename().string());
        if (test.renamed) {
            EXPECT_EQ(onDisk, std::set<std::string> { test.typed });
            EXPECT_EQ(item->filename(), test.typed);
            EXPECT_EQ(logged, 0);
            EXPECT_EQ(beeps, expectedBeeps);
            continue;
        }
        EXPECT_EQ(onDisk, std::set<std::string> { before });
        EXPECT_EQ(controller->filenameTextField->text().toStdString(), before);
        EXPECT_EQ(beeps, ++expectedBeeps);
        EXPECT_EQ(logged, 1) << log.collector->text();
        for (const auto& line : lines)
            EXPECT_EQ(line.substr(0, line.find_last_not_of('\n') + 1).find('\n'), std::string::npos) << "one line: " << line;
        EXPECT_TRUE(controller->renameNoteLabel->isVisibleTo(host.get()));
        EXPECT_FALSE(controller->renameNoteLabel->text().isEmpty());
        EXPECT_TRUE(controller->detailsStackView->isHidden()) << "the note stands in for the details";
    }
    // The next edit takes the note away.
    controller->startEditing(controller->editButton);
    EXPECT_FALSE(controller->renameNoteLabel->isVisibleTo(host.get()));
    controller->endEditing(nullptr);
}

// A name on disk that is not UTF-8 shows with a replacement character; an edit that
// leaves it as shown renames nothing, though its text converts to other bytes.
TEST_F(InfoTest, AnUnchangedNameThatIsNotUTF8StaysAsItIsOnDisk)
{
    const std::string name = "caf\xE9.gif";
    auto item = readyItem(name, 1000);
    ASSERT_EQ(item->filename(), name);
    auto model = tavro::BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    make(model);
    controller->setEditable(true);
    show();
    support::DefaultLogScope log;
    controller->startEditing(controller->editButton);
    ASSERT_TRUE(controller->isEditing());
    QTest::keyClick(controller->filenameTextField, Qt::Key_Return);
    EXPECT_FALSE(controller->isEditing());
    EXPECT_TRUE(std::filesystem::exists(output / name));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(output), std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(item->filename(), name);
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(log.collector->lines().empty()) << log.collector->text();
}

// Pasted text keeps its first line, wherever it goes in the name; a name set from code
// is left as it is.
TEST_F(FilenameTextFieldTest, PastedTextKeepsItsFirstLineOnly)
{
    const struct {
        const char* before;
        int cursor;
        QString pasted;
        const char* after;
    } cases[] = {
        { "clip.gif", 4, "s\nsecond line", "clips.gif" },
        { "clip.gif", 0, "new\r\nname", "newclip.gif" },
        { "clip.gif", 8, QString("x") + QChar(0x2028) + "y", "clip.gifx" },
        { "clip.gif", 4, "plain", "clipplain.gif" },
    };
    field->setEditable(true);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.after);
        field->setText(test.before);
        field->setCursorPosition(test.cursor);
        QApplication::clipboard()->setText(test.pasted);
        field->paste();
        EXPECT_EQ(field->text(), test.after);
    }
    field->setText("set\nfrom code");
    EXPECT_EQ(field->text(), "set\nfrom code");
}

TEST_F(InfoTest, LosingTheEditableFlagWhileEditingEndsTheEditAndTriesTheRename)
{
    auto model = CountingCell::make(State::ready(), "clip.gif");
    make(model);
    controller->setEditable(true);
    std::vector<bool> changes;
    auto property = controller->reactiveIsEditing();
    auto subscription = property->signal().observeValues([&](bool editing) { changes.push_back(editing); });
    // Shown, the window may hand the field the focus at once: that starts the edit too.
    show();
    controller->startEditing(controller->editButton);
    QTest::keyClicks(controller->filenameTextField, "new");
    controller->setEditable(false);
    EXPECT_FALSE(controller->isEditing());
    EXPECT_EQ(model->renames, (std::vector<std::string> { "new.gif" }));
    EXPECT_EQ(changes, (std::vector<bool> { true, false }));
    EXPECT_TRUE(controller->editButton->isHidden());
    EXPECT_TRUE(controller->checkButton->isHidden());
    subscription->dispose();
}

using tavro::AnimationContext;
using tavro::LibraryTableCellMenu;
using tavro::LibraryTableCellToolViewController;

// The tool part in a shown window of ours over a library of the test's own.
class ToolTest : public tavrotest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        tavro::registerStoryboards();
        window = platform::ui::Window::make(QRect(0, 0, 360, 80), platform::ui::styleMask::titled);
        AnimationContext::setRecorder(*window, [this](const AnimationContext::Record& record) { records.push_back(record); });
        host = new QWidget;
        field = new QLineEdit(host);
        field->setGeometry(0, 50, 100, 20);
        window->setContentView(host);
    }

    void TearDown() override
    {
        AnimationContext::setRecorder(*window, nullptr);
        // The test's source reads its locals.
        window->setPointerSource({});
        controller.reset();
        for (const auto& open : platform::ui::Application::shared().windows())
            open->close();
        LibraryTest::TearDown();
    }

    void show(std::shared_ptr<Cell> model)
    {
        controller = tavro::construct<LibraryTableCellToolViewController>(std::move(model));
        auto* view = controller->view();
        view->setParent(host);
        view->setGeometry(0, 0, 360, 40);
        view->show();
        window->orderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, std::chrono::seconds(60)));
    }

    // Runs `inspect` on the menu as soon as it is up, then closes it.
    struct Popped {
        bool seen = false;
        LibraryTableCellMenu::Visibility visibility {};
        QPoint position;
    };
    QPointer<QTimer> whenMenuIsUp(Popped& popped, std::function<void(LibraryTableCellMenu&)> inspect = {})
    {
        auto* poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, &popped, inspect] {
            auto* menu = qobject_cast<LibraryTableCellMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            popped.seen = true;
            popped.visibility = menu->visibility();
            popped.position = menu->pos();
            if (inspect)
                inspect(*menu);
            menu->close();
            poll->deleteLater();
        });
        poll->start();
        return poll;
    }

    struct Enabled {
        bool finder, editor, copy, share, finderNote, editorNote;
        friend bool operator==(const Enabled&, const Enabled&) = default;
    };
    Enabled enabled() const
    {
        return { controller->finderButton->isEnabled(), controller->editorButton->isEnabled(), controller->copyButton->isEnabled(),
            controller->shareButton->isEnabled(), !controller->finderFailureLabel->isHidden(), !controller->editorFailureLabel->isHidden() };
    }

    std::shared_ptr<platform::ui::Window> window;
    QWidget* host = nullptr;
    QLineEdit* field = nullptr;
    std::shared_ptr<LibraryTableCellToolViewController> controller;
    std::vector<AnimationContext::Record> records;
};

TEST_F(ToolTest, EachToolLooksItsOwnAndNoneLikeTheRenamePencilBesideTheName)
{
    auto model = CountingCell::make(State::ready());
    show(model);
    auto info = tavro::construct<LibraryTableCellInfoViewController>(model);
    // Glyphs tell buttons apart by their text, icons by their picture.
    auto alike = [](const QAbstractButton& one, const QAbstractButton& two) {
        if (!one.text().isEmpty() || !two.text().isEmpty())
            return one.text() == two.text();
        return one.icon().cacheKey() == two.icon().cacheKey();
    };
    const std::pair<const char*, QAbstractButton*> buttons[] = {
        { "rename", info->editButton },
        { "reveal", controller->finderButton },
        { "edit", controller->editorButton },
        { "copy", controller->copyButton },
        { "share", controller->shareButton },
        { "more", controller->menuButton },
    };
    for (std::size_t first = 0; first < std::size(buttons); ++first) {
        for (std::size_t second = first + 1; second < std::size(buttons); ++second)
            EXPECT_FALSE(alike(*buttons[first].second, *buttons[second].second)) << buttons[first].first << " and " << buttons[second].first;
    }
}

TEST_F(ToolTest, TheFilesOnDiskEnableTheButtonsAndTheNotesShowWhileTheirButtonsAreDisabled)
{
    auto gif = output / "clip.gif";
    auto package = output / "clip.tavro";
    const struct {
        bool exportPresent, documentPresent;
        Enabled expected;
    } cases[] = {
        { true, true, { true, true, true, true, false, false } },
        { true, false, { true, false, true, true, false, true } },
        { false, true, { false, true, false, false, true, false } },
        { false, false, { false, false, false, false, true, true } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "export " << test.exportPresent << " document " << test.documentPresent);
        std::filesystem::remove_all(gif);
        std::filesystem::remove_all(package);
        if (test.exportPresent)
            write(gif, "GIF89a");
        if (test.documentPresent)
            std::filesystem::create_directories(package);
        auto model = CountingCell::make(State::ready());
        model->setExportURL(gif);
        model->setDocumentURL(package);
        show(model);
        EXPECT_EQ(enabled(), test.expected);
        EXPECT_TRUE(controller->menuButton->isEnabled());
        if (test.exportPresent && test.documentPresent)
            support::writeScreenshot(*controller->view(), "ready");
        else if (!test.exportPresent && !test.documentPresent)
            support::writeScreenshot(*controller->view(), "missing");
    }

    // No model: nothing to act on.
    show(nullptr);
    EXPECT_EQ(enabled(), (Enabled { false, false, false, false, true, true }));
}

TEST_F(ToolTest, AnExportDeletedByHandDisablesItsButtonsAtTheNextStateChange)
{
    auto item = readyItem("clip.gif", 1000);
    auto model = tavro::BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    show(model);
    ASSERT_TRUE(controller->copyButton->isEnabled());
    std::filesystem::remove(output / "clip.gif");
    EXPECT_TRUE(controller->copyButton->isEnabled()) << "nothing watches the disk";
    auto counting = CountingCell::make(State::ready());
    counting->setExportURL(output / "other.gif");
    write(output / "other.gif", "GIF89a");
    controller->setModel(counting);
    std::filesystem::remove(output / "other.gif");
    counting->setState(State::processing());
    ASSERT_TRUE(support::pumpUntil([&] { return !controller->copyButton->isEnabled(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(controller->finderButton->isEnabled());
    EXPECT_FALSE(controller->shareButton->isEnabled());
    EXPECT_FALSE(controller->finderFailureLabel->isHidden());
}

TEST_F(ToolTest, TheShareButtonOpensTheSharingSectionAtItsOrigin)
{
    auto model = CountingCell::make(State::ready());
    show(model);
    controller->shareButton->setEnabled(true);
    Popped popped;
    whenMenuIsUp(popped);
    controller->showMenu(controller->shareButton);
    ASSERT_TRUE(popped.seen);
    EXPECT_EQ(popped.visibility, LibraryTableCellMenu::Visibility::share);
    EXPECT_EQ(popped.position, controller->shareButton->mapToGlobal(QPoint(0, 0)));

    Popped full;
    whenMenuIsUp(full);
    QTest::mouseClick(controller->menuButton, Qt::LeftButton);
    ASSERT_TRUE(full.seen);
    EXPECT_EQ(full.visibility, LibraryTableCellMenu::Visibility::full);
    EXPECT_EQ(full.position, controller->menuButton->mapToGlobal(QPoint(0, 0)));
}

TEST_F(ToolTest, ARightClickOrASuperClickOnTheBackgroundOpensTheFullMenuAtThePointer)
{
    auto model = CountingCell::make(State::ready());
    show(model);
    auto* view = controller->view();
    auto point = QPoint(20, 10);
    window->setPointerSource([&] { return window->mapToGlobal(view->mapTo(window.get(), point)); });
    const struct {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } cases[] = {
        { Qt::RightButton, Qt::NoModifier, true },
        { Qt::LeftButton, Qt::MetaModifier, true },
        { Qt::LeftButton, Qt::MetaModifier | Qt::ShiftModifier, false },
        { Qt::LeftButton, Qt::MetaModifier | Qt::AltModifier, false },
        { Qt::LeftButton, Qt::NoModifier, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.button << " " << test.modifiers.toInt());
        Popped popped;
        auto poll = whenMenuIsUp(popped);
        QTest::mousePress(view, test.button, test.modifiers, point);
        QTest::mouseRelease(view, test.button, test.modifiers, point);
        if (!test.opens) {
            // A menu opens within the press, or not at all.
            EXPECT_FALSE(popped.seen);
            delete poll.data();
            continue;
        }
        ASSERT_TRUE(popped.seen);
        EXPECT_EQ(popped.visibility, LibraryTableCellMenu::Visibility::full);
        EXPECT_EQ(popped.position, view->mapToGlobal(point));
    }
}

TEST_F(ToolTest, WhileTheMenuIsUpItsDeleteReachesThisPartAndTheFocusComesBackAfter)
{
    auto item = readyItem("clip.gif", 1000);
    auto model = tavro::BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    show(model);
    field->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return window->firstResponder() == field; }, std::chrono::seconds(60)));
    QWidget* duringMenu = nullptr;
    Popped popped;
    whenMenuIsUp(popped, [&](LibraryTableCellMenu& menu) {
        duringMenu = window->firstResponder();
        menu.deleteItem->trigger();
    });
    QTest::mouseClick(controller->menuButton, Qt::LeftButton);
    ASSERT_TRUE(popped.seen);
    EXPECT_EQ(duringMenu, controller->view());
    ASSERT_TRUE(support::pumpUntil([&] { return center->items().empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(window->firstResponder(), field);
}

TEST_F(ToolTest, CopyingWithTheButtonBubblesItAndShowsTheTipBelowIt)
{
    auto item = readyItem("clip.gif", 1000);
    auto model = tavro::BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    show(model);
    auto bubbles = [&] { return host->findChildren<QLabel*>("bubble").size(); };
    QTest::mouseClick(controller->copyButton, Qt::LeftButton);
    EXPECT_EQ(platform::ui::Pasteboard::general().fileURLs(), (QList<QUrl> { QUrl::fromLocalFile(QString::fromStdString((output / "clip.gif").string())) }));
    EXPECT_EQ(bubbles(), 1);
    // The recorded animations: the picture swells over 1/6 s, fades with the button back in over 0.25 s.
    auto* picture = host->findChild<QLabel*>("bubble");
    ASSERT_NE(picture, nullptr);
    auto size = controller->copyButton->size();
    bool swells = false, fades = false, returns = false;
    for (const auto& record : records) {
        if (record.target == picture && record.property == "geometry") {
            swells = std::abs(record.duration - 1.0 / 6) < 1e-9 && record.end.toRect().width() == std::lround(size.width() * 1.6);
        } else if (record.target == picture && record.property == "opacity") {
            fades = record.duration == 0.25 && record.end.toDouble() == 0;
        } else if (record.target == controller->copyButton.data() && record.property == "alphaValue") {
            returns = record.duration == 0.25 && record.start.toDouble() == 0 && record.end.toDouble() == 1;
        }
    }
    EXPECT_TRUE(swells);
    EXPECT_TRUE(fades);
    EXPECT_TRUE(returns);
    // Qt paints no opacity effect inside another, and the part fades through one: the
    // bubble and the button fade by painting, with no effect of their own.
    EXPECT_FALSE(picture->graphicsEffect());
    EXPECT_FALSE(controller->copyButton->graphicsEffect());
    // Half-way for people to look at.
    for (const auto& record : records)
        record.animation->setCurrentTime(record.animation->duration() / 2);
    support::writeScreenshot(*host, "bubble-half-way");
    ASSERT_TRUE(support::pumpUntil([&] { return bubbles() == 0; }, std::chrono::seconds(60)));
    auto presented = controller->presentedViewControllers();
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<tavro::ClipboardTooltipViewController>(presented[0]));
}

TEST_F(ToolTest, TheTipStaysAwayWhenTurnedOffAndAMenuCopyGetsNeitherBubbleNorTip)
{
    auto item = readyItem("clip.gif", 1000);
    auto model = tavro::BoundLibraryTableCellViewModel::make(item, center, sharingCenter);
    show(model);
    auto bubbles = [&] { return host->findChildren<QLabel*>("bubble").size(); };
    tavro::Preferences::ui().disableCopyToPasteboardTip->set(true);
    QTest::mouseClick(controller->copyButton, Qt::LeftButton);
    EXPECT_EQ(bubbles(), 1);
    EXPECT_TRUE(controller->presentedViewControllers().empty());
    ASSERT_TRUE(support::pumpUntil([&] { return bubbles() == 0; }, std::chrono::seconds(60)));

    tavro::Preferences::ui().disableCopyToPasteboardTip->set(false);
    platform::ui::Pasteboard::general().clearContents();
    platform::ui::MenuItem copy("Copy", "copy:");
    controller->copy(&copy);
    EXPECT_EQ(platform::ui::Pasteboard::general().fileURLs().size(), 1);
    EXPECT_EQ(bubbles(), 0);
    EXPECT_TRUE(controller->presentedViewControllers().empty());
}

TEST_F(ToolTest, TwoQuickCopiesStartTwoBubblesEachRemovingOnlyItself)
{
    tavro::Preferences::ui().disableCopyToPasteboardTip->set(true);
    auto item = readyItem("clip.gif", 1000);
    show(tavro::BoundLibraryTableCellViewModel::make(item, center, sharingCenter));
    int removed = 0;
    QTest::mouseClick(controller->copyButton, Qt::LeftButton);
    auto first = host->findChildren<QLabel*>("bubble");
    ASSERT_EQ(first.size(), 1);
    QObject::connect(first[0], &QObject::destroyed, [&] { ++removed; });
    support::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    QTest::mouseClick(controller->copyButton, Qt::LeftButton);
    auto both = host->findChildren<QLabel*>("bubble");
    EXPECT_EQ(both.size(), first[0] ? 2 : 1);
    for (auto* label : both) {
        if (label != first[0])
            QObject::connect(label, &QObject::destroyed, [&] { ++removed; });
    }
    ASSERT_TRUE(support::pumpUntil([&] { return host->findChildren<QLabel*>("bubble").empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(removed, static_cast<int>(both.size()) + (both.contains(first[0]) ? 0 : 1));
}

}}
