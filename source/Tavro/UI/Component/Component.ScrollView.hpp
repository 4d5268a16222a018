#pragma once

#include "Petrin/AppKit/EdgeInsets.hpp"

#include <QWidget>

#include <optional>

class QScrollArea;

namespace tavro {

// The view that holds a scroll view's document with a margin round it. Its origin is
// at the top left, as every widget's is.
class WrapView : public QWidget {
    Q_OBJECT

public:
    explicit WrapView(QWidget* parent = nullptr);

    bool isFlipped() const { return true; }
};

// Puts the scroll view's document into a WrapView that fills the visible area, the
// document inset by `insets` (none: flush), so the content starts at the top and keeps
// its margin. A scroll view without a document is a programming error that stops the
// program. Returns the scroll view. Main thread only.
QScrollArea& wrapDocumentView(QScrollArea& scrollView, std::optional<petrin::EdgeInsets> insets = std::nullopt);

// Takes the scroll view out of its parent and puts its document in its place: the
// constraints between the scroll view and its parent or siblings are carried over to the
// document (the scroll view's fixed sizes are not, and the document's own constraints
// are retired), as are its place in the parent's layout and its size policy. The scroll
// view is deleted. Nothing happens without a parent or a document. Main thread only.
void unwrapDocumentView(QScrollArea& scrollView);

}
