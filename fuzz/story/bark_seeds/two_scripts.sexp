(script bark_a (op 1) (used-by (data 0x243100) (data 12)))
(script bark_b (used-by (data 014)))
