#include "CodeBuilder.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <queue>
#include <set>
#include <stdexcept>
#include <string>

namespace {

constexpr int kMaxLength = 12;

int symbolOf(int level, int run)
{
    return (level & 0xFF) * 16 + run;
}

// A free part of the code space: every code that starts with these bits.
struct FreeNode {
    int depth;
    uint32_t prefix;
};

bool isPrefixOf(const HuffmanTriple& shorter, uint32_t code, int length)
{
    return shorter.length <= length && (code & ((1u << shorter.length) - 1)) == uint32_t(shorter.code);
}

// The maximal parts of the code space that no fixed code touches, split so
// that none is shallower than the shortest allowed length.
void collectFreeNodes(const std::vector<HuffmanTriple>& fixed, int depth, uint32_t prefix, int shortest,
                      std::vector<FreeNode>& out)
{
    bool touched = false;
    for (const HuffmanTriple& t : fixed) {
        if (t.length <= depth && isPrefixOf(t, prefix, depth))
            return;  // a fixed code occupies this node
        if (t.length > depth && (uint32_t(t.code) & ((1u << depth) - 1)) == prefix)
            touched = true;
    }
    if (!touched && depth >= shortest) {
        out.push_back({depth, prefix});
        return;
    }
    if (depth == kMaxLength)
        throw std::runtime_error("fixed codes leave no room");
    collectFreeNodes(fixed, depth + 1, prefix, shortest, out);
    collectFreeNodes(fixed, depth + 1, prefix | (1u << depth), shortest, out);
}

// Huffman code lengths for the weights, then limited to maxLength by moving
// leaves up the tree while keeping the code complete.
std::vector<int> limitedHuffmanLengths(const std::vector<double>& weights, int maxLength)
{
    const size_t n = weights.size();
    if (n == 1)
        return {0};
    using Node = std::pair<double, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    std::vector<int> parent(2 * n, -1);
    for (size_t i = 0; i < n; ++i)
        queue.push({weights[i], int(i)});
    int next = int(n);
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        parent[size_t(a.second)] = parent[size_t(b.second)] = next;
        queue.push({a.first + b.first, next++});
    }
    std::vector<int> lengths(n);
    for (size_t i = 0; i < n; ++i)
        for (int node = int(i); parent[size_t(node)] >= 0; node = parent[size_t(node)])
            ++lengths[i];
    std::vector<int> count(64, 0);
    for (int l : lengths)
        ++count[size_t(l)];
    for (int l = 63; l > maxLength; --l)
        while (count[size_t(l)] > 0) {
            int j = l - 2;
            while (count[size_t(j)] == 0)
                --j;
            count[size_t(l)] -= 2;
            count[size_t(l - 1)] += 1;
            count[size_t(j + 1)] += 2;
            count[size_t(j)] -= 1;
        }
    // Shortest lengths to the heaviest symbols.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weights[a] > weights[b]; });
    size_t k = 0;
    for (int l = 0; l <= maxLength; ++l)
        for (int c = 0; c < count[size_t(l)]; ++c)
            lengths[order[k++]] = l;
    return lengths;
}

uint32_t reverseBits(uint32_t value, int bits)
{
    uint32_t out = 0;
    for (int i = 0; i < bits; ++i)
        out |= ((value >> i) & 1u) << (bits - 1 - i);
    return out;
}

// Canonical codes of the given lengths inside one free node, bit-reversed so
// that they are prefix-free when read least significant bit first.
void assignCodes(const FreeNode& node, const std::vector<int>& symbols, const std::vector<int>& lengths,
                 std::vector<HuffmanTriple>& out)
{
    std::vector<size_t> order(symbols.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lengths[a] < lengths[b]; });
    uint32_t code = 0;
    int previous = lengths[order.front()];
    for (size_t i : order) {
        code <<= (lengths[i] - previous);
        previous = lengths[i];
        const uint32_t value = node.prefix | (reverseBits(code, lengths[i]) << node.depth);
        out.push_back({symbols[i], int32_t(value), node.depth + lengths[i]});
        ++code;
    }
}

std::vector<int> chooseSymbols(const ACCodeConstraints& c, const SymbolStatistics::Histogram& histogram)
{
    std::set<int> chosen;
    for (const HuffmanTriple& t : c.pinned)
        chosen.insert(t.symbol);
    const std::set<int> excluded(c.excluded.begin(), c.excluded.end());
    // The extremes of the format's coverage must be codable.
    chosen.insert(symbolOf(c.lowestLevel, 0));
    chosen.insert(symbolOf(c.highestLevel, 0));
    int bestLongRun = -1;
    for (int level = c.lowestLevel; level <= c.highestLevel; ++level)
        if (level != 0 && !excluded.count(symbolOf(level, c.longestRun))
            && (bestLongRun < 0 || histogram[size_t(symbolOf(level, c.longestRun))] > histogram[size_t(bestLongRun)]))
            bestLongRun = symbolOf(level, c.longestRun);
    chosen.insert(bestLongRun);
    std::vector<int> candidates;
    for (int level = c.lowestLevel; level <= c.highestLevel; ++level)
        for (int run = 0; run <= c.longestRun; ++run)
            if (level != 0 && !excluded.count(symbolOf(level, run)) && !chosen.count(symbolOf(level, run)))
                candidates.push_back(symbolOf(level, run));
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](int a, int b) { return histogram[size_t(a)] > histogram[size_t(b)]; });
    for (int symbol : candidates) {
        if (int(chosen.size()) >= c.symbolCount)
            break;
        chosen.insert(symbol);
    }
    if (int(chosen.size()) != c.symbolCount)
        throw std::runtime_error("cannot choose the symbols of level " + std::to_string(c.level));
    return {chosen.begin(), chosen.end()};
}

}

std::vector<HuffmanTriple> buildACCode(const ACCodeConstraints& c, const SymbolStatistics::Histogram& histogram)
{
    std::vector<HuffmanTriple> fixed = c.pinned;
    fixed.push_back(c.escape);
    std::vector<FreeNode> nodes;
    collectFreeNodes(fixed, 0, 0, c.shortestLength, nodes);
    std::stable_sort(nodes.begin(), nodes.end(), [](const FreeNode& a, const FreeNode& b) { return a.depth < b.depth; });

    std::set<int> pinnedSymbols;
    for (const HuffmanTriple& t : c.pinned)
        pinnedSymbols.insert(t.symbol);
    std::vector<int> free;
    for (int symbol : chooseSymbols(c, histogram))
        if (!pinnedSymbols.count(symbol))
            free.push_back(symbol);
    // Add-one smoothing: symbols never seen still get a (long) code.
    std::stable_sort(free.begin(), free.end(),
                     [&](int a, int b) { return histogram[size_t(a)] > histogram[size_t(b)]; });
    if (free.size() < nodes.size())
        throw std::runtime_error("more free code space than symbols at level " + std::to_string(c.level));

    // Share the symbols out so that each node's probability mass roughly
    // matches its share of the free code space, heaviest symbols to the
    // shallowest nodes; every node needs at least one symbol.
    double freeMeasure = 0, totalWeight = 0;
    for (const FreeNode& n : nodes)
        freeMeasure += 1.0 / double(1u << n.depth);
    for (int symbol : free)
        totalWeight += double(histogram[size_t(symbol)] + 1);
    std::vector<HuffmanTriple> triples = fixed;
    std::vector<size_t> capacityAfter(nodes.size() + 1, 0);
    for (size_t i = nodes.size(); i-- > 0;)
        capacityAfter[i] = capacityAfter[i + 1] + (size_t(1) << (kMaxLength - nodes[i].depth));
    // The shortest length the format names must occur: unless a fixed code
    // has it, the first free node of that depth holds a single symbol.
    bool shortestPending = std::none_of(fixed.begin(), fixed.end(),
                                        [&](const HuffmanTriple& t) { return t.length == c.shortestLength; });
    size_t next = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const size_t nodesLeft = nodes.size() - i - 1;
        const size_t capacity = size_t(1) << (kMaxLength - nodes[i].depth);
        const size_t remaining = free.size() - next;
        // Take enough that the later nodes can hold the rest, and leave one for each.
        const size_t least = std::max<size_t>(1, remaining > capacityAfter[i + 1] ? remaining - capacityAfter[i + 1] : 0);
        size_t most = std::min(capacity, remaining - nodesLeft);
        if (shortestPending && nodes[i].depth == c.shortestLength) {
            most = 1;
            shortestPending = false;
        }
        const double target = totalWeight * (1.0 / double(1u << nodes[i].depth)) / freeMeasure;
        std::vector<int> symbols;
        double mass = 0;
        while (symbols.size() < most
               && (symbols.size() < least || mass + double(histogram[size_t(free[next])] + 1) / 2 <= target)) {
            mass += double(histogram[size_t(free[next])] + 1);
            symbols.push_back(free[next++]);
        }
        std::vector<double> weights;
        for (int symbol : symbols)
            weights.push_back(double(histogram[size_t(symbol)] + 1));
        assignCodes(nodes[i], symbols, limitedHuffmanLengths(weights, kMaxLength - nodes[i].depth), triples);
    }
    if (next != free.size())
        throw std::runtime_error("symbols left over at level " + std::to_string(c.level));
    // Descending symbols: the escape, the highest, leads the list.
    std::sort(triples.begin(), triples.end(), [](const HuffmanTriple& a, const HuffmanTriple& b) { return a.symbol > b.symbol; });
    return triples;
}

const std::vector<ACCodeConstraints>& acCodeConstraints()
{
    static const std::vector<ACCodeConstraints> all = {
        {2, 171, {4096, 31, 6}, -51, 40, 8, 3,
         {{16, 3, 3}, {4080, 5, 3}, {17, 4, 4}, {32, 14, 4}, {4064, 6, 4}, {4081, 8, 4},
          {4088, 3441, 12}, {4086, 319, 9}, {4085, 108, 7}},
         {4087}},
        {3, 168, {4096, 25, 6}, -38, 37, 8, 3, {}, {}},
        {4, 164, {4096, 52, 6}, -32, 36, 8, 3, {}, {}},
        {5, 161, {4096, 29, 7}, -25, 30, 8, 3, {}, {}},
        {6, 130, {4096, 107, 7}, -21, 25, 8, 2, {}, {}},
        {7, 131, {4096, 1, 7}, -20, 21, 8, 2, {}, {}},
        {8, 129, {4096, 34, 7}, -18, 19, 8, 2,
         {{16, 0, 2}, {4080, 7, 3}, {17, 3, 4}, {32, 1, 4}, {4064, 6, 4}, {4081, 13, 4}}, {}},
        {9, 124, {4096, 83, 8}, -16, 18, 8, 2, {}, {}},
        {10, 120, {4096, 246, 8}, -14, 17, 8, 2, {}, {}},
        {11, 113, {4096, 97, 8}, -14, 18, 8, 2, {}, {}},
        {12, 109, {4096, 42, 8}, -13, 14, 8, 2, {}, {}},
        {13, 100, {4096, 238, 8}, -12, 15, 8, 2, {}, {}},
        {14, 95, {4096, 222, 8}, -11, 14, 8, 2, {}, {}},
    };
    return all;
}
