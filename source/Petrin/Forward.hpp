#pragma once

namespace platform::graphics {
struct EdgeInsets;
}

namespace platform::geometry {
struct Point;
struct Size;
struct Rect;
enum class Anchor;
}

namespace petrin {

using Point = platform::geometry::Point;
using Size = platform::geometry::Size;
using Rect = platform::geometry::Rect;
using Anchor = platform::geometry::Anchor;
using EdgeInsets = platform::graphics::EdgeInsets;
struct KeyPath;
struct KeyPathBeheaded;
template <class Value>
class BasicBundle;
template <class V>
class KeyValueStoreBase;
class FileManagerError;
struct FileManager;
struct TimerSchedule;
class LayoutConstraint;
enum class LayoutAttribute;
enum class LayoutRelation;
enum class WindowOrderingMode;

}
