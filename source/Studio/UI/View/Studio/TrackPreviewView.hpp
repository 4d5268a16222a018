#pragma once

#include "Studio/UI/View/View.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Platform/Graphics/Forward.hpp"
#include "Platform/Graphics/Geometry.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <QColor>
#include <QImage>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace studio {

class AudiovisualPreviewRequest;
class Track;
class TrackPreviewGenerator;
class DeferredPreviewRequests;

// The thumbnails of a track's media inside its track view: a strip of equal cells
// anchored at the media's time zero, so a trim at the start shifts the strip instead of
// changing the times asked for. The cells' times come from the view's own preview
// generator, asked in device pixels; while a cell's exact preview is missing the
// nearest one the generator has is drawn. A change of zoom lays the cells out at once
// and asks the generator only once the zoom has rested for `requestDelay`. Main thread only.
class TrackPreviewView : public View, public TimelineSubview {
public:
    struct Metric {
        static constexpr double borderWidth = 1;
        // The strip's corner radius; also the inner radius of the track's rings.
        static constexpr double borderRadius = 3.5 - 2 / 1.5;
    };
    struct Color {
        static const QColor& background();
        static const QColor& previewBorder();
        static const QColor& frameBorder();
    };
    // How long the zoom must rest before the generator is asked for its new cells; also
    // the rest before cells that a request's time limit cut off are asked for again.
    static constexpr std::chrono::milliseconds requestDelay {150};
    // How many times in a row cut-off cells are asked for again without a single new
    // picture arriving before the view stops asking (a source that answers nothing).
    static constexpr int fruitlessRetries = 3;
    // Where that rest is timed, for every view: the main queue, unless replaced (tests).
    // None restores the main queue.
    static void setRequestScheduler(platform::reactive::DateSchedulerPtr scheduler);

    const std::shared_ptr<Track>& track() const { return m_track; }
    // Another track replaces the generator, cancelling the old one's requests first.
    void setTrack(std::shared_ptr<Track> track);
    double secondLength() const { return m_secondLength; }
    void setSecondLength(double secondLength);

    // The source of the thumbnails, and the times of its cells as last laid out.
    const std::shared_ptr<TrackPreviewGenerator>& generator() const { return m_generator; }
    const std::vector<double>& previewTimes() const { return m_previewTimes; }
    // The first and the end slot the latest draw looked up.
    std::pair<std::size_t, std::size_t> drawnSlots() const { return m_drawnSlots; }
    // How many thumbnails are kept as QImages.
    std::size_t thumbnailCount() const { return m_thumbnails.size(); }
    // Whether the generator is still to be asked for the cells of a zoom, once it rests,
    // or for cells a request's time limit cut off.
    bool awaitsRequest() const { return m_requestDeferred; }

    // A new size lays the node out again.
    void setFrame(const petrin::Rect& frame) override;
    void layout() override;
    void viewDidMoveToWindow() override;
    void viewDidChangeBackingProperties() override;
    void viewWillDraw() override;
    bool drawsContent() const override { return true; }
    // The background covers the strip before anything else is drawn.
    bool isOpaque() const override { return true; }
    void draw(QPainter& painter, const petrin::Rect& dirtyRect) override;

private:
    friend class DeferredPreviewRequests;
    // A preview converted for drawing, kept by the picture it came from: a zoom lays the
    // cells out again at other times, which mostly show the same pictures.
    struct Thumbnail {
        // Held, so that its address names this picture for as long as the entry lives.
        std::shared_ptr<const void> source;
        platform::graphics::Rect extent;
        QImage image;
    };

    // The window's backing scale, else the primary screen's, else 1.
    double deviceScale() const;
    void updateGenerator(std::optional<bool> cancelRequests);
    void setGenerator(std::shared_ptr<TrackPreviewGenerator> generator);
    // Lays the cells out by the generator's own rule without asking it.
    void layoutCells();
    void setPreviewSize(std::optional<petrin::Size> size, double scale = 1);
    void performDeferredRequest();
    // Follows the generator's newest request: when it ends with times unanswered (its
    // time limit ran out), the cells are asked for again after a rest.
    void watchLatestRequest();
    void requestEnded(const std::shared_ptr<AudiovisualPreviewRequest>& request);
    using ThumbnailKey = std::pair<const void*, double>;
    static ThumbnailKey thumbnailKey(double time, const platform::graphics::CIImage& image);
    const QImage& thumbnail(double time, const platform::graphics::CIImage& image);

    struct {
        bindle::AutodisposablePtr generator;
        bindle::AutodisposablePtr request;
    } m_harkline;
    std::weak_ptr<AudiovisualPreviewRequest> m_watchedRequest;
    // Retries since the last new picture.
    int m_retriesWithoutPicture = 0;
    std::shared_ptr<Track> m_track;
    double m_secondLength = 100;
    std::shared_ptr<TrackPreviewGenerator> m_generator;
    std::vector<double> m_previewTimes;
    // One cell's size in pixels, as the generator was last asked for or will be.
    std::optional<petrin::Size> m_previewSize;
    // The device scale that size is in: a draw does not look the window up again.
    double m_previewScale = 1;
    bool m_requestDeferred = false;
    // By the address of their source picture; a preview without one (a plain colour) by its time.
    std::map<ThumbnailKey, Thumbnail> m_thumbnails;
    std::pair<std::size_t, std::size_t> m_drawnSlots {0, 0};
};

}
