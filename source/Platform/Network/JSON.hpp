#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform::network {

// JSON values keep their keys in insertion order, so that encoded request bodies
// come out in the order they were written.
using JSON = nlohmann::ordered_json;

namespace json {

// The JSON value of a text whose top level is an object or an array; the null value
// for an absent text, a text that does not parse, or any other top level.
JSON parse(const std::optional<std::string>& text);

// The string at the end of a path of object keys; absent when a step is missing, is
// not an object, or the final value is not a JSON string.
std::optional<std::string> stringAt(const JSON& value, std::initializer_list<std::string_view> path);

// The value at the end of a path of object keys, or null.
const JSON& valueAt(const JSON& value, std::initializer_list<std::string_view> path);

// Compact text (no spaces), keys in their stored order, non-ASCII kept as UTF-8.
std::string compact(const JSON& value);

// Compact text in pure ASCII: every character outside printable ASCII is written as
// \u and four lower-case hex digits (surrogate pairs above U+FFFF), so the text can
// travel in an HTTP header.
std::string asciiEscaped(const JSON& value);

}

}
