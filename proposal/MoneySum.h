#pragma once

#include <QString>
#include <QtGlobal>

// A sum of item totals kept exactly. Each value is taken as the decimal it stands for: its
// shortest form of at most 15 significant digits (as the program writes reals, which drops
// the binary noise of a product such as 3 × 0,335), cut to 8 decimals (a quantity's 4 times
// a unit value's 4). The sum is then a whole number of hundred-millionths, held as whole
// reais and the fraction apart, so adding and taking away in any order, over any number of
// items, never drifts, and only showing rounds. A double sum of 50.000 totals near
// R$ 250.000,00 each is off by up to a few millionths, enough to turn a total that ends in
// half a cent to the wrong side; 64-bit integers of reais hold any sum the file can carry.
class MoneySum
{
public:
    MoneySum() = default;
    explicit MoneySum(double value) { add(value); }

    void add(double value);
    MoneySum &operator+=(const MoneySum &other);
    MoneySum &operator-=(const MoneySum &other);
    friend MoneySum operator+(MoneySum a, const MoneySum &b) { return a += b; }
    friend MoneySum operator-(MoneySum a, const MoneySum &b) { return a -= b; }
    friend bool operator==(const MoneySum &a, const MoneySum &b)
    {
        return a.m_whole == b.m_whole && a.m_fraction == b.m_fraction
               && a.m_outside == b.m_outside;
    }

    // The nearest double, for code that works on with the value.
    double value() const;
    // Rounded half away from zero to `decimals` (0 to 8) and written in the Brazilian form
    // with thousands grouped: "12.346.913.467,89". Not the file's form: no 12-digit rule.
    QString text(int decimals) const;

private:
    static constexpr qint64 fractionUnit = 100000000; // 8 decimals
    void addParts(qint64 whole, qint64 fraction, bool negative);
    void normalize();
    // The sum's size as whole reais and hundred-millionths; whether it is negative.
    bool magnitude(qint64 &whole, qint64 &fraction) const;

    qint64 m_whole = 0;    // floor of the sum
    qint64 m_fraction = 0; // 0 to fractionUnit - 1
    // What no whole number of units can hold: not finite, or beyond any value the file can
    // carry. Added apart, as a double, so that it still shows.
    double m_outside = 0;
};
