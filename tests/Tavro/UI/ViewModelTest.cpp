#include "Tavro/UI/View.Model.hpp"

#include "Platform/Reactive/Disposable.hpp"
#include "Support/WidgetApplication.hpp"

#include <string>
#include <vector>

namespace tavro::testing {

using Log = std::vector<std::string>;

struct Track {
    std::string name;
};

// Logs each bind and the end of each subscription it made.
template<class Base>
class Logging : public Base {
public:
    template<class... Arguments>
    explicit Logging(Log* log, Arguments&&... arguments) : Base(std::forward<Arguments>(arguments)...), m_log(log) { }
    bool bindsNothing = false;

protected:
    platform::reactive::DisposablePtr bind(const std::shared_ptr<Track>& track) override
    {
        auto name = track->name;
        m_log->push_back("bind " + name);
        if (bindsNothing)
            return nullptr;
        return platform::reactive::ActionDisposable::make([log = m_log, name] { log->push_back("end " + name); });
    }

private:
    Log* m_log;
};

class TrackController : public Logging<ModelViewController<Track>> {
public:
    using Logging::Logging;
};
using TrackCell = Logging<ModelTableCellView<Track>>;
using TrackItem = Logging<ModelMenuItem<Track>>;

class ViewModelTest : public support::WidgetTest { };

TEST_F(ViewModelTest, EachAssignmentBindsAndEndsThePreviousSubscriptionsAfterwards)
{
    Log log;
    auto controller = platform::ui::ViewController::make<TrackController>(&log);
    EXPECT_TRUE(log.empty()); // nothing bound while made
    auto track = std::make_shared<Track>(Track { "m" });
    controller->setModel(track);
    controller->setModel(track);
    EXPECT_EQ(log, (Log { "bind m", "bind m", "end m" }));
    EXPECT_EQ(controller->representedObjectAs<Track>(), track);
    controller->setModel(nullptr);
    EXPECT_EQ(log.back(), "end m");
    EXPECT_FALSE(controller->representedObject().has_value());
}

TEST_F(ViewModelTest, TheRepresentedSlotIsTheModel)
{
    Log log;
    TrackCell cell(&log);
    TrackItem item(&log);
    auto controller = platform::ui::ViewController::make<TrackController>(&log);
    auto track = std::make_shared<Track>(Track { "a" });

    cell.setObjectValue(track);
    item.setRepresentedObject(track);
    controller->setRepresentedObject(track);
    EXPECT_EQ(cell.model(), track);
    EXPECT_EQ(item.model(), track);
    EXPECT_EQ(controller->model(), track);
    EXPECT_EQ(log, (Log { "bind a", "bind a", "bind a" }));
    log.clear();

    // A value of another type unbinds and reads back as nothing.
    cell.setObjectValue(std::string("not a track"));
    item.setRepresentedObject(3);
    controller->setRepresentedObject(std::make_shared<int>(1));
    EXPECT_EQ(log, (Log { "end a", "end a", "end a" }));
    EXPECT_FALSE(cell.objectValue().has_value());
    EXPECT_FALSE(item.representedObject().has_value());
    EXPECT_EQ(controller->model(), nullptr);
}

TEST_F(ViewModelTest, ABindWithoutSubscriptionsHoldsNothingAndReleasingEndsThem)
{
    Log log;
    {
        TrackCell cell(&log);
        cell.bindsNothing = true;
        cell.setModel(std::make_shared<Track>(Track { "quiet" }));
        cell.bindsNothing = false;
        cell.setModel(std::make_shared<Track>(Track { "loud" }));
    }
    EXPECT_EQ(log, (Log { "bind quiet", "bind loud", "end loud" }));
}

}
