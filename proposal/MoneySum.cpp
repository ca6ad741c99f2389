#include "proposal/MoneySum.h"

#include "proposal/DisplayLocale.h"

#include <charconv>
#include <cmath>

namespace {

// A term at or above this goes to the double beside the exact sum: far beyond the file's
// 12 integer digits, and its 15 digits times 1000 still fit 64 bits.
constexpr double largestExact = 1e17;
constexpr qint64 wholeLimit = 4'000'000'000'000'000'000;

qint64 powerOfTen(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Divides rounding half away from zero; both positive.
qint64 roundedQuotient(qint64 value, qint64 divisor)
{
    const qint64 q = value / divisor;
    return value % divisor >= divisor - value % divisor ? q + 1 : q;
}

} // namespace

void MoneySum::add(double value)
{
    if (value == 0)
        return;
    if (!std::isfinite(value) || std::abs(value) >= largestExact) {
        m_outside += value;
        return;
    }
    // Most totals are a few cents away from a whole number of hundred-millionths, and below
    // ten million reais scaling them is accurate to a sixteenth of one: the nearest whole
    // number is then what the 15 digits below give, without writing them out.
    const double magnitude = std::abs(value);
    if (magnitude < 1e7) {
        const double scaled = magnitude * double(fractionUnit);
        const double units = std::round(scaled);
        if (std::abs(scaled - units) <= 0.25) {
            const auto whole = qint64(units);
            addParts(whole / fractionUnit, whole % fractionUnit, value < 0);
            return;
        }
    }
    // "d.dddddddddddddde±x": 15 significant digits, correctly rounded.
    char buffer[40];
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                        std::chars_format::scientific, 14);
    if (result.ec != std::errc()) {
        m_outside += value;
        return;
    }
    qint64 digits = 0;
    const char *p = buffer;
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits = digits * 10 + (*p - '0');
    }
    int exponent = 0;
    const char *exponentStart = p + 1 < result.ptr && p[1] == '+' ? p + 2 : p + 1;
    if (p == result.ptr
        || std::from_chars(exponentStart, result.ptr, exponent).ec != std::errc()) {
        m_outside += value;
        return;
    }
    // value = digits × 10^-decimals
    const int decimals = 14 - exponent;
    qint64 whole = 0;
    qint64 fraction = 0;
    if (decimals <= 0) {
        whole = digits * powerOfTen(-decimals);
    } else {
        if (decimals <= 18) {
            whole = digits / powerOfTen(decimals);
            digits %= powerOfTen(decimals);
        }
        // What is left is digits × 10^-decimals, below 1: in hundred-millionths.
        if (decimals <= 8)
            fraction = digits * powerOfTen(8 - decimals);
        else if (decimals - 8 <= 16)
            fraction = roundedQuotient(digits, powerOfTen(decimals - 8));
        if (fraction == fractionUnit) {
            ++whole;
            fraction = 0;
        }
    }
    addParts(whole, fraction, value < 0);
}

void MoneySum::addParts(qint64 whole, qint64 fraction, bool negative)
{
    if (negative) {
        m_whole -= whole;
        m_fraction -= fraction;
    } else {
        m_whole += whole;
        m_fraction += fraction;
    }
    normalize();
}

void MoneySum::normalize()
{
    if (m_fraction < 0) {
        m_fraction += fractionUnit;
        --m_whole;
    } else if (m_fraction >= fractionUnit) {
        m_fraction -= fractionUnit;
        ++m_whole;
    }
    // Never near the end of 64 bits: what gets that far is beyond any file and shown as a
    // double.
    if (m_whole >= wholeLimit || m_whole <= -wholeLimit) {
        m_outside += double(m_whole);
        m_whole = 0;
    }
}

MoneySum &MoneySum::operator+=(const MoneySum &other)
{
    addParts(other.m_whole, other.m_fraction, false);
    m_outside += other.m_outside;
    return *this;
}

MoneySum &MoneySum::operator-=(const MoneySum &other)
{
    addParts(other.m_whole, other.m_fraction, true);
    m_outside -= other.m_outside;
    return *this;
}

bool MoneySum::magnitude(qint64 &whole, qint64 &fraction) const
{
    const bool negative = m_whole < 0;
    whole = negative ? -m_whole - (m_fraction > 0 ? 1 : 0) : m_whole;
    fraction = negative && m_fraction > 0 ? fractionUnit - m_fraction : m_fraction;
    return negative;
}

double MoneySum::value() const
{
    // Through the decimal text, so that the double is the one nearest the exact sum.
    qint64 whole = 0;
    qint64 fraction = 0;
    const bool negative = magnitude(whole, fraction);
    const QByteArray text = QByteArray::number(whole) + '.'
                            + QByteArray::number(fraction).rightJustified(8, '0');
    double exact = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), exact);
    return (negative ? -exact : exact) + m_outside;
}

QString MoneySum::text(int decimals) const
{
    decimals = qBound(0, decimals, 8);
    const QLocale &locale = displayLocale();
    if (m_outside != 0) {
        // Only where a value beyond the file's reach came in: shown as a double can.
        const double sum = value();
        if (!std::isfinite(sum))
            return locale.toString(sum);
        return locale.toString(sum, 'f', decimals);
    }
    qint64 whole = 0;
    qint64 fraction = 0;
    const bool negative = magnitude(whole, fraction);
    qint64 kept = roundedQuotient(fraction, powerOfTen(8 - decimals));
    if (kept == powerOfTen(decimals)) {
        ++whole;
        kept = 0;
    }
    QString text = locale.toString(whole);
    if (decimals > 0)
        text += locale.decimalPoint()
                + QString::number(kept).rightJustified(decimals, QLatin1Char('0'));
    if (negative && (whole != 0 || kept != 0))
        text.prepend(locale.negativeSign());
    return text;
}
