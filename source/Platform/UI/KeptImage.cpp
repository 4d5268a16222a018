#include "Platform/UI/KeptImage.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::ui {

// Every picture holding pixels, for the budget. Main thread only.
class KeptImages {
public:
    static KeptImages& shared()
    {
        static auto* images = new KeptImages;
        return *images;
    }

    void add(KeptImage& image, std::size_t bytes)
    {
        if (std::find(m_images.begin(), m_images.end(), &image) == m_images.end())
            m_images.push_back(&image);
        m_bytes += bytes;
        if (m_bytes <= budget())
            return;
        // The least recently shown go first; those of the current frame stay. Releasing
        // takes a picture out of the list, so the walk goes over the sorted list's own copy.
        std::sort(m_images.begin(), m_images.end(), [](const KeptImage* a, const KeptImage* b) { return a->m_shown < b->m_shown; });
        const std::vector<KeptImage*> byAge = m_images;
        for (auto* oldest : byAge) {
            if (m_bytes <= budget() || oldest->m_shown >= m_frame)
                break;
            if (oldest != &image)
                oldest->release();
        }
    }

    void remove(KeptImage& image, std::size_t bytes)
    {
        m_bytes -= bytes;
        auto found = std::find(m_images.begin(), m_images.end(), &image);
        if (found != m_images.end())
            m_images.erase(found);
    }

    void beginFrame(double devicePixels)
    {
        ++m_frame;
        m_largestFrame = std::max(m_largestFrame, devicePixels);
    }

    std::uint64_t frame() const { return m_frame; }
    std::size_t bytes() const { return m_bytes; }
    std::size_t budget() const { return std::max<std::size_t>(std::size_t(16) << 20, std::size_t(4 * 4 * m_largestFrame)); }

private:
    std::vector<KeptImage*> m_images;
    std::size_t m_bytes = 0;
    double m_largestFrame = 0;
    std::uint64_t m_frame = 1;
};

namespace {

std::size_t bytesOf(const QImage& image)
{
    return std::size_t(image.sizeInBytes());
}

}

KeptImage::~KeptImage()
{
    release();
}

bool KeptImage::matches(const Key& key, const QPainter& painter, const QTransform& toDevice, QSize size)
{
    return key.scaleX == toDevice.m11() && key.scaleY == toDevice.m22() && key.size == size && key.hints == painter.renderHints()
        && key.pen == painter.pen() && key.brush == painter.brush() && key.font == painter.font();
}

bool KeptImage::serves(const QPainter& painter, const QTransform& toDevice, QSize size) const
{
    return m_current && matches(m_key, painter, toDevice, size);
}

bool KeptImage::holdsStill(const QPainter& painter, const QTransform& toDevice, QSize size)
{
    if (m_stillDraws > 0 && matches(m_key, painter, toDevice, size)) {
        ++m_stillDraws;
    } else {
        m_key = Key {toDevice.m11(), toDevice.m22(), size, painter.renderHints(), painter.pen(), painter.brush(), painter.font()};
        m_stillDraws = 1;
    }
    m_current = false;
    return m_stillDraws > stillDrawsBeforeKeeping;
}

void KeptImage::invalidate()
{
    m_current = false;
    m_stillDraws = 0;
}

void KeptImage::beginStore()
{
    m_current = true;
}

void KeptImage::allocate(QSize size)
{
    const qint64 have = qint64(m_image.width()) * m_image.height();
    const qint64 need = qint64(size.width()) * size.height();
    if (m_image.width() >= size.width() && m_image.height() >= size.height() && have <= 4 * need)
        return;
    release();
    // Rounded up, so that a node a little wider each time does not make a new picture each time.
    m_image = QImage((size.width() + 63) / 64 * 64, (size.height() + 15) / 16 * 16, QImage::Format_ARGB32_Premultiplied);
    KeptImages::shared().add(*this, bytesOf(m_image));
}

void KeptImage::store(const QImage& drawn, QSize size)
{
    const bool current = m_current;
    allocate(size);
    m_current = current;
    const auto rowBytes = std::size_t(size.width()) * 4;
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(m_image.scanLine(y), drawn.constScanLine(y), rowBytes);
}

void KeptImage::noteShown()
{
    m_shown = KeptImages::shared().frame();
}

void KeptImage::release()
{
    m_current = false;
    if (m_image.isNull())
        return;
    KeptImages::shared().remove(*this, bytesOf(m_image));
    m_image = QImage();
}

void KeptImage::beginFrame(double devicePixels)
{
    KeptImages::shared().beginFrame(devicePixels);
}

std::size_t KeptImage::keptBytes()
{
    return KeptImages::shared().bytes();
}

std::size_t KeptImage::budgetBytes()
{
    return KeptImages::shared().budget();
}

}
