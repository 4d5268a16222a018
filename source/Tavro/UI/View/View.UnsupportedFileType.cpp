#include "Tavro/UI/View/View.UnsupportedFileType.hpp"

#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/UI/View/View.About.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Shared/Build.hpp"
#include "Shared/Links.hpp"
#include "Shared/MainBundle.hpp"
#include "Shared/Version.hpp"
#include "Sturdel/Fatal.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavro {

void UnsupportedFileTypeWindowController::windowDidLoad()
{
    window()->setTitlebarAppearsTransparent(true);
}

UnsupportedFileTypeViewController::UnsupportedFileTypeViewController()
{
    addAction("openWebsite:", [this](QObject* sender) { openWebsite(sender); });
}

QUrl UnsupportedFileTypeViewController::siteURL()
{
    auto site = shared::Links::website();
    if (!site || !site->isValid())
        sturdel::fatal("The build names no valid web site.");
    auto query = "build=" + QUrl::toPercentEncoding(QString::fromStdString(shared::Build::description(shared::Build::distribution())));
    query += "&version";
    auto bundle = shared::mainBundle();
    if (auto version = bundle ? shared::shortVersionString(*bundle) : std::nullopt)
        query += "=" + QUrl::toPercentEncoding(QString::fromStdString(*version));
    auto url = *site;
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid())
        sturdel::fatal("The web site's address takes no query.");
    return url;
}

std::shared_ptr<vistrel::ScreenRecordingSessionManager> UnsupportedFileTypeViewController::sessionManager() const
{
    return m_sessionManager ? m_sessionManager : vistrel::ScreenRecordingSessionManager::defaultInstance();
}

std::shared_ptr<MediaCenter> UnsupportedFileTypeViewController::mediaCenter() const
{
    return m_mediaCenter ? m_mediaCenter : MediaCenter::defaultInstance();
}

bool UnsupportedFileTypeViewController::isBusy() const
{
    auto manager = sessionManager();
    if (manager && (manager->selectingSession() || manager->countingSession() || manager->recordingSession()))
        return true;
    using Case = MediaCenter::Item::State::Case;
    if (auto center = mediaCenter()) {
        for (const auto& item : center->items()) {
            auto state = item->state().value();
            if (state == Case::processing || state == Case::transcoding)
                return true;
        }
    }
    return false;
}

void UnsupportedFileTypeViewController::openWebsite(QObject*)
{
    (void)platform::ui::Workspace::shared().open(siteURL());
    // Quitting would cut a recording short or throw away an export under way.
    if (isBusy())
        return;
    platform::ui::Application::shared().terminate(this);
}

namespace {

std::shared_ptr<QObject> makeUnsupportedFileTypeWindow()
{
    using namespace platform::ui::styleMask;
    auto content = platform::ui::ViewController::make<UnsupportedFileTypeViewController>();
    QVBoxLayout* column = nullptr;
    auto* view = noticeView(QStringLiteral("This file could not be read"),
        QStringLiteral("Tavro 2 could not open the file you imported. The library takes movies that play on this computer, "
                       "GIFs, and images or folders of images. Newer versions may read more kinds of files; the web site "
                       "has the latest one."),
        column);
    auto* row = new QHBoxLayout;
    auto* website = new platform::ui::Button(view);
    website->setTitle(QStringLiteral("Visit Website"));
    website->setAction(QStringLiteral("openWebsite:"));
    website->setTarget(content.get());
    website->setDefault(true);
    row->addStretch();
    row->addWidget(website);
    column->addLayout(row);
    content->setView(view);

    auto controller = platform::ui::WindowController::make<UnsupportedFileTypeWindowController>();
    auto window = platform::ui::Window::make<Window>(QRect(0, 0, 420, 160), titled | closable);
    window->setTitle(QStringLiteral("Unsupported File"));
    window->setContentViewController(content);
    controller->setWindow(std::move(window));
    return controller;
}

}

void addUnsupportedFileTypeScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("UnsupportedFileTypeWindowController", [](platform::ui::Storyboard&) { return makeUnsupportedFileTypeWindow(); });
}

}
