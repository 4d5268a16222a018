#pragma once

#include "Platform/UI/ViewController.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace platform::ui::testing {

using Log = std::vector<std::string>;

// Windows are deleted later by their deleters, and a visible one's controllers note
// their disappearance then: a fixture whose log they write to deletes them first, with
// whatever their deletion gives up in turn.
inline void deleteReleasedWindowsNow()
{
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Records its appearance hooks as "<name>.<hook>" with "+" or "-" for whether its
// view counted as visible at the time.
class LoggingController : public ViewController {
public:
    LoggingController(std::string name, Log* log) : m_name(std::move(name)), m_log(log) { }

protected:
    void viewWillAppear() override { note("willAppear"); }
    void viewDidAppear() override { note("didAppear"); }
    void viewWillDisappear() override { note("willDisappear"); }
    void viewDidDisappear() override { note("didDisappear"); }

private:
    void note(const char* hook) { m_log->push_back(m_name + "." + hook + (view()->isVisible() ? "+" : "-")); }
    std::string m_name;
    Log* m_log;
};

}
