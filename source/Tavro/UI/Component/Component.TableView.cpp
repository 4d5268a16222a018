#include "Tavro/UI/Component/Component.TableView.hpp"

#include "Bindle/Controls.hpp"
#include "Platform/Reactive/SignalProducer.hpp"
#include "Platform/UI/MainThread.hpp"

#include <QPointer>

namespace tavro {

TableView::TableView(QWidget* parent)
    : platform::ui::TableView(parent)
    , m_didReloadData(Signal::pipe())
{
}

TableView::~TableView()
{
    m_didReloadData.input.sendCompleted();
}

platform::ui::TableCellView* TableView::selectedCellView()
{
    int row = selectedRow();
    if (row < 0 || row >= numberOfRows())
        return nullptr;
    return qobject_cast<platform::ui::TableCellView*>(view(selectedColumn(), row, true));
}

void TableView::selectRowIndexes(const IndexSet& indexes, bool byExtendingSelection)
{
    platform::ui::TableView::selectRowIndexes(indexes, byExtendingSelection);
    rememberSelection();
}

void TableView::deselectRow(int row)
{
    platform::ui::TableView::deselectRow(row);
    rememberSelection();
}

void TableView::deselectAll(QObject* sender)
{
    platform::ui::TableView::deselectAll(sender);
    rememberSelection();
}

void TableView::reloadData()
{
    platform::ui::TableView::reloadData();
    restoreSelection();
    m_didReloadData.input.send(platform::reactive::Unit {});
}

void TableView::rowsDidChange(const platform::ui::TableRowChanges& changes)
{
    platform::ui::TableView::rowsDidChange(changes);
    std::map<int, platform::ui::ObjectValue> moved;
    for (auto& [row, object] : m_selection) {
        if (row < 0 || row >= changes.oldCount)
            continue;
        if (int newRow = changes.newRowOfOldRow[static_cast<std::size_t>(row)]; newRow >= 0)
            moved.emplace(newRow, std::move(object));
    }
    m_selection = std::move(moved);
}

void TableView::rememberSelection()
{
    std::map<int, platform::ui::ObjectValue> remembered;
    if (auto source = dataSource()) {
        for (int row : selectedRowIndexes()) {
            if (auto object = source->objectValue(*this, nullptr, row))
                remembered.emplace(row, std::move(*object));
        }
    }
    m_selection = std::move(remembered);
}

void TableView::restoreSelection()
{
    auto source = dataSource();
    if (!source)
        return;
    int count = source->numberOfRows(*this).value_or(0);
    IndexSet restored;
    for (const auto& [row, remembered] : m_selection) {
        if (row < 0 || row >= count)
            continue;
        auto object = source->objectValue(*this, nullptr, row);
        if (object && (object->isIdentical(remembered) || object->isEqual(remembered)))
            restored.insert(row);
    }
    // Through our own override, which remembers the new selection.
    selectRowIndexes(restored, false);
}

namespace {

class SelectedCellViewProperty final : public platform::reactive::ReadableProperty<platform::ui::TableCellView*>,
                                       public std::enable_shared_from_this<SelectedCellViewProperty> {
public:
    explicit SelectedCellViewProperty(TableView& table)
        : m_table(&table)
        , m_signal(bindle::didSendAction(table).map([table = QPointer<TableView>(&table)](const platform::reactive::Unit&) {
            return table ? table->selectedCellView() : nullptr;
        }))
    {
    }

    platform::ui::TableCellView* value() const override { return m_table ? m_table->selectedCellView() : nullptr; }
    platform::reactive::Signal<platform::ui::TableCellView*, platform::reactive::NoError> signal() const override { return m_signal; }
    platform::reactive::SignalProducer<platform::ui::TableCellView*, platform::reactive::NoError> producer() const override
    {
        using Producer = platform::reactive::SignalProducer<platform::ui::TableCellView*, platform::reactive::NoError>;
        return Producer([self = shared_from_this()](const platform::reactive::Observer<platform::ui::TableCellView*, platform::reactive::NoError>& observer,
                            const platform::reactive::LifetimePtr& lifetime) {
            *lifetime += self->m_signal.observe(observer);
            observer.send(self->value());
        });
    }

private:
    QPointer<TableView> m_table;
    platform::reactive::Signal<platform::ui::TableCellView*, platform::reactive::NoError> m_signal;
};

}

std::shared_ptr<platform::reactive::ReadableProperty<platform::ui::TableCellView*>> selectedCellViewProperty(TableView& table)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return std::make_shared<SelectedCellViewProperty>(table);
}

}
