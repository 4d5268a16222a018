#include "Tavro/UI/Component/Component.TextView.hpp"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>

#include <cmath>

namespace tavro {

TextView::TextView(QWidget* parent)
    : QTextEdit(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // Its height hugs the text; its width is whatever it is given.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { updateGeometry(); });
    connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
}

QSize TextView::sizeHint() const
{
    auto used = document()->documentLayout()->documentSize();
    int frame = 2 * frameWidth();
    return { static_cast<int>(std::ceil(used.width())) + frame, static_cast<int>(std::ceil(used.height())) + frame };
}

QSize TextView::minimumSizeHint() const
{
    // The text wraps to any width; only its height is fixed by the content.
    return { 0, sizeHint().height() };
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

}
