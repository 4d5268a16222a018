#pragma once

#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/TextField.hpp"

#include <QLabel>
#include <QWidget>

#include <any>

namespace platform::ui {

// How a cell is drawn: normal, or emphasized on a selected row's accent background,
// where its text turns to the highlighted text colour.
enum class BackgroundStyle { normal, emphasized };

// The view of one cell of a view-based table: the object it shows, an optional text
// field and image view (connected by whoever builds the cell), and the background it
// sits on. Main thread only.
class TableCellView : public QWidget {
    Q_OBJECT

public:
    explicit TableCellView(QWidget* parent = nullptr);

    virtual std::any objectValue() const { return m_objectValue; }
    virtual void setObjectValue(std::any value) { m_objectValue = std::move(value); }

    BackgroundStyle backgroundStyle() const { return m_backgroundStyle; }
    virtual void setBackgroundStyle(BackgroundStyle style);

    Outlet<TextField> textField { this, "textField" };
    Outlet<QLabel> imageView { this, "imageView" };

private:
    std::any m_objectValue;
    BackgroundStyle m_backgroundStyle = BackgroundStyle::normal;
};

}
