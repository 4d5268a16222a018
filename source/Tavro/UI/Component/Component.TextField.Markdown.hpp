#pragma once

#include "Tavro/UI/Component/Component.TextField.Link.hpp"

namespace tavro {

// A link label whose text is Markdown: every write of `markdownValue` renders it in
// the field's font and text colour (the label colour when it has none), the
// attributes of the current text's first character winning, every paragraph in the
// field's alignment; links stay links. `stringValue` reads the rendered text and
// writes Markdown. Main thread only.
class MarkdownTextField : public LinkingTextField {
    Q_OBJECT
    Q_PROPERTY(QString markdownValue READ markdownValue WRITE setMarkdownValue)

public:
    using LinkingTextField::LinkingTextField;

    const QString& markdownValue() const { return m_markdownValue; }
    void setMarkdownValue(const QString& markdown);

    QString stringValue() const override { return attributedStringValue().toPlainText(); }
    void setStringValue(const QString& text) override { setMarkdownValue(text); }

    // Takes the text the scene gave the field as Markdown; a selectable field then
    // allows its text attributes to be edited.
    void awakeFromNib() override;

private:
    QString m_markdownValue;
};

}
