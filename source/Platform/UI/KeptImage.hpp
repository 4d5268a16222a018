#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <cstddef>
#include <cstdint>

namespace platform::ui {

// A node's subtree drawn once, in device pixels, and copied out while nothing it shows
// changes. A picture serves only a painter that would draw it alike: the same scale,
// size, render hints, pen, brush and font. A node that changes on every frame or every
// other (a zoom drag, painted once more by its widget) is not worth keeping: a picture
// costs a draw and a copy, and is made only once the node has been drawn alike, with
// nothing changed between, `stillDrawsBeforeKeeping` times.
// All kept pictures together stay under a budget: four times the largest area drawn at
// once, at 4 bytes a device pixel, and at least 16 MiB. Past it, the least recently shown
// are dropped, and a picture far larger than its node's size is made again smaller.
// Main thread only.
class KeptImage {
public:
    static constexpr int stillDrawsBeforeKeeping = 2;

    KeptImage() = default;
    ~KeptImage();
    KeptImage(const KeptImage&) = delete;
    KeptImage& operator=(const KeptImage&) = delete;

    // Whether the picture shows the node as `painter` would draw it now, `toDevice` mapping
    // the node's coordinates to device pixels and `size` its device size.
    bool serves(const QPainter& painter, const QTransform& toDevice, QSize size) const;
    // Notes a draw of the node without the picture; true when it is the draw after
    // `stillDrawsBeforeKeeping` alike with nothing changed between, which a picture is
    // then made of.
    bool holdsStill(const QPainter& painter, const QTransform& toDevice, QSize size);
    // Something the node or its subtree shows has changed.
    void invalidate();
    // Keeps the top-left `size` pixels of `drawn` as the picture for the painter of the
    // last `holdsStill`; it serves from now on, until a change.
    void store(const QImage& drawn, QSize size);
    // Marks the picture as current before it is drawn, so that a change made while it is
    // being drawn still counts.
    void beginStore();
    // The picture, in device pixels at its top left.
    const QImage& image() const { return m_image; }
    // Counts the picture as shown by the current frame.
    void noteShown();
    // Frees the pixels: the node has left its tree.
    void release();

    // A frame of `devicePixels` is about to be drawn: the budget follows the largest.
    static void beginFrame(double devicePixels);
    // The bytes all pictures hold, and what they may hold; for tests.
    static std::size_t keptBytes();
    static std::size_t budgetBytes();

private:
    struct Key {
        double scaleX = 0;
        double scaleY = 0;
        QSize size;
        QPainter::RenderHints hints;
        QPen pen;
        QBrush brush;
        QFont font;
    };
    static bool matches(const Key& key, const QPainter& painter, const QTransform& toDevice, QSize size);
    void allocate(QSize size);

    QImage m_image;
    Key m_key;
    bool m_current = false;
    // How many draws in a row were made alike, with nothing changed between.
    int m_stillDraws = 0;
    std::uint64_t m_shown = 0;
    friend class KeptImages;
};

}
