// The reactive headers name parameters `signals`, which Qt's keyword macros
// would rewrite: they come before any Qt header.
#include "Platform/Media/MediaPlayer.hpp"
#include "Platform/Media/PixelBuffer.hpp"

#include "Platform/UI/PlayerView.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Graphics/ImageContext.hpp"

#include <QPainter>
#include <QResizeEvent>

namespace platform::ui {

namespace {

// The frame's pixels as a QImage: rendered to 32ARGB by the image context, then
// converted (QImage's ARGB32 is B, G, R, A in memory). A player may still deliver a
// frame on a pool thread while the process exits, so the context is never destroyed.
QImage convert(const std::shared_ptr<platform::media::PixelBuffer>& buffer)
{
    static const auto* context = new std::shared_ptr<platform::graphics::ImageContext>(platform::graphics::ImageContext::make());
    auto recipe = platform::graphics::CIImage::withPixelBuffer(buffer);
    auto image = (*context)->createImage(recipe, recipe.extent());
    return image ? platform::graphics::toQImage(*image) : QImage();
}

}

PlayerView::PlayerView(QWidget* parent)
    : QWidget(parent)
    , m_handOver(std::make_shared<HandOver>())
{
    m_handOver->view = this;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

PlayerView::~PlayerView()
{
    // A hand-over already posted finds no view.
    m_handOver->view = nullptr;
    if (m_observation)
        m_observation->dispose();
}

void PlayerView::setPlayer(std::shared_ptr<platform::media::MediaPlayer> player)
{
    if (player == m_player)
        return;
    if (m_observation)
        m_observation->dispose();
    m_observation = nullptr;
    m_player = std::move(player);
    m_image = QImage();
    if (m_player) {
        std::weak_ptr<HandOver> weakHandOver = m_handOver;
        m_observation = m_player->frames().observeValues([weakHandOver](const platform::media::MediaPlayer::Frame& frame) {
            auto handOver = weakHandOver.lock();
            if (!handOver || !frame.buffer)
                return;
            QImage image = convert(frame.buffer);
            std::lock_guard guard(handOver->mutex);
            handOver->pending = std::move(image);
            if (handOver->isScheduled)
                return;
            handOver->isScheduled = true;
            // The view is looked at on the main thread only, where it is destroyed.
            platform::foundation::MainQueue::async([weakHandOver] {
                if (auto handOver = weakHandOver.lock(); handOver && handOver->view)
                    handOver->view->showPending();
            });
        });
        if (auto frame = m_player->currentFrame(); frame && frame->buffer)
            m_image = convert(frame->buffer);
    }
    update();
    noteVideoBounds();
}

void PlayerView::showPending()
{
    {
        std::lock_guard guard(m_handOver->mutex);
        m_handOver->isScheduled = false;
        m_image = std::move(m_handOver->pending);
        m_handOver->pending = QImage();
    }
    repaint();
    noteVideoBounds();
}

void PlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    noteVideoBounds();
}

void PlayerView::noteVideoBounds()
{
    const QRectF bounds = videoBounds();
    if (bounds == m_reportedBounds)
        return;
    m_reportedBounds = bounds;
    Q_EMIT videoBoundsChanged(bounds);
}

QRectF PlayerView::videoBounds() const
{
    return m_image.isNull() ? QRectF() : QRectF(rect());
}

void PlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_image.isNull())
        painter.drawImage(QRectF(rect()), m_image);
}

}
