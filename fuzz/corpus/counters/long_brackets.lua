s = [==[ ]] ]==] while true do end
--[=[ x ]=] repeat until false