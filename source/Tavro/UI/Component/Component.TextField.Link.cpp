#include "Tavro/UI/Component/Component.TextField.Link.hpp"

#include "Platform/UI/Workspace.hpp"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace tavro {

namespace {

bool namesFont(const QTextCharFormat& format)
{
    return format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontPointSize)
        || format.hasProperty(QTextFormat::FontPixelSize);
}

// Only an absolute URL with a scheme is a link.
std::optional<QUrl> linkURL(const QString& value)
{
    QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.isRelative())
        return std::nullopt;
    return url;
}

}

LinkingTextField::LinkingTextField(QWidget* parent)
    : QWidget(parent)
    , platform::ui::CursorRectOwner(this)
    , m_text(std::make_unique<QTextDocument>())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Moves without a button reach the field, for the underline under the pointer.
    setMouseTracking(true);
}

LinkingTextField::~LinkingTextField() = default;

void LinkingTextField::setAttributedStringValue(const QTextDocument& text)
{
    m_text.reset(text.clone());
    textDidChange();
}

void LinkingTextField::setStringValue(const QString& text)
{
    m_text = std::make_unique<QTextDocument>();
    m_text->setPlainText(text);
    textDidChange();
}

void LinkingTextField::setTextColor(std::optional<QColor> color)
{
    m_textColor = color;
    update();
}

void LinkingTextField::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void LinkingTextField::setEditable(bool editable)
{
    m_editable = editable;
    invalidateCursorRects();
}

void LinkingTextField::textDidChange()
{
    m_hovered.reset();
    updateGeometry();
    update();
    invalidateCursorRects();
}

std::unique_ptr<QTextDocument> LinkingTextField::textView() const
{
    std::unique_ptr<QTextDocument> layout(m_text->clone());
    layout->setDocumentMargin(0);
    if (!layout->isEmpty()) {
        QTextCursor first(layout.get());
        first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        if (!namesFont(first.charFormat())) {
            QTextCursor all(layout.get());
            all.select(QTextCursor::Document);
            QTextCharFormat format;
            format.setFont(font());
            all.mergeCharFormat(format);
        }
    }
    // Links in the palette's link colour, the one under the pointer underlined; the
    // text's own link styling gives way, so every link reads as the desktop's do.
    for (auto block = layout->begin(); block != layout->end(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            auto piece = fragment.fragment();
            if (!piece.charFormat().isAnchor() || !linkURL(piece.charFormat().anchorHref()))
                continue;
            const bool hovered = m_hovered && piece.position() >= m_hovered->location
                && piece.position() < m_hovered->location + m_hovered->length;
            QTextCursor run(layout.get());
            run.setPosition(piece.position());
            run.setPosition(piece.position() + piece.length(), QTextCursor::KeepAnchor);
            QTextCharFormat look;
            look.setForeground(palette().color(QPalette::Link));
            look.setFontUnderline(hovered && !m_editable);
            run.mergeCharFormat(look);
        }
    }
    layout->setDefaultFont(font());
    layout->setTextWidth(titleRect().width());
    return layout;
}

std::vector<LinkingTextField::Link> LinkingTextField::links() const
{
    auto layout = textView();
    layout->documentLayout(); // lays the text out
    auto offset = titleRect().topLeft();
    std::vector<Link> found;
    for (auto block = layout->begin(); block != layout->end(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            auto piece = fragment.fragment();
            auto href = piece.charFormat().anchorHref();
            if (!piece.charFormat().isAnchor() || href.isEmpty())
                continue;
            auto url = linkURL(href);
            if (!url)
                continue;
            // Neighbouring pieces with the same link are one run.
            if (!found.empty() && found.back().url == *url && found.back().location + found.back().length == piece.position()) {
                found.back().length += piece.length();
                continue;
            }
            found.push_back({ *url, piece.position(), piece.length(), {} });
        }
    }
    for (auto& link : found) {
        int start = link.location;
        int end = link.location + link.length;
        for (auto block = layout->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
            auto* text = block.layout();
            auto origin = layout->documentLayout()->blockBoundingRect(block).topLeft();
            for (int i = 0; i < text->lineCount(); ++i) {
                auto line = text->lineAt(i);
                int lineStart = block.position() + line.textStart();
                int lineEnd = lineStart + line.textLength();
                int from = std::max(start, lineStart);
                int to = std::min(end, lineEnd);
                if (from >= to)
                    continue;
                double left = line.cursorToX(from - block.position());
                double right = line.cursorToX(to - block.position());
                QRectF area(origin.x() + left, origin.y() + line.y(), right - left, line.height());
                link.rects.push_back(area.toAlignedRect().translated(offset));
            }
        }
    }
    return found;
}

QSize LinkingTextField::sizeHint() const
{
    auto layout = textView();
    if (titleRect().width() <= 0)
        layout->setTextWidth(-1);
    auto size = layout->documentLayout()->documentSize();
    return { static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())) };
}

void LinkingTextField::resetCursorRects()
{
    if (m_editable)
        return;
    for (const auto& link : links()) {
        for (const auto& rect : link.rects)
            addCursorRect(rect, platform::ui::Cursor::pointingHand());
    }
}

void LinkingTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    auto layout = textView();
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    if (m_textColor)
        context.palette.setColor(QPalette::Text, *m_textColor);
    painter.translate(titleRect().topLeft());
    layout->documentLayout()->draw(&painter, context);
}

std::optional<LinkingTextField::Link> LinkingTextField::linkAt(QPointF point) const
{
    auto layout = textView();
    int index = layout->documentLayout()->hitTest(point - QPointF(titleRect().topLeft()), Qt::ExactHit);
    if (index < 0)
        return std::nullopt;
    for (auto& link : links()) {
        if (index >= link.location && index < link.location + link.length)
            return link;
    }
    return std::nullopt;
}

void LinkingTextField::setHovered(std::optional<Link> link)
{
    const auto same = [](const std::optional<Link>& a, const std::optional<Link>& b) {
        return a.has_value() == b.has_value() && (!a || (a->location == b->location && a->length == b->length));
    };
    if (same(link, m_hovered))
        return;
    m_hovered = std::move(link);
    update();
}

void LinkingTextField::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_editable) {
        baseMouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (auto link = linkAt(event->position()))
        openLink(link->url);
}

void LinkingTextField::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(m_editable ? std::nullopt : linkAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void LinkingTextField::leaveEvent(QEvent* event)
{
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void LinkingTextField::openLink(const QUrl& url)
{
    platform::ui::Workspace::shared().open(url);
}

void LinkingTextField::baseMouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

bool LinkingTextField::event(QEvent* event)
{
    bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        invalidateCursorRects();
    return handled;
}

}
