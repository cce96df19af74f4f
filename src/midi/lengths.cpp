// SPDX-License-Identifier: Zlib
// Writing a number of grid steps as the score's lengths: the fewest lengths
// tied together, found by dynamic programming over the step counts, and among
// as few the plainest (halves and quarters before triplets before other
// divisions, fewer dots first).
#include "midi_plan.h"

#include <algorithm>

namespace zek::midi::plan {

namespace {

constexpr int kMaxDots = 2;      // more are hard to read
constexpr int kPerToken = 1000;  // a length more outweighs any plainness

bool powerOfTwo(int n) { return (n & (n - 1)) == 0; }

int plainness(const Length& l)
{
    const int kind = powerOfTwo(l.div) ? 0 : l.div % 3 == 0 && powerOfTwo(l.div / 3) ? 3 : 9;
    return kind + 2 * l.dots;
}

}  // namespace

Lengths::Lengths(int grid)
{
    // A whole note / div with d dots lasts grid * (2^(d+1) - 1) / (div * 2^d) steps.
    for (int div = 1; div <= kMaxGrid; ++div)
        for (int dots = 0; dots <= kMaxDots; ++dots) {
            const int64_t num = int64_t(grid) * ((2 << dots) - 1), den = int64_t(div) << dots;
            if (num % den == 0) {
                tokens_.push_back({div, dots});
                tokenSteps_.push_back(num / den);
            }
        }
    cost_.push_back(0);
    last_.push_back(-1);
}

std::vector<Length> Lengths::of(int64_t steps)
{
    const size_t n = size_t(steps);
    for (size_t k = cost_.size(); k <= n; ++k) {
        int best = INT32_MAX, arg = -1;
        for (size_t t = 0; t < tokens_.size(); ++t) {
            const size_t s = size_t(tokenSteps_[t]);
            if (s > k || cost_[k - s] == INT32_MAX) continue;
            const int c = cost_[k - s] + kPerToken + plainness(tokens_[t]);
            if (c < best) best = c, arg = int(t);
        }
        cost_.push_back(best);
        last_.push_back(arg);
    }
    if (memo_.size() <= n) memo_.resize(n + 1);
    std::vector<Length>& out = memo_[n];
    if (out.empty() && n > 0) {
        for (size_t k = n; k > 0; k -= size_t(tokenSteps_[size_t(last_[k])])) out.push_back(tokens_[size_t(last_[k])]);
        std::stable_sort(out.begin(), out.end(), [&](const Length& a, const Length& b) {
            return a.div * ((2 << b.dots) - 1) * (1 << a.dots) < b.div * ((2 << a.dots) - 1) * (1 << b.dots);
        });
    }
    return out;
}

}  // namespace zek::midi::plan
