(opponent (id 3) (pilot 0x10) (level 010))
(pilot (id 0) (destruction_value (curve 1 2 3 4 5)))
(identity (id 1) (name "a") (name_en nil))
(team (id -1) (name "n"))
