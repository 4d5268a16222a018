#pragma once

// Header-only: only binaries that link the platform's UI library include it.

#include "Platform/UI/Workspace.hpp"

#include <QUrl>

#include <vector>

namespace support {

// While it lives, the shared workspace talks to the bus at `address` and records the
// links and files it would open instead of opening them.
class RecordedWorkspace {
public:
    explicit RecordedWorkspace(const QString& address)
    {
        platform::ui::Workspace::shared().setBusAddress(address);
        platform::ui::Workspace::shared().setOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    ~RecordedWorkspace()
    {
        platform::ui::Workspace::shared().setOpener({});
        platform::ui::Workspace::shared().setBusAddress({});
    }
    RecordedWorkspace(const RecordedWorkspace&) = delete;
    RecordedWorkspace& operator=(const RecordedWorkspace&) = delete;

    std::vector<QUrl> opened;
};

}
