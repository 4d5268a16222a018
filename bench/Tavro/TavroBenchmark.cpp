// The export composites add little to the key reads beneath them: 10^5 reads of
// `size` (five keys stored) beside 10^5 x five typed user-defaults reads of the same
// keys, and 10^5 reads of `dither` beside its two keys, in one run. Rounds alternate
// between the sides so both see the same machine load; the best round of each counts.
// Target: at most 1.5x the plain reads.
// Then the acknowledgements rendered with a font and a colour beside
// QTextDocument::setMarkdown of the same text alone. Target: at most 2x.

#include "Internal/Preferences.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Application/Preferences.Export.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <QGuiApplication>
#include <QTextDocument>
#include <limits>
#include <string>

using platform::foundation::PropertyList;
using platform::foundation::UserDefaults;
using tavro::Preferences;

namespace {

constexpr int reads = 100'000;
constexpr int rounds = 15;

template<typename T>
void keep(const T& value)
{
    asm volatile("" : : "g"(&value) : "memory");
}

double seconds(const std::function<void()>& work)
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool compare(const char* name, const std::function<void()>& composite, const std::function<void()>& plain, double target = 1.5,
    int repeat = rounds)
{
    double bestComposite = std::numeric_limits<double>::infinity();
    double bestPlain = bestComposite;
    for (int round = 0; round < repeat; ++round) {
        bestComposite = std::min(bestComposite, seconds(composite));
        bestPlain = std::min(bestPlain, seconds(plain));
    }
    double const ratio = bestComposite / bestPlain;
    bool const met = ratio <= target;
    std::printf("%-16s ours %8.2f ms  reference %8.2f ms  ratio %.2f (target <= %.1f: %s)\n", name,
        bestComposite * 1e3, bestPlain * 1e3, ratio, target, met ? "met" : "NOT met");
    return met;
}

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    tavro::registerResources();
    auto const defaults = UserDefaults::make({});
    internal::Preferences::setShared(internal::Preferences::make(defaults));
    defaults->set("Export.Size.Mode", PropertyList("fit"));
    defaults->set("Export.Size.Scale.OnlyHiDPI", PropertyList(true));
    defaults->set("Export.Size.Scale", PropertyList(0.5));
    defaults->set("Export.Size.Width", PropertyList(1280.0));
    defaults->set("Export.Size.Height", PropertyList(720.0));
    defaults->set("Export.GIF.Dither", PropertyList("floydSteinberg"));
    defaults->set("Export.GIF.BayerScale", PropertyList(std::int64_t(4)));

    auto const& group = Preferences::exportGroup();
    bool met = compare(
        "size",
        [&] {
            for (int i = 0; i < reads; ++i)
                keep(group.size->get());
        },
        [&] {
            for (int i = 0; i < reads; ++i) {
                keep(defaults->value<std::string>("Export.Size.Mode"));
                keep(defaults->boolValue("Export.Size.Scale.OnlyHiDPI"));
                keep(defaults->doubleValue("Export.Size.Scale"));
                keep(defaults->doubleValue("Export.Size.Width"));
                keep(defaults->doubleValue("Export.Size.Height"));
            }
        });
    met = compare(
        "dither",
        [&] {
            for (int i = 0; i < reads; ++i)
                keep(group.dither->get());
        },
        [&] {
            for (int i = 0; i < reads; ++i) {
                keep(defaults->value<std::string>("Export.GIF.Dither"));
                keep(defaults->integer("Export.GIF.BayerScale"));
            }
        }) && met;

    tavro::Markdown const acknowledgements(tavro::Markdown::Case::acknowledgements);
    auto const text = QString::fromStdString(acknowledgements.markdown());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(13);
    tavro::TextAttributes const attributes { { "NSFont", QVariant::fromValue(font) }, { "NSColor", QVariant::fromValue(QColor(Qt::darkGray)) } };
    met = compare(
        "markdown render",
        [&] {
            for (int i = 0; i < 200; ++i)
                keep(acknowledgements.getAttributedString(attributes));
        },
        [&] {
            for (int i = 0; i < 200; ++i) {
                QTextDocument document;
                document.setMarkdown(text);
                keep(document);
            }
        },
        2.0, 5) && met;
    return met ? EXIT_SUCCESS : EXIT_FAILURE;
}
