#pragma once

#include <xcb/xcb.h>

#include <cstdlib>

namespace support {

// The child of the root that holds `window` (its frame, when a manager framed it).
inline xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window)
{
    for (;;) {
        auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            return 0;
        auto parent = tree->parent;
        auto root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_NONE)
            return window;
        window = parent;
    }
}

// Where `window`'s top level lies in the root's stacking order, bottom first; -1 when absent.
inline int stackingIndex(xcb_connection_t* connection, xcb_window_t window)
{
    auto top = topLevelOf(connection, window);
    auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root), nullptr);
    if (!tree)
        return -1;
    int index = -1;
    auto* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (children[i] == top)
            index = i;
    }
    std::free(tree);
    return index;
}

}
