// Most tests here need the widget application, which cannot be made once a test
// without widgets has made a plain core application (shuffled, the diagnostics tests
// could come first). It is therefore made before the first test.
#include "Support/WidgetApplication.hpp"

namespace {

class WidgetApplicationFirst : public testing::Environment {
public:
    void SetUp() override { support::WidgetApplication::application(); }
};

testing::Environment* const widgetApplicationFirst = testing::AddGlobalTestEnvironment(new WidgetApplicationFirst);

}
