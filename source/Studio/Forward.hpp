#pragma once

// Forward declarations of the editing library, for headers that only pass its
// types around.

namespace studio {

struct Size;
struct TimeRange;
struct Trim;
class Request;
class RequestOperation;
enum class Importance;

}
