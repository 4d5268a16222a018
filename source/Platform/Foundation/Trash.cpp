#include "Platform/Foundation/Trash.hpp"

#include <QFile>
#include <QString>

namespace platform::foundation {

void trashItem(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.moveToTrash()) {
        auto text = file.errorString().toStdString();
        throw TrashError(path, text.empty() ? "The item could not be moved to the Trash." : text);
    }
}

}
