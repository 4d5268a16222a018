#pragma once

#include "Platform/UI/Forward.hpp"
#include "Platform/UI/StoryboardSegue.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::ui {

// A named set of scenes: scene identifier → factory building a view or window
// controller with its widgets (in code or from a Designer form) and connecting its
// outlets. Providers are registered by explicit calls at set-up; a storyboard is
// opened once, lazily, on the first `named` (from any thread). Instantiation is main
// thread only. Unknown storyboards and scenes are packaging faults and stop the program.
class Storyboard : public std::enable_shared_from_this<Storyboard> {
public:
    using Provider = std::function<void(Storyboard&)>;
    using Factory = std::function<std::shared_ptr<QObject>(Storyboard&)>;

    static void registerProvider(const QString& name, Provider provider);
    static std::shared_ptr<Storyboard> named(const QString& name);

    QString name() const { return m_name; }
    void addScene(const QString& identifier, Factory factory, std::vector<SegueDefinition> segues = {});

    // Builds the scene, then calls awakeFromNib on every object of it that has one.
    std::shared_ptr<QObject> instantiateController(const QString& identifier);
    template<class T>
    std::shared_ptr<T> instantiateControllerAs(const QString& identifier)
    {
        return std::dynamic_pointer_cast<T>(instantiateController(identifier));
    }

    explicit Storyboard(QString name) : m_name(std::move(name)) { }

private:
    struct Scene {
        Factory factory;
        std::vector<SegueDefinition> segues;
    };
    QString m_name;
    std::map<QString, Scene> m_scenes;
};

// A named factory of top-level objects, fresh on every instantiation; the caller owns
// them. Registered like storyboards; an unknown nib stops the program.
class Nib {
public:
    using Factory = std::function<std::vector<QObject*>(QObject* owner)>;

    static void registerProvider(const QString& name, Factory factory);
    static std::shared_ptr<Nib> named(const QString& name);

    std::vector<QObject*> instantiate(QObject* owner) const;

    Nib(QString name, Factory factory) : m_name(std::move(name)), m_factory(std::move(factory)) { }

private:
    QString m_name;
    Factory m_factory;
};

// Calls awakeFromNib on `root` and every object below it (widgets, child and content
// controllers), each once.
void awakeObjects(QObject* root);

}
