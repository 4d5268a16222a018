#include "Tavro/UI/Component/Component.TextField.Markdown.hpp"

#include "Tavro/Accessory/Accessory.Markdown.hpp"

#include "Platform/UI/Appearance.hpp"

#include <QTextBlock>
#include <QTextCursor>

namespace tavro {

void MarkdownTextField::setMarkdownValue(const QString& markdown)
{
    m_markdownValue = markdown;

    // The defaults, then the current first character's attributes over them, key by key.
    QTextCharFormat base;
    base.setFont(font());
    base.setForeground(textColor().value_or(platform::ui::systemColor(platform::ui::SystemColor::label)));
    if (!attributedStringValue().isEmpty()) {
        QTextCursor first(const_cast<QTextDocument*>(&attributedStringValue()));
        first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        auto current = first.charFormat();
        // A link's own attributes belong to that link, not to the whole text.
        current.setAnchor(false);
        current.clearProperty(QTextFormat::AnchorHref);
        current.clearProperty(QTextFormat::AnchorName);
        base.merge(current);
    }

    auto rendered = MarkdownString(markdown.toStdString()).attributedString();
    QTextCursor all(rendered.get());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(base);
    for (auto block = rendered->begin(); block != rendered->end(); block = block.next()) {
        QTextCursor cursor(block);
        auto format = block.blockFormat();
        format.setAlignment(alignment());
        cursor.setBlockFormat(format);
    }
    setAttributedStringValue(*rendered);
}

void MarkdownTextField::awakeFromNib()
{
    setMarkdownValue(attributedStringValue().toPlainText());
    if (isSelectable())
        setAllowsEditingTextAttributes(true);
}

}
