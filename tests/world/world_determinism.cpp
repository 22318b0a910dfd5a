// Determinism harness: prints one line per section, "name calls hash", the
// hash an FNV-1a over the bytes of every result the section computed.
// world_determinism.sh builds src/world and this file with g++ -O0, g++ -O2
// and clang++ -O2 (all -ffp-contract=off) and diffs the three outputs: any
// difference is a build that would not replay a recorded fight.
//
//   world_determinism            every section
//   world_determinism NAME...    the named sections, in the order given
//
// A new section (a scripted world run, say: its part hashes every step) is
// a function that feeds each value to pin into the Hash and returns how many
// calls it made, plus one row in kSections. Sections take their inputs from
// fixed seeds only, so each line depends on nothing but the code.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "src/world/fixed_math.h"
#include "tests/world/fixed_math_inputs.h"

namespace {

class Hash {
 public:
  void add(uint64_t v, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) {
      h_ = (h_ ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    }
  }
  void add(const FixedVec3& v) {
    add(static_cast<uint32_t>(v.x));
    add(static_cast<uint32_t>(v.y));
    add(static_cast<uint32_t>(v.z));
  }
  void add(const FixedMat3& m) {
    for (const auto& row : m.m)
      for (Fixed v : row) add(static_cast<uint32_t>(v));
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

constexpr int kCalls = 100000;

FixedMat3 random_mat(FixedMathInputs& in) {
  FixedMat3 m;
  for (auto& row : m.m)
    for (Fixed& v : row) v = in.unit();
  return m;
}

FixedVec3 random_vec(FixedMathInputs& in) { return {in.fixed(), in.fixed(), in.fixed()}; }

long sine(Hash& h) {
  FixedMathInputs in(1);
  for (int i = 0; i < kCalls; ++i) {
    const auto a = static_cast<Angle>(in.next());
    h.add(static_cast<uint32_t>(sim_sin(a)));
    h.add(static_cast<uint32_t>(sim_cos(a)));
  }
  return 2L * kCalls;
}

long products(Hash& h) {
  FixedMathInputs in(2);
  for (int i = 0; i < kCalls; ++i) {
    // Inputs are drawn one statement each: argument order is the compiler's.
    const int32_t a = in.fixed(), b = in.fixed(), c = (i % 64 == 0) ? 0 : in.fixed();
    h.add(static_cast<uint32_t>(sim_mul(a, b)));
    h.add(static_cast<uint32_t>(sim_mul_div(a, b, c)));
  }
  return 2L * kCalls;
}

long square_roots(Hash& h) {
  FixedMathInputs in(3);
  for (int i = 0; i < kCalls; ++i) {
    const uint64_t n = in.wide(64);
    h.add(sim_isqrt_round(n), 8);
    h.add(sim_isqrt64(n), 8);
  }
  return 2L * kCalls;
}

long headings(Hash& h) {
  FixedMathInputs in(4);
  for (int i = 0; i < kCalls; ++i) {
    const int64_t dx = in.signed_wide(34), dz = in.signed_wide(34);
    h.add(sim_atan2(dx, dz));
  }
  return kCalls;
}

long radians(Hash& h) {
  FixedMathInputs in(5);
  for (int i = 0; i < kCalls; ++i) {
    h.add(sim_angle_from_radians(in.fixed()));
    h.add(static_cast<uint32_t>(sim_radians_from_angle(static_cast<Angle>(in.next()))));
  }
  return 2L * kCalls;
}

long rotations(Hash& h) {
  FixedMathInputs in(6);
  FixedMat3 chain;
  sim_mat3_from_euler(chain, 0, 0, 0);
  for (int i = 0; i < kCalls; ++i) {
    FixedVec3 v = random_vec(in);
    const auto turn = static_cast<Angle>(in.next());
    sim_rotate_y(v, v, turn);
    h.add(v);
    const auto ax = static_cast<Angle>(in.next()), ay = static_cast<Angle>(in.next()),
               az = static_cast<Angle>(in.next());
    FixedMat3 m;
    sim_mat3_from_euler(m, ax, ay, az);
    h.add(m);
    // A long product chain carries every rounding forward.
    sim_mat3_mul(chain, chain, m);
    h.add(chain);
  }
  return 3L * kCalls;
}

long transforms(Hash& h) {
  FixedMathInputs in(7);
  FixedXform x{random_mat(in), random_vec(in)};
  for (int i = 0; i < kCalls; ++i) {
    const FixedXform b{random_mat(in), random_vec(in)};
    sim_xform_compose(x, x, b);
    h.add(x.rot);
    h.add(x.t);
  }
  return kCalls;
}

long normalise(Hash& h) {
  FixedMathInputs in(8);
  for (int i = 0; i < kCalls; ++i) {
    const int bits = 1 + static_cast<int>(in.next() % 32);
    const int64_t x = in.signed_wide(bits), y = in.signed_wide(bits), z = in.signed_wide(bits);
    const int32_t length = in.fixed();
    int32_t out[3];
    sim_fixed_normalize(out, x, y, z, length);
    for (int32_t v : out) h.add(static_cast<uint32_t>(v));
  }
  return kCalls;
}

long bases(Hash& h) {
  FixedMathInputs in(9);
  for (int i = 0; i < kCalls / 4; ++i) {
    int32_t eye[3], target[3], up[3], out[12];
    for (int k = 0; k < 3; ++k) {
      eye[k] = static_cast<int32_t>(in.signed_wide(28));
      target[k] = static_cast<int32_t>(in.signed_wide(28));
      up[k] = in.unit();
    }
    sim_fixed_basis(out, eye, target, up);
    for (int32_t v : out) h.add(static_cast<uint32_t>(v));
  }
  return kCalls / 4;
}

struct Section {
  const char* name;
  long (*run)(Hash&);
};

const Section kSections[] = {
    {"fixed_sin_cos", sine},          {"fixed_mul_div", products},  {"fixed_isqrt", square_roots},
    {"fixed_atan2", headings},        {"fixed_radians", radians},   {"fixed_rotations", rotations},
    {"fixed_xform", transforms},      {"fixed_normalize", normalise}, {"fixed_basis", bases},
};

void run(const Section& s) {
  Hash h;
  const long calls = s.run(h);
  std::printf("%s %ld %016llx\n", s.name, calls, static_cast<unsigned long long>(h.value()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    for (const Section& s : kSections) run(s);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    const Section* found = nullptr;
    for (const Section& s : kSections) {
      if (std::strcmp(s.name, argv[i]) == 0) found = &s;
    }
    if (found == nullptr) {
      std::fprintf(stderr, "world_determinism: no section %s\n", argv[i]);
      return 2;
    }
    run(*found);
  }
  return 0;
}
