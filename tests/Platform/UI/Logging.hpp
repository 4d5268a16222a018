#pragma once

#include "Platform/UI/ViewController.hpp"

#include <QWidget>

#include <string>
#include <vector>

namespace platform::ui::testing {

using Log = std::vector<std::string>;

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
