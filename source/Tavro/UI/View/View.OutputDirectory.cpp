#include "Tavro/UI/View/View.OutputDirectory.hpp"

#include "Bindle/Notifications.hpp"
#include "Bindle/Observe.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Extension/Extension.Foundation.hpp"
#include "Tavro/UI/Component/Component.Button.PopUp.URL.hpp"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <filesystem>
#include <utility>

namespace tavro {

namespace {

using Path = std::optional<std::filesystem::path>;

std::shared_ptr<MissingOutputDirectoryViewController> makeContent()
{
    auto controller = platform::ui::ViewController::make<MissingOutputDirectoryViewController>();
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(12);
    auto* message = new QLabel(QObject::tr("Choose the folder where Tavro 2 saves your exports."));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* popUp = new URLPopUpButton;
    popUp->setObjectName(QStringLiteral("outputDirectoryPopUpButton"));
    layout->addWidget(popUp);
    controller->outputDirectoryPopUpButton.connect(popUp);
    controller->setView(view);
    return controller;
}

}

// MARK: - Window

void OutputDirectoryWindowController::loadWindow()
{
    using namespace platform::ui::styleMask;
    auto window = platform::ui::Window::make<Window>(QRect(0, 0, 420, 110), titled | closable);
    window->setTitle(QObject::tr("Output Folder"));
    window->setContentViewController(makeContent());
    window->installEventFilter(this);
    connect(window.get(), &platform::ui::Window::closeCalls, this, &OutputDirectoryWindowController::windowDidClose);
    setWindow(std::move(window));
}

std::shared_ptr<OutputDirectoryWindowController> OutputDirectoryWindowController::shown()
{
    for (auto const& window : platform::ui::Application::shared().windows()) {
        auto controller = std::dynamic_pointer_cast<OutputDirectoryWindowController>(window->windowController());
        if (controller && window->isVisible())
            return controller;
    }
    return nullptr;
}

void OutputDirectoryWindowController::whenChosen(std::function<void()> continuation)
{
    m_continuation = std::move(continuation);
}

void OutputDirectoryWindowController::windowDidClose()
{
    auto continuation = std::exchange(m_continuation, nullptr);
    if (!continuation || !Preferences::general().outputDirectory(false, true))
        return;
    platform::foundation::MainQueue::async(std::move(continuation));
}

bool OutputDirectoryWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && isWindowLoaded() && watched == window().get()) {
        auto shown = window();
        shown->centerOver(shown->parentWindow().get());
    }
    return WindowController::eventFilter(watched, event);
}

// MARK: - Content

void OutputDirectoryViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto* popUp = &outputDirectoryPopUpButton.need();
    popUp->setMode(URLPopUpButton::Mode::sheet);
    auto const preference = Preferences::general().outputDirectoryURL;
    Path const stored = preference->get();
    popUp->setURL(stored && directoryExists(*stored) ? std::optional(QString::fromStdString(stored->string())) : std::nullopt);
    // The pop-up's value at once, then every choice: a stored folder that is gone is
    // cleared now.
    auto binding = urlProperty(popUp)->producer().startWithValues([preference](const std::optional<QString>& url) {
        preference->set(url ? Path(std::filesystem::path(url->toStdString())) : std::nullopt);
    });
    harkline = bindle::autodispose(binding);
}

void OutputDirectoryViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    if (auto* window = hostWindow())
        window->makeFirstResponder(outputDirectoryPopUpButton.get());
}

void OutputDirectoryViewController::viewDidAppear()
{
    ViewController::viewDidAppear();
    internal::Logger::defaultInstance()->logInfo("Output directory dialog did open.");
}

void OutputDirectoryViewController::viewWillDisappear()
{
    ViewController::viewWillDisappear();
    internal::Logger::defaultInstance()->logInfo("Output directory dialog is closing.");
}

void MissingOutputDirectoryViewController::viewWillAppear()
{
    OutputDirectoryViewController::viewWillAppear();
    auto* window = hostWindow();
    if (!window)
        return;
    auto* popUp = &outputDirectoryPopUpButton.need();
    // A panel cancelled before any choice leaves the dialog open: only sheet ends after
    // the first change count.
    auto changed = std::make_shared<bool>(false);
    urlProperty(popUp)->signal().take(1).observeValues([changed](const std::optional<QString>&) { *changed = true; });
    auto ends = bindle::notifications(platform::ui::sharedHandle(window), "NSWindowDidEndSheetNotification")
                    .filter([changed](const bindle::Notification&) { return *changed; })
                    .takeUntil(m_disappearing.output);
    auto self = std::static_pointer_cast<MissingOutputDirectoryViewController>(shared_from_this());
    bindle::observe(ends, bindle::ObservationMode::ui, self, [](MissingOutputDirectoryViewController&, const bindle::Notification& notification) {
        for (auto const& open : platform::ui::Application::shared().windows()) {
            if (static_cast<void*>(open.get()) == notification.object.get()) {
                open->close();
                break;
            }
        }
    });
}

void MissingOutputDirectoryViewController::viewWillDisappear()
{
    OutputDirectoryViewController::viewWillDisappear();
    m_disappearing.input.send({});
    auto& application = platform::ui::Application::shared();
    auto modal = application.modalWindow();
    if (modal && modal.get() == hostWindow())
        application.stopModal(platform::ui::modalResponse::OK);
}

void addOutputDirectoryScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("OutputDirectoryWindowController",
        [](platform::ui::Storyboard&) {
            auto controller = platform::ui::WindowController::make<OutputDirectoryWindowController>();
            // A scene comes with its window, so a singlet is found through it at once.
            controller->window();
            return controller;
        });
}

}
