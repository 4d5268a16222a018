#include "Shared/MainBundle.hpp"

#include "Shared/InfoDictionary.hpp"

#include <atomic>

namespace shared {

namespace {

std::shared_ptr<petrin::Bundle> generatedBundle()
{
    static auto const bundle = [] {
        platform::foundation::PropertyList::Dictionary dictionary;
        dictionary.set("CFBundleIdentifier", info::bundleIdentifier);
        dictionary.set("CFBundleName", info::bundleName);
        dictionary.set("CFBundleShortVersionString", info::shortVersionString);
        dictionary.set("CFBundleVersion", info::bundleVersion);
        return petrin::Bundle::make(std::optional(std::move(dictionary)));
    }();
    return bundle;
}

std::atomic<std::shared_ptr<petrin::Bundle>>& replacement()
{
    static std::atomic<std::shared_ptr<petrin::Bundle>> bundle;
    return bundle;
}

}

std::shared_ptr<petrin::Bundle> mainBundle()
{
    if (auto replaced = replacement().load())
        return replaced;
    return generatedBundle();
}

void setMainBundle(std::shared_ptr<petrin::Bundle> bundle)
{
    replacement().store(std::move(bundle));
}

}
