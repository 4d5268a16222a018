#pragma once

#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Size.hpp"
#include "Studio/Studio/Snapshot.hpp"

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Foundation/Forward.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Sturdel/WeakAtomic.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace studio {

class Audiovisual;
class Composition;
class Storyline;

// A container placed in a composition, with an image transform (rotation, scale,
// translation, crop) and a time transform (composition seconds per trimmed second).
// Compared by identity.
//
// Any thread: the composition and storyline (weak), and both transforms, are cells
// under the track's recursive lock, which the composition also takes (by trying)
// for its edits. Writes compare first and send after the lock, on the writer's thread.
class Track final : public sturdel::Identifiable, public Snapshotable, public std::enable_shared_from_this<Track> {
public:
    // A view of one track's transforms: reads and writes go to the track's cells,
    // so a copy always shows the current values.
    struct Transform {
        struct Image {
            double rotate = 0;
            petrin::Size scale { 1, 1 };
            // In the pixel space of the crop.
            petrin::Point translate {};
            // The kept rectangle of the frame, in pixels, y up.
            std::optional<petrin::Rect> crop;

            // Rotation after scale after translation (less the crop's origin): a point
            // is translated first, so the crop's origin lands on `translate`.
            platform::graphics::AffineTransform matrix() const;

            friend bool operator==(const Image&, const Image&) = default;
            void encode(platform::foundation::Encoder& encoder) const;
            static Image decode(platform::foundation::Decoder& decoder);
        };

        struct Time {
            // Composition seconds per trimmed source second.
            double scale = 1;

            friend bool operator==(const Time&, const Time&) = default;
            void encode(platform::foundation::Encoder& encoder) const;
            static Time decode(platform::foundation::Decoder& decoder);
        };

        std::shared_ptr<Track> track;

        Image image() const;
        void setImage(const Image& image) const;
        Time time() const;
        void setTime(const Time& time) const;
    };

    // A view of one track's place in composition time. A detached track starts at 0
    // and ignores writes of its start and end.
    class Time {
    public:
        explicit Time(std::shared_ptr<Track> track) : m_track(std::move(track)) { }
        const std::shared_ptr<Track>& track() const { return m_track; }

        double start() const;
        void setStart(double start) const;
        // The container's duration times the time scale; 0 for a negative or NaN scale.
        double duration() const;
        // Moves the container's end trim.
        void setDuration(double duration) const;
        double end() const { return start() + duration(); }
        // Moves the track so that it ends there, keeping its duration.
        void setEnd(double end) const;
        TimeRange range() const;
        // "4.0 - 7.5 (3.5)": shortest decimals that read back, integral values with ".0".
        std::string description() const;

    private:
        std::shared_ptr<Track> m_track;
    };

    // One source frame of a track, with the source's size and the track's transforms.
    class Render final : public sturdel::Identifiable {
    public:
        Render(platform::graphics::CIImage image, std::optional<Size> size = std::nullopt, std::optional<Transform> transform = std::nullopt)
            : image(std::move(image))
            , size(std::move(size))
            , transform(std::move(transform))
        {
        }

        // The image scaled from the source's density to `density`; as it is without a size.
        platform::graphics::CIImage imageAtPixelDensity(double density) const;

        const platform::graphics::CIImage image;
        const std::optional<Size> size;
        const std::optional<Transform> transform;
    };

    using ImageSignal = platform::reactive::Signal<Transform::Image, platform::reactive::NoError>;
    using TimeSignal = platform::reactive::Signal<Transform::Time, platform::reactive::NoError>;

    static std::shared_ptr<Track> make(std::shared_ptr<Container> container, std::optional<Transform> transform = std::nullopt);
    // Over a new untrimmed container of the source.
    static std::shared_ptr<Track> make(std::shared_ptr<Audiovisual> audiovisual, std::optional<Transform> transform = std::nullopt);

    const std::shared_ptr<Container>& container() const { return m_container; }
    const std::shared_ptr<sturdel::Lock>& lock() const { return m_synchronized.lock(); }

    // Written by the composition only, when it adds, moves or removes the track.
    std::shared_ptr<Composition> composition() const { return m_synchronized.composition.get(); }
    void setComposition(const std::shared_ptr<Composition>& composition) { m_synchronized.composition.set(composition); }
    std::shared_ptr<Storyline> storyline() const { return m_synchronized.storyline.get(); }
    void setStoryline(const std::shared_ptr<Storyline>& storyline) { m_synchronized.storyline.set(storyline); }

    Time time() { return Time(shared_from_this()); }
    Transform transform() { return Transform { shared_from_this() }; }
    // Copies the view's current image transform, then its time transform.
    void setTransform(const Transform& transform);

    // Asks the source for its frame at trimmed time `time` (trim start + time; no
    // time scale). The completion runs on the source's thread with the time the
    // source reports and a render, or none when the source has no frame.
    using RenderCompletion = std::function<void(double time, std::shared_ptr<Render> render)>;
    void render(double time, RenderCompletion completion);

    // A detached track over a new container (same source, same trim), same transforms.
    std::shared_ptr<Track> duplicate();
    // Two detached halves at `time` composition seconds from the start; none
    // outside the open interval (0, duration). The track itself is unchanged.
    std::optional<std::pair<std::shared_ptr<Track>, std::shared_ptr<Track>>> split(double time);
    std::shared_ptr<Snapshot> snapshot() override;

    const ImageSignal& imageTransformSignal() const { return m_imagePipe.output; }
    const TimeSignal& timeTransformSignal() const { return m_timePipe.output; }

    struct Reactive {
        std::shared_ptr<bindle::MutablePropertyProxy<Track, Transform::Image>> transformImage;
        std::shared_ptr<bindle::MutablePropertyProxy<Track, Transform::Time>> transformTime;
        // Fires with the view when the trim or the time scale changes (not when the
        // composition moves the track), while the track lives.
        std::shared_ptr<bindle::PropertyProxy<Track, Time>> time;
    };
    Reactive reactive();

private:
    explicit Track(std::shared_ptr<Container> container);

    struct State : sturdel::Synchronized<State> {
        State() : sturdel::Synchronized<State>(sturdel::Lock::make(true)) { }
        sturdel::WeakAtomic<Composition> composition { nullptr, lock() };
        sturdel::WeakAtomic<Storyline> storyline { nullptr, lock() };
        sturdel::Atomic<Transform::Image> imageTransform { {}, lock() };
        sturdel::Atomic<Transform::Time> timeTransform { {}, lock() };
    };

    State m_synchronized;
    ImageSignal::Pipe m_imagePipe;
    TimeSignal::Pipe m_timePipe;
    const std::shared_ptr<Container> m_container;
};

}
