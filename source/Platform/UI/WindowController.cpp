#include "Platform/UI/WindowController.hpp"

#include "Platform/Foundation/DocumentBase.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"

namespace platform::ui {

WindowController::WindowController()
{
    addAction("showWindow:", [this](QObject* sender) { showWindow(sender); });
}

WindowController::~WindowController() = default;

std::shared_ptr<Window> WindowController::window()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!m_window)
        loadWindow();
    if (!m_window)
        setWindow(Window::make(QRect(0, 0, 480, 270), styleMask::titled | styleMask::closable | styleMask::resizable));
    if (!m_windowDidLoadRan) {
        m_windowDidLoadRan = true;
        windowDidLoad();
    }
    return m_window;
}

void WindowController::loadWindow()
{
}

void WindowController::setWindow(std::shared_ptr<Window> window)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (m_window)
        m_window->m_windowController.reset();
    m_window = std::move(window);
    if (m_window) {
        m_window->m_windowController = weak_from_this();
        if (!m_windowFrameAutosaveName.isEmpty())
            m_window->setFrameAutosaveName(m_windowFrameAutosaveName);
    }
}

void WindowController::setDocument(std::weak_ptr<foundation::DocumentBase> document)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_document = std::move(document);
    auto held = m_document.lock();
    auto url = held ? held->fileURL() : std::nullopt;
    if (!url || !m_window)
        return;
    auto path = *url;
    // A package's path may end in a separator; its name is the component before it.
    while (!path.has_filename() && path.has_parent_path() && path.parent_path() != path)
        path = path.parent_path();
    if (!path.stem().empty())
        m_window->setTitle(QString::fromStdString(path.stem().string()));
}

void WindowController::setWindowFrameAutosaveName(QString name)
{
    m_windowFrameAutosaveName = std::move(name);
    if (m_window)
        m_window->setFrameAutosaveName(m_windowFrameAutosaveName);
}

std::shared_ptr<ViewController> WindowController::contentViewController()
{
    return window()->contentViewController();
}

void WindowController::setContentViewController(std::shared_ptr<ViewController> controller)
{
    window()->setContentViewController(std::move(controller));
}

std::any WindowController::contentRepresentedObject()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto content = contentViewController();
    return content ? content->representedObject() : std::any();
}

void WindowController::setContentRepresentedObject(std::any object)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto content = contentViewController())
        content->setRepresentedObject(std::move(object));
}

void WindowController::showWindow(QObject* sender)
{
    window()->makeKeyAndOrderFront(sender);
}

void WindowController::close()
{
    if (m_window)
        m_window->close();
}

}
