#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextDocument>
#include <QVariant>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// Attributes of a rendering by their names: "NSFont" holding a QFont and "NSColor"
// holding a QColor are applied; any other entry is reported and left out.
using TextAttributes = std::map<std::string, QVariant>;

enum class TextAlignment { left, right, center, justified, natural };

// Anything that yields Markdown, and its rendering: runs of newlines collapse to one
// and every line becomes a paragraph, rendered by Qt's GitHub-dialect reader without
// raw HTML and restyled with the caller's font and colour on every element. Each
// rendering makes a new document; nothing is cached. Main thread.
class MarkdownText {
public:
    virtual ~MarkdownText() = default;

    virtual std::string markdown() const = 0;

    std::unique_ptr<QTextDocument> attributedString() const { return getAttributedString({}); }
    std::unique_ptr<QTextDocument> getAttributedString(const TextAttributes& attributes) const;
    // Every block of the rendering aligned.
    std::unique_ptr<QTextDocument> getAttributedString(const TextAttributes& attributes, TextAlignment alignment) const;

    // The text handed to the reader: "\n+" collapsed to one newline, newlines trimmed
    // at both ends, then each newline doubled so that every line is its own paragraph.
    static QString prepared(std::string_view markdown);
};

// The help texts and notes shipped as ".md" resources; the raw value is the file name
// without extension. A missing file or one that is not UTF-8 stops the program.
class Markdown final : public MarkdownText {
public:
    enum class Case { acknowledgements, changelog, preferenceCapture, preferenceExport, preferenceShortcut, preferenceTips, selector };

    constexpr Markdown(Case value) : m_case(value) { }
    static const std::array<Markdown, 7>& allCases();
    // Exact and case-sensitive.
    static std::optional<Markdown> fromRawValue(std::string_view rawValue);

    Case value() const { return m_case; }
    std::string_view rawValue() const;
    // The file in the current resource root.
    QString url() const;
    // The whole file, read anew on every call.
    std::string markdown() const override;

    friend bool operator==(const Markdown& a, const Markdown& b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

// Several texts as one, joined with "\n\n"; empty members at the start leave no
// separator, an empty member after a text adds one.
class MarkdownSet final : public MarkdownText {
public:
    explicit MarkdownSet(std::vector<std::shared_ptr<const MarkdownText>> markdowns) : m_markdowns(std::move(markdowns)) { }
    const std::vector<std::shared_ptr<const MarkdownText>>& markdowns() const { return m_markdowns; }
    std::string markdown() const override;

private:
    std::vector<std::shared_ptr<const MarkdownText>> m_markdowns;
};

// Markdown that exists only in memory.
class MarkdownString final : public MarkdownText {
public:
    explicit MarkdownString(std::string markdown) : m_markdown(std::move(markdown)) { }
    std::string markdown() const override { return m_markdown; }

private:
    std::string m_markdown;
};

}

template<>
struct std::hash<tavro::Markdown> {
    std::size_t operator()(const tavro::Markdown& value) const noexcept { return std::hash<int>()(int(value.value())); }
};
