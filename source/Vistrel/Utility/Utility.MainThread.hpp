#pragma once

#include <QCoreApplication>
#include <QThread>

namespace vistrel {

// Whether the caller runs on the application's thread; false before the application exists.
inline bool onMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}
