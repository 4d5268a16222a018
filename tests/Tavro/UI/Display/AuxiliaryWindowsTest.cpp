#include "Internal/Preferences.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/System/Telemetry/TelemetryClient.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Shared/Links.hpp"
#include "Support/Environment.hpp"
#include "Support/EventLoop.hpp"
#include "Support/FakeHTTPServer.hpp"
#include "Support/FakeMailProgram.hpp"
#include "Support/FreshProcess.hpp"
#include "Support/ServerFrame.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"
#include "Tavro/UI/View/View.About.hpp"
#include "Tavro/UI/View/View.Contact.hpp"
#include "Tavro/UI/View/View.Crash.hpp"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A private X server and window manager, the application's scenes and resources, and
// fresh folders and preferences of the test's own.
class AuxiliaryWindowTest : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
            auto folder = fs::path(folders.path()) / name;
            fs::create_directories(folder);
            environment.set(name, folder.string());
        }
        previousStore = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(
            platform::foundation::UserDefaults::make(std::string(folders.path()) + "/defaults.plist")));
        registerResources();
        registerStoryboards();
    }

    void TearDown() override
    {
        platform::ui::Workspace::shared().setOpener({});
        platform::ui::Application::shared().setDelegate({});
        for (const auto& window : platform::ui::Application::shared().windows())
            window->close();
        support::EventLoop::processPending();
        if (previousStore)
            internal::Preferences::setShared(previousStore);
    }

    static bool exposed(platform::ui::Window& window)
    {
        return support::pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 60s);
    }

    template<class T>
    static std::vector<std::shared_ptr<T>> controllersOf()
    {
        std::vector<std::shared_ptr<T>> found;
        for (const auto& window : platform::ui::Application::shared().windows()) {
            if (auto controller = std::dynamic_pointer_cast<T>(window->windowController()))
                found.push_back(controller);
        }
        return found;
    }

    // The button of `view` sending `action`.
    static platform::ui::Button* button(QWidget* view, const QString& action)
    {
        for (auto* candidate : view->findChildren<platform::ui::Button*>()) {
            if (candidate->action() == action)
                return candidate;
        }
        return nullptr;
    }

    support::TemporaryDirectory folders;

private:
    // Put back after the test: a later test's child programs would inherit removed folders.
    support::EnvironmentChanges environment;
    std::shared_ptr<internal::Preferences> previousStore;
};

// Where center() puts a frame of this size.
QPoint centredOrigin(QSize frame)
{
    auto area = QGuiApplication::primaryScreen()->availableGeometry();
    return { area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 3 };
}

// Waits for the manager to frame the window where center() puts it, within the few
// points a manager's second framing (once it has read the window's one size) moves it.
void expectCentred(platform::ui::Window& window)
{
    QRect frame;
    auto near = [&] {
        auto expected = centredOrigin(frame.size());
        return std::abs(frame.x() - expected.x()) <= 2 && std::abs(frame.y() - expected.y()) <= 2;
    };
    support::pumpUntil([&] {
        auto framed = support::serverFrame(window);
        frame = framed.value_or(QRect());
        return framed && near();
    }, 60s);
    auto expected = centredOrigin(frame.size());
    EXPECT_TRUE(near()) << frame.x() << "," << frame.y() << " vs " << expected.x() << "," << expected.y();
}

class AboutWindow : public AuxiliaryWindowTest { };

TEST_F(AboutWindow, VersionTextsShowMissingWithoutAVersion)
{
    struct Case {
        std::optional<shared::PrettyVersion> version;
        QString versionText;
        QString buildText;
    };
    Case const cases[] = {
        { std::nullopt, "MISSING", "MISSING" },
        { shared::PrettyVersion { "2.3", "412" }, "2.3", "(412)" },
        { shared::PrettyVersion { "2.6.1", "RC 07" }, "2.6.1", "(RC 07)" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.versionText.toStdString());
        // A window of a storyboard of its own, showing the case's version.
        auto storyboard = std::make_shared<platform::ui::Storyboard>(QStringLiteral("main"));
        addAboutScenes(*storyboard, entry.version);
        auto controller = storyboard->instantiateControllerAs<AboutWindowController>(QStringLiteral("AboutWindowController"));
        ASSERT_TRUE(controller);
        auto content = std::dynamic_pointer_cast<AboutViewController>(controller->contentViewController());
        ASSERT_TRUE(content);
        EXPECT_EQ(content->versionTextField->text(), entry.versionText);
        EXPECT_EQ(content->buildTextField->text(), entry.buildText);
        controller->close();
        support::EventLoop::processPending();
    }
}

TEST_F(AboutWindow, ShowingTwiceKeepsOneCentredWindowWithUnderlinedLinksAndCreditsOutOfTheScrollView)
{
    auto first = construct<AboutWindowController>();
    first->showWindow(nullptr);
    auto window = first->window();
    ASSERT_TRUE(exposed(*window));
    support::pumpUntil([&] {
        auto frame = window->frameGeometry();
        return frame != window->geometry() && frame.topLeft() == centredOrigin(frame.size());
    }, 60s);
    expectCentred(*window);
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_EQ(window->titleVisibility(), platform::ui::WindowTitleVisibility::hidden);

    auto content = std::dynamic_pointer_cast<AboutViewController>(first->contentViewController());
    ASSERT_TRUE(content);
    for (auto* link : { content->websiteButton.get(), content->twitterButton.get(), content->gitHubButton.get() })
        EXPECT_TRUE(link->font().underline()) << link->title().toStdString();
    auto& text = content->textView.need();
    EXPECT_EQ(qobject_cast<QScrollArea*>(text.parentWidget()), nullptr);
    EXPECT_EQ(text.parentWidget(), content->view());
    EXPECT_FALSE(text.toPlainText().isEmpty());
    EXPECT_EQ(text.document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "about")));

    window->move(window->pos() + QPoint(130, 90));
    support::pumpUntil([&] { return std::abs(window->frameGeometry().x() - centredOrigin(window->frameGeometry().size()).x()) > 50; }, 60s);
    auto second = construct<AboutWindowController>();
    EXPECT_EQ(second, first);
    second->showWindow(nullptr);
    support::pumpUntil([&] { return std::abs(window->frameGeometry().x() - centredOrigin(window->frameGeometry().size()).x()) <= 1; }, 60s);
    expectCentred(*window);
    EXPECT_EQ(controllersOf<AboutWindowController>().size(), 1u);
}

struct LinkResponder : platform::ui::ApplicationDelegate, platform::ui::Responder {
    LinkResponder()
    {
        for (const char* selector : { "openTavroWebsite:", "openTwitterWebsite:", "openGitHubWebsite:" })
            addAction(selector, [this, selector](QObject*) { received.push_back(selector); });
    }
    std::vector<QString> received;
};

TEST_F(AboutWindow, LinkButtonsSendTheirActionsUpTheResponderChain)
{
    auto responder = std::make_shared<LinkResponder>();
    platform::ui::Application::shared().setDelegate(responder);
    auto controller = construct<AboutWindowController>();
    controller->showWindow(nullptr);
    ASSERT_TRUE(exposed(*controller->window()));
    auto content = std::dynamic_pointer_cast<AboutViewController>(controller->contentViewController());
    content->websiteButton->click();
    EXPECT_EQ(responder->received, std::vector<QString> { "openTavroWebsite:" });
    content->twitterButton->click();
    content->gitHubButton->click();
    EXPECT_EQ(responder->received, (std::vector<QString> { "openTavroWebsite:", "openTwitterWebsite:", "openGitHubWebsite:" }));
}

class AlreadyRunningWindow : public AuxiliaryWindowTest {
protected:
    // Runs the window modally; `whileRunning` acts on it once it shows. The run's code.
    platform::ui::ModalResponse runModal(const std::function<void(platform::ui::Window&, AlreadyRunningViewController&)>& whileRunning)
    {
        auto controller = construct<AlreadyRunningWindowController>();
        auto window = controller->window();
        auto content = std::dynamic_pointer_cast<AlreadyRunningViewController>(controller->contentViewController());
        EXPECT_TRUE(content);
        QTimer::singleShot(0, [&] {
            if (!exposed(*window))
                return;
            whileRunning(*window, *content);
        });
        QTimer bound; // ends the run should the block fail
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { platform::ui::Application::shared().abortModal(); });
        bound.start(20000);
        auto code = platform::ui::Application::shared().runModal(window);
        EXPECT_TRUE(bound.isActive()) << "the run ended by the bound";
        EXPECT_FALSE(window->isVisible());
        return code;
    }
};

TEST_F(AlreadyRunningWindow, TheContinueButtonHasTheFocusAndEndsTheRun)
{
    support::inFreshProcess([&] {
        bool checked = false;
        auto code = runModal([&](platform::ui::Window& window, AlreadyRunningViewController& content) {
            support::pumpUntil([&] { return window.focusWidget() == content.continueButton.get(); }, 60s);
            EXPECT_EQ(window.firstResponder(), content.continueButton.get());
            EXPECT_TRUE(window.titlebarAppearsTransparent());
            EXPECT_EQ(window.titleVisibility(), platform::ui::WindowTitleVisibility::visible);
            expectCentred(window);
            // Counted in a fresh process, where no earlier test's windows linger.
        EXPECT_EQ(platform::ui::Application::shared().windows().size(), 1u) << "nothing else of the application is built";
            EXPECT_TRUE(QFile::exists(support::writeScreenshot(window, "alreadyRunning")));
            checked = true;
            content.continueButton->click();
        });
        EXPECT_TRUE(checked);
        EXPECT_EQ(code, platform::ui::modalResponse::stop);
    });
}

TEST_F(AlreadyRunningWindow, TheCloseButtonEndsTheRun)
{
    bool closed = false;
    runModal([&](platform::ui::Window& window, AlreadyRunningViewController&) {
        // The window manager's close: the event is ignored and the window closes our way.
        window.windowHandle()->close();
        closed = true;
    });
    EXPECT_TRUE(closed);
}

// The link targets of `text`'s runs that have one, in order.
std::vector<QString> anchors(const QTextDocument& text)
{
    std::vector<QString> found;
    for (auto block = text.begin(); block != text.end(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            auto format = fragment.fragment().charFormat();
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                found.push_back(format.anchorHref());
        }
    }
    return found;
}

class ContactWindow : public AuxiliaryWindowTest {
protected:
    std::shared_ptr<ContactViewModelProtocol> model(std::vector<fs::path> files) const
    {
        return std::make_shared<ContactViewModel>(std::move(files));
    }

    // Three files in one folder of the test's own.
    std::vector<fs::path> attachments() const
    {
        auto folder = fs::path(folders.path()) / "Diagnostic Data";
        fs::create_directories(folder);
        std::vector<fs::path> files;
        for (const char* name : { "App Settings.txt", "App Logs.txt", "System Info.txt" }) {
            std::ofstream(folder / name) << name;
            files.push_back(folder / name);
        }
        return files;
    }

    static std::shared_ptr<ContactHintViewController> hintOf(const std::shared_ptr<ContactWindowController>& controller)
    {
        return std::dynamic_pointer_cast<ContactHintViewController>(controller->contentViewController());
    }
};

TEST_F(ContactWindow, AttachmentLinksPointToTheOneFolderOfTheFilesOrGo)
{
    QTextDocument text;
    text.setHtml("<p>See <a href=\"#attachment\">the files</a>, <a href=\"https://tavro.example/help\">help</a> "
                 "and <a href=\"#attachment\">this folder</a>.</p>");
    auto folder = QUrl::fromLocalFile("/tmp/Diagnostic Data");
    auto pointed = replacingURLs(text, { { QUrl("#attachment"), folder } });
    EXPECT_EQ(anchors(*pointed), (std::vector<QString> { folder.toString(), "https://tavro.example/help", folder.toString() }));
    auto removed = replacingURLs(text, { { QUrl("#attachment"), std::nullopt } });
    EXPECT_EQ(anchors(*removed), std::vector<QString> { "https://tavro.example/help" });
    EXPECT_EQ(removed->toPlainText(), text.toPlainText());
    EXPECT_EQ(anchors(text).size(), 3u) << "the original is left as it was";
    auto unlinked = replacingURLs(text, { { std::nullopt, QUrl("https://tavro.example/x") } });
    auto linked = anchors(*unlinked);
    EXPECT_EQ(std::count(linked.begin(), linked.end(), "#attachment"), 2) << "linked runs keep their links";
    EXPECT_GE(std::count(linked.begin(), linked.end(), "https://tavro.example/x"), 3) << "runs without a link got one";

    auto files = attachments();
    auto controller = construct<ContactWindowController>(model(files));
    auto hint = hintOf(controller);
    ASSERT_TRUE(hint);
    ASSERT_TRUE(hint->placeholderAttributedString());
    auto expectedFolder = QUrl::fromLocalFile(QString::fromStdString(files.front().parent_path().string())).toString();
    EXPECT_EQ(anchors(hint->markdownTextField->attributedStringValue()), std::vector<QString> { expectedFolder });
    auto plain = hint->markdownTextField->attributedStringValue().toPlainText();

    struct Case {
        const char* name;
        std::any object;
    };
    Case const cases[] = {
        { "two folders", model({ files[0], fs::path(folders.path()) / "elsewhere.txt" }) },
        { "empty list", model({}) },
        { "no model", std::any() },
        { "another type", std::any(std::string("not a model")) },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        hint->setRepresentedObject(model(files));
        hint->setRepresentedObject(entry.object);
        EXPECT_TRUE(anchors(hint->markdownTextField->attributedStringValue()).empty());
        EXPECT_EQ(hint->markdownTextField->attributedStringValue().toPlainText(), plain);
    }
    EXPECT_FALSE(hint->model());
    EXPECT_FALSE(hint->representedObject().has_value());
}

TEST_F(ContactWindow, ASecondRequestReRendersTheOpenWindow)
{
    auto files = attachments();
    auto first = construct<ContactWindowController>(model({}));
    first->showWindow(nullptr);
    ASSERT_TRUE(exposed(*first->window()));
    EXPECT_EQ(first->window()->level(), platform::ui::WindowLevel::floating);
    EXPECT_TRUE(first->window()->titlebarAppearsTransparent());
    EXPECT_TRUE(anchors(hintOf(first)->markdownTextField->attributedStringValue()).empty());
    auto second = construct<ContactWindowController>(model(files));
    EXPECT_EQ(second, first);
    EXPECT_EQ(hintOf(second)->model()->attachments(), files);
    EXPECT_EQ(anchors(hintOf(second)->markdownTextField->attributedStringValue()).size(), 1u);
    EXPECT_EQ(controllersOf<ContactWindowController>().size(), 1u);
}

TEST_F(ContactWindow, TheFolderLinkOpensAsAFileAndOtherLinksThroughTheWorkspace)
{
    std::vector<QUrl> opened;
    platform::ui::Workspace::shared().setOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    auto files = attachments();
    auto controller = construct<ContactWindowController>(model(files));
    controller->showWindow(nullptr);
    ASSERT_TRUE(exposed(*controller->window()));
    auto hint = hintOf(controller);
    auto folder = QUrl::fromLocalFile(QString::fromStdString(files.front().parent_path().string()));
    EXPECT_EQ(hint->markdownTextField->localFolder(), folder);
    hint->openGitHub(nullptr);
    ASSERT_TRUE(shared::Links::trackerIssues());
    EXPECT_EQ(opened, std::vector<QUrl> { *shared::Links::trackerIssues() });
    EXPECT_TRUE(controller->window()->isVisible()) << "the window stays open";
}

TEST_F(ContactWindow, AComposedMessageClosesTheWindowWithTheFilesAttached)
{
    support::FakeMailProgram mail;
    auto files = attachments();
    auto controller = construct<ContactWindowController>(model(files));
    controller->showWindow(nullptr);
    auto window = controller->window();
    ASSERT_TRUE(exposed(*window));
    button(hintOf(controller)->view(), "composeMessage:")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->attachedSheet());
    auto received = mail.received();
    std::vector<std::string> attached;
    for (std::size_t index = 0; index + 1 < received.size(); ++index) {
        if (received[index] == "--attach")
            attached.push_back(received[index + 1]);
    }
    EXPECT_EQ(attached, (std::vector<std::string> { files[0].string(), files[1].string(), files[2].string() }));
}

TEST_F(ContactWindow, AFailedCompositionShowsTheErrorPageAsASheetThatClosesAlone)
{
    support::FakeMailProgram mail;
    mail.hide();
    auto files = attachments();
    auto controller = construct<ContactWindowController>(model(files));
    controller->showWindow(nullptr);
    auto window = controller->window();
    ASSERT_TRUE(exposed(*window));
    hintOf(controller)->composeMessage(nullptr);
    auto sheet = window->attachedSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(exposed(*sheet));
    auto error = std::dynamic_pointer_cast<ContactErrorViewController>(sheet->contentViewController());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->model(), hintOf(controller)->model());
    EXPECT_EQ(anchors(error->markdownTextField->attributedStringValue()).size(), 1u);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, *sheet, "errorSheet")));
    button(error->view(), "dismiss:")->click();
    EXPECT_TRUE(support::pumpUntil([&] { return !window->attachedSheet(); }, 60s));
    EXPECT_TRUE(window->isVisible()) << "only the sheet closes";
}

TEST_F(ContactWindow, TheErrorPageOnItsOwnClosesItsWindow)
{
    auto error = construct<ContactErrorViewController>();
    auto window = platform::ui::Window::make(QRect(0, 0, 440, 200), platform::ui::styleMask::titled | platform::ui::styleMask::closable);
    window->setContentViewController(error);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(exposed(*window));
    button(error->view(), "dismiss:")->click();
    EXPECT_FALSE(window->isVisible());
}

// The telemetry client looks for crash reports once per process: each test runs in a
// fresh one.
class CrashWindow : public AuxiliaryWindowTest {
protected:
    void SetUp() override
    {
        AuxiliaryWindowTest::SetUp();
        if (IsSkipped())
            return;
        support::FakeReply accepted;
        accepted.status = 201;
        server.route("POST", "/v1/crashes", accepted);
        auto crashes = fs::path(folders.path()) / "Crashes";
        auto command = std::string("'") + TAVRO_CRASH_HELPER + "' '" + crashes.string() + "' abort 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0);
        ASSERT_FALSE(pendingReports().empty());
        client = platform::system::TelemetryClient::shared();
        client->configure("secret", { crashes, server.baseURL(), "9.9.9", false });
    }

    // Starts crash reporting as the application does; the crash window it shows.
    std::shared_ptr<CrashWindowController> launch()
    {
        diagnostics = Diagnostics::makeWithoutForwarding();
        diagnostics->start(client);
        std::shared_ptr<CrashWindowController> shown;
        support::pumpUntil([&] {
            auto found = controllersOf<CrashWindowController>();
            if (!found.empty() && found.front()->window()->isVisible())
                shown = found.front();
            return shown != nullptr;
        }, 60s);
        if (shown)
            exposed(*shown->window());
        return shown;
    }

    std::vector<fs::path> pendingReports() const
    {
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(folders.path()) / "Crashes" / "Pending", error))
            found.push_back(entry.path());
        return found;
    }

    std::size_t postsAfterSync() const
    {
        client->sync();
        support::EventLoop::processPending();
        return server.requestCount();
    }

    static void share(bool shares) { Preferences::general().shareCrashAndUsageData->set(shares); }

    support::FakeHTTPServer server;
    std::shared_ptr<platform::system::TelemetryClient> client;
    std::shared_ptr<Diagnostics> diagnostics;
};

TEST_F(CrashWindow, WithSharingOffReportingSendsOnceAndCloses)
{
    support::inFreshProcess([&] {
        share(false);
        auto controller = launch();
        ASSERT_TRUE(controller);
        auto window = controller->window();
        EXPECT_EQ(window->level(), platform::ui::WindowLevel::floating);
        EXPECT_TRUE(window->titlebarAppearsTransparent());
        EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "crash")));
        EXPECT_EQ(postsAfterSync(), 0u);
        button(controller->contentViewController()->view(), "reportCrash:")->click();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(support::pumpUntil([&] { return server.requestCount() == 1; }, 60s));
        EXPECT_EQ(postsAfterSync(), 1u);
    });
}

TEST_F(CrashWindow, WithSharingOnTheReportLeftWhenTheWindowOpened)
{
    support::inFreshProcess([&] {
        share(true);
        auto controller = launch();
        ASSERT_TRUE(controller);
        EXPECT_TRUE(support::pumpUntil([&] { return server.requestCount() == 1; }, 60s));
        button(controller->contentViewController()->view(), "reportCrash:")->click();
        EXPECT_FALSE(controller->window()->isVisible());
        EXPECT_EQ(postsAfterSync(), 1u);
    });
}

TEST_F(CrashWindow, ClosingByTheCloseButtonWithSharingOffSendsNothingAndDropsTheReport)
{
    support::inFreshProcess([&] {
        share(false);
        auto controller = launch();
        ASSERT_TRUE(controller);
        auto window = controller->window();
        window->windowHandle()->close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(postsAfterSync(), 0u);
        EXPECT_TRUE(support::pumpUntil([&] {
            client->sync();
            return pendingReports().empty();
        }, 60s));
        EXPECT_EQ(postsAfterSync(), 0u);
    });
}

TEST_F(CrashWindow, ContactingSupportClosesThisWindowThenShowsTheContactWindow)
{
    support::inFreshProcess([&] {
        share(false);
        auto controller = launch();
        ASSERT_TRUE(controller);
        auto window = controller->window();
        button(controller->contentViewController()->view(), "contactSupport:")->click();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(controllersOf<ContactWindowController>().empty()) << "the contact window comes after the action returned";
        EXPECT_TRUE(support::pumpUntil([&] {
            auto found = controllersOf<ContactWindowController>();
            return !found.empty() && found.front()->window()->isVisible();
        }, 60s));
        EXPECT_TRUE(support::pumpUntil([&] { return server.requestCount() == 1; }, 60s));
    });
}

}}
}
