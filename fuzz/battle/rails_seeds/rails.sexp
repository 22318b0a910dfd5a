(rails 2 (points (1 2 3) (4.5 -5 60) (0 1 4)) (zones (0 2) (1 3) (-2 3) (5 1) (0 99)))
(rails 010 (points (9 9 9)))
(rails 0x5 (points (1) ()) (zones (3)))
(rails 4 (points (-10 2 0) (20 15 0) (30 25 0)) (zones (0 1) (0 3) (1 2) (2 3) (0 0)))
