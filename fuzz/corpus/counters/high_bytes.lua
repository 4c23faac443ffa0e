local édo = 1 s = "a\
b" while true do édo = édo + 1 end