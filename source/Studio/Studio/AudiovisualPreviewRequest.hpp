#pragma once

#include "Studio/Studio/Audiovisual.hpp"
#include "Studio/Studio/Request.hpp"

#include "Bindle/Autodisposable.hpp"

#include <map>

namespace studio {

// The image scaled down to fit `size` on both axes by the smaller ratio, about the
// origin; never enlarged.
platform::graphics::CIImage fitted(const platform::graphics::CIImage& image, petrin::Size size);

// Asks one frame source for previews at a list of times and publishes them as
// they arrive. The base production asks the source for one frame per time and
// waits up to 1.0 s for each; a source's own request type replaces it through
// `operate()` and delivers through `didRender()`.
//
// Holds the source weakly and is cancelled when the source goes. `previews` is
// guarded by the request's own plain lock; batches are sent after it is released,
// on the delivering thread. Any thread.
class AudiovisualPreviewRequest : public Request {
public:
    using Previews = std::map<double, std::optional<platform::graphics::CIImage>>;
    using PreviewSignal = platform::reactive::Signal<Previews, platform::reactive::NoError>;

    static std::shared_ptr<AudiovisualPreviewRequest> make(const std::shared_ptr<Audiovisual>& audiovisual, std::vector<double> times,
        std::optional<petrin::Size> maximumSize)
    {
        return adoptPreviewRequest(new AudiovisualPreviewRequest(audiovisual, std::move(times), maximumSize));
    }

    std::shared_ptr<Audiovisual> audiovisual() const { return m_audiovisual.lock(); }
    void setAudiovisual(const std::shared_ptr<Audiovisual>& audiovisual) { m_audiovisual = audiovisual; }
    const std::vector<double>& times() const { return m_times; }
    const std::optional<petrin::Size>& maximumSize() const { return m_maximumSize; }
    Previews previews() const;
    // Each value is the batch just delivered, not everything so far. Completes when
    // the request finishes, is interrupted when it is cancelled.
    const PreviewSignal& preview() const { return m_pipe.output; }

    // The one way a preview enters: merged under the lock (a later value for a time
    // replaces the earlier one), then sent. An empty batch does nothing.
    void didRender(const Previews& previews);

    void operate() override;

protected:
    AudiovisualPreviewRequest(const std::shared_ptr<Audiovisual>& audiovisual, std::vector<double> times, std::optional<petrin::Size> maximumSize);

    // Subclasses' `make`: adopts the request and starts watching its source.
    template<typename Subclass>
    static std::shared_ptr<Subclass> adoptPreviewRequest(Subclass* raw)
    {
        auto request = adopt(raw);
        request->watchSource();
        return request;
    }

    void didFinish() override;
    // Subclasses that override it call this one last.
    void didCancel() override;

private:
    void watchSource();

    struct State : sturdel::Synchronized<State> {
        sturdel::Atomic<Previews> previews { {}, lock() };
    };

    bindle::AutodisposablePtr m_harkline;
    State m_synchronized;
    PreviewSignal::Pipe m_pipe;
    std::weak_ptr<Audiovisual> m_audiovisual;
    const std::vector<double> m_times;
    const std::optional<petrin::Size> m_maximumSize;
};

}
