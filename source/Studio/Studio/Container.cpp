#include "Studio/Studio/Container.hpp"

#include "Studio/Studio/Audiovisual.hpp"
#include "Studio/Studio/EditingError.hpp"
#include "Studio/Extension/Decimal.hpp"

#include <cmath>

namespace studio {

namespace {

class ContainerSnapshot final : public Snapshot {
public:
    ContainerSnapshot(std::shared_ptr<Container> container, Trim trim) : m_container(std::move(container)), m_trim(trim) { }
    bool isMutable() const override { return !(m_container->trim() == m_trim); }
    void restore() override { m_container->setTrim(m_trim); }

private:
    std::shared_ptr<Container> m_container;
    Trim m_trim;
};

}

std::shared_ptr<Container> Container::make(std::shared_ptr<Audiovisual> audiovisual, std::optional<Trim> trim)
{
    return std::shared_ptr<Container>(new Container(std::move(audiovisual), trim.value_or(Trim {})));
}

Container::Container(std::shared_ptr<Audiovisual> audiovisual, Trim trim)
    : m_pipe(TrimSignal::pipe())
    , m_audiovisual(std::move(audiovisual))
{
    m_synchronized.trim.unwrapped() = trim;
}

void Container::setTrim(const Trim& trim)
{
    if (m_synchronized.trim.get() == trim)
        return;
    checkedTime(trim.start, "trim start");
    checkedTime(trim.end, "trim end");
    // A movie's duration is its video's span; a trim that leaves none of it has
    // nothing to show and nothing to insert into the platform composition.
    const double source = m_audiovisual->duration();
    const bool isMovie = dynamic_cast<const AssetProvider*>(m_audiovisual.get()) != nullptr;
    if (isMovie && std::isfinite(source) && source > 0 && !(source - (trim.start + trim.end) > 0))
        throw EditingError(EditingError::Kind::noVideoLeft, "trim (" + decimalText(trim.start) + ", " + decimalText(trim.end) + ")");
    m_synchronized.trim.set(trim);
    m_pipe.input.send(trim);
}

double Container::duration() const
{
    const Trim current = trim();
    const double left = m_audiovisual->duration() - (current.start + current.end);
    // Stored documents reach here unchecked: trims beyond the source leave nothing.
    return left >= 0 ? left : 0;
}

void Container::setDuration(double duration)
{
    Trim current = trim();
    const double end = m_audiovisual->duration() - current.start - duration;
    current.end = end >= 0 ? end : 0;
    setTrim(current);
}

TimeRange Container::range() const
{
    const double start = trim().start;
    return TimeRange(start, start + duration());
}

void Container::setRange(const TimeRange& range)
{
    setTrim(Trim { range.start, m_audiovisual->duration() - range.end });
}

std::shared_ptr<Container> Container::duplicate() const
{
    return make(m_audiovisual, trim());
}

std::shared_ptr<Snapshot> Container::snapshot()
{
    return std::make_shared<ContainerSnapshot>(shared_from_this(), trim());
}

std::shared_ptr<bindle::MutablePropertyProxy<Container, Trim>> Container::reactiveTrim()
{
    return bindle::MutablePropertyProxy<Container, Trim>::make(shared_from_this(),
        bindle::PropertyAccessor<Container, Trim>::of(&Container::trim, &Container::setTrim, "trim"), m_pipe.output);
}

}
