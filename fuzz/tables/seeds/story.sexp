(trigger (id 0) (state 48 talk_30) (predicate 51 class0_wins_ge_1) (cast 1 2) (volume 0.5))
(rule (id 1) (weight_min -1) (leg_classes 8 -1))
(class_tournaments (stage 1) (tournaments 1 2))
(first_ranker_tournaments (tournaments 9))
