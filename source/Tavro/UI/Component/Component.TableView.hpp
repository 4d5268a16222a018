#pragma once

#include "Platform/Reactive/Property.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"
#include "Platform/UI/TableCellView.hpp"
#include "Platform/UI/TableView.hpp"

#include <map>
#include <memory>

namespace tavro {

// The application's table: its selection survives a reload while the data source
// shows the same (or an equal) object in the same row; the selected cell view can be
// read and observed; reloads can be observed. Main thread only.
class TableView : public platform::ui::TableView {
    Q_OBJECT

public:
    using Signal = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>;

    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    // The cell view at the selected column and row (made when necessary) when it is a
    // table cell view; null otherwise.
    virtual platform::ui::TableCellView* selectedCellView();

    void selectRowIndexes(const IndexSet& indexes, bool byExtendingSelection) override;
    void deselectRow(int row) override;
    void deselectAll(QObject* sender) override;
    void reloadData() override;

    // Sends after every reloadData, once the selection is restored.
    Signal didReloadDataSignal() const { return m_didReloadData.output; }

protected:
    // The remembered selection moves with its rows; removed rows leave it.
    void rowsDidChange(const platform::ui::TableRowChanges& changes) override;

private:
    void rememberSelection();
    void restoreSelection();

    std::map<int, platform::ui::ObjectValue> m_selection;
    Signal::Pipe m_didReloadData;
};

// A cell view of the application's tables, with a set-up step run right after it is made.
class TableCellView : public platform::ui::TableCellView {
    Q_OBJECT

public:
    template<class T = TableCellView, class... Arguments>
    static T* make(Arguments&&... arguments)
    {
        auto* cell = new T(std::forward<Arguments>(arguments)...);
        cell->initialize();
        return cell;
    }

protected:
    explicit TableCellView(QWidget* parent = nullptr) : platform::ui::TableCellView(parent) { }
    virtual void initialize() { }
};

inline TableView::Signal didReloadData(const TableView& table)
{
    return table.didReloadDataSignal();
}

// The selected cell view, changing each time the table sends its action (not when the
// selection changes from code). Holds the table weakly: a destroyed table reads null.
std::shared_ptr<platform::reactive::ReadableProperty<platform::ui::TableCellView*>> selectedCellViewProperty(TableView& table);

}
