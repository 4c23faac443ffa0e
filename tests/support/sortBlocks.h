#pragma once
// The compute program of the game tests and bench_blocks, in scripts.txt form, so that both check
// and time one program: formulas written as words, and an iterative quicksort in blocks with its
// stack of ranges in a list, followed by a count of the neighbours left out of order.

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace lurvando::sortBlocks {

// A formula from words split at spaces: vN a project variable, LN a project list, a whole number
// as its digits, anything else a formula word ("+", "(", "modulo"; "*" for "×").
inline std::string formula(const std::string& words) {
    std::istringstream in(words);
    std::string w, out;
    auto add = [&](const std::string& t) { out += (out.empty() ? "" : ",") + t; };
    while (in >> w) {
        if (w.size() > 1 && w[0] == 'v' && std::isdigit(static_cast<unsigned char>(w[1])))
            add(R"(["globalVariable",)" + w.substr(1) + "]");
        else if (w.size() > 1 && w[0] == 'L' && std::isdigit(static_cast<unsigned char>(w[1])))
            add(R"(["globalArray",)" + w.substr(1) + "]");
        else if (std::isdigit(static_cast<unsigned char>(w[0])))
            for (char ch : w) add(R"(["number",)" + std::string(1, ch) + "]");
        else
            add(R"(["function",")" + (w == "*" ? std::string("×") : w) + R"("])");
    }
    return "[" + out + "]";
}

inline std::string projectVariable(int id) { return R"(["globalVariable",)" + std::to_string(id) + "]"; }
inline std::string projectList(int id) { return R"(["globalArray",)" + std::to_string(id) + "]"; }

// One block record, switched on.
inline std::string record(const std::string& name, const std::vector<std::string>& params = {}) {
    std::string p;
    for (const auto& s : params) p += (p.empty() ? "" : ",") + s;
    return R"([")" + name + R"(",[)" + p + "]]";
}

// The sort of n items, without a head. Variables 1 seed, 2 index, 3 lo, 4 hi, 5 pivot, 6 store,
// 7 scan, 8 swap, 9 pop pass, 10 out of order at the end; list 1 the data (filled from a linear
// congruential generator), list 2 the stack of ranges.
inline std::vector<std::string> quicksort(int n) {
    auto blk = [](const std::string& name, const std::vector<std::string>& params = {}) { return record(name, params); };
    auto gv = projectVariable;
    auto gl = projectList;
    const std::string N = std::to_string(n), top = "elementArray ( lengthArray ( L2 ) , L2 )",
                      pop = blk("deleteElementArray", {gl(2), formula("lengthArray ( L2 )")});
    return {
        blk("setVariable", {gv(1), formula("12345")}),
        blk("deleteAllElementsArray", {gl(1)}),
        blk("for", {formula("1"), formula(N), gv(2)}),
        blk("setVariable", {gv(1), formula("modulo ( v1 * 16807 , 2147483647 )")}),
        blk("addElementArray", {formula("v1"), gl(1)}),
        blk("endFor"),
        blk("deleteAllElementsArray", {gl(2)}),
        blk("addElementArray", {formula("1"), gl(2)}),
        blk("addElementArray", {formula(N), gl(2)}),
        blk("for", {formula("1"), formula(std::to_string(2 * n + 1)), gv(9)}),
        blk("if", {formula("lengthArray ( L2 ) > 0")}),
        blk("setVariable", {gv(4), formula(top)}), pop,
        blk("setVariable", {gv(3), formula(top)}), pop,
        blk("if", {formula("v3 < v4")}),
        blk("setVariable", {gv(5), formula("elementArray ( v4 , L1 )")}),
        blk("setVariable", {gv(6), formula("v3")}),
        blk("for", {formula("v3"), formula("v4 - 1"), gv(7)}),
        blk("if", {formula("elementArray ( v7 , L1 ) < v5")}),
        blk("setVariable", {gv(8), formula("elementArray ( v7 , L1 )")}),
        blk("replaceElementArray", {gl(1), formula("v7"), formula("elementArray ( v6 , L1 )")}),
        blk("replaceElementArray", {gl(1), formula("v6"), formula("v8")}),
        blk("editVariable", {gv(6), formula("1")}),
        blk("endIf"),
        blk("endFor"),
        blk("replaceElementArray", {gl(1), formula("v4"), formula("elementArray ( v6 , L1 )")}),
        blk("replaceElementArray", {gl(1), formula("v6"), formula("v5")}),
        blk("addElementArray", {formula("v3"), gl(2)}),
        blk("addElementArray", {formula("v6 - 1"), gl(2)}),
        blk("addElementArray", {formula("v6 + 1"), gl(2)}),
        blk("addElementArray", {formula("v4"), gl(2)}),
        blk("endIf"),
        blk("endIf"),
        blk("endFor"),
        blk("setVariable", {gv(10), formula("0")}),
        blk("for", {formula("1"), formula(std::to_string(n - 1)), gv(2)}),
        blk("if", {formula("elementArray ( v2 , L1 ) > elementArray ( v2 + 1 , L1 )")}),
        blk("editVariable", {gv(10), formula("1")}),
        blk("endIf"),
        blk("endFor"),
    };
}

}  // namespace lurvando::sortBlocks
