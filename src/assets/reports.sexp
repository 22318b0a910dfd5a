;; The report server that problem reports are posted to, and the upload
;; token it expects in X-Duskmantle-Token. Empty: no report server exists,
;; so reports are unavailable. KESTRELGRIND_REPORT_URL and
;; KESTRELGRIND_REPORT_TOKEN override these.
(endpoint "")
(token "")
