#pragma once
// Builders of stored formulas for the tests: function tokens and calls with their arguments.

#include <string>
#include <vector>

#include "lurvando/frame/storage/scriptRecords.h"

namespace formulatest {

inline lurvando::FormulaToken fn(const std::string& v) { return {"function", v}; }

// A call: the function token, its bracketed arguments separated by commas.
inline lurvando::Formula call(const std::string& name, const std::vector<lurvando::Formula>& args) {
    lurvando::Formula f{fn(name), fn("(")};
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) f.push_back(fn(","));
        f.insert(f.end(), args[i].begin(), args[i].end());
    }
    f.push_back(fn(")"));
    return f;
}

}  // namespace formulatest
