#include "Studio/UI/View/Studio/TrackPreviewView.hpp"

#include "Studio/Extension/ImageContext.hpp"
#include "Studio/Preview/TrackPreviewGenerator.hpp"
#include "Studio/Preview/TrackPreviewLayout.hpp"
#include "Studio/Studio/AudiovisualPreviewRequest.hpp"
#include "Studio/Studio/Audiovisual.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/UI/View/Studio/FrameDrawing.hpp"

#include "Bindle/Observe.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"
#include "Platform/Reactive/UIScheduler.hpp"
#include "Platform/UI/ViewNodeHost.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace studio {

// The views whose zoom changed, asked together once the zoom has rested. One timer
// serves the whole tree: armed when it is idle, it is never restarted per zoom step;
// when it fires early (the zoom moved since) it is armed again for what is left. The
// rest is counted on its scheduler's clock.
class DeferredPreviewRequests {
public:
    static DeferredPreviewRequests& shared()
    {
        // Kept for the life of the process: its pending timer belongs to the event loop.
        static auto* requests = new DeferredPreviewRequests;
        return *requests;
    }

    void setScheduler(platform::reactive::DateSchedulerPtr scheduler)
    {
        if (m_timer)
            m_timer->dispose();
        m_timer.reset();
        m_scheduler = scheduler ? std::move(scheduler) : platform::reactive::QueueScheduler::main();
        // Views still waiting rest again, on the new clock.
        if (!m_views.empty())
            add(nullptr);
    }

    void add(const std::shared_ptr<TrackPreviewView>& view)
    {
        m_lastChange = m_scheduler->now();
        if (view && !view->m_requestDeferred) {
            view->m_requestDeferred = true;
            m_views.push_back(view);
        }
        if (!m_timer)
            arm(TrackPreviewView::requestDelay);
    }

private:
    void arm(std::chrono::nanoseconds delay)
    {
        m_timer = m_scheduler->scheduleAfter(delay, [this] { fire(); });
    }

    void fire()
    {
        m_timer.reset();
        const auto rested = m_scheduler->now() - m_lastChange;
        if (rested < TrackPreviewView::requestDelay) {
            arm(TrackPreviewView::requestDelay - rested);
            return;
        }
        auto views = std::move(m_views);
        m_views.clear();
        // A view that has asked since (a new track) is not asked again.
        for (auto& weakView : views)
            if (auto view = weakView.lock(); view && view->m_requestDeferred)
                view->performDeferredRequest();
    }

    platform::reactive::DateSchedulerPtr m_scheduler = platform::reactive::QueueScheduler::main();
    std::vector<std::weak_ptr<TrackPreviewView>> m_views;
    std::chrono::steady_clock::time_point m_lastChange;
    platform::reactive::DisposablePtr m_timer;
};

void TrackPreviewView::setRequestScheduler(platform::reactive::DateSchedulerPtr scheduler)
{
    DeferredPreviewRequests::shared().setScheduler(std::move(scheduler));
}

namespace {

// The picture a preview is made of, which identifies it.
std::shared_ptr<const void> sourceOf(const platform::graphics::CIImage& image)
{
    if (auto picture = image.cgImage())
        return picture;
    return image.pixelBuffer();
}

// A picture with no translucent pixel is kept as one without alpha, which is drawn the
// same: Qt then copies its rows instead of blending each pixel.
void dropOpaqueAlpha(QImage& image)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return;
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
}

bool onWholePixels(const QRectF& rect)
{
    auto whole = [](double value) { return value == std::round(value); };
    return whole(rect.left()) && whole(rect.top()) && whole(rect.right()) && whole(rect.bottom());
}

// Draws `image` over `cell`, cut to `bounds` where both lie on whole device pixels and
// the image is drawn unscaled: a cell reaches past the strip's ends, and a painter over
// a layer larger than the strip would copy those pixels too.
void drawCell(QPainter& painter, const QRectF& cell, const QImage& image, const QRectF& bounds)
{
    const QRectF cut = cell & bounds;
    if (cut.isEmpty())
        return;
    const QTransform toDevice = painter.deviceTransform();
    if (cut != cell && toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0) {
        const QRectF deviceCell = toDevice.mapRect(cell);
        const QRectF deviceCut = toDevice.mapRect(cut);
        if (onWholePixels(deviceCell) && onWholePixels(deviceCut) && deviceCell.size() == QSizeF(image.size())) {
            painter.drawImage(cut, image, QRectF(deviceCut.topLeft() - deviceCell.topLeft(), deviceCut.size()));
            return;
        }
    }
    painter.drawImage(cell, image);
}

}

TrackPreviewView::ThumbnailKey TrackPreviewView::thumbnailKey(double time, const platform::graphics::CIImage& image)
{
    const void* source = sourceOf(image).get();
    return {source, source ? 0.0 : time};
}

const QColor& TrackPreviewView::Color::background()
{
    static const QColor color = Qt::black;
    return color;
}

const QColor& TrackPreviewView::Color::previewBorder()
{
    static const QColor color = QColor::fromRgbF(0, 0, 0, 0.75);
    return color;
}

const QColor& TrackPreviewView::Color::frameBorder()
{
    static const QColor color = QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.125f);
    return color;
}

void TrackPreviewView::setTrack(std::shared_ptr<Track> track)
{
    const bool changed = track != m_track;
    m_track = std::move(track);
    if (!changed)
        return;
    updateGenerator(true);
    setNeedsDisplay();
}

void TrackPreviewView::setSecondLength(double secondLength)
{
    if (secondLength == m_secondLength)
        return;
    m_secondLength = secondLength;
    if (!m_generator)
        return;
    // Asking at every step of a zoom drag would flood the generator with requests it
    // cancels again: the cells are laid out now, the generator is asked once at rest.
    layoutCells();
    setNeedsDisplay();
    DeferredPreviewRequests::shared().add(std::static_pointer_cast<TrackPreviewView>(shared_from_this()));
}

void TrackPreviewView::setFrame(const petrin::Rect& frame)
{
    const bool resized = frame.size != this->frame().size;
    View::setFrame(frame);
    if (resized)
        setNeedsLayout(true);
}

void TrackPreviewView::layout()
{
    View::layout();
    if (m_requestDeferred)
        layoutCells();
    else
        updateGenerator(std::nullopt);
}

void TrackPreviewView::viewDidMoveToWindow()
{
    updateGenerator(true);
}

void TrackPreviewView::viewDidChangeBackingProperties()
{
    updateGenerator(true);
}

void TrackPreviewView::viewWillDraw()
{
    const auto b = bounds();
    setCornerRadius(std::min({Metric::borderRadius, b.size.width / 2, b.size.height / 2}));
}

double TrackPreviewView::deviceScale() const
{
    if (auto* host = this->host())
        return host->backingScaleFactor();
    if (auto* screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 1;
}

void TrackPreviewView::performDeferredRequest()
{
    m_requestDeferred = false;
    updateGenerator(true);
    setNeedsDisplay();
}

void TrackPreviewView::updateGenerator(std::optional<bool> cancelRequests)
{
    // What this call cancels, or a new size cancels inside the generator, is replaced
    // here and now: only the request watched again below may ask for a retry.
    m_harkline.request.reset();
    m_watchedRequest.reset();
    if (cancelRequests.value_or(false) && m_generator)
        m_generator->cancelRequests();
    const auto& generatorTrack = m_generator ? m_generator->track() : nullptr;
    if (generatorTrack != m_track)
        setGenerator(m_track ? TrackPreviewGenerator::make(m_track) : nullptr);
    if (!m_generator) {
        m_previewTimes.clear();
        setPreviewSize(std::nullopt);
        return;
    }
    const double scale = deviceScale();
    m_previewTimes = m_generator->request(m_secondLength * scale, bounds().size.height * scale);
    setPreviewSize(m_generator->maximumSize(), scale);
    watchLatestRequest();
}

void TrackPreviewView::watchLatestRequest()
{
    const auto requests = m_generator ? m_generator->requests() : std::vector<std::shared_ptr<AudiovisualPreviewRequest>> {};
    if (requests.empty() || requests.back() == m_watchedRequest.lock())
        return;
    const auto& request = requests.back();
    m_watchedRequest = request;
    std::weak_ptr<TrackPreviewView> weakSelf = std::static_pointer_cast<TrackPreviewView>(shared_from_this());
    std::weak_ptr<AudiovisualPreviewRequest> weakRequest = request;
    const auto ended = [weakSelf, weakRequest] {
        auto view = weakSelf.lock();
        auto request = weakRequest.lock();
        if (view && request)
            view->requestEnded(request);
    };
    // A request that has already ended tells a late observer at once.
    m_harkline.request = bindle::autodispose(request->preview()
            .observeOn(platform::reactive::UIScheduler::make())
            .observe(platform::reactive::Handlers<AudiovisualPreviewRequest::Previews, platform::reactive::NoError> {
                .completed = ended,
                .interrupted = ended,
            }));
}

void TrackPreviewView::requestEnded(const std::shared_ptr<AudiovisualPreviewRequest>& request)
{
    // Only the newest request counts: an older one ends because a newer one replaced it.
    if (request != m_watchedRequest.lock() || !m_generator)
        return;
    const bool unanswered = request->previews().size() < request->times().size();
    if (!unanswered || m_retriesWithoutPicture >= fruitlessRetries)
        return;
    ++m_retriesWithoutPicture;
    // The source was busy: asked again at once it would run into the same limit.
    DeferredPreviewRequests::shared().add(std::static_pointer_cast<TrackPreviewView>(shared_from_this()));
}

void TrackPreviewView::layoutCells()
{
    if (!m_generator)
        return;
    const double scale = deviceScale();
    const auto& audiovisual = m_generator->audiovisual();
    const Size size = audiovisual->size();
    const auto cell = layoutPreviewCells(m_secondLength * scale * m_generator->track()->transform().time().scale,
        bounds().size.height * scale, size.width * size.pixelDensity, size.height * size.pixelDensity, audiovisual->duration(),
        m_previewTimes);
    if (cell)
        setPreviewSize(cell, scale);
}

void TrackPreviewView::setPreviewSize(std::optional<petrin::Size> size, double scale)
{
    // The generator drops its previews when their size changes, sending nothing.
    if (size != m_previewSize)
        m_thumbnails.clear();
    m_previewSize = size;
    m_previewScale = scale;
}

void TrackPreviewView::setGenerator(std::shared_ptr<TrackPreviewGenerator> generator)
{
    m_generator = std::move(generator);
    m_thumbnails.clear();
    m_requestDeferred = false;
    m_harkline.request.reset();
    m_watchedRequest.reset();
    m_retriesWithoutPicture = 0;
    if (!m_generator) {
        m_harkline.generator.reset();
        return;
    }
    std::weak_ptr<TrackPreviewView> weakSelf = std::static_pointer_cast<TrackPreviewView>(shared_from_this());
    m_harkline.generator = bindle::autodispose(bindle::observe(m_generator->reactivePreviews()->signal(), bindle::ObservationMode::ui,
        [weakSelf](const TrackPreviewGenerator::Previews& previews) {
            auto view = weakSelf.lock();
            if (!view)
                return;
            // A thumbnail is kept until the generator holds its picture no more.
            std::vector<ThumbnailKey> kept;
            kept.reserve(previews.size());
            for (const auto& [time, image] : previews)
                kept.push_back(thumbnailKey(time, image));
            std::sort(kept.begin(), kept.end());
            std::erase_if(view->m_thumbnails, [&](const auto& entry) { return !std::binary_search(kept.begin(), kept.end(), entry.first); });
            view->m_retriesWithoutPicture = 0;
            view->setNeedsDisplay();
        }));
}

const QImage& TrackPreviewView::thumbnail(double time, const platform::graphics::CIImage& image)
{
    auto source = sourceOf(image);
    const auto extent = image.extent();
    const auto key = thumbnailKey(time, image);
    auto found = m_thumbnails.find(key);
    if (found != m_thumbnails.end() && found->second.extent == extent)
        return found->second.image;
    Thumbnail made {std::move(source), extent, {}};
    if (auto rendered = defaultImageContext()->createImage(image, extent)) {
        made.image = platform::graphics::toQImage(*rendered);
        dropOpaqueAlpha(made.image);
    }
    return m_thumbnails.insert_or_assign(key, std::move(made)).first->second.image;
}

void TrackPreviewView::draw(QPainter& painter, const petrin::Rect& dirtyRect)
{
    const auto b = bounds();
    const double w = b.size.width;
    painter.fillRect(QRectF(0, 0, w, b.size.height), Color::background());
    m_drawnSlots = {0, 0};
    if (!m_generator || !m_previewSize)
        return;

    const double pw = std::round(m_previewSize->width / m_previewScale);
    const double ph = std::round(m_previewSize->height / m_previewScale);
    // A preview narrower or lower than half a point has no slots to divide the strip into.
    if (!(pw > 0) || !(ph > 0))
        return;
    {
        const auto& track = m_generator->track();
        const double secondLength = m_secondLength;
        const auto composition = track->composition();
        const double offsetX = (composition ? composition->offset(track) : 0) * secondLength;
        const double trimmedWidth = track->container()->trim().start * track->transform().time().scale * secondLength;
        const double v = std::round(offsetX) - std::round(offsetX - trimmedWidth);

        const double first = std::trunc(v / pw);
        const double phase = std::fmod(v, pw);
        const double visible = std::max(0.0, std::ceil((w + phase) / pw));
        const double count = double(m_previewTimes.size());
        // Only the slots that meet the dirty rectangle are looked up.
        const double dirtyFirst = std::floor((dirtyRect.minX() + v) / pw);
        const double dirtyEnd = std::ceil((dirtyRect.maxX() + v) / pw);
        const auto start = std::size_t(std::clamp(std::max(first, dirtyFirst), 0.0, count));
        const auto end = std::size_t(std::clamp(std::min(first + visible, dirtyEnd), 0.0, count));
        m_drawnSlots = {start, std::max(start, end)};

        const double tolerance = track->container()->audiovisual()->duration();
        for (std::size_t k = start; k < end; ++k) {
            const auto preview = m_generator->preview(m_previewTimes[k], tolerance);
            if (!preview)
                continue;
            const QImage& image = thumbnail(preview->first, preview->second);
            if (!image.isNull())
                drawCell(painter, QRectF(double(k) * pw - v, 0, pw, ph), image, QRectF(0, 0, w, b.size.height));
        }
        const auto firstSlot = std::size_t(std::clamp(first, 0.0, count));
        for (std::size_t k = std::max(start, firstSlot + 1); k < end; ++k)
            painter.fillRect(QRectF(double(k) * pw - v - 1, 0, 1, ph), Color::frameBorder());
    }

    const double radius = std::min({Metric::borderRadius, w / 2, b.size.height / 2});
    drawFrame(painter, b,
        FrameShape {.outerRadius = 0, .filled = false, .inset = {1, 1, 1, 1}, .innerRadius = std::max(radius - Metric::borderWidth / 1.5, 0.0)},
        Color::previewBorder());
}

}
