#include "Motari/Layer/LayerValue.hpp"

#include <charconv>

namespace motari {

Transform3D Transform3D::scale(double sx, double sy, double sz)
{
    Transform3D transform;
    transform.m[0] = sx;
    transform.m[5] = sy;
    transform.m[10] = sz;
    return transform;
}

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }

petrin::Point lerp(petrin::Point a, petrin::Point b, double t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }

petrin::Size lerp(petrin::Size a, petrin::Size b, double t)
{
    return {lerp(a.width, b.width, t), lerp(a.height, b.height, t)};
}

petrin::Rect lerp(const petrin::Rect& a, const petrin::Rect& b, double t)
{
    return {lerp(a.origin, b.origin, t), lerp(a.size, b.size, t)};
}

Transform3D lerp(const Transform3D& a, const Transform3D& b, double t)
{
    Transform3D result;
    for (std::size_t i = 0; i < result.m.size(); ++i)
        result.m[i] = lerp(a.m[i], b.m[i], t);
    return result;
}

void append(std::string& text, double value)
{
    char buffer[32];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

}

LayerValue interpolate(const LayerValue& from, const LayerValue& to, double t)
{
    return std::visit(
        [&](const auto& start) -> LayerValue {
            using Kind = std::decay_t<decltype(start)>;
            if (auto const* end = std::get_if<Kind>(&to))
                return lerp(start, *end, t);
            return to;
        },
        from);
}

std::string describe(const LayerValue& value)
{
    std::string text;
    std::visit(
        [&](const auto& v) {
            using Kind = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<Kind, double>) {
                append(text, v);
            } else if constexpr (std::is_same_v<Kind, petrin::Point>) {
                text += "(";
                append(text, v.x);
                text += ", ";
                append(text, v.y);
                text += ")";
            } else if constexpr (std::is_same_v<Kind, petrin::Size>) {
                text += "(";
                append(text, v.width);
                text += " x ";
                append(text, v.height);
                text += ")";
            } else if constexpr (std::is_same_v<Kind, petrin::Rect>) {
                text += "(";
                append(text, v.origin.x);
                text += ", ";
                append(text, v.origin.y);
                text += ", ";
                append(text, v.size.width);
                text += ", ";
                append(text, v.size.height);
                text += ")";
            } else {
                text += "[";
                for (std::size_t i = 0; i < v.m.size(); ++i) {
                    if (i != 0)
                        text += " ";
                    append(text, v.m[i]);
                }
                text += "]";
            }
        },
        value);
    return text;
}

}
