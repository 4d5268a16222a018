#include "Platform/UI/Image.hpp"

#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace platform::ui {

std::optional<Image> Image::named(std::string_view name, const QString& directory)
{
    Image image;
    auto const base = directory + '/' + QString::fromUtf8(name.data(), qsizetype(name.size()));
    for (auto const& [suffix, scale] : { std::pair { QStringLiteral(".png"), 1.0 }, std::pair { QStringLiteral("@2x.png"), 2.0 } }) {
        QImageReader reader(base + suffix);
        auto const size = reader.size();
        if (!reader.canRead() || !size.isValid() || size.isEmpty())
            continue;
        image.m_representations.push_back({ base + suffix, size, scale, {} });
    }
    if (image.m_representations.empty())
        return std::nullopt;
    auto const& first = image.m_representations.front();
    image.m_size = QSizeF(first.pixelSize) / first.scale;
    return image;
}

std::optional<Image> Image::named(std::string_view name)
{
    return named(name, QStringLiteral(":/Images"));
}

std::optional<Image> Image::fromImage(const QImage& picture, double scale)
{
    if (picture.isNull() || !(scale > 0))
        return std::nullopt;
    Image image;
    image.m_representations.push_back({ {}, picture.size(), scale, picture.convertToFormat(QImage::Format_ARGB32_Premultiplied) });
    image.m_size = QSizeF(picture.size()) / scale;
    return image;
}

QImage Image::decode(const Representation& representation) const
{
    if (representation.path.isEmpty())
        return representation.pixels;
    QImageReader reader(representation.path);
    auto decoded = reader.read();
    if (decoded.isNull())
        return {};
    return decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

Image Image::tinted(const QColor& color) const
{
    Image result;
    result.m_size = m_size;
    for (auto const& representation : m_representations) {
        auto decoded = decode(representation);
        if (decoded.isNull())
            continue;
        result.m_representations.push_back({ {}, decoded.size(), representation.scale, tinted(decoded, color) });
    }
    return result;
}

bool operator==(const Image& a, const Image& b)
{
    if (a.m_template != b.m_template || a.m_size != b.m_size || a.m_representations.size() != b.m_representations.size())
        return false;
    for (std::size_t index = 0; index < a.m_representations.size(); ++index) {
        auto const& left = a.m_representations[index];
        auto const& right = b.m_representations[index];
        if (left.path != right.path || left.pixelSize != right.pixelSize || left.scale != right.scale)
            return false;
        if (left.path.isEmpty() && left.pixels.cacheKey() != right.pixels.cacheKey() && left.pixels != right.pixels)
            return false;
    }
    return true;
}

QImage Image::toImage(QSize pixelSize) const
{
    if (pixelSize.isEmpty())
        return {};
    const Representation* best = nullptr;
    for (auto const& representation : m_representations) {
        bool const fits = representation.pixelSize.width() >= pixelSize.width()
            && representation.pixelSize.height() >= pixelSize.height();
        if (!best) {
            best = &representation;
            continue;
        }
        bool const bestFits = best->pixelSize.width() >= pixelSize.width() && best->pixelSize.height() >= pixelSize.height();
        auto const area = [](QSize s) { return qint64(s.width()) * s.height(); };
        if (fits && (!bestFits || area(representation.pixelSize) < area(best->pixelSize)))
            best = &representation;
        else if (!fits && !bestFits && area(representation.pixelSize) > area(best->pixelSize))
            best = &representation;
    }
    if (!best)
        return {};
    auto decoded = decode(*best);
    if (decoded.isNull())
        return {};
    if (decoded.size() != pixelSize)
        decoded = decoded.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return decoded;
}

QIcon Image::icon() const
{
    QIcon icon;
    for (auto const& representation : m_representations) {
        if (representation.path.isEmpty())
            icon.addPixmap(QPixmap::fromImage(representation.pixels));
        else
            icon.addFile(representation.path, representation.pixelSize);
    }
    return icon;
}

QImage Image::tinted(const QImage& mask, const QColor& color)
{
    QImage result = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

void Image::draw(QPainter& painter, const QRectF& rect, const QPalette& palette) const
{
    double const ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QSize const pixels(std::max(1, int(std::lround(rect.width() * ratio))), std::max(1, int(std::lround(rect.height() * ratio))));
    QImage picture = toImage(pixels);
    if (picture.isNull())
        return;
    if (m_template)
        picture = tinted(picture, palette.color(QPalette::WindowText));
    painter.drawImage(rect, picture);
}

}
