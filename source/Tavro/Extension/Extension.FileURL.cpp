#include "Tavro/Extension/Extension.FileURL.hpp"

#include <QUrl>

namespace tavro {

std::optional<std::filesystem::path> localPath(const std::optional<std::string>& url)
{
    if (!url || url->empty())
        return std::nullopt;
    auto parsed = QUrl(QString::fromStdString(*url));
    if (parsed.isLocalFile())
        return std::filesystem::path(parsed.toLocalFile().toStdString());
    if (parsed.scheme().isEmpty())
        return std::filesystem::path(*url);
    return std::nullopt;
}

}
