(motion-set (asset 5) (slots 2) (tracks 1)
  (slot-clips 0 -1)
  (clip 0
    (track 0 (flags 0x7e0) (null)
      (rotate
        (curve 0x4000 (times 0 30) (values 1.5 2 2.5))
        (none)
        (curve 0x0 (times) (values 0)))
      (translate
        (none)
        (none)
        (curve 0x2000 (times 1) (values 1 2))))))
