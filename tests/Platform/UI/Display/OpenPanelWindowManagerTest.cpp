#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/OpenPanel.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// X keycodes (evdev + 8) of a US keyboard.
constexpr std::uint8_t shiftKey = 50, returnKey = 36, controlKey = 37;

// The keys that type `character`: the key, and whether Shift is held.
std::optional<std::pair<std::uint8_t, bool>> keyFor(char character)
{
    static const std::string rows[] = { "qwertyuiop", "asdfghjkl", "zxcvbnm" };
    static const std::uint8_t rowStarts[] = { 24, 38, 52 };
    for (int row = 0; row < 3; ++row) {
        auto lower = char(std::tolower(static_cast<unsigned char>(character)));
        if (auto at = rows[row].find(lower); at != std::string::npos)
            return std::pair { std::uint8_t(rowStarts[row] + at), bool(std::isupper(static_cast<unsigned char>(character))) };
    }
    if (character >= '1' && character <= '9')
        return std::pair { std::uint8_t(10 + (character - '1')), false };
    switch (character) {
    case '0': return std::pair { std::uint8_t(19), false };
    case '-': return std::pair { std::uint8_t(20), false };
    case '_': return std::pair { std::uint8_t(20), true };
    case '.': return std::pair { std::uint8_t(60), false };
    case '/': return std::pair { std::uint8_t(61), false };
    case ' ': return std::pair { std::uint8_t(65), false };
    default: return std::nullopt;
    }
}

// The panel of each case runs modally on a real X server with its window manager; the
// case's steps run inside that modal run and act only through XTest, as a user would.
class OpenPanelWindowManagerTest : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        input.emplace();
        root = directory.path();
        fs::create_directory(root / "Clips");
        for (auto name : { "a.gif", "b.gif", "notes.txt", "Clips/inner.gif" })
            std::ofstream(root / name) << "x";
    }

    // Runs `panel` modally while `steps` act on it; a bound ends a run that hangs.
    ModalResponse run(OpenPanel& panel, std::function<void(OpenPanel&)> steps)
    {
        panel.setDirectoryURL(QUrl::fromLocalFile(QString::fromStdString(root.string())));
        foundation::MainQueue::async([&panel, steps] {
            // Shown, focused and filled: the list fills in the background.
            if (!support::pumpUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed() && panel.isActiveWindow(); }, 60s))
                return;
            auto* files = panel.findChild<QFileSystemModel*>();
            if (!support::pumpUntil([&] { return files && files->rowCount(files->index(files->rootPath())) >= 3 && !list(panel)->visualRect(index(panel, "a.gif")).isEmpty(); }, 60s))
                return;
            steps(panel);
        });
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { Application::shared().abortModal(); });
        bound.start(90000);
        return panel.runModal();
    }

    static QAbstractItemView* list(OpenPanel& panel)
    {
        auto* model = panel.findChild<QFileSystemModel*>();
        for (auto* view : panel.findChildren<QAbstractItemView*>()) {
            if (view->isVisible() && view->model() == model)
                return view;
        }
        return nullptr;
    }

    static QModelIndex index(OpenPanel& panel, const QString& name)
    {
        auto* model = panel.findChild<QFileSystemModel*>();
        return model->index(QDir(model->rootPath()).filePath(name));
    }

    void moveTo(QWidget& widget, QPoint at)
    {
        auto global = widget.mapToGlobal(at);
        input->movePointer(std::int16_t(global.x()), std::int16_t(global.y()));
        support::pumpUntil([] { return false; }, 30ms);
    }

    // A click on the entry of the list, Control held when `adding`.
    void clickEntry(OpenPanel& panel, const QString& name, bool adding = false)
    {
        auto* view = list(panel);
        moveTo(*view->viewport(), view->visualRect(index(panel, name)).center());
        if (adding)
            input->press(controlKey);
        input->buttonPress(1);
        input->buttonRelease(1);
        if (adding)
            input->release(controlKey);
        support::pumpUntil([] { return false; }, 60ms);
    }

    void doubleClickEntry(OpenPanel& panel, const QString& name)
    {
        auto* view = list(panel);
        moveTo(*view->viewport(), view->visualRect(index(panel, name)).center());
        input->doubleClick(1);
    }

    // Pressed and released a few points off its centre, as a hand does.
    void clickOpen(OpenPanel& panel)
    {
        auto* buttons = panel.findChild<QDialogButtonBox*>();
        auto* open = buttons->button(QDialogButtonBox::Open);
        moveTo(*open, open->rect().center());
        input->buttonPress(1);
        moveTo(*open, open->rect().center() + QPoint(3, 2));
        input->buttonRelease(1);
    }

    void typeInNameField(OpenPanel& panel, const std::string& text)
    {
        auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        moveTo(*field, field->rect().center());
        input->buttonPress(1);
        input->buttonRelease(1);
        support::pumpUntil([&] { return field->hasFocus(); }, 10s);
        for (char character : text) {
            auto key = keyFor(character);
            ASSERT_TRUE(key) << "no key types '" << character << "'";
            if (key->second)
                input->chord({ shiftKey, key->first });
            else
                input->chord({ key->first });
        }
        support::pumpUntil([&] { return field->text() == QString::fromStdString(text); }, 10s);
    }

    QUrl url(const std::string& name) const { return QUrl::fromLocalFile(QString::fromStdString((root / name).string())); }

    support::TemporaryDirectory directory;
    fs::path root;
    std::optional<support::XvfbInput> input;
};

TEST_F(OpenPanelWindowManagerTest, ChosenFilesComeBackOnceInTheOrderChosen)
{
    struct Case {
        const char* name;
        std::vector<QString> clicked;
        std::vector<std::string> expected;
    };
    const Case cases[] {
        { "one file", { "a.gif" }, { "a.gif" } },
        { "two files, the later one first", { "b.gif", "a.gif" }, { "b.gif", "a.gif" } },
        { "a folder and a file", { "Clips", "a.gif" }, { "Clips", "a.gif" } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto panel = OpenPanel::make();
        panel->setAllowsMultipleSelection(true);
        panel->setCanChooseDirectories(true);
        auto response = run(*panel, [&](OpenPanel& shown) {
            for (std::size_t at = 0; at < entry.clicked.size(); ++at)
                clickEntry(shown, entry.clicked[at], at > 0);
            clickOpen(shown);
        });
        ASSERT_EQ(response, modalResponse::OK);
        std::vector<QUrl> expected;
        for (const auto& name : entry.expected)
            expected.push_back(url(name));
        EXPECT_EQ(panel->urls(), expected);
    }
}

TEST_F(OpenPanelWindowManagerTest, ATypedPathWithReturnChoosesAFileAndEntersAFolder)
{
    for (bool choosesFolders : { true, false }) {
        SCOPED_TRACE(choosesFolders ? "folders may be chosen" : "files only");
        auto panel = OpenPanel::make();
        panel->setAllowsMultipleSelection(true);
        panel->setCanChooseDirectories(choosesFolders);
        std::optional<QString> shownAfterFolder;
        auto response = run(*panel, [&](OpenPanel& shown) {
            typeInNameField(shown, (root / "Clips").string());
            input->chord({ returnKey });
            // Entered, not chosen: the panel stays and shows the folder's entries.
            support::pumpUntil([&] { return shown.directoryURL() == url("Clips"); }, 10s);
            shownAfterFolder = shown.isVisible() ? shown.directoryURL().toLocalFile() : QString();
            typeInNameField(shown, (root / "a.gif").string());
            input->chord({ returnKey });
        });
        ASSERT_EQ(response, modalResponse::OK);
        EXPECT_EQ(shownAfterFolder, url("Clips").toLocalFile());
        EXPECT_EQ(panel->urls(), std::vector<QUrl> { url("a.gif") });
    }
}

TEST_F(OpenPanelWindowManagerTest, ADoubleClickedFolderIsEnteredAndItsFileChosen)
{
    auto panel = OpenPanel::make();
    panel->setAllowsMultipleSelection(true);
    panel->setCanChooseDirectories(true);
    std::optional<QString> entered;
    auto response = run(*panel, [&](OpenPanel& shown) {
        doubleClickEntry(shown, "Clips");
        support::pumpUntil([&] { return shown.directoryURL() == url("Clips") && !list(shown)->visualRect(index(shown, "inner.gif")).isEmpty(); }, 10s);
        entered = shown.directoryURL().toLocalFile();
        doubleClickEntry(shown, "inner.gif");
    });
    ASSERT_EQ(response, modalResponse::OK);
    EXPECT_EQ(entered, url("Clips").toLocalFile());
    EXPECT_EQ(panel->urls(), std::vector<QUrl> { url("Clips/inner.gif") });
}

TEST_F(OpenPanelWindowManagerTest, NameFiltersListTheFirstOneFirstAndApplyIt)
{
    auto panel = OpenPanel::make();
    panel->setNameFilters({ "Pictures (*.gif)", "All files (*)" });
    QStringList offered;
    bool notesListed = true;
    auto response = run(*panel, [&](OpenPanel& shown) {
        auto* types = shown.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        for (int at = 0; types && at < types->count(); ++at)
            offered << types->itemText(at);
        auto* model = shown.findChild<QFileSystemModel*>();
        // A filtered entry is left out, or listed disabled where the dialog does that.
        auto notes = index(shown, "notes.txt");
        notesListed = notes.isValid() && (model->flags(notes) & Qt::ItemIsEnabled);
        shown.cancel();
    });
    EXPECT_EQ(response, modalResponse::cancel);
    EXPECT_EQ(offered, (QStringList { "Pictures", "All files" }));
    EXPECT_FALSE(notesListed);
}

}}
}
