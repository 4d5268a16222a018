#include "Platform/Reactive/Lifetime.hpp"

namespace platform::reactive {

Lifetime::Token::Token()
    : m_lifetime(Lifetime::make(CompositeDisposable::make()))
{
}

Lifetime::Token::~Token()
{
    end();
}

Lifetime::Token& Lifetime::Token::operator=(Token&& other) noexcept
{
    if (this != &other) {
        end();
        m_lifetime = std::move(other.m_lifetime);
    }
    return *this;
}

void Lifetime::Token::end()
{
    if (m_lifetime)
        m_lifetime->m_disposables->dispose();
}

std::shared_ptr<Lifetime> Lifetime::ended()
{
    auto disposables = CompositeDisposable::make();
    disposables->dispose();
    return make(std::move(disposables));
}

std::shared_ptr<Lifetime> Lifetime::make(std::shared_ptr<CompositeDisposable> disposables)
{
    return std::make_shared<Lifetime>(std::move(disposables));
}

Lifetime::Lifetime(std::shared_ptr<CompositeDisposable> disposables)
    : m_disposables(std::move(disposables))
{
}

DisposablePtr Lifetime::observeEnded(std::function<void()> action)
{
    return m_disposables->add(std::move(action));
}

Lifetime& Lifetime::operator+=(DisposablePtr disposable)
{
    m_disposables->add(std::move(disposable));
    return *this;
}

}
