#pragma once

#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

class QPainter;

namespace platform::ui {

// A named picture with its representations ("<name>.png" at 1x, "<name>@2x.png" at
// 2x) in one folder, which may be a Qt resource path. Only headers are read when it
// is made; pixels are decoded on demand through QImageReader, so everything but
// `icon()` may be called on any thread (never a QPixmap inside). A template image
// is an alpha mask that takes its colour from where it is drawn.
class Image {
public:
    // None when the folder holds neither representation or none is readable.
    static std::optional<Image> named(std::string_view name, const QString& directory);
    // In ":/Images", the application's compiled-in pictures.
    static std::optional<Image> named(std::string_view name);
    // A picture held in memory, `scale` pixels per point; none for a null image.
    static std::optional<Image> fromImage(const QImage& image, double scale = 1.0);

    bool isTemplate() const { return m_template; }
    void setTemplate(bool isTemplate) { m_template = isTemplate; }

    // In points: the 1x representation's pixel size, or a larger one's divided by its scale.
    QSizeF size() const { return m_size; }

    // The best representation for `pixelSize` (the smallest at least that large, else
    // the largest) decoded and, when its size differs, smoothly scaled to it; premultiplied
    // ARGB. A null image when decoding fails or the size is empty.
    QImage toImage(QSize pixelSize) const;

    // Every representation, for the platform's icon scaling. Main thread.
    QIcon icon() const;

    // Into `rect` (points) at the painter's device pixel ratio; a template is tinted
    // with the palette's window-text colour.
    void draw(QPainter& painter, const QRectF& rect, const QPalette& palette) const;

    // Tinted with `color` where the mask is opaque (alpha kept).
    static QImage tinted(const QImage& mask, const QColor& color);
    // Every representation filled with `color` where it is opaque, held in memory;
    // the result is no template, so it shows in that colour wherever it is drawn.
    Image tinted(const QColor& color) const;

    // The same pictures (files or pixels) with the same template flag.
    friend bool operator==(const Image& a, const Image& b);

private:
    struct Representation {
        // Empty for a picture held in `pixels`.
        QString path;
        QSize pixelSize;
        double scale;
        QImage pixels;
    };

    QImage decode(const Representation& representation) const;

    Image() = default;

    std::vector<Representation> m_representations;
    QSizeF m_size;
    bool m_template = false;
};

}
