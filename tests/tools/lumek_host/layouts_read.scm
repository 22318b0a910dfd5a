;; guile-3.0 layouts_read.scm FILE: the layouts of FILE as guile's own reader
;; takes them, printed as layouts_dump prints them.
(use-modules (ice-9 format))

(define (field form name)
  (let ((f (assq name (cdr form))))
    (and f (cadr f))))

(define (six x) (format #f "~,6f" (exact->inexact x)))

(define (show-object o)
  (format #t "object ~a \"~a\" ~a ~a ~a ~a~%" (field o 'id) (field o 'label)
          (six (field o 'x)) (six (field o 'y)) (six (field o 'w)) (six (field o 'h))))

(define (show-layout l)
  (let ((res (assq 'resolution (cdr l))))
    (format #t "layout ~a \"~a\" ~a ~a ~a~%" (field l 'id) (field l 'label)
            (field res 'width) (field res 'height) (field l 'form_factor)))
  (for-each show-object (cdr (assq 'objects (cdr l)))))

(let ((form (call-with-input-file (cadr (command-line)) read)))
  (for-each show-layout (filter pair? (cdr form))))
