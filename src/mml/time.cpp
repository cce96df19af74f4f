// SPDX-License-Identifier: Zlib
// Exact time: sums and scalings of note lengths kept as fractions of a
// sample, so that nothing drifts however long the piece.
#include "mml_internal.h"

namespace zek::mml::internal {

uint64_t gcd(uint64_t a, uint64_t b)
{
    while (b) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

bool operator==(const Time& a, const Time& b) { return a.whole == b.whole && a.num == b.num && a.den == b.den; }

namespace {

// The full 128-bit product of two 64-bit numbers, high and low halves: the
// exact comparison of two fractions needs it, and 32-bit targets have no
// 128-bit integers.
struct Wide {
    uint64_t hi, lo;
};

Wide multiply(uint64_t a, uint64_t b)
{
    const uint64_t aLo = a & 0xffffffffu, aHi = a >> 32, bLo = b & 0xffffffffu, bHi = b >> 32;
    const uint64_t low = aLo * bLo, mid1 = aHi * bLo, mid2 = aLo * bHi;
    const uint64_t carry = ((low >> 32) + (mid1 & 0xffffffffu) + (mid2 & 0xffffffffu)) >> 32;
    return Wide{aHi * bHi + (mid1 >> 32) + (mid2 >> 32) + carry, a * b};
}

}  // namespace

bool operator<(const Time& a, const Time& b)
{
    if (a.whole != b.whole) return a.whole < b.whole;
    const Wide x = multiply(a.num, b.den), y = multiply(b.num, a.den);
    return x.hi != y.hi ? x.hi < y.hi : x.lo < y.lo;
}

Time normal(uint64_t whole, uint64_t num, uint64_t den, bool& ok)
{
    if (__builtin_add_overflow(whole, num / den, &whole)) ok = false;
    num %= den;
    const uint64_t g = gcd(num, den);
    return Time{whole, num / g, den / g};
}

Time add(const Time& a, const Time& b, bool& ok)
{
    const uint64_t g = gcd(a.den, b.den);
    uint64_t den, x, y, num, whole;
    if (__builtin_mul_overflow(a.den / g, b.den, &den) || __builtin_mul_overflow(a.num, b.den / g, &x) ||
        __builtin_mul_overflow(b.num, a.den / g, &y) || __builtin_add_overflow(x, y, &num) ||
        __builtin_add_overflow(a.whole, b.whole, &whole)) {
        ok = false;
        return a;
    }
    return normal(whole, num, den, ok);
}

Time sub(const Time& a, const Time& b, bool& ok)
{
    const uint64_t g = gcd(a.den, b.den);
    uint64_t den, x, y, num;
    if (a < b || __builtin_mul_overflow(a.den / g, b.den, &den) || __builtin_mul_overflow(a.num, b.den / g, &x) ||
        __builtin_mul_overflow(b.num, a.den / g, &y)) {
        ok = false;
        return Time{};
    }
    // Borrows a whole when the fractions do not cover each other.
    const bool borrow = x < y;
    if (borrow && __builtin_add_overflow(x, den - y, &num)) {
        ok = false;
        return Time{};
    }
    return normal(a.whole - b.whole - (borrow ? 1 : 0), borrow ? num : x - y, den, ok);
}

Time scale(const Time& t, uint64_t mul, uint64_t div, bool& ok)
{
    uint64_t whole, num, rest, den;
    if (__builtin_mul_overflow(t.whole, mul, &whole) || __builtin_mul_overflow(t.num, mul, &num) ||
        __builtin_mul_overflow(whole % div, t.den, &rest) || __builtin_add_overflow(rest, num, &num) ||
        __builtin_mul_overflow(t.den, div, &den)) {
        ok = false;
        return t;
    }
    return normal(whole / div, num, den, ok);
}

uint64_t rounded(const Time& t) { return t.whole + (t.num >= t.den - t.num ? 1 : 0); }

double asDouble(const Time& t) { return double(t.whole) + double(t.num) / double(t.den); }

bool isZero(const Time& t) { return t.whole == 0 && t.num == 0; }

}  // namespace zek::mml::internal
