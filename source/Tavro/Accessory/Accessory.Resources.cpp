#include "Tavro/Accessory/Accessory.Resources.hpp"

#include <QFile>
#include <QtGlobal>

#include <mutex>

static void initialiseTavroResources()
{
    Q_INIT_RESOURCE(tavro_images);
    Q_INIT_RESOURCE(tavro_markdown);
}

namespace tavro {

namespace {

std::mutex rootMutex;
std::shared_ptr<ResourceRoot>& installedRoot()
{
    static std::shared_ptr<ResourceRoot> root;
    return root;
}

}

void registerResources()
{
    static std::once_flag once;
    std::call_once(once, [] { initialiseTavroResources(); });
}

std::shared_ptr<ResourceRoot> ResourceRoot::make(QString directory)
{
    return std::shared_ptr<ResourceRoot>(new ResourceRoot(std::move(directory)));
}

std::shared_ptr<ResourceRoot> ResourceRoot::current()
{
    std::lock_guard guard(rootMutex);
    auto& root = installedRoot();
    if (!root) {
        registerResources();
        root = make(QStringLiteral(":"));
    }
    return root;
}

void ResourceRoot::setCurrent(std::shared_ptr<ResourceRoot> root)
{
    std::lock_guard guard(rootMutex);
    installedRoot() = std::move(root);
}

std::set<std::string> ResourceRoot::templates() const
{
    std::set<std::string> names;
    QFile file(m_directory + QStringLiteral("/Images/templates.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return names;
    while (!file.atEnd()) {
        auto const line = file.readLine().trimmed();
        if (!line.isEmpty())
            names.insert(line.toStdString());
    }
    return names;
}

std::optional<platform::ui::Image> ResourceRoot::image(std::string_view name)
{
    ++m_imageLookups;
    auto image = platform::ui::Image::named(name, m_directory + QStringLiteral("/Images"));
    if (image)
        image->setTemplate(templates().contains(std::string(name)));
    return image;
}

}
