;; How the 640 x 480 screens use a window wider than 4:3. Every screen form
;; names the states it serves; the first rule that matches a sprite decides.
;; Sprites no rule matches stay centred.

;; The fight HUD: gauges and counters out to the window's edges.
(group hud
  (region 0 0 200 480 left)
  (region 440 0 640 480 right))

;; Full-width bars and frames of the menus reach into the side room.
(group menu-bars
  (size 640 32 extend mirror 16)
  (size 640 48 extend mirror 16))

(screen fight (states 6 42 47) (use hud))
(screen pc-config (states 160) (use menu-bars))
