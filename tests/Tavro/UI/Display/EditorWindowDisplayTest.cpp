// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "EditorFixture.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/PlayerView.hpp"
#include "Platform/UI/Toolbar.hpp"
#include "Studio/Output/Player.hpp"
#include "Studio/UI/View/Workspace/PlayerView.hpp"
#include "Studio/UI/View/Workspace/WorkspaceView.hpp"
#include "Support/Process.hpp"
#include "Tavro/UI/View/Document/View.Document.Split.hpp"
#include "Tavro/UI/View/Document/View.Document.Workspace.hpp"
#include "Tavro/UI/View/Document/View.Document.hpp"

#include <QFile>
#include <QWindow>

#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tavrotest {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

bool near(const QColor& color, int red, int green, int blue, int tolerance = 8)
{
    return std::abs(color.red() - red) <= tolerance && std::abs(color.green() - green) <= tolerance && std::abs(color.blue() - blue) <= tolerance;
}

// The window's _NET_WM_NAME as the X server holds it; none when it is not set.
std::optional<std::string> netWmName(QWidget& window)
{
    auto* connection = xcb_connect(nullptr, nullptr);
    auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    };
    auto* reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, xcb_window_t(window.winId()), atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024), nullptr);
    std::optional<std::string> name;
    if (reply && reply->type != XCB_ATOM_NONE)
        name = std::string(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    xcb_disconnect(connection);
    return name;
}

class DocumentWindowDisplayTest : public EditorTest {
protected:
    std::shared_ptr<tavro::DocumentWindowController> editorOf(const std::shared_ptr<tavro::Document>& document)
    {
        auto controllers = document->windowControllers();
        EXPECT_EQ(controllers.size(), 1u);
        return controllers.empty() ? nullptr : std::dynamic_pointer_cast<tavro::DocumentWindowController>(controllers.front());
    }
};

TEST_F(DocumentWindowDisplayTest, OpeningAPackageShowsItsDarkEditorWindow)
{
    auto document = open(savePackage("2024-05-01 09.30.12"));
    ASSERT_NE(document, nullptr);
    auto editor = editorOf(document);
    ASSERT_NE(editor, nullptr);
    auto window = editor->window();
    ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 60s));

    auto toolbar = window->toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->identifier().toUtf8(), QByteArray("\xE2\x80\xA6"));
    EXPECT_TRUE(toolbar->items().empty());
    EXPECT_TRUE(toolbar->showsBaselineSeparator());
    // The window manager names the window after its document.
    EXPECT_EQ(window->windowTitle(), "2024-05-01 09.30.12");
    EXPECT_NE(netWmName(*window).value_or("").find("2024-05-01 09.30.12"), std::string::npos);
    using namespace platform::ui::styleMask;
    EXPECT_EQ(window->styleMask(), titled | closable | miniaturizable | resizable | unifiedTitleAndToolbar);
    for (auto application : { platform::ui::Appearance::aqua(), platform::ui::Appearance::darkAqua() }) {
        platform::ui::Appearance::setApplication(application);
        EXPECT_EQ(platform::ui::effectiveAppearance(window.get()), platform::ui::Appearance::vibrantDark());
    }
    platform::ui::Appearance::setApplication(std::nullopt);
    EXPECT_EQ(window->frameAutosaveName(), "DocumentWindow 2024-05-01 09.30.12");

    // Frame 0 in the workspace: the quadrants' centres.
    auto split = std::dynamic_pointer_cast<tavro::DocumentViewController>(window->contentViewController());
    ASSERT_NE(split, nullptr);
    auto pane = std::dynamic_pointer_cast<tavro::WorkspaceViewController>(split->workspaceViewItem.lock()->viewController());
    ASSERT_NE(pane, nullptr);
    auto* view = pane->workspaceView->playerView();
    const auto quadrantsShow = [&] {
        QRectF bounds = view->videoBounds();
        if (bounds.isEmpty())
            return false;
        QImage image = view->grab().toImage();
        auto at = [&](double x, double y) { return image.pixelColor(QPoint(int(bounds.x() + x * bounds.width() / 640), int(bounds.y() + y * bounds.height() / 360))); };
        return near(at(160, 90), 255, 0, 0) && near(at(480, 90), 0, 255, 0) && near(at(160, 270), 0, 0, 255) && near(at(480, 270), 255, 255, 255);
    };
    EXPECT_TRUE(support::pumpUntil(quadrantsShow, 20s));
    support::writeRootScreenshot("editor-window-dark");
}

TEST_F(DocumentWindowDisplayTest, TheFrameIsKeptPerDocument)
{
    auto document = open(savePackage("kept"));
    ASSERT_NE(document, nullptr);
    auto window = editorOf(document)->window();
    ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 60s));
    // Within the content's minimum size: the toolbar row and the panes stacked need room.
    const QRect target(100, 60, 1100, 640);
    window->setGeometry(target);
    ASSERT_TRUE(support::pumpUntil([&] { return window->geometry() == target; }, 60s))
        << window->geometry().x() << "," << window->geometry().y() << " " << window->geometry().width() << "x" << window->geometry().height();
    // Saved after the move (at most every half second) and at close.
    window->close();
    platform::foundation::UserDefaults::standard()->synchronize();

    auto plist = platform::foundation::UserDefaults::standard()->file();
    ASSERT_TRUE(std::filesystem::exists(plist));
    auto kept = std::filesystem::path(TAVRO_BINARY_DIR) / "test-output" / "TavroDisplayTests" / "DocumentWindow.Defaults.plist";
    std::filesystem::create_directories(kept.parent_path());
    std::filesystem::copy_file(plist, kept, std::filesystem::copy_options::overwrite_existing);
    const std::string script = "import plistlib,sys\n"
                               "open(sys.argv[2],'w').write(plistlib.load(open(sys.argv[1],'rb')).get('NSWindow Frame DocumentWindow kept',''))\n";
    auto parsed = kept.string() + ".frame";
    ASSERT_EQ(support::run({ "python3", "-c", script, plist.string(), parsed }), 0);
    std::ifstream frameText(parsed);
    std::string output((std::istreambuf_iterator<char>(frameText)), std::istreambuf_iterator<char>());
    std::istringstream fields(output);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(fields >> x >> y >> w >> h) << output;
    // Kept as the frame: the title bar above the content.
    const QRect frame = platform::ui::Window::frameRect(target, window->styleMask());
    EXPECT_NEAR(x, frame.x(), 2);
    EXPECT_NEAR(y, frame.y(), 2);
    EXPECT_EQ(w, frame.width());
    EXPECT_EQ(h, frame.height());

    // A new window of that document goes back there; another document has no frame.
    auto fresh = tavro::ThemeWindow::make<tavro::DocumentWindow>(QRect(0, 0, 300, 200), platform::ui::styleMask::titled | platform::ui::styleMask::resizable);
    EXPECT_TRUE(tavro::setFrameUsingName(*fresh, *document));
    fresh->orderFront(nullptr);
    EXPECT_TRUE(support::pumpUntil([&] {
        QRect frame = fresh->geometry();
        return std::abs(frame.x() - 100) <= 2 && std::abs(frame.y() - 60) <= 2 && frame.size() == QSize(1100, 640);
    }, 60s)) << fresh->geometry().x() << "," << fresh->geometry().y();
    auto other = tavro::Document::make();
    other->setFileURL(std::filesystem::path("/nowhere/never saved.tavro"));
    EXPECT_FALSE(tavro::setFrameUsingName(*fresh, *other));
}

TEST_F(DocumentWindowDisplayTest, ClosingTheWindowWritesAPendingChangeAndClosesTheDocument)
{
    auto package = savePackage("closing");
    auto document = open(package);
    ASSERT_NE(document, nullptr);
    auto window = editorOf(document)->window();
    ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, 60s));

    persist::Document::Configuration configuration;
    configuration.view = persist::Document::Configuration::View { 120.0, 1.25 };
    document->setConfiguration(configuration);
    ASSERT_TRUE(document->needsAutosave());
    window->close();

    EXPECT_TRUE(controller->documents().empty());
    EXPECT_TRUE(document->windowControllers().empty());
    // The property list may be binary: Python's reader gives it as text.
    auto dumped = root() / "Configuration.txt";
    const std::string script = "import plistlib,sys\n"
                               "open(sys.argv[2],'w').write(repr(plistlib.load(open(sys.argv[1],'rb'))))\n";
    ASSERT_EQ(support::run({ "python3", "-c", script, (package / "Configuration.plist").string(), dumped.string() }), 0);
    std::ifstream written(dumped);
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_NE(text.str().find("1.25"), std::string::npos) << text.str();
}

TEST_F(DocumentWindowDisplayTest, RemovingTheItemClosesItsDocumentWithoutWriting)
{
    auto package = savePackage("removed");
    auto item = tavro::MediaCenter::Item::make(storeMedia(1, root() / "removed.gif", package), center);
    center->add(item);
    auto document = open(package);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(item->document(), document);

    persist::Document::Configuration configuration;
    configuration.view = persist::Document::Configuration::View { 60.0, 0.5 };
    document->setConfiguration(configuration);
    ASSERT_TRUE(document->needsAutosave());
    int writes = 0;
    document->observeInvocations([&](platform::foundation::DocumentBase::Invocation invocation) {
        writes += invocation == platform::foundation::DocumentBase::Invocation::writeSafely;
    });
    center->remove(item);
    EXPECT_TRUE(support::pumpUntil([&] { return !std::filesystem::exists(package); }, 60s));
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_FALSE(document->needsAutosave());
    document->queue()->sync([] { });
    EXPECT_EQ(writes, 0);
}

}}
}
