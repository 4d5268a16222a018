#pragma once

#include "Platform/Store/DataStack.hpp"

#include <string>

// A small model with every attribute type and both delete rules:
// Owner —(items, nullify)→ Item —(notes, cascade)→ Note.
namespace storetest {

using namespace platform::store;

class Item final : public Object {
public:
    static constexpr const char* entityName = "Item";
    using Object::Object;
};

class Note final : public Object {
public:
    static constexpr const char* entityName = "Note";
    using Object::Object;
};

class Owner final : public Object {
public:
    static constexpr const char* entityName = "Owner";
    using Object::Object;
};

inline EntityDescription itemEntity()
{
    return EntityDescription {
        .name = "Item",
        .attributes = {
            { .name = "title", .type = AttributeType::string },
            { .name = "rank", .type = AttributeType::integer, .defaultValue = std::int64_t(7) },
            { .name = "score", .type = AttributeType::real },
            { .name = "flag", .type = AttributeType::boolean },
            { .name = "date", .type = AttributeType::date },
            { .name = "link", .type = AttributeType::uri },
            { .name = "thumbnail", .type = AttributeType::binary, .isLazy = true },
        },
        .relationships = {
            { .name = "owner", .destination = "Owner", .inverse = "items" },
            { .name = "notes", .destination = "Note", .isToMany = true, .inverse = "item", .deleteRule = DeleteRule::cascade },
        },
        .makeObject = makeObject<Item>,
    };
}

inline ModelChain testChain()
{
    ModelVersion first { "1", {
        EntityDescription { .name = "Item", .attributes = { { .name = "title" } } },
    } };
    ModelVersion second { "2", {
        itemEntity(),
        EntityDescription {
            .name = "Note",
            .attributes = { { .name = "text" } },
            .relationships = { { .name = "item", .destination = "Item", .inverse = "notes" } },
            .makeObject = makeObject<Note>,
        },
        EntityDescription {
            .name = "Owner",
            .attributes = { { .name = "name" } },
            .relationships = { { .name = "items", .destination = "Item", .isToMany = true, .inverse = "owner" } },
            .makeObject = makeObject<Owner>,
        },
    } };
    return ModelChain { "test", { first, second } };
}

}
