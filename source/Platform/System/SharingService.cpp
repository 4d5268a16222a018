#include "Platform/System/SharingService.hpp"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace platform::system {

std::shared_ptr<SharingService> SharingService::composeEmail()
{
    auto program = QStandardPaths::findExecutable("xdg-email");
    if (program.isEmpty())
        throw Error(Error::Kind::cannotCreateSharingService);
    return std::shared_ptr<SharingService>(new SharingService(program.toStdString()));
}

bool SharingService::canPerform(const std::string& message) const
{
    return message.find('\0') == std::string::npos;
}

bool SharingService::perform(const std::string& message, const std::vector<std::filesystem::path>& files) const
{
    if (!canPerform(message) || subject.find('\0') != std::string::npos)
        return false;
    QStringList arguments { "--utf8", "--subject", QString::fromStdString(subject), "--body", QString::fromStdString(message) };
    for (const auto& file : files)
        arguments << "--attach" << QString::fromStdString(file.string());
    for (const auto& recipient : recipients)
        arguments << QString::fromStdString(recipient);
    return QProcess::startDetached(QString::fromStdString(m_program), arguments);
}

}
