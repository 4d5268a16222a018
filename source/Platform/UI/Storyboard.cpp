#include "Platform/UI/Storyboard.hpp"

#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Sturdel/Fatal.hpp"

#include <QPointer>
#include <QWidget>

#include <mutex>
#include <set>

namespace platform::ui {

namespace {

struct StoryboardEntry {
    Storyboard::Provider provider;
    std::once_flag opened;
    std::shared_ptr<Storyboard> storyboard;
};

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<QString, std::shared_ptr<StoryboardEntry>>& storyboards()
{
    static std::map<QString, std::shared_ptr<StoryboardEntry>> table;
    return table;
}

std::map<QString, Nib::Factory>& nibs()
{
    static std::map<QString, Nib::Factory> table;
    return table;
}

void collect(QObject* object, std::vector<QObject*>& order, std::set<QObject*>& seen)
{
    if (!object || !seen.insert(object).second)
        return;
    order.push_back(object);
    if (auto* controller = qobject_cast<ViewController*>(object)) {
        if (controller->isViewLoaded())
            collect(controller->view(), order, seen);
        for (const auto& child : controller->children())
            collect(child.get(), order, seen);
    } else if (auto* windowController = qobject_cast<WindowController*>(object)) {
        if (windowController->isWindowLoaded())
            collect(windowController->window().get(), order, seen);
    } else if (auto* window = qobject_cast<Window*>(object)) {
        collect(window->contentViewController().get(), order, seen);
    }
    for (auto* child : object->children())
        collect(child, order, seen);
}

}

void awakeObjects(QObject* root)
{
    std::vector<QObject*> order;
    std::set<QObject*> seen;
    collect(root, order, seen);
    // An object woken earlier may delete others of the list (a pop-up given new items
    // drops its old menu items), so each is checked before its turn.
    std::vector<QPointer<QObject>> guarded(order.begin(), order.end());
    for (const auto& object : guarded) {
        if (auto* awaking = object ? dynamic_cast<NibAwaking*>(object.data()) : nullptr)
            awaking->awakeFromNib();
    }
}

void Storyboard::registerProvider(const QString& name, Provider provider)
{
    std::lock_guard lock(registryMutex());
    auto entry = std::make_shared<StoryboardEntry>();
    entry->provider = std::move(provider);
    storyboards()[name] = std::move(entry);
}

std::shared_ptr<Storyboard> Storyboard::named(const QString& name)
{
    std::shared_ptr<StoryboardEntry> entry;
    {
        std::lock_guard lock(registryMutex());
        if (auto found = storyboards().find(name); found != storyboards().end())
            entry = found->second;
    }
    if (!entry)
        sturdel::fatal("No storyboard named '" + name.toStdString() + "'.");
    std::call_once(entry->opened, [&] {
        auto storyboard = std::make_shared<Storyboard>(name);
        entry->provider(*storyboard);
        entry->storyboard = std::move(storyboard);
    });
    return entry->storyboard;
}

void Storyboard::addScene(const QString& identifier, Factory factory, std::vector<SegueDefinition> segues)
{
    m_scenes[identifier] = Scene { std::move(factory), std::move(segues) };
}

std::shared_ptr<QObject> Storyboard::instantiateController(const QString& identifier)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto found = m_scenes.find(identifier);
    if (found == m_scenes.end())
        sturdel::fatal("Storyboard " + m_name.toStdString() + " has no scene '" + identifier.toStdString() + "'.");
    auto controller = found->second.factory(*this);
    if (auto* viewController = qobject_cast<ViewController*>(controller.get())) {
        viewController->m_storyboard = shared_from_this();
        for (const auto& segue : found->second.segues)
            viewController->m_segues[segue.identifier] = segue;
    } else if (auto* windowController = qobject_cast<WindowController*>(controller.get())) {
        windowController->m_storyboard = shared_from_this();
    }
    awakeObjects(controller.get());
    return controller;
}

void Nib::registerProvider(const QString& name, Factory factory)
{
    std::lock_guard lock(registryMutex());
    nibs()[name] = std::move(factory);
}

std::shared_ptr<Nib> Nib::named(const QString& name)
{
    std::lock_guard lock(registryMutex());
    auto found = nibs().find(name);
    if (found == nibs().end())
        sturdel::fatal("No nib named '" + name.toStdString() + "'.");
    return std::make_shared<Nib>(name, found->second);
}

std::vector<QObject*> Nib::instantiate(QObject* owner) const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto objects = m_factory(owner);
    for (auto* object : objects)
        awakeObjects(object);
    return objects;
}

}
