(vantoor (id 0) (body 0 5) (weapon (arm_a 1 2) (x)) (option 1 2) (name "v"))
(body (id 0) (body_class 3 tl) (weight (curve 1.5 2 3 50 1)) (price (curve 10 20 30 0 -1)))
(option (id 2) (weight 1.5) (price 9) (camo_frames 3))
