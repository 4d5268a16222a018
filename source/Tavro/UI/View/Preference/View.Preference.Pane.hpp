#pragma once

#include "Platform/UI/StoryboardSegue.hpp"
#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/UI/View.Model.hpp"

#include <QObject>

#include <initializer_list>
#include <memory>

namespace tavro {

// The settings behind one preference pane, able to put them back to their defaults.
class PreferenceViewModel {
public:
    virtual ~PreferenceViewModel() = default;
    virtual void restore() = 0;
};

namespace detail {

// Loads the view of a help popover a segue is about to show, so the pane can fill it.
void loadHelpDestination(const platform::ui::StoryboardSegue& segue);
// No control of the window around `controller`'s view keeps the keyboard focus.
void clearFirstResponder(platform::ui::ViewController& controller);

}

// A pane's help: the popover segue "help" to a "HelpViewController" below the "?" button,
// and what it shows, `texts` in order (other destinations are left alone).
platform::ui::SegueDefinition paneHelpSegue();
void preparePaneHelp(const platform::ui::StoryboardSegue& segue, std::initializer_list<Markdown::Case> texts);

// The base of the panes bound to a model of their settings: the responder action
// "restore:" puts the model's settings back, a help popover's view is loaded before
// the pane fills it, and no control holds the focus when the pane appears. A pane's
// load step returns at once when its view is already wrapped (isWrapped), so it builds
// one model only. Main thread only.
template<class Model>
class PreferenceViewController : public ModelViewController<Model> {
    static_assert(std::is_base_of_v<PreferenceViewModel, Model>, "a preference pane's model can restore its defaults");

public:
    void prepare(const platform::ui::StoryboardSegue& segue, QObject* sender) override
    {
        ModelViewController<Model>::prepare(segue, sender);
        detail::loadHelpDestination(segue);
    }

    // Without a model, nothing.
    void restore(QObject*)
    {
        if (auto model = this->model())
            model->restore();
    }

protected:
    PreferenceViewController()
    {
        this->addAction(QStringLiteral("restore:"), [this](QObject* sender) { restore(sender); });
    }

    void viewDidAppear() override
    {
        ModelViewController<Model>::viewDidAppear();
        detail::clearFirstResponder(*this);
    }
};

}
