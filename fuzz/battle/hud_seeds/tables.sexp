(table "hud_layout_1p" (layout "HudRow") (values) (row (sprite 1400) (x 1) (color 0x80ffffff)))
(table "hud_weapon_layouts" (layout "HudElemRow") (row (sprite 1600)))
(table "battle_sprites" (layout "SpriteSlot") (row (sprite 1700) (flags 0x10)))
(table "hud_cloak_arrows" (values 1 2 3 4 5 6 7))
(identity (id 1) (name_en "ALPHA") (sprite 3))
(pilot (id 0) (reaction 1))
(chip (id 2) (bark_profile 1) (family 0))
(reaction_profile (id 1) (barks 0x1a nil 3))
(speaker-rule 1 2 0)
(chance-human 1.0 0.5)
(chance-ai 1.0)
(ranker-defeat-scripts 0x1a 0 3)
