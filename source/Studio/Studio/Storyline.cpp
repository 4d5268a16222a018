#include "Studio/Studio/Storyline.hpp"

#include "Studio/Studio/Composition.hpp"

#include <algorithm>

namespace studio {

std::shared_ptr<Storyline> Storyline::make()
{
    return std::shared_ptr<Storyline>(new Storyline());
}

bool Storyline::isMain() const
{
    auto composition = this->composition();
    return composition && composition->mainStoryline().get() == this;
}

std::vector<std::shared_ptr<Track>> Storyline::tracks() const
{
    auto composition = this->composition();
    if (!composition)
        return {};
    return composition->tracksIn(std::const_pointer_cast<Storyline>(shared_from_this()));
}

bool Storyline::isEmpty() const
{
    auto composition = this->composition();
    return !composition || composition->trackCountIn(std::const_pointer_cast<Storyline>(shared_from_this())) == 0;
}

bool Storyline::contains(const std::shared_ptr<Track>& track) const
{
    const auto list = tracks();
    return std::find(list.begin(), list.end(), track) != list.end();
}

void Storyline::add(const std::shared_ptr<Track>& track, std::optional<CompositionPosition> position)
{
    if (auto composition = this->composition())
        composition->add(std::vector {track}, shared_from_this(), std::move(position));
}

void Storyline::remove(const std::shared_ptr<Track>& track)
{
    if (auto composition = this->composition())
        composition->remove(std::vector {track}, shared_from_this());
}

TimeRange Storyline::Time::range() const
{
    return m_storyline->m_synchronized.time.get();
}

void Storyline::Time::setRange(const TimeRange& range) const
{
    m_storyline->m_synchronized.time.set(range);
}

void Storyline::Time::setStart(double start) const
{
    if (auto composition = m_storyline->composition())
        composition->setOffset(start, m_storyline);
}

void Storyline::Time::setEnd(double end) const
{
    const TimeRange current = range();
    if (auto composition = m_storyline->composition())
        composition->setOffset(end - (current.end - current.start), m_storyline);
}

}
