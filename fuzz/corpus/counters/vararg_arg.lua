local function f(...) return arg.n, arg[1] end
local g = function(a, ...) return function() while arg.n < 3 do end end end
f(1, 2) g(1, 2)()
