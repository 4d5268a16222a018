#include "Petrin/Standard/String.hpp"

#include <QByteArray>
#include <QString>
#include <QTextBoundaryFinder>

namespace petrin {

namespace {

template <class Change>
std::string changingFirst(std::string_view text, Change&& change)
{
    if (text.empty())
        return {};
    QString const string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype const end = finder.toNextBoundary();
    qsizetype const split = end > 0 ? end : string.size();
    // Only the first character goes through QString; the rest keeps its bytes,
    // even where they are not valid UTF-8.
    QByteArray const first = string.left(split).toUtf8();
    std::string_view const firstBytes(first.constData(), static_cast<std::size_t>(first.size()));
    if (!text.starts_with(firstBytes))
        return std::string(text);
    return change(string.left(split)).toStdString().append(text.substr(firstBytes.size()));
}

}

std::string lowercasedFirst(std::string_view text)
{
    return changingFirst(text, [](const QString& first) { return first.toLower(); });
}

std::string uppercasedFirst(std::string_view text)
{
    return changingFirst(text, [](const QString& first) { return first.toUpper(); });
}

}
