#include "Platform/Display/Compositing.hpp"

#include "Support/Xvfb.hpp"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::display {
namespace { namespace TAVRO_TEST_FILE {

// A compositing manager is whoever owns the screen's selection; the test takes it
// with a window of its own, as a compositor does.
TEST(Compositing, TheScreenSelectionsOwnerIsTheCompositingManager)
{
    support::Xvfb::ensure();
    EXPECT_FALSE(hasCompositingManager(0));

    auto* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const auto root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::string name = "_NET_WM_CM_S0";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
    ASSERT_NE(atom, nullptr);
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, window, atom->atom, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_TRUE(hasCompositingManager(0));

    // The owner's window gone, the selection has no owner.
    xcb_destroy_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_FALSE(hasCompositingManager(0));
    std::free(atom);
    xcb_disconnect(c);
}

}}
}
