(table (row (id 1) (name "a\tb") (f 1.5e3) (v -0x10))
  ; c
  (k 1 2 3) #x
)