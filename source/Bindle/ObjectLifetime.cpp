#include "Bindle/ObjectLifetime.hpp"

#include <QObject>

#include <mutex>
#include <unordered_map>

namespace bindle::detail {

namespace {

// One lifetime per live QObject, made on first request and ended by `destroyed`.
// The table is the one piece of shared state here: a QObject has no slot of its own that
// another thread could fill safely.
struct Registry {
    std::mutex mutex;
    std::unordered_map<const QObject*, std::shared_ptr<Lifetime::Token>> tokens;
};

Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

// One lifetime per live observable value, held weakly: the value's one observation owns it.
struct ValueRegistry {
    std::mutex mutex;
    std::unordered_map<const void*, std::weak_ptr<Lifetime>> lifetimes;
};

ValueRegistry& valueRegistry()
{
    static auto* instance = new ValueRegistry;
    return *instance;
}

}

LifetimePtr qobjectLifetime(const QObject* object)
{
    auto& table = registry();
    std::shared_ptr<Lifetime::Token> token;
    {
        std::lock_guard guard(table.mutex);
        auto found = table.tokens.find(object);
        if (found != table.tokens.end())
            return found->second->lifetime();
        token = std::make_shared<Lifetime::Token>();
        table.tokens.emplace(object, token);
    }
    // A direct connection without a context object: `destroyed` runs on the destroying
    // thread, after the object's own destructor and before its memory is freed.
    QObject::connect(object, &QObject::destroyed, [object] {
        std::shared_ptr<Lifetime::Token> ending;
        {
            auto& table = registry();
            std::lock_guard guard(table.mutex);
            auto found = table.tokens.find(object);
            if (found == table.tokens.end())
                return;
            ending = std::move(found->second);
            table.tokens.erase(found);
        }
        ending->end();
    });
    return token->lifetime();
}

LifetimePtr sharedValueLifetime(const void* value, const std::function<std::shared_ptr<sturdel::Disposable>(std::function<void()>)>& observe)
{
    auto& table = valueRegistry();
    std::lock_guard guard(table.mutex);
    auto found = table.lifetimes.find(value);
    if (found != table.lifetimes.end()) {
        if (auto live = found->second.lock(); live && !live->hasEnded())
            return live;
        table.lifetimes.erase(found);
    }
    auto token = std::make_shared<Lifetime::Token>();
    LifetimePtr lifetime = token->lifetime();
    // The value keeps the observer, the observer the token: the lifetime ends when the
    // value releases its observations at its end.
    if (!observe([token = std::move(token)] { }))
        return nullptr;
    table.lifetimes[value] = lifetime;
    lifetime->observeEnded([value, weakLifetime = std::weak_ptr<Lifetime>(lifetime)] {
        auto& table = valueRegistry();
        std::lock_guard guard(table.mutex);
        auto found = table.lifetimes.find(value);
        if (found != table.lifetimes.end() && !found->second.owner_before(weakLifetime) && !weakLifetime.owner_before(found->second))
            table.lifetimes.erase(found);
    });
    return lifetime;
}

}
