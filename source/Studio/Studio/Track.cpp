#include "Studio/Studio/Track.hpp"

#include "Studio/Studio/Composition.hpp"

#include "Studio/Studio/Audiovisual.hpp"
#include "Studio/Studio/EditingError.hpp"
#include "Studio/Extension/Decimal.hpp"

#include "Platform/Foundation/KeyedCoding.hpp"

#include <cmath>

namespace studio {

using platform::graphics::AffineTransform;
using platform::graphics::CIImage;

namespace {

class TrackSnapshot final : public Snapshot {
public:
    TrackSnapshot(std::shared_ptr<Track> track, Track::Transform::Image image, Track::Transform::Time time)
        : m_track(std::move(track))
        , m_image(std::move(image))
        , m_time(time)
    {
    }

    bool isMutable() const override
    {
        auto transform = m_track->transform();
        if (!(transform.image() == m_image))
            return true;
        return !(transform.time() == m_time);
    }

    void restore() override
    {
        auto transform = m_track->transform();
        transform.setImage(m_image);
        transform.setTime(m_time);
    }

private:
    std::shared_ptr<Track> m_track;
    Track::Transform::Image m_image;
    Track::Transform::Time m_time;
};

void encodePair(platform::foundation::Encoder& encoder, double first, double second)
{
    auto& list = encoder.unkeyed();
    list.encode(first);
    list.encode(second);
}

std::pair<double, double> decodePair(platform::foundation::Decoder& decoder)
{
    auto& list = decoder.unkeyed();
    const double first = list.decodeDouble();
    const double second = list.decodeDouble();
    return { first, second };
}

}

// ---- Transform values ----

AffineTransform Track::Transform::Image::matrix() const
{
    const double cosine = std::cos(rotate);
    const double sine = std::sin(rotate);
    const AffineTransform rotation { cosine, sine, -sine, cosine, 0, 0 };
    const double dx = crop ? translate.x - crop->origin.x : translate.x;
    const double dy = crop ? translate.y - crop->origin.y : translate.y;
    return AffineTransform::translation(dx, dy).concatenating(AffineTransform::scale(scale.width, scale.height)).concatenating(rotation);
}

// Sizes and points are stored as [width, height] and [x, y], a rectangle as
// [[x, y], [width, height]], as the platform's geometry values code themselves.
void Track::Transform::Image::encode(platform::foundation::Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encode("rotate", rotate);
    keyed.encodeNested("scale", [&](platform::foundation::Encoder& nested) { encodePair(nested, scale.width, scale.height); });
    keyed.encodeNested("translate", [&](platform::foundation::Encoder& nested) { encodePair(nested, translate.x, translate.y); });
    if (crop) {
        keyed.encodeNested("crop", [&](platform::foundation::Encoder& nested) {
            auto& list = nested.unkeyed();
            list.encodeNested([&](platform::foundation::Encoder& origin) { encodePair(origin, crop->origin.x, crop->origin.y); });
            list.encodeNested([&](platform::foundation::Encoder& size) { encodePair(size, crop->size.width, crop->size.height); });
        });
    }
}

Track::Transform::Image Track::Transform::Image::decode(platform::foundation::Decoder& decoder)
{
    const auto& keyed = decoder.keyed();
    Image image;
    image.rotate = keyed.decode<double>("rotate");
    keyed.decodeNested("scale", [&](platform::foundation::Decoder& nested) {
        auto [width, height] = decodePair(nested);
        image.scale = { width, height };
    });
    keyed.decodeNested("translate", [&](platform::foundation::Decoder& nested) {
        auto [x, y] = decodePair(nested);
        image.translate = { x, y };
    });
    if (keyed.contains("crop")) {
        keyed.decodeNested("crop", [&](platform::foundation::Decoder& nested) {
            auto& list = nested.unkeyed();
            petrin::Rect rect;
            list.decodeNested([&](platform::foundation::Decoder& origin) {
                auto [x, y] = decodePair(origin);
                rect.origin = { x, y };
            });
            list.decodeNested([&](platform::foundation::Decoder& size) {
                auto [width, height] = decodePair(size);
                rect.size = { width, height };
            });
            image.crop = rect;
        });
    }
    return image;
}

void Track::Transform::Time::encode(platform::foundation::Encoder& encoder) const
{
    encoder.keyed().encode("scale", scale);
}

Track::Transform::Time Track::Transform::Time::decode(platform::foundation::Decoder& decoder)
{
    return Time { decoder.keyed().decode<double>("scale") };
}

// ---- Transform view ----

Track::Transform::Image Track::Transform::image() const
{
    return track->m_synchronized.imageTransform.get();
}

void Track::Transform::setImage(const Image& image) const
{
    auto& cell = track->m_synchronized.imageTransform;
    if (cell.get() == image)
        return;
    cell.set(image);
    track->m_imagePipe.input.send(image);
}

Track::Transform::Time Track::Transform::time() const
{
    return track->m_synchronized.timeTransform.get();
}

void Track::Transform::setTime(const Time& time) const
{
    auto& cell = track->m_synchronized.timeTransform;
    if (cell.get() == time)
        return;
    checkedTime(time.scale, "time scale");
    cell.set(time);
    track->m_timePipe.input.send(time);
}

// ---- Time view ----

double Track::Time::start() const
{
    // Detached tracks start at 0; a composition's tracks are placed by it.
    auto composition = m_track->composition();
    return composition ? composition->offset(m_track) : 0;
}

void Track::Time::setStart(double start) const
{
    if (auto composition = m_track->composition())
        composition->setOffset(start, m_track);
}

double Track::Time::duration() const
{
    const double scale = m_track->transform().time().scale;
    // Stored documents reach here unchecked: a negative or NaN scale gives nothing.
    if (!(scale >= 0))
        return 0;
    return m_track->container()->duration() * scale;
}

void Track::Time::setDuration(double duration) const
{
    m_track->container()->setDuration(duration / m_track->transform().time().scale);
}

void Track::Time::setEnd(double end) const
{
    if (auto composition = m_track->composition())
        composition->setOffset(end - duration(), m_track);
}

TimeRange Track::Time::range() const
{
    const double from = start();
    return TimeRange(from, from + duration());
}

std::string Track::Time::description() const
{
    const double from = start();
    const double length = duration();
    return decimalText(from) + " - " + decimalText(from + length) + " (" + decimalText(length) + ")";
}

// ---- Render ----

CIImage Track::Render::imageAtPixelDensity(double density) const
{
    if (!size)
        return image;
    const double factor = density / size->pixelDensity;
    if (factor == 1)
        return image;
    return image.transformed(AffineTransform::scale(factor, factor));
}

// ---- Track ----

std::shared_ptr<Track> Track::make(std::shared_ptr<Container> container, std::optional<Transform> transform)
{
    auto track = std::shared_ptr<Track>(new Track(std::move(container)));
    if (transform)
        track->setTransform(*transform);
    return track;
}

std::shared_ptr<Track> Track::make(std::shared_ptr<Audiovisual> audiovisual, std::optional<Transform> transform)
{
    return make(Container::make(std::move(audiovisual)), std::move(transform));
}

Track::Track(std::shared_ptr<Container> container)
    : m_imagePipe(ImageSignal::pipe())
    , m_timePipe(TimeSignal::pipe())
    , m_container(std::move(container))
{
}

void Track::setTransform(const Transform& transform)
{
    auto mine = this->transform();
    mine.setImage(transform.image());
    mine.setTime(transform.time());
}

void Track::render(double time, RenderCompletion completion)
{
    const Size size = m_container->audiovisual()->size();
    const Transform view = transform();
    m_container->audiovisual()->image(m_container->trim().start + time,
        [size, view, completion = std::move(completion)](double reported, std::optional<CIImage> image) {
            if (!image) {
                completion(reported, nullptr);
                return;
            }
            completion(reported, std::make_shared<Render>(std::move(*image), size, view));
        });
}

std::shared_ptr<Track> Track::duplicate()
{
    return make(m_container->duplicate(), transform());
}

std::optional<std::pair<std::shared_ptr<Track>, std::shared_ptr<Track>>> Track::split(double at)
{
    const double length = time().duration();
    const double scale = transform().time().scale;
    if (!(at > 0) || !(at < length))
        return std::nullopt;
    auto lhs = duplicate();
    auto rhs = duplicate();
    Trim left = lhs->container()->trim();
    left.end += (length - at) / scale;
    lhs->container()->setTrim(left);
    Trim right = rhs->container()->trim();
    right.start += at / scale;
    rhs->container()->setTrim(right);
    return std::make_pair(lhs, rhs);
}

std::shared_ptr<Snapshot> Track::snapshot()
{
    auto view = transform();
    return std::make_shared<TrackSnapshot>(shared_from_this(), view.image(), view.time());
}

Track::Reactive Track::reactive()
{
    auto self = shared_from_this();
    using Unit = platform::reactive::Unit;
    using NoError = platform::reactive::NoError;
    auto changes = platform::reactive::Signal<Unit, NoError>::merge(m_timePipe.output.toVoid(), m_container->trimSignal().toVoid());
    std::weak_ptr<Track> weakSelf = self;
    auto times = changes.filterMap([weakSelf](const Unit&) -> std::optional<Time> {
        if (auto track = weakSelf.lock())
            return Time(track);
        return std::nullopt;
    });
    return Reactive {
        .transformImage = bindle::MutablePropertyProxy<Track, Transform::Image>::make(self,
            bindle::PropertyAccessor<Track, Transform::Image>([](const Track& track) { return track.m_synchronized.imageTransform.get(); },
                [](Track& track, const Transform::Image& image) { track.transform().setImage(image); }, "transform.image"),
            m_imagePipe.output),
        .transformTime = bindle::MutablePropertyProxy<Track, Transform::Time>::make(self,
            bindle::PropertyAccessor<Track, Transform::Time>([](const Track& track) { return track.m_synchronized.timeTransform.get(); },
                [](Track& track, const Transform::Time& time) { track.transform().setTime(time); }, "transform.time"),
            m_timePipe.output),
        .time = bindle::PropertyProxy<Track, Time>::make(self,
            bindle::PropertyAccessor<Track, Time>([](const Track& track) { return const_cast<Track&>(track).time(); }, "time"), times),
    };
}

}
