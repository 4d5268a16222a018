// Built at configure time, twice: a writable proxy over a base with a lifetime must
// compile, and over a base without one must not.
#include "Bindle/PropertyProxy.hpp"

#ifdef WITH_LIFETIME
struct Base : bindle::LifetimeOwner {
    int number = 0;
};
#else
struct Base {
    int number = 0;
};
#endif

void makeProxy()
{
    auto base = std::make_shared<Base>();
    auto changes = platform::reactive::Signal<int, platform::reactive::NoError>::pipe();
    bindle::PropertyAccessor<Base, int> accessor([](const Base& base) { return base.number; },
        [](Base& base, const int& number) { base.number = number; });
    (void)bindle::property(base, accessor, changes, nullptr);
}
