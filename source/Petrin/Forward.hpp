#pragma once

namespace platform::graphics {
struct EdgeInsets;
}

namespace petrin {

struct Point;
struct Size;
struct Rect;
enum class Anchor;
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
