#pragma once

#include "Platform/UI/PopoverPresentation.hpp"

#include <QObject>
#include <QString>

#include <memory>

namespace platform::ui {

enum class SegueKind { sheet, modal, show, popover };

// One row of a scene's segue table: what `performSegue(identifier)` makes and how it
// shows it.
struct SegueDefinition {
    QString identifier;
    QString destination; // the scene identifier in the same storyboard
    SegueKind kind = SegueKind::show;
    // A popover points at the sender (a widget), else at the source's view.
    RectEdge popoverEdge = RectEdge::minY;
    PopoverBehavior popoverBehavior = PopoverBehavior::transient;
};

// What `prepare` sees: the source is the controller performing the segue, the
// destination a view or window controller not yet shown.
struct StoryboardSegue {
    QString identifier;
    std::shared_ptr<QObject> source;
    std::shared_ptr<QObject> destination;
};

}
