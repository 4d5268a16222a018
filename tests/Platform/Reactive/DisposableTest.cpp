#include "Platform/Reactive/Reactive.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace platform::reactive {
namespace { namespace TAVRO_TEST_FILE {

// A member that, as it ends, adds to the composite it was taken out of.
class AddingOnEnd final : public Disposable {
public:
    explicit AddingOnEnd(std::weak_ptr<CompositeDisposable> composite, bool& ended) : m_composite(std::move(composite)), m_ended(ended) { }
    ~AddingOnEnd() override
    {
        if (const auto composite = m_composite.lock())
            composite->add([] { });
        m_ended = true;
    }
    void dispose() override { }
    bool isDisposed() const override { return false; }

private:
    std::weak_ptr<CompositeDisposable> m_composite;
    bool& m_ended;
};

TEST(DisposableTest, AMemberTakenOutEndsAfterTheCompositeLetsGo)
{
    auto composite = CompositeDisposable::make();
    bool ended = false;
    auto handle = composite->add(std::make_shared<AddingOnEnd>(composite, ended));
    ASSERT_TRUE(handle);
    // The handle takes the member out; the composite holds the last reference, which
    // is released only once the composite is free to be used again.
    handle->dispose();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(composite->isDisposed());
}

}}
}
