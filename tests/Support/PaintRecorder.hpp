#pragma once

// Header-only on purpose, like ShownAt.hpp: only binaries that link Qt Widgets
// include it.

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

#include <vector>

namespace support {

// Installed as an event filter, records the region of every paint event the
// watched widget gets.
class PaintRecorder : public QObject {
public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

}
