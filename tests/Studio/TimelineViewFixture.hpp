#pragma once

#include "FakeSource.hpp"

#include "Studio/Studio/AudiovisualPreviewRequest.hpp"
#include "Studio/Studio/Audiovisual.hpp"
#include "Studio/Studio/RequestOperation.hpp"
#include "Studio/Studio/Track.hpp"

#include "Platform/Foundation/OperationQueue.hpp"

#include "Platform/Graphics/CIImage.hpp"
#include "Platform/UI/ViewNode.hpp"
#include "Platform/UI/ViewNodeHost.hpp"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace studioTest {

// A track over a source that never answers, so no thumbnail arrives while drawing is judged.
inline std::shared_ptr<studio::Track> quietTrack(double seconds)
{
    return studio::Track::make(FakeSource::make(seconds, studio::Size(64, 48), FakeSource::Answer::never));
}

// Lays out `node` at `width` × `height` points and renders its tree into an image of
// that many points at the device scale, over `background`.
inline QImage render(platform::ui::ViewNode& node, double width, double height, double scale = 1, QColor background = QColor(30, 30, 30))
{
    node.setFrame(petrin::Rect::make(0, 0, width, height));
    node.setNeedsLayout(true);
    node.layoutSubtreeIfNeeded();
    QImage image(int(std::lround(width * scale)), int(std::lround(height * scale)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    QPainter painter(&image);
    node.render(painter, petrin::Rect::make(0, 0, width, height));
    return image;
}

// The colour of the point (x, y) of an image made at a device scale: the device pixel
// at the point's top left corner plus half a pixel, so a whole-point column is read inside.
inline QColor at(const QImage& image, double x, double y)
{
    const double scale = image.devicePixelRatio();
    return image.pixelColor(int(std::floor(x * scale)), int(std::floor(y * scale)));
}

inline bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance
        && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// `color` at its alpha over an opaque `background`, as 8-bit compositing gives it.
inline QColor over(const QColor& color, const QColor& background)
{
    const double a = color.alphaF();
    return QColor(int(std::lround(color.red() * a + background.red() * (1 - a))), int(std::lround(color.green() * a + background.green() * (1 - a))),
        int(std::lround(color.blue() * a + background.blue() * (1 - a))));
}

// A flat picture of one colour, as a recipe with that extent.
inline platform::graphics::CIImage flatPicture(QColor color, double width, double height)
{
    return platform::graphics::CIImage::withColor({color.redF(), color.greenF(), color.blueF(), 1})
        .cropped(platform::graphics::Rect::make(0, 0, width, height));
}

// A widget drawing a tree, reporting the backing scale it is given.
class ScaledHost : public QWidget, public platform::ui::ViewNodeHost {
public:
    explicit ScaledHost(double scale = 1) : ViewNodeHost(this), scale(scale) { resize(400, 200); }
    double scale;
    int displays = 0;
    double backingScaleFactor() const override { return scale; }
    void hostSetNeedsDisplay(const petrin::Rect& rect) override
    {
        ++displays;
        ViewNodeHost::hostSetNeedsDisplay(rect);
    }
};

// A frame source that records every preview request it is asked to make. Without an
// `answer` it keeps them pending and never renders; with one, its queue renders each
// time as `answer` says. Requests are made on the main thread only.
class RecordingSource final : public studio::Audiovisual {
public:
    struct Asked {
        std::vector<double> times;
        std::optional<petrin::Size> maximumSize;
        std::shared_ptr<studio::AudiovisualPreviewRequest> request;
    };

    static std::shared_ptr<RecordingSource> make(double duration, studio::Size size)
    {
        return std::shared_ptr<RecordingSource>(new RecordingSource(duration, size));
    }

    double duration() const override { return m_duration; }
    studio::Size size() const override { return m_size; }
    void image(double time, ImageCompletion completion) override { completion(time, answer ? answer(time) : std::nullopt); }
    std::shared_ptr<studio::AudiovisualPreviewRequest> requestPreviewAt(std::vector<double> times, std::optional<petrin::Size> maximumSize) override
    {
        auto request = studio::AudiovisualPreviewRequest::make(shared_from_this(), times, maximumSize);
        asked.push_back({std::move(times), maximumSize, request});
        return request;
    }
    bool queue(const std::shared_ptr<studio::AudiovisualPreviewRequest>& request) override
    {
        if (!request || !request->isPending())
            return false;
        if (answer)
            m_queue->addOperation(studio::RequestOperation::make(request));
        return true;
    }

    std::vector<Asked> asked;
    // Set before use; runs on the source's queue.
    std::function<std::optional<platform::graphics::CIImage>(double)> answer;

private:
    RecordingSource(double duration, studio::Size size) : m_duration(duration), m_size(size), m_queue(platform::foundation::OperationQueue::make()) { }
    const double m_duration;
    const studio::Size m_size;
    const std::shared_ptr<platform::foundation::OperationQueue> m_queue;
};

}
