#pragma once

#include "Integration/Integration/Service.hpp"

#include "Sturdel/Error.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace integration {

class BrowseOperation;
struct Credential;

// One node of the tree of remote folders of a cloud account. A folder owns its
// children; its parent link is weak. Every handle the tree hands out (`make`,
// `children()`, `parent()`, the results of the changing calls) also holds the
// topmost ancestor of that moment, so a folder passed on alone still answers its
// `path`, and no ownership cycle forms. Identity is the node's address.
//
// Main thread only: the browser and the listings that change the tree run there.
class Folder : public std::enable_shared_from_this<Folder> {
public:
    using Handle = std::shared_ptr<Folder>;

    // A stored path ("/A/B", "/" or a bare name), for the second factory.
    struct Path {
        std::string value;
    };

    // A folder with that id and name (empty: a root) and those children, added in order.
    static Handle make(std::optional<std::string> id = std::nullopt, std::string name = {}, const std::vector<Handle>& children = {});
    // The folder at the end of `path`, carrying `id` and `children`; its ancestors are
    // made on the way, without ids.
    static Handle make(std::optional<std::string> id, const Path& path, const std::vector<Handle>& children = {});

    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::optional<std::string>& id() const { return m_id; }
    const std::string& name() const { return m_name; }
    bool isRoot() const { return m_name.empty(); }
    bool isLoaded() const { return m_isLoaded; }
    std::vector<Handle> children() const;
    Handle parent() const;

    // "/" for a root; else the names from the topmost ancestor down, joined by "/".
    std::string path() const;
    // The path as a directory: ends in "/" ("/A/B/"; a root's is "/").
    std::string url() const;

    // Each returns this folder. A root offered as a child is left out with the warning
    // "Cannot add root folder as a child.".
    Handle addChild(const Handle& child);
    Handle addChildren(const std::vector<Handle>& children);
    Handle removeChild(const Handle& child);
    Handle removeChildren(const std::vector<Handle>& children);
    Handle setChildren(const std::vector<Handle>& children, std::optional<bool> isLoaded = std::nullopt);

    // "Folder(name: <ROOT>, children: 0)" or "Folder(name: \"A\", children: 2)".
    std::string description() const;
    // The subtree, two spaces of indent per level, one folder per line.
    std::string hierarchyDescription() const;

    // The listing that is loading this folder, while it runs.
    const std::shared_ptr<BrowseOperation>& operation() const { return m_operation; }
    bool isLoading() const { return m_operation != nullptr; }
    // Loads the subfolders (and `depth` levels below them; negative: all) from a
    // browsable service on the integration queue and returns the listing at once.
    // `callback` runs on the main queue with no error when the listing finished
    // (while `isLoading()` is still true), or with its error; not after a cancel.
    using LoadCallback = std::function<void(const std::shared_ptr<const sturdel::Error>& error)>;
    std::shared_ptr<BrowseOperation> load(int depth, const Credential& credential, Service service, LoadCallback callback = nullptr);

    // A handle to this folder that holds its topmost ancestor.
    Handle handle();
    // Folders alive in the process (for leak checks).
    static std::size_t liveCount();

private:
    Folder(std::optional<std::string> id, std::string name);

    void hierarchy(std::string& out, int level) const;

    std::optional<std::string> m_id;
    std::string m_name;
    bool m_isLoaded = false;
    std::vector<std::shared_ptr<Folder>> m_children; // owning, plain pointers
    std::weak_ptr<Folder> m_parent;
    std::shared_ptr<BrowseOperation> m_operation;
};

}
