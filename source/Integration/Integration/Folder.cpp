#include "Integration/Integration/Folder.hpp"

#include "Internal/Log/Logger.hpp"

#include <algorithm>
#include <atomic>

namespace integration {

namespace {

std::atomic<std::size_t> liveFolders { 0 };

// What a handle holds besides the folder: the folder itself (plainly) and its
// topmost ancestor, which owns every folder on the way down.
struct Keeper {
    std::shared_ptr<Folder> folder;
    std::shared_ptr<Folder> top;
};

std::shared_ptr<Folder> plain(const Folder::Handle& handle)
{
    return handle ? handle->shared_from_this() : nullptr;
}

}

Folder::Folder(std::optional<std::string> id, std::string name)
    : m_id(std::move(id))
    , m_name(std::move(name))
{
    ++liveFolders;
}

Folder::~Folder()
{
    // Children outlive their parent only through handles; they lose the link.
    for (const auto& child : m_children)
        child->m_parent.reset();
    --liveFolders;
}

std::size_t Folder::liveCount()
{
    return liveFolders.load();
}

Folder::Handle Folder::handle()
{
    auto self = shared_from_this();
    auto top = self;
    while (auto up = top->m_parent.lock())
        top = up;
    auto keeper = std::make_shared<Keeper>(Keeper { self, top });
    return Handle(keeper, self.get());
}

Folder::Handle Folder::make(std::optional<std::string> id, std::string name, const std::vector<Handle>& children)
{
    std::shared_ptr<Folder> folder(new Folder(std::move(id), std::move(name)));
    folder->addChildren(children);
    return folder->handle();
}

Folder::Handle Folder::make(std::optional<std::string> id, const Path& path, const std::vector<Handle>& children)
{
    std::vector<std::string> components;
    if (path.value != "/") {
        std::size_t start = 0;
        for (;;) {
            auto slash = path.value.find('/', start);
            components.push_back(path.value.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
    }
    std::string name;
    if (!components.empty()) {
        name = components.back();
        components.pop_back();
    }
    auto folder = make(std::move(id), std::move(name), children);
    auto current = folder;
    for (auto component = components.rbegin(); component != components.rend(); ++component)
        current = make(std::nullopt, *component, { current });
    // `folder` was made before its ancestors: a fresh handle holds the new top.
    return folder->handle();
}

std::vector<Folder::Handle> Folder::children() const
{
    std::vector<Handle> handles;
    handles.reserve(m_children.size());
    for (const auto& child : m_children)
        handles.push_back(child->handle());
    return handles;
}

Folder::Handle Folder::parent() const
{
    auto up = m_parent.lock();
    return up ? up->handle() : nullptr;
}

std::string Folder::path() const
{
    if (isRoot())
        return "/";
    std::string text = m_name;
    for (auto up = m_parent.lock(); up; up = up->m_parent.lock())
        text = up->m_name + "/" + text;
    return text;
}

std::string Folder::url() const
{
    auto text = path();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

Folder::Handle Folder::addChild(const Handle& child)
{
    auto added = plain(child);
    if (!added)
        return handle();
    if (added->isRoot()) {
        internal::Logger::defaultInstance()->logWarning("Cannot add root folder as a child.");
        return handle();
    }
    if (std::find(m_children.begin(), m_children.end(), added) != m_children.end())
        return handle();
    // A folder cannot become a child of itself or of one of its descendants.
    for (auto up = shared_from_this(); up; up = up->m_parent.lock()) {
        if (up == added)
            return handle();
    }
    if (auto oldParent = added->m_parent.lock(); oldParent && oldParent.get() != this)
        oldParent->removeChild(added);
    m_children.push_back(added);
    added->m_parent = weak_from_this();
    return handle();
}

Folder::Handle Folder::addChildren(const std::vector<Handle>& children)
{
    for (const auto& child : children)
        addChild(child);
    return handle();
}

Folder::Handle Folder::removeChild(const Handle& child)
{
    auto self = handle(); // keeps this folder alive while a child goes
    auto removed = plain(child);
    auto found = std::find(m_children.begin(), m_children.end(), removed);
    if (found != m_children.end()) {
        m_children.erase(found);
        removed->m_parent.reset();
    }
    return self;
}

Folder::Handle Folder::removeChildren(const std::vector<Handle>& children)
{
    for (const auto& child : children)
        removeChild(child);
    return handle();
}

Folder::Handle Folder::setChildren(const std::vector<Handle>& children, std::optional<bool> isLoaded)
{
    auto self = handle();
    // Kept alive across the removal, so a current child can be added again.
    auto current = m_children;
    for (const auto& child : current)
        removeChild(child);
    addChildren(children);
    if (isLoaded)
        m_isLoaded = *isLoaded;
    return self;
}

std::string Folder::description() const
{
    return "Folder(name: " + (isRoot() ? std::string("<ROOT>") : "\"" + m_name + "\"") + ", children: " + std::to_string(m_children.size()) + ")";
}

void Folder::hierarchy(std::string& out, int level) const
{
    out += std::string(static_cast<std::size_t>(level) * 2, ' ');
    out += description();
    for (const auto& child : m_children) {
        out += '\n';
        child->hierarchy(out, level + 1);
    }
}

std::string Folder::hierarchyDescription() const
{
    std::string out;
    hierarchy(out, 0);
    return out;
}

}
