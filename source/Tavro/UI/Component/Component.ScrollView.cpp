#include "Tavro/UI/Component/Component.ScrollView.hpp"

#include "Petrin/AppKit/View.hpp"
#include "Sturdel/Fatal.hpp"

#include <QBoxLayout>
#include <QGridLayout>
#include <QScrollArea>

namespace tavro {

using petrin::LayoutAttribute;
using petrin::LayoutConstraint;
using petrin::LayoutRelation;

WrapView::WrapView(QWidget* parent)
    : QWidget(parent)
{
}

namespace {

// `view`'s four edges equal to `to`'s, moved in by `insets`.
petrin::Constraints pinEdges(QWidget* view, QWidget* to, petrin::EdgeInsets insets)
{
    auto edge = [&](LayoutAttribute attribute, double constant) {
        return LayoutConstraint::make(view, attribute, LayoutRelation::equal, to, attribute, 1, constant);
    };
    // y grows downwards: the bottom and right edges move in by a negative constant.
    return { edge(LayoutAttribute::top, insets.top), edge(LayoutAttribute::left, insets.left),
        edge(LayoutAttribute::bottom, -insets.bottom), edge(LayoutAttribute::right, -insets.right) };
}

}

QScrollArea& wrapDocumentView(QScrollArea& scrollView, std::optional<petrin::EdgeInsets> insets)
{
    if (!scrollView.widget())
        sturdel::fatal("Cannot wrap the document view of a scroll view that has none.");
    auto margins = insets.value_or(petrin::EdgeInsets::all(0));
    QWidget* document = scrollView.takeWidget();
    auto* wrapper = new WrapView;
    scrollView.setWidgetResizable(true);
    scrollView.setWidget(wrapper);
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(qRound(margins.left), qRound(margins.top), qRound(margins.right), qRound(margins.bottom));
    layout->setSpacing(0);
    layout->addWidget(document);
    document->show();
    // The same placement in the constraint record, for code that reads it.
    LayoutConstraint::activate(pinEdges(wrapper, wrapper->parentWidget(), petrin::EdgeInsets::all(0)));
    LayoutConstraint::activate(pinEdges(document, wrapper, margins));
    return scrollView;
}

void unwrapDocumentView(QScrollArea& scrollView)
{
    QWidget* parent = scrollView.parentWidget();
    QWidget* document = scrollView.widget();
    if (!parent || !document)
        return;

    // The constraints joining the scroll view to its parent, a sibling or itself (never its fixed sizes).
    std::vector<const QWidget*> others { parent };
    for (QWidget* sibling : petrin::subviews(*parent))
        others.push_back(sibling);
    petrin::Constraints carried;
    for (auto& constraint : petrin::constraintsWith(scrollView, others)) {
        if (std::find(carried.begin(), carried.end(), constraint) == carried.end())
            carried.push_back(constraint);
    }
    auto retired = petrin::constraintsWith(*document, nullptr);

    auto replaced = [&](QWidget* item) { return item == &scrollView ? document : item; };
    petrin::Constraints made;
    for (auto& old : carried)
        made.push_back(LayoutConstraint::make(replaced(old->firstItem()), old->firstAttribute(), old->relation(),
            replaced(old->secondItem()), old->secondAttribute(), old->multiplier(), old->constant()));

    scrollView.takeWidget();
    auto* layout = parent->layout();
    bool inLayout = layout && layout->indexOf(&scrollView) >= 0;
    if (inLayout) {
        // Same index and stretch; the layout item changes its widget only.
        document->setParent(parent);
        delete layout->replaceWidget(&scrollView, document);
    } else {
        document->setGeometry(scrollView.geometry());
    }
    LayoutConstraint::deactivate(carried);
    petrin::removeSubview(*parent, &scrollView);
    petrin::addSubview(*parent, document);

    LayoutConstraint::deactivate(retired);
    LayoutConstraint::activate(made);
    // The size policy stands for the scroll view's hugging and compression priorities.
    document->setSizePolicy(scrollView.sizePolicy());
    document->updateGeometry();
    parent->updateGeometry();
    if (layout)
        layout->invalidate();
    // Nothing else holds the scroll view once it is out of the tree.
    scrollView.deleteLater();
}

}
