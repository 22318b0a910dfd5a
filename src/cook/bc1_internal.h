// Inner operations of the BC1 colour encoder, shared with the table generator
// and the tests. Not for other callers.
#pragma once

#include <cstdint>

struct Bc1Endpoints {
  int lo[3];  // low (first) endpoint: red 0..31, green 0..63, blue 0..31
  int hi[3];  // high (second) endpoint
  bool operator==(const Bc1Endpoints& o) const {
    return lo[0] == o.lo[0] && lo[1] == o.lo[1] && lo[2] == o.lo[2] && hi[0] == o.hi[0] && hi[1] == o.hi[1] &&
           hi[2] == o.hi[2];
  }
};

struct Bc1Stats {
  int min[3], max[3], sum[3], avg[3];
  bool grey;
  bool black;
};

void bc1_block_stats(const uint8_t* src, Bc1Stats& st);
void bc1_encode_solid(void* dst, int r, int g, int b, bool allow_3color);
void bc1_initial_endpoints(const uint8_t* src, const Bc1Stats& st, uint32_t flags, Bc1Endpoints& ep);
void bc1_palette4(const Bc1Endpoints& ep, int palette[4][3]);
void bc1_select_by_projection(const uint8_t* src, const Bc1Endpoints& ep, const uint8_t* forced, uint8_t sels[16]);
uint32_t bc1_evaluate4(const uint8_t* src, const Bc1Endpoints& ep, uint32_t flags, const uint8_t* forced,
                       uint32_t limit, uint8_t sels[16]);
uint32_t bc1_evaluate3(const uint8_t* src, const Bc1Endpoints& ep, bool allow_black, uint32_t limit, uint8_t sels[16]);
void bc1_quantize_endpoints(const float lo[3], const float hi[3], Bc1Endpoints& ep);
// Least-squares endpoints from 4-colour positions; false when they equal `cur`.
bool bc1_refine4(const uint8_t* src, const Bc1Stats& st, const uint8_t sels[16], const Bc1Endpoints& cur,
                 Bc1Endpoints& out);
// Endpoints of ordering `row` for pixels sorted along the current endpoints.
struct Bc1Sorted {
  uint8_t order[16];
  int prefix[17][3];
  int total[3];
};
void bc1_sort_along(const uint8_t* src, const Bc1Endpoints& ep, Bc1Sorted& sorted);
void bc1_ordering4_endpoints(const Bc1Sorted& sorted, const Bc1Stats& st, int row, Bc1Endpoints& out);
// bc1_sort_along as the encoder runs it: by colour unless two colours tie.
void bc1_sort_along_by_colour(const uint8_t* src, const Bc1Endpoints& ep, Bc1Sorted& sorted);
// SSE2 forms of the two above with the same results bit for bit; the encoder
// uses these, the scalar ones stay as their reference.
void bc1_quantize_endpoints_sse2(const float lo[3], const float hi[3], Bc1Endpoints& ep);
void bc1_ordering4_endpoints_sse2(const Bc1Sorted& sorted, const Bc1Stats& st, int row, Bc1Endpoints& out);
void bc1_ordering3_endpoints(const Bc1Sorted& sorted, const Bc1Stats& st, int row, Bc1Endpoints& out);
bool bc1_refine3(const uint8_t* src, const uint8_t sels[16], const uint8_t* include, const int avg[3],
                 const Bc1Endpoints& cur, Bc1Endpoints& out);

// The default 4-colour evaluation once per distinct colour, as the encoder
// runs it: in SSE2 (`wide`) or in scalar code, its reference. Both give
// bc1_evaluate4's error and selectors wherever the error is below `limit`.
uint32_t bc1_evaluate4_by_colour(const uint8_t* src, const Bc1Endpoints& ep, uint32_t limit, uint8_t sels[16],
                                 bool wide);

// bc4_encode_fast(dst, block + 3, 4) as the BC3 entry points run it, in SSE2.
void bc4_encode_alpha_sse2(void* dst, const uint8_t* block);
