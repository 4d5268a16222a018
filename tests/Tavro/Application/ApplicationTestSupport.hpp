#pragma once

#include "Platform/UI/Application.hpp"
#include "Tavro/Application/Application.hpp"

#include <memory>

namespace tavro::test {

// The application with its activations counted.
class CountingApplication : public Application {
public:
    static std::shared_ptr<CountingApplication> make()
    {
        std::shared_ptr<CountingApplication> application(new CountingApplication());
        setUp(application);
        return application;
    }

    void activate(bool ignoringOtherApps) override
    {
        ++activations;
        Application::activate(ignoringOtherApps);
    }

    int activations = 0;
};

}
