#include "Tavro/Accessory/Accessory.Markdown.hpp"

#include "Internal/Log/Logger.hpp"
#include "Sturdel/Fatal.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>

namespace tavro {

namespace {

constexpr std::array<std::string_view, 7> markdownNames {
    "acknowledgements", "changelog", "preference-capture", "preference-export", "preference-shortcut", "preference-tips", "selector",
};

// Heading levels 1-6 and body are the line styles; the rest apply to runs of text.
enum StyleKind { heading1, heading2, heading3, heading4, heading5, heading6, body, italic, bold, code, link, blockQuote, strikethrough, styleCount };

struct Style {
    QString family;
    double pointSize = 0;
    QColor color;
    double paragraphSpacing = 0;
};

struct Styles {
    std::array<Style, styleCount> styles;
    // The family the reader gives code spans, to recognise them.
    QString fixedFamily;

    // The application's font (headings larger), a fixed-pitch font for code and the
    // palette's link colour.
    Styles()
    {
        QFont const font = QGuiApplication::font();
        QColor const text = QGuiApplication::palette().color(QPalette::WindowText);
        double const size = font.pointSizeF() > 0 ? font.pointSizeF() : 13;
        constexpr std::array<double, 6> headingScale { 2.0, 1.5, 1.25, 1.1, 1.0, 0.9 };
        for (int kind = 0; kind < styleCount; ++kind)
            styles[kind] = Style { font.family(), size, text, 0 };
        for (int level = 0; level < 6; ++level)
            styles[level].pointSize = size * headingScale[level];
        fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        styles[code].family = fixedFamily;
        styles[link].color = QGuiApplication::palette().color(QPalette::Link);
    }

    void setUp(TextAttributes attributes)
    {
        auto const fontEntry = attributes.extract("NSFont");
        if (!fontEntry.empty() && fontEntry.mapped().userType() == QMetaType::QFont) {
            auto const font = fontEntry.mapped().value<QFont>();
            for (auto& style : styles) {
                style.family = font.family();
                style.pointSize = font.pointSizeF();
            }
            for (int kind = heading1; kind <= body; ++kind)
                styles[kind].paragraphSpacing = font.pointSizeF();
        } else {
            for (int kind = heading1; kind <= body; ++kind)
                styles[kind].paragraphSpacing = styles[kind].pointSize;
        }
        auto const colorEntry = attributes.extract("NSColor");
        if (!colorEntry.empty() && colorEntry.mapped().userType() == QMetaType::QColor) {
            auto const color = colorEntry.mapped().value<QColor>();
            for (auto& style : styles)
                style.color = color;
        }
        if (attributes.empty())
            return;
        std::string names;
        for (auto const& [name, value] : attributes)
            names += (names.empty() ? "\"" : ", \"") + name + "\"";
        internal::Logger::defaultInstance()->logWarning("Attempted to apply unrecognized markdown attributes: [" + names + "]");
    }

    void apply(QTextDocument& document) const
    {
        QTextCursor range(&document);
        for (auto block = document.begin(); block.isValid(); block = block.next()) {
            auto const level = block.blockFormat().headingLevel();
            auto const& line = styles[level >= 1 && level <= 6 ? heading1 + level - 1 : body];
            bool const quoted = block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
            QTextCursor cursor(block);
            QTextBlockFormat blockFormat;
            blockFormat.setBottomMargin(line.paragraphSpacing);
            cursor.mergeBlockFormat(blockFormat);
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                auto const fragment = it.fragment();
                if (!fragment.isValid())
                    continue;
                auto const format = fragment.charFormat();
                const Style* style = quoted ? &styles[blockQuote] : &line;
                if (format.fontStrikeOut())
                    style = &styles[strikethrough];
                if (format.fontItalic())
                    style = &styles[italic];
                if (format.fontWeight() >= QFont::Bold && level == 0)
                    style = &styles[bold];
                if (format.fontFixedPitch() || format.fontFamilies().toStringList().contains(fixedFamily))
                    style = &styles[code];
                if (format.isAnchor())
                    style = &styles[link];
                QTextCharFormat restyled;
                restyled.setFontFamilies({ style->family });
                if (style->pointSize > 0)
                    restyled.setFontPointSize(style->pointSize);
                restyled.setForeground(style->color);
                range.setPosition(fragment.position());
                range.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                range.mergeCharFormat(restyled);
            }
        }
    }
};

Qt::Alignment qtAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::left:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextAlignment::right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case TextAlignment::center:
        return Qt::AlignHCenter;
    case TextAlignment::justified:
        return Qt::AlignJustify;
    case TextAlignment::natural:
        break;
    }
    return Qt::AlignLeading;
}

}

QString MarkdownText::prepared(std::string_view markdown)
{
    auto text = QString::fromUtf8(markdown.data(), qsizetype(markdown.size()));
    static QRegularExpression const newlines(QStringLiteral("\n+"));
    text.replace(newlines, QStringLiteral("\n"));
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == '\n')
        ++start;
    while (end > start && text[end - 1] == '\n')
        --end;
    text = text.mid(start, end - start);
    // CommonMark joins single lines into one paragraph: a blank line keeps them apart.
    text.replace(QStringLiteral("\n"), QStringLiteral("\n\n"));
    return text;
}

std::unique_ptr<QTextDocument> MarkdownText::getAttributedString(const TextAttributes& attributes) const
{
    Styles styles;
    styles.setUp(attributes);
    auto document = std::make_unique<QTextDocument>();
    // Without raw HTML: texts from outside must not bring images or links they never showed.
    auto const features = QTextDocument::MarkdownFeatures(int(QTextDocument::MarkdownDialectGitHub) | int(QTextDocument::MarkdownNoHTML));
    document->setMarkdown(prepared(markdown()), features);
    styles.apply(*document);
    return document;
}

std::unique_ptr<QTextDocument> MarkdownText::getAttributedString(const TextAttributes& attributes, TextAlignment alignment) const
{
    auto document = getAttributedString(attributes);
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(qtAlignment(alignment));
    cursor.mergeBlockFormat(format);
    return document;
}

const std::array<Markdown, 7>& Markdown::allCases()
{
    static std::array<Markdown, 7> const cases { Case::acknowledgements, Case::changelog, Case::preferenceCapture,
        Case::preferenceExport, Case::preferenceShortcut, Case::preferenceTips, Case::selector };
    return cases;
}

std::optional<Markdown> Markdown::fromRawValue(std::string_view rawValue)
{
    for (auto const& markdown : allCases()) {
        if (markdown.rawValue() == rawValue)
            return markdown;
    }
    return std::nullopt;
}

std::string_view Markdown::rawValue() const
{
    return markdownNames[std::size_t(m_case)];
}

QString Markdown::url() const
{
    auto const name = QString::fromUtf8(rawValue().data(), qsizetype(rawValue().size())) + QStringLiteral(".md");
    auto const path = ResourceRoot::current()->directory() + QStringLiteral("/Markdown/") + name;
    if (!QFile::exists(path))
        sturdel::fatal("Markdown file " + name.toStdString() + " is missing.");
    return path;
}

std::string Markdown::markdown() const
{
    auto const path = url();
    auto const name = std::string(rawValue()) + ".md";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        sturdel::fatal("Markdown file " + name + " cannot be read: " + file.errorString().toStdString());
    auto const bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        sturdel::fatal("Markdown file " + name + " cannot be read: " + file.errorString().toStdString());
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString const text = decoder(bytes);
    if (decoder.hasError())
        sturdel::fatal("Markdown file " + name + " cannot be read: it is not valid UTF-8.");
    return text.toStdString();
}

std::string MarkdownSet::markdown() const
{
    std::string text;
    for (auto const& member : m_markdowns) {
        if (text.empty())
            text = member->markdown();
        else
            text += "\n\n" + member->markdown();
    }
    return text;
}

}
