#pragma once

#include "Platform/UI/CursorRectOwner.hpp"
#include "Platform/UI/NibAwaking.hpp"

#include <QColor>
#include <QRect>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace tavro {

// A label whose attributed text may carry links: the pointing hand shows over each
// link and a click on one opens it (web and mail links only, through the workspace).
// Links look like the desktop's: in the palette's link colour, underlined while the
// pointer is over them.
// It draws its text itself with the very layout it finds the links in, so picture and
// links agree. While editable it shows no link cursor and leaves clicks to its base.
// Nothing is cached: every lookup lays the text out anew. Main thread only.
class LinkingTextField : public QWidget, public platform::ui::CursorRectOwner, public platform::ui::NibAwaking {
    Q_OBJECT

public:
    struct Link {
        QUrl url;
        int location = 0;
        int length = 0;
        // One per line the link covers, in the field's coordinates.
        std::vector<QRect> rects;
    };

    explicit LinkingTextField(QWidget* parent = nullptr);
    ~LinkingTextField() override;

    const QTextDocument& attributedStringValue() const { return *m_text; }
    void setAttributedStringValue(const QTextDocument& text);
    virtual QString stringValue() const { return m_text->toPlainText(); }
    virtual void setStringValue(const QString& text);

    std::optional<QColor> textColor() const { return m_textColor; }
    void setTextColor(std::optional<QColor> color);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool allowsEditingTextAttributes() const { return m_allowsEditingTextAttributes; }
    void setAllowsEditingTextAttributes(bool allows) { m_allowsEditingTextAttributes = allows; }

    // Where the text is laid out: the whole field.
    QRect titleRect() const { return rect(); }
    // The text laid out as drawn: the title rect's width, no margin, the field's font
    // for a text whose first character names none.
    std::unique_ptr<QTextDocument> textView() const;
    // The runs with a link to an absolute URL with a scheme, in text order.
    std::vector<Link> links() const;
    // The link under the pointer, whose run is underlined; none when the pointer is
    // over no link.
    std::optional<QUrl> hoveredLink() const { return m_hovered ? std::optional(m_hovered->url) : std::nullopt; }

    QSize sizeHint() const override;

protected:
    void resetCursorRects() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    // A click on a link; by default the workspace opens it (web and mail links only).
    virtual void openLink(const QUrl& url);
    // The plain widget's handling of a release, where an editable field sends it.
    virtual void baseMouseReleaseEvent(QMouseEvent* event);
    // After every change of the text.
    void textDidChange();

private:
    std::optional<Link> linkAt(QPointF point) const;
    void setHovered(std::optional<Link> link);

    std::unique_ptr<QTextDocument> m_text;
    std::optional<Link> m_hovered;
    std::optional<QColor> m_textColor;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_editable = false;
    bool m_selectable = false;
    bool m_allowsEditingTextAttributes = false;
};

}
