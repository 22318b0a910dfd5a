(string str.00401000 "first" (used-by (code 0x10) none))
(string str.00402000 "later" (used-by (data 0x00401000) (data 5A)))
(str player_name "WREN")
