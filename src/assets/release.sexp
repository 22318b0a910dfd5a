; The release of the console game whose executable the import reads: the
; extract families take its tables at fixed addresses of that one release.
; The port ships without its values. Whoever knows their copy may pin it:
; an import logs what it found, for example
;
;   extract: default.xbe: title id 12345678 "...", 1234 bytes, FNV-1a 0123456789abcdef
;
; and the three values go here, all or none:
;
;   (release (title-id 0x12345678) (size 1234) (fnv1a "0123456789abcdef"))
;
; With none, every copy is read as it is, once its file table, executable
; and archives read.
(release)
