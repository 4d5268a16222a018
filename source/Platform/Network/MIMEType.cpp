#include "Platform/Network/MIMEType.hpp"

#include <QMimeDatabase>
#include <QMimeType>

namespace platform::network {

std::string MIMEType::forExtension(std::string_view extension)
{
    static const std::string fallback = "application/octet-stream";
    if (extension.empty())
        return fallback;
    QMimeDatabase database;
    auto name = QStringLiteral("file.") + QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
    auto type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return fallback;
    return type.name().toStdString();
}

}
