local goto = 1 local t = {} t.goto = goto
local x = 0 ::again:: x = x + 1 goto again