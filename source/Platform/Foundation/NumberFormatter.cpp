#include "Platform/Foundation/NumberFormatter.hpp"

#include <QLocale>

#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>
#include <unicode/unistr.h>

namespace platform::foundation {

struct NumberFormatter::Implementation {
    std::string locale;
    int minimumFractionDigits = 0;
    int maximumFractionDigits = 0;
    std::unique_ptr<icu::NumberFormat> format;
};

std::shared_ptr<NumberFormatter> NumberFormatter::make()
{
    return std::make_shared<NumberFormatter>();
}

NumberFormatter::NumberFormatter()
    : m_implementation(std::make_unique<Implementation>())
{
    m_implementation->locale = QLocale().name().toStdString();
    rebuild();
}

NumberFormatter::~NumberFormatter() = default;

void NumberFormatter::rebuild()
{
    auto& implementation = *m_implementation;
    UErrorCode status = U_ZERO_ERROR;
    implementation.format.reset(icu::NumberFormat::createInstance(icu::Locale(implementation.locale.c_str()), UNUM_DECIMAL, status));
    if (U_FAILURE(status) || !implementation.format) {
        status = U_ZERO_ERROR;
        implementation.format.reset(icu::NumberFormat::createInstance(icu::Locale::getRoot(), UNUM_DECIMAL, status));
    }
    if (!implementation.format)
        return;
    implementation.format->setGroupingUsed(true);
    implementation.format->setMinimumFractionDigits(implementation.minimumFractionDigits);
    implementation.format->setMaximumFractionDigits(implementation.maximumFractionDigits);
    implementation.format->setRoundingMode(icu::NumberFormat::kRoundHalfEven);
}

int NumberFormatter::minimumFractionDigits() const
{
    std::lock_guard lock(m_mutex);
    return m_implementation->minimumFractionDigits;
}

void NumberFormatter::setMinimumFractionDigits(int digits)
{
    std::lock_guard lock(m_mutex);
    m_implementation->minimumFractionDigits = digits;
    if (m_implementation->maximumFractionDigits < digits)
        m_implementation->maximumFractionDigits = digits;
    rebuild();
}

int NumberFormatter::maximumFractionDigits() const
{
    std::lock_guard lock(m_mutex);
    return m_implementation->maximumFractionDigits;
}

void NumberFormatter::setMaximumFractionDigits(int digits)
{
    std::lock_guard lock(m_mutex);
    m_implementation->maximumFractionDigits = digits;
    if (m_implementation->minimumFractionDigits > digits)
        m_implementation->minimumFractionDigits = digits;
    rebuild();
}

std::string NumberFormatter::localeIdentifier() const
{
    std::lock_guard lock(m_mutex);
    return m_implementation->locale;
}

void NumberFormatter::setLocaleIdentifier(std::string_view identifier)
{
    std::lock_guard lock(m_mutex);
    m_implementation->locale = std::string(identifier);
    rebuild();
}

std::string NumberFormatter::string(double number) const
{
    std::lock_guard lock(m_mutex);
    if (!m_implementation->format)
        return {};
    icu::UnicodeString text;
    m_implementation->format->format(number, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::optional<double> NumberFormatter::number(std::string_view text) const
{
    std::lock_guard lock(m_mutex);
    if (!m_implementation->format || text.empty())
        return std::nullopt;
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::Formattable result;
    icu::ParsePosition position(0);
    m_implementation->format->parse(unicode, result, position);
    if (position.getIndex() != unicode.length() || position.getErrorIndex() >= 0)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    double value = result.getDouble(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return value;
}

}
